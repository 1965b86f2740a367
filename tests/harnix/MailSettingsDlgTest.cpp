// The e-mail popup with real typing and clicks, and its test mail sent to an
// SMTP server on 127.0.0.1 (and in the direct mode through a DNS server there).

#include "MailSettingsDlg.h"

#include "HarnixTestSupport.h"
#include "MailServers.h"
#include "SettingApp.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "mail/SmtpConnection.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstring>

namespace {

// The dialog writes each change of a text into m_record at once, while the mode waits for OK.
// Tests can therefore check the record right after typing, and a cancelled dialog may have changed
// it. The mail port, name server and timeouts are settings of the whole process, which tests point
// at their own local servers.
class MailSettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        mail::SetTimeouts({5000, 10000});
    }
    void TearDown() override
    {
        // Back to the defaults and the standard ports for SMTP and DNS. These settings outlive the
        // fixture, and a later test would otherwise talk to a server that is gone.
        mail::SetTimeouts({});
        mail::SetSmtpPort(25);
        mail::SetNameServer("", 53);
        harnixtest::ResetApp();
    }
    void Open(CMailSettingsDlg& dlg)
    {
        // The record comes first, as OnInitDialog fills the fields and the mode list from it.
        dlg.SetMailRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static void Type(CMailSettingsDlg& dlg, int id, const std::string& text)
    {
        auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->LineEdit()->selectAll();
        QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
        QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
    }
    static std::string Shown(CMailSettingsDlg& dlg, int id)
    {
        return qobject_cast<CSkinEdit*>(dlg.Control(id))->GetWindowText();
    }
    // The index in the list is the mode number itself, from 0 to 4 in these tests.
    static void ChooseMode(CMailSettingsDlg& dlg, int mode)
    {
        auto* list = qobject_cast<CSkinCombo*>(dlg.Control(CMailSettingsDlg::kMode));
        ASSERT_NE(list, nullptr);
        // A user's choice: the list notifies its window.
        list->setCurrentIndex(mode);
        // Qt's combo box sends this signal for a choice by the user but not for setCurrentIndex.
        // Without it the dialog would not learn of the new mode, and the fields would keep their
        // state.
        emit list->activated(mode);
    }
    static void Click(CMailSettingsDlg& dlg, int id)
    {
        QWidget* w = dlg.Control(id);
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }

    tagMAILSETUP m_record{};
};

TEST_F(MailSettingsDlgTest, ModesEmptyAndDisableTheirFieldsAtOnce)
{
    m_record.nSendMode = 2;
    std::strcpy(m_record.szSmtpServer, "mail.site.test");
    std::strcpy(m_record.szUser, "rec");
    std::strcpy(m_record.szPassword, "pw");
    std::strcpy(m_record.szToAddress, "ops@site.test");
    CMailSettingsDlg dlg;
    Open(dlg);
    EXPECT_EQ(Shown(dlg, CMailSettingsDlg::kServer), "mail.site.test");
    EXPECT_EQ(Shown(dlg, CMailSettingsDlg::kPassword), "pw");
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-mail.png"));

    // Mode 0 sends without a server or an account, so these three fields are emptied and disabled
    // in the dialog and emptied in the record straight away. Anyone who only tries the mode out
    // loses what they held.
    ChooseMode(dlg, 0);
    for (int id : {CMailSettingsDlg::kServer, CMailSettingsDlg::kUser, CMailSettingsDlg::kPassword}) {
        EXPECT_FALSE(dlg.Control(id)->isEnabled()) << id;
        EXPECT_EQ(Shown(dlg, id), "") << id;
    }
    EXPECT_STREQ(m_record.szSmtpServer, "");
    EXPECT_STREQ(m_record.szUser, "");
    EXPECT_STREQ(m_record.szPassword, "");
    EXPECT_EQ(m_record.nSendMode, 2) << "the mode waits for OK";

    ChooseMode(dlg, 2);
    EXPECT_TRUE(dlg.Control(CMailSettingsDlg::kServer)->isEnabled());
    EXPECT_EQ(Shown(dlg, CMailSettingsDlg::kServer), "") << "nothing comes back";
    // Cancel keeps the emptied fields and the old mode.
    Click(dlg, CMailSettingsDlg::kCancel);
    EXPECT_EQ(dlg.result(), win::IDCANCEL);
    EXPECT_EQ(m_record.nSendMode, 2);
    EXPECT_STREQ(m_record.szSmtpServer, "");
}

TEST_F(MailSettingsDlgTest, OverlongTextsAreCutInTheFieldAndTheRecord)
{
    m_record.nSendMode = 2;
    CMailSettingsDlg dlg;
    Open(dlg);
    harnixtest::CModalDriver driver;
    // One byte over the limit of 40. The record is checked before OK, because the change handler
    // has already stored the cut text.
    Type(dlg, CMailSettingsDlg::kServer, std::string(41, 's'));
    EXPECT_EQ(std::string(m_record.szSmtpServer), std::string(40, 's'));
    EXPECT_EQ(Shown(dlg, CMailSettingsDlg::kServer), std::string(40, 's')) << "the edit shows what is stored";
    Type(dlg, CMailSettingsDlg::kPassword, std::string(21, 'p'));
    EXPECT_EQ(std::string(m_record.szPassword), std::string(20, 'p'));
    Type(dlg, CMailSettingsDlg::kRecipients, std::string(201, 'r'));
    EXPECT_EQ(std::string(m_record.szToAddress), std::string(200, 'r'));
    // The limits count bytes, and the messages say so: 21 two-byte letters
    // are 42 bytes, over the 40 of the sender address.
    std::string sender;
    for (int i = 0; i < 21; ++i)
        sender += "\xC3\xA9";
    // Set as a program sets it (the key helper types plain letters only):
    // the change handler runs all the same.
    qobject_cast<CSkinEdit*>(dlg.Control(CMailSettingsDlg::kSender))->SetWindowText(sender.c_str());
    // 40 bytes are exactly 20 of the two-byte letters, so this cut falls between two letters; the
    // next test covers limits that fall inside one.
    EXPECT_EQ(std::string(m_record.szFromAddress), sender.substr(0, 40));
    const std::vector<std::string> texts = driver.MessageTexts();
    const std::string counted = " bytes; a digit or plain letter takes one byte, other letters two or three.";
    // Four fields were overfilled and each brings one message, in the order of the typing.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "The server name may hold at most 40" + counted);
    EXPECT_EQ(texts[1], "The password may hold at most 20" + counted);
    EXPECT_EQ(texts[2], "The recipients may hold at most 200" + counted);
    EXPECT_EQ(texts[3], "The sender address may hold at most 40" + counted);
    ChooseMode(dlg, 3);
    // OK stores the mode, the one value that has waited in the list until now.
    Click(dlg, CMailSettingsDlg::kOk);
    EXPECT_EQ(dlg.result(), win::IDOK);
    EXPECT_EQ(m_record.nSendMode, 3);
}

TEST_F(MailSettingsDlgTest, CutsNeverSplitACharacter)
{
    m_record.nSendMode = 2;
    CMailSettingsDlg dlg;
    Open(dlg);
    harnixtest::CModalDriver driver;
    struct Field {
        int id;
        int limit;
        // Points into m_record itself, not to a copy, so it shows what the dialog has just
        // written.
        const char* record;
    };
    const Field fields[] = {
        {CMailSettingsDlg::kServer, CMailSettingsDlg::kServerLimit, m_record.szSmtpServer},
        {CMailSettingsDlg::kUser, CMailSettingsDlg::kUserLimit, m_record.szUser},
        {CMailSettingsDlg::kPassword, CMailSettingsDlg::kPasswordLimit, m_record.szPassword},
        {CMailSettingsDlg::kSender, CMailSettingsDlg::kSenderLimit, m_record.szFromAddress},
        {CMailSettingsDlg::kRecipients, CMailSettingsDlg::kRecipientsLimit, m_record.szToAddress},
    };
    for (const Field& f : fields) {
        // Each case pairs a text with the part that must remain under the given limit. It is
        // compared in the record and in the edit, as the two must not drift apart.
        for (const harnixtest::tagCUTCASE& c : harnixtest::MultiByteCuts(f.limit)) {
            SCOPED_TRACE(testing::Message() << f.id << ": " << c.typed);
            qobject_cast<CSkinEdit*>(dlg.Control(f.id))->SetWindowText(c.typed.c_str());
            EXPECT_EQ(std::string(f.record), c.kept);
            EXPECT_EQ(Shown(dlg, f.id), c.kept) << "the edit shows what is stored";
        }
    }
}

TEST_F(MailSettingsDlgTest, TestMailReachesTheServerWithTheListsMode)
{
    testsupport::CSmtpServer server({"rec", "pw-9"});
    ASSERT_NE(server.Port(), 0) << server.Error();
    mail::SetSmtpPort(server.Port());
    m_record.nSendMode = 1;  // stored: no logon; the list's choice below counts
    std::strcpy(m_record.szSmtpServer, "127.0.0.1");
    std::strcpy(m_record.szFromAddress, "dvr@site.test");
    // The stray semicolons produce empty entries, which are dropped: the server must see two
    // recipients and not five.
    std::strcpy(m_record.szToAddress, ";a@x.test;;b@y.test;");
    CMailSettingsDlg dlg;
    Open(dlg);
    // The mode is chosen before the typing, because a change of mode can empty and disable fields,
    // as mode 0 does.
    ChooseMode(dlg, 4);
    Type(dlg, CMailSettingsDlg::kServer, "127.0.0.1");
    Type(dlg, CMailSettingsDlg::kUser, "rec");
    Type(dlg, CMailSettingsDlg::kPassword, "pw-9");
    harnixtest::CModalDriver driver;
    Click(dlg, CMailSettingsDlg::kTest);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"The test mail has been sent."});
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, (std::vector<std::string>{"a@x.test", "b@y.test"}));
    // The stored mode 1 would have sent without a logon, so a user name at the server proves that
    // the list's choice was used.
    EXPECT_EQ(messages[0].user, "rec");
    EXPECT_NE(messages[0].data.find("Subject: Recorder test mail"), std::string::npos);
    EXPECT_NE(messages[0].data.find("From: \"DVR\" <dvr@site.test>"), std::string::npos);

    // A wrong password is a failed test, and the record is untouched by it.
    Type(dlg, CMailSettingsDlg::kPassword, "wrong");
    // Copied after the typing, since typing the password already changes the record. What is
    // compared is the effect of the test button alone.
    const tagMAILSETUP before = m_record;
    Click(dlg, CMailSettingsDlg::kTest);
    EXPECT_EQ(driver.MessageTexts().back(), "The test mail could not be sent.");
    EXPECT_EQ(std::memcmp(&before, &m_record, sizeof before), 0);
    // A line break in a recipient reaches no server.
    Type(dlg, CMailSettingsDlg::kPassword, "pw-9");
    // Written straight into the record, past the edit. The password is right again, so the failure
    // can come only from the recipient, and the server's count staying at 1 shows that nothing was
    // delivered.
    std::strcpy(m_record.szToAddress, "a@x.test\r\nRCPT TO:<z@z.test>");
    Click(dlg, CMailSettingsDlg::kTest);
    EXPECT_EQ(driver.MessageTexts().back(), "The test mail could not be sent.");
    EXPECT_EQ(server.Messages().size(), 1u);
    dlg.DestroyWindow();
}

// Each mode connects as its list entry says: 1 without a logon, 2 to 4 with
// PLAIN, LOGIN and CRAM-MD5; a logon mode without an account fails rather
// than send without one.
TEST_F(MailSettingsDlgTest, EachModeConnectsItsWay)
{
    // One server serves all the rows and knows a single account. It keeps its messages from row to
    // row, hence the running count in delivered.
    testsupport::CSmtpServer server({"rec", "pw-9"});
    ASSERT_NE(server.Port(), 0) << server.Error();
    mail::SetSmtpPort(server.Port());
    struct Row {
        int mode;
        const char* user;
        bool sent;
        // The name the server saw at logon; empty where the mail came without one or did not come
        // at all.
        const char* loggedIn;
    };
    const Row rows[] = {
        {1, "", true, ""}, {2, "rec", true, "rec"}, {3, "rec", true, "rec"}, {4, "rec", true, "rec"},
        {2, "", false, ""}, {3, "", false, ""}, {4, "", false, ""},
    };
    std::size_t delivered = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", user '" << r.user << "'");
        // A fresh record for each row, so the account typed in one row cannot help the next one to
        // log on.
        m_record = tagMAILSETUP{};
        std::strcpy(m_record.szFromAddress, "dvr@site.test");
        std::strcpy(m_record.szToAddress, "a@x.test");
        CMailSettingsDlg dlg;
        Open(dlg);
        ChooseMode(dlg, r.mode);
        Type(dlg, CMailSettingsDlg::kServer, "127.0.0.1");
        // Mode 1 uses no account, so its fields are left alone. In the last three rows the user is
        // empty while the password is filled in.
        if (r.mode >= 2) {
            Type(dlg, CMailSettingsDlg::kUser, r.user);
            Type(dlg, CMailSettingsDlg::kPassword, "pw-9");
        }
        harnixtest::CModalDriver driver;
        Click(dlg, CMailSettingsDlg::kTest);
        EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{r.sent ? "The test mail has been sent."
                                                                          : "The test mail could not be sent."});
        const auto messages = server.Messages();
        // The first four rows raise the count from 0 to 4 and the last three leave it there. A
        // mail delivered in spite of a failure message would be noticed here.
        ASSERT_EQ(messages.size(), delivered + (r.sent ? 1 : 0));
        if (r.sent) {
            EXPECT_EQ(messages.back().user, r.loggedIn);
        }
        delivered = messages.size();
        dlg.DestroyWindow();
    }
}

TEST_F(MailSettingsDlgTest, DirectModeAsksDnsForTheSendersDomainWithoutRecipients)
{
    testsupport::CSmtpServer server;
    ASSERT_NE(server.Port(), 0) << server.Error();
    // The domain's mail host is 127.0.0.1 itself.
    testsupport::CDnsServer dns({"site.test=10:127.0.0.1"});
    ASSERT_NE(dns.Port(), 0) << dns.Error();
    // Both redirections are needed: the lookup must go to the local DNS server, and the delivery
    // to the local SMTP server's port instead of port 25.
    mail::SetNameServer("127.0.0.1", dns.Port());
    mail::SetSmtpPort(server.Port());
    m_record.nSendMode = 0;
    // The recipients stay empty, so the test mail goes to the sender's own address, and that
    // address also supplies the domain to look up.
    std::strcpy(m_record.szFromAddress, "dvr@site.test");
    CMailSettingsDlg dlg;
    Open(dlg);
    harnixtest::CModalDriver driver;
    Click(dlg, CMailSettingsDlg::kTest);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"The test mail has been sent."});
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].to, std::vector<std::string>{"dvr@site.test"});
    // Direct delivery does not log on, so the server has no user name to report.
    EXPECT_EQ(messages[0].user, "");
    dlg.DestroyWindow();
}

} // namespace
