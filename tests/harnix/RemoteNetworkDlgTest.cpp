// The remote network popup and the central-monitoring server list by real
// clicks: what each shows when it opens, what OK, Cancel and the keys leave
// in the record, the address lists and their limits.

#include "CmsServerListDlg.h"
#include "RemoteNetworkDlg.h"

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

// Clicks a control of either dialog by its id. It is a template because the dialogs are used only
// through their Control method, and a missing control fails with its id.
template <class TDialog>
void ClickIn(TDialog& dlg, int id)
{
    QWidget* w = dlg.Control(id);
    ASSERT_NE(w, nullptr) << id;
    harnixtest::ClickAndSettle(w);
}

// Replaces an edit's text by keystrokes: select all, Delete, then one key per character. Length
// limits are thus met while typing, as for a user. An empty text just leaves the edit empty.
template <class TDialog>
void TypeIn(TDialog& dlg, int id, const std::string& text)
{
    auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->LineEdit()->selectAll();
    QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
}

template <class TDialog>
std::string TextOf(TDialog& dlg, int id)
{
    auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(id));
    return edit ? edit->GetWindowText() : "<none>";
}

template <class TDialog>
bool EnabledIn(TDialog& dlg, int id)
{
    QWidget* w = dlg.Control(id);
    // A missing control counts as disabled. Tests that expect false therefore can't tell the two
    // apart; where it matters they look at Control itself.
    return w && w->isEnabled();
}

void ClickRow(CSkinListCtrl* list, int row)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Clicks four pixels above the lower end of the list, which takes the selection away. It works as
// long as the rows don't reach that far down.
void ClickBelowRows(CSkinListCtrl* list)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 4));
}

// Setting the index in code doesn't raise activated in Qt, only a choice by the user does. It is
// emitted here so that the dialog reacts as it would to a real pick.
void Pick(CSkinCombo* combo, int index)
{
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Fills the record's blocked addresses from a list. Every slot is emptied first so that nothing is
// left from an earlier list, and the count is set to match. The caller must not pass more
// addresses than there are slots.
void SetBlocked(tagSYSTEMSETUP& s, const std::vector<std::string>& addresses)
{
    for (auto& e : s.pszPreventIp)
        e.reset();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        auto& e = s.pszPreventIp[i];
        e.emplace();
        // Zeroed first because strncpy is limited to one byte less than the slot: the last byte
        // stays 0 and a long address is still terminated.
        e->fill(0);
        std::strncpy(e->data(), addresses[i].c_str(), e->size() - 1);
    }
    s.nPreventIpCount = static_cast<int>(addresses.size());
}

// Reads back as many slots as the record counts. Each of them must hold a value, as it is
// dereferenced without a check.
std::vector<std::string> Blocked(const tagSYSTEMSETUP& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.nPreventIpCount; ++i)
        out.emplace_back(s.pszPreventIp[static_cast<std::size_t>(i)]->data());
    return out;
}

// Starts from a record with everything switched on and two blocked addresses, so that a test
// changes just the fields it is about. The check time of 75 minutes appears as 1 hour and 15
// minutes.
class RemoteNetworkDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        std::strcpy(m_record.szMainCode, "SITE-7");
        m_record.nModemSpeed = 3;
        m_record.nNotifyUse = 1;
        m_record.nNotifyMethod = 2;
        std::strcpy(m_record.szNotifyIp, "10.0.0.9");
        m_record.nServerUse = 1;
        std::strcpy(m_record.szServerIp, "server.example");
        m_record.nServerIpCheckTime = 75;
        m_record.nPreventIpUse = 1;
        SetBlocked(m_record, {"10.1.1.1", "10.1.1.2"});
    }
    void TearDown() override { harnixtest::ResetApp(); }
    // The record must be set before OnInitDialog, which fills the controls from it.
    void Open(CRemoteNetworkDlg& dlg)
    {
        dlg.SetSystemRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static CSkinCombo* Combo(CRemoteNetworkDlg& dlg, int id) { return qobject_cast<CSkinCombo*>(dlg.Control(id)); }

    tagSYSTEMSETUP m_record{};
};

TEST_F(RemoteNetworkDlgTest, CheckTimeSpeedAndMethodShowAndStore)
{
    // One case per row: the three values in the record, what the combo boxes show for them, and
    // what OK writes back without a change by the user. -1 means that nothing is selected.
    struct Row {
        int checkTime, speed, method;
        int hour, minute, speedShown, methodShown;
        int checkStored, speedStored, methodStored;
    };
    // The check time is in minutes: 1439 is 23 * 60 + 59. 2000 would be hour 33, which is not in
    // the list, and minute 20, which is; with one half missing, 0 is stored. Method 2 is the
    // list's second entry, index 1.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1439, 7, 2, 23, 59, 7, 1, 1439, 7, 2},
        {75, 3, 2, 1, 15, 3, 1, 75, 3, 2},
        // Out of range: nothing selected; no -1 is stored, a method the list
        // does not offer is kept.
        {2000, 9, 1, -1, 20, -1, -1, 0, 0, 1},
        {-5, -1, 5, 0, -1, -1, -1, 0, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.checkTime);
        m_record.nServerIpCheckTime = r.checkTime;
        m_record.nModemSpeed = r.speed;
        m_record.nNotifyMethod = r.method;
        CRemoteNetworkDlg dlg;
        Open(dlg);
        EXPECT_EQ(Combo(dlg, CRemoteNetworkDlg::kCheckHour)->GetCurSel(), r.hour);
        EXPECT_EQ(Combo(dlg, CRemoteNetworkDlg::kCheckMinute)->GetCurSel(), r.minute);
        EXPECT_EQ(Combo(dlg, CRemoteNetworkDlg::kSpeed)->GetCurSel(), r.speedShown);
        EXPECT_EQ(Combo(dlg, CRemoteNetworkDlg::kMethod)->GetCurSel(), r.methodShown);
        ClickIn(dlg, CRemoteNetworkDlg::kOk);
        EXPECT_EQ(dlg.result(), win::IDOK);
        EXPECT_EQ(m_record.nServerIpCheckTime, r.checkStored);
        EXPECT_EQ(m_record.nModemSpeed, r.speedStored);
        EXPECT_EQ(m_record.nNotifyMethod, r.methodStored);
    }
    const std::vector<std::string> speeds = {"MAX",      "56 Kbps",   "128 Kbps",  "256 Kbps",
                                             "512 Kbps", "1.54 Mbps", "3.36 Mbps", "5.60 Mbps"};
    CRemoteNetworkDlg dlg;
    Open(dlg);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Combo(dlg, CRemoteNetworkDlg::kSpeed)->GetLBText(i), speeds[static_cast<std::size_t>(i)]);
    // Changed with picks this time: 2 hours and 30 minutes are stored as 2 * 60 + 30 = 150, and
    // the speed is stored as its index, 5.
    Pick(Combo(dlg, CRemoteNetworkDlg::kSpeed), 5);
    Pick(Combo(dlg, CRemoteNetworkDlg::kMethod), 0);
    Pick(Combo(dlg, CRemoteNetworkDlg::kCheckHour), 2);
    Pick(Combo(dlg, CRemoteNetworkDlg::kCheckMinute), 30);
    TypeIn(dlg, CRemoteNetworkDlg::kMainCode, "SITE-9");
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    EXPECT_EQ(m_record.nModemSpeed, 5);
    EXPECT_EQ(m_record.nNotifyMethod, 0);
    EXPECT_EQ(m_record.nServerIpCheckTime, 150);
    EXPECT_EQ(std::string(m_record.szMainCode), "SITE-9");
}

// Every text of the popup is cut to its field as it is typed or pasted: the
// edit shows what OK stores, and the user is told once.
TEST_F(RemoteNetworkDlgTest, TextsTooLongAreCutInTheEditAndTold)
{
    // The number in the message is the limit in bytes, put into text 767. The notification address
    // has a text of its own, 761.
    const std::string cut19 = FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 19);
    struct Row {
        int id;
        std::string typed;
        std::string shown;
        std::vector<std::string> messages;
    };
    // Typing 26 letters goes seven over the limit but must give one message, not seven. Exactly 19
    // must give none. The limit counts bytes and may not split a letter, so the accented text ends
    // at 18.
    const Row rows[] = {
        {CRemoteNetworkDlg::kMainCode, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRS", {cut19}},
        {CRemoteNetworkDlg::kMainCode, std::string(19, 'c'), std::string(19, 'c'), {}},
        // Two bytes a letter: nine of them fill 18 bytes, the tenth does not fit.
        {CRemoteNetworkDlg::kMainCode, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", {cut19}},
        {CRemoteNetworkDlg::kNotifyIp, std::string(60, 'n'), std::string(50, 'n'), {Vinchar_GetText(761, VINCHAR_SET_MAIN)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // A new driver for each row, so the messages compared are those of this row alone.
        harnixtest::CModalDriver driver;
        CRemoteNetworkDlg dlg;
        Open(dlg);
        if (std::all_of(r.typed.begin(), r.typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            TypeIn(dlg, r.id, r.typed);
        } else {
            // As one paste: the test keyboard has no accented keys.
            QLineEdit* line = qobject_cast<CSkinEdit*>(dlg.Control(r.id))->LineEdit();
            // With everything selected, the insert replaces the old text in a single change, like
            // a paste.
            line->selectAll();
            line->insert(QString::fromStdString(r.typed));
        }
        EXPECT_EQ(TextOf(dlg, r.id), r.shown);
        // Picks out the row of plain letters for the picture; the accented one ends at 18 bytes
        // and is passed over.
        if (r.id == CRemoteNetworkDlg::kMainCode && !r.messages.empty() && r.shown.size() == 19) {
            EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-remote-network-site-code-cut.png"));
        }
        ClickIn(dlg, CRemoteNetworkDlg::kOk);
        // Compared after OK, so a second message on closing would be noticed as well.
        EXPECT_EQ(driver.MessageTexts(), r.messages);
        EXPECT_EQ(std::string(r.id == CRemoteNetworkDlg::kMainCode ? m_record.szMainCode : m_record.szNotifyIp), r.shown);
    }
}

// Two kinds of fields in one dialog: the check boxes and the server address reach the record at
// once and survive Cancel, while the notification address is written by OK.
TEST_F(RemoteNetworkDlgTest, CheckBoxesAndServerAddressOutliveCancel)
{
    m_record.nNotifyUse = 0;
    m_record.nServerUse = 0;
    CRemoteNetworkDlg dlg;
    Open(dlg);
    // The fields of a part that is switched off can't be used, so the boxes have to be clicked
    // before anything can be typed.
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kNotifyIp));
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kServerIp));
    ClickIn(dlg, CRemoteNetworkDlg::kNotifyUse);
    ClickIn(dlg, CRemoteNetworkDlg::kServerUse);
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kNotifyIp));
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kCheckHour));
    TypeIn(dlg, CRemoteNetworkDlg::kServerIp, "other.server");
    TypeIn(dlg, CRemoteNetworkDlg::kNotifyIp, "10.9.9.9");
    ClickIn(dlg, CRemoteNetworkDlg::kCancel);
    EXPECT_EQ(dlg.result(), win::IDCANCEL);
    EXPECT_EQ(m_record.nNotifyUse, 1);
    EXPECT_EQ(m_record.nServerUse, 1);
    EXPECT_STREQ(m_record.szServerIp, "other.server");
    EXPECT_STREQ(m_record.szNotifyIp, "10.0.0.9") << "the notification address waits for OK";
}

TEST_F(RemoteNetworkDlgTest, ValuesOfSwitchedOffPartsStayOnOk)
{
    m_record.nNotifyUse = 0;
    m_record.nServerUse = 0;
    CRemoteNetworkDlg dlg;
    Open(dlg);
    // Set from code, because the fields are disabled and would take no keys. The record must still
    // keep its old values: OK skips the parts that are switched off.
    qobject_cast<CSkinEdit*>(dlg.Control(CRemoteNetworkDlg::kNotifyIp))->SetWindowText("1.2.3.4");
    Combo(dlg, CRemoteNetworkDlg::kMethod)->SetCurSel(0);
    Combo(dlg, CRemoteNetworkDlg::kCheckHour)->SetCurSel(5);
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    EXPECT_STREQ(m_record.szNotifyIp, "10.0.0.9");
    EXPECT_EQ(m_record.nNotifyMethod, 2);
    EXPECT_EQ(m_record.nServerIpCheckTime, 75);
}

TEST_F(RemoteNetworkDlgTest, LongAddressesAreCutWhileOpening)
{
    // Both are longer than the dialog allows, 98 and 50 characters. Such texts can come with the
    // record and must be cut without anything being typed.
    std::memset(m_record.szServerIp, 's', 99);
    std::memset(m_record.szNotifyIp, 'n', 60);
    harnixtest::CModalDriver driver;
    {
        CRemoteNetworkDlg dlg;
        Open(dlg);
        const std::vector<std::string> messages = driver.MessageTexts();
        // One message for each field, the notification address first. The server's is recognised
        // by the 98 in its text.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], Vinchar_GetText(761, VINCHAR_SET_MAIN));
        EXPECT_NE(messages[1].find("98"), std::string::npos) << messages[1];
        EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kNotifyIp), std::string(50, 'n'));
        EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kServerIp), std::string(98, 's')) << "the edit shows what is stored";
        ClickIn(dlg, CRemoteNetworkDlg::kCancel);
    }
    // The server address is written as soon as it changes, so the cut made while opening is in the
    // record even though the dialog was cancelled.
    EXPECT_EQ(std::string(m_record.szServerIp), std::string(98, 's')) << "also after Cancel";
    EXPECT_EQ(std::string(m_record.szNotifyIp), std::string(60, 'n')) << "untouched until OK";
    CRemoteNetworkDlg dlg;
    Open(dlg);
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    // The second dialog opens on the 60 letters again and cuts them again; this time OK stores the
    // 50.
    EXPECT_EQ(std::string(m_record.szNotifyIp), std::string(50, 'n'));
}

TEST_F(RemoteNetworkDlgTest, BlockedAddressList)
{
    harnixtest::CModalDriver driver;
    CRemoteNetworkDlg dlg;
    Open(dlg);
    CSkinListCtrl* list = dlg.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), -1) << "no row selected at first";
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kDelete));

    ClickIn(dlg, CRemoteNetworkDlg::kAdd);  // an empty text adds an empty row
    TypeIn(dlg, CRemoteNetworkDlg::kAddress, "10.1.1.1");
    ClickIn(dlg, CRemoteNetworkDlg::kAdd);  // a duplicate too
    TypeIn(dlg, CRemoteNetworkDlg::kAddress, std::string(30, 'a'));
    EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kAddress), std::string(24, 'a')) << "the field shows what is added";
    EXPECT_EQ(driver.MessageTexts().size(), 1u);
    ClickIn(dlg, CRemoteNetworkDlg::kAdd);
    // The field is emptied after a successful add, ready for the next address.
    EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kAddress), "");

    ClickRow(list, 1);
    // Selecting a row loads its text and turns the buttons round: Modify is offered in place of
    // Add until the selection is gone.
    EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kAddress), "10.1.1.2");
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kModify));
    TypeIn(dlg, CRemoteNetworkDlg::kAddress, "10.1.1.20");
    ClickIn(dlg, CRemoteNetworkDlg::kModify);
    ClickRow(list, 0);
    ClickIn(dlg, CRemoteNetworkDlg::kDelete);
    ClickBelowRows(list);
    EXPECT_EQ(TextOf(dlg, CRemoteNetworkDlg::kAddress), "");
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    harnixtest::SaveScreenshot(dlg, "popup-remote-network.png");
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    EXPECT_EQ(Blocked(m_record), (std::vector<std::string>{"10.1.1.20", "", "10.1.1.1", std::string(24, 'a')}));
}

TEST_F(RemoteNetworkDlgTest, DeletingEveryRowStoresNone)
{
    CRemoteNetworkDlg dlg;
    Open(dlg);
    for (int n = 0; n < 2; ++n) {
        // Row 0 each time, because the remaining row moves up after a delete.
        ClickRow(dlg.List(), 0);
        ClickIn(dlg, CRemoteNetworkDlg::kDelete);
    }
    // The box was on, so this click switches blocking off, and Add is disabled with it although
    // the list has room.
    ClickIn(dlg, CRemoteNetworkDlg::kBlockUse);
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    EXPECT_EQ(m_record.nPreventIpCount, 0);
    // The slot itself is emptied as well; a count of 0 alone would leave the old address in the
    // record.
    EXPECT_FALSE(m_record.pszPreventIp[0].has_value());
    EXPECT_EQ(m_record.nPreventIpUse, 0);
}

TEST_F(RemoteNetworkDlgTest, TheListStopsAtTheRoomOfTheRecord)
{
    std::vector<std::string> many;
    // One address short of the limit. Dividing by 250 keeps the addresses different: i = 251
    // becomes 10.0.1.1.
    for (int i = 0; i < MAX_PREVENT_IP - 1; ++i)
        many.push_back("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    SetBlocked(m_record, many);
    CRemoteNetworkDlg dlg;
    Open(dlg);
    EXPECT_TRUE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    TypeIn(dlg, CRemoteNetworkDlg::kAddress, "last");
    ClickIn(dlg, CRemoteNetworkDlg::kAdd);
    EXPECT_FALSE(EnabledIn(dlg, CRemoteNetworkDlg::kAdd));
    // The disabled button stops a user, but a direct call passes it by, so the method has to check
    // the limit too.
    dlg.OnAddAddress();  // even when asked directly
    EXPECT_EQ(dlg.List()->GetItemCount(), MAX_PREVENT_IP);
    ClickIn(dlg, CRemoteNetworkDlg::kOk);
    EXPECT_EQ(m_record.nPreventIpCount, MAX_PREVENT_IP);
    // The last free slot is really used: the new address sits at the highest index.
    EXPECT_STREQ(m_record.pszPreventIp[MAX_PREVENT_IP - 1]->data(), "last");
}

TEST_F(RemoteNetworkDlgTest, EnterAndEscapeAreSwallowed)
{
    CRemoteNetworkDlg dlg;
    Open(dlg);
    // The keys go to an edit, where a user would press them. Neither may close the dialog, as that
    // would store or lose entries by accident.
    QTest::keyClick(qobject_cast<CSkinEdit*>(dlg.Control(CRemoteNetworkDlg::kMainCode))->LineEdit(), Qt::Key_Return);
    QTest::keyClick(qobject_cast<CSkinEdit*>(dlg.Control(CRemoteNetworkDlg::kMainCode))->LineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.DragsOnBackground());
    ClickIn(dlg, CRemoteNetworkDlg::kCancel);
}

TEST_F(RemoteNetworkDlgTest, ServerListButtonOnlyWithCentralMonitoring)
{
    // The button exists for the value 1 alone; 0 and 2 both leave it out, so it isn't a plain test
    // for non-zero.
    for (int cms : {0, 2}) {
        theApp.m_nCmsUse = cms;
        CRemoteNetworkDlg dlg;
        Open(dlg);
        EXPECT_EQ(dlg.Control(CRemoteNetworkDlg::kServerList), nullptr) << cms;
        EXPECT_EQ(dlg.Control(CRemoteNetworkDlg::kServerListLabel), nullptr) << cms;
        dlg.DestroyWindow();
    }
    theApp.m_nCmsUse = 1;
    m_record.cmsServers = {tagCMSSERVER{"cms.one", 7000}};
    m_record.nCmsServerCount = 1;
    harnixtest::CModalDriver driver;
    bool seen = false;
    // Registered before the click, because the server list is modal and the click doesn't return
    // until it closes. The list opens with its first server selected, so Delete works without a
    // row click.
    driver.Then<CCmsServerListDlg>([&](QWidget* w) {
        seen = true;
        auto* list = static_cast<CCmsServerListDlg*>(w);
        ClickIn(*list, CCmsServerListDlg::kDelete);
        ClickIn(*list, CCmsServerListDlg::kOk);
    });
    CRemoteNetworkDlg dlg;
    Open(dlg);
    ClickIn(dlg, CRemoteNetworkDlg::kServerList);
    // Makes sure the list was opened at all; the handler would otherwise be skipped without a
    // sign.
    EXPECT_TRUE(seen);
    ClickIn(dlg, CRemoteNetworkDlg::kCancel);
    EXPECT_EQ(m_record.nCmsServerCount, 0) << "the list's OK counts whatever this dialog's outcome";
    EXPECT_TRUE(m_record.cmsServers.empty());
}

// Gives the server list three entries and opens it on its own, without the popup it is normally
// reached from.
class CmsServerListDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        m_record.cmsServers = {tagCMSSERVER{"cms.one", 7000}, tagCMSSERVER{"cms.two", 7001},
                               tagCMSSERVER{"10.0.0.3", 7002}};
        m_record.nCmsServerCount = 3;
    }
    void TearDown() override { harnixtest::ResetApp(); }
    void Open(CCmsServerListDlg& dlg)
    {
        dlg.SetSystemRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // Turns the record's servers into pairs that can be compared in one go. It follows the stored
    // count, so a count larger than the list would read beyond its end.
    std::vector<std::pair<std::string, int>> Servers() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < m_record.nCmsServerCount; ++i)
            out.emplace_back(m_record.cmsServers[static_cast<std::size_t>(i)].szAddress,
                             m_record.cmsServers[static_cast<std::size_t>(i)].nPort);
        return out;
    }

    tagSYSTEMSETUP m_record{};
};

TEST_F(CmsServerListDlgTest, OpensOnTheFirstServer)
{
    CCmsServerListDlg dlg;
    Open(dlg);
    CSkinListCtrl* list = dlg.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(list->GetItemText(1, 1), "7001");
    EXPECT_EQ(TextOf(dlg, CCmsServerListDlg::kAddress), "cms.one");
    EXPECT_EQ(TextOf(dlg, CCmsServerListDlg::kPort), "7000");
    // With a row selected the edits belong to that row, so it can be modified but not added again.
    EXPECT_FALSE(EnabledIn(dlg, CCmsServerListDlg::kAdd));
    EXPECT_TRUE(EnabledIn(dlg, CCmsServerListDlg::kModify));
    EXPECT_EQ(list->GetColumnWidth(0), 150);
    EXPECT_EQ(list->GetColumnWidth(1), 100);
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-cms-servers.png"));
    dlg.DestroyWindow();

    // The same record without servers: nothing is selected, so Add is the one button offered.
    m_record.cmsServers.clear();
    m_record.nCmsServerCount = 0;
    CCmsServerListDlg empty;
    Open(empty);
    EXPECT_EQ(TextOf(empty, CCmsServerListDlg::kAddress), "");
    EXPECT_TRUE(EnabledIn(empty, CCmsServerListDlg::kAdd));
    EXPECT_FALSE(EnabledIn(empty, CCmsServerListDlg::kModify));
    EXPECT_FALSE(EnabledIn(empty, CCmsServerListDlg::kDelete));
}

TEST_F(CmsServerListDlgTest, DeleteLeavesNoSelectionButTheButtons)
{
    CCmsServerListDlg dlg;
    Open(dlg);
    ClickRow(dlg.List(), 1);
    ClickIn(dlg, CCmsServerListDlg::kDelete);
    EXPECT_EQ(dlg.List()->GetItemCount(), 2);
    EXPECT_EQ(dlg.List()->GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_TRUE(EnabledIn(dlg, CCmsServerListDlg::kModify));
    EXPECT_TRUE(EnabledIn(dlg, CCmsServerListDlg::kDelete));
    EXPECT_EQ(TextOf(dlg, CCmsServerListDlg::kAddress), "cms.two") << "the edits still show the deleted row";
    // With no row selected, neither click may change anything. The two servers checked at the end
    // show that the enabled Delete did not take a further one.
    ClickIn(dlg, CCmsServerListDlg::kModify);
    ClickIn(dlg, CCmsServerListDlg::kDelete);
    ClickIn(dlg, CCmsServerListDlg::kOk);
    EXPECT_EQ(Servers(), (std::vector<std::pair<std::string, int>>{{"cms.one", 7000}, {"10.0.0.3", 7002}}));
}

TEST_F(CmsServerListDlgTest, AddTakesAUsablePortOnly)
{
    struct Row {
        const char* address;
        const char* port;
        bool added;
    };
    // Ports run from 1 to 65535, with both neighbours of that range refused. A leading blank and
    // trailing letters are accepted, while text without leading digits, an empty port or an empty
    // address is not.
    const Row rows[] = {
        {"cms.new", "80x", true},   // leading digits make the port
        {"cms.new", "65535", true},
        {"cms.new", " 443", true},
        {"", "80", false},
        {"cms.new", "", false},
        {"cms.new", "0", false},
        {"cms.new", "-1", false},
        {"cms.new", "65536", false},
        {"cms.new", "port", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.address) + " / " + r.port);
        CCmsServerListDlg dlg;
        Open(dlg);
        // Takes the selection off the first server, which enables Add.
        ClickBelowRows(dlg.List());
        EXPECT_TRUE(EnabledIn(dlg, CCmsServerListDlg::kAdd));
        TypeIn(dlg, CCmsServerListDlg::kAddress, r.address);
        TypeIn(dlg, CCmsServerListDlg::kPort, r.port);
        ClickIn(dlg, CCmsServerListDlg::kAdd);
        EXPECT_EQ(dlg.List()->GetItemCount(), r.added ? 4 : 3);
        if (r.added) {
            // The list shows the port as it was typed, "80x" included; it becomes the number 80
            // when OK stores it.
            EXPECT_EQ(dlg.List()->GetItemText(3, 1), r.port);
        }
        dlg.DestroyWindow();
    }
    std::vector<std::string> messages;
    // Collects the messages in a local vector that the function refers to. The sink is taken away
    // again right after the typing, before the vector can go out of scope.
    SetMessageSinkForTesting([&messages](const std::string& text) { messages.push_back(text); });
    CCmsServerListDlg dlg;
    Open(dlg);
    ClickBelowRows(dlg.List());
    TypeIn(dlg, CCmsServerListDlg::kAddress, std::string(30, 'x'));
    SetMessageSinkForTesting(nullptr);
    EXPECT_EQ(TextOf(dlg, CCmsServerListDlg::kAddress), std::string(24, 'x')) << "the field shows what is added";
    EXPECT_EQ(messages, std::vector<std::string>{FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 24)});
    TypeIn(dlg, CCmsServerListDlg::kPort, "80x");
    ClickIn(dlg, CCmsServerListDlg::kAdd);
    ClickIn(dlg, CCmsServerListDlg::kOk);
    EXPECT_EQ(Servers().back(), std::make_pair(std::string(24, 'x'), 80));
}

TEST_F(CmsServerListDlgTest, DeletingEveryServerStoresNone)
{
    CCmsServerListDlg dlg;
    Open(dlg);
    // Takes the first row three times, as the others move up.
    for (int n = 0; n < 3; ++n) {
        ClickRow(dlg.List(), 0);
        ClickIn(dlg, CCmsServerListDlg::kDelete);
    }
    // An empty list brings Add back and disables Delete, unlike a delete that leaves other rows
    // behind.
    EXPECT_TRUE(EnabledIn(dlg, CCmsServerListDlg::kAdd));
    EXPECT_FALSE(EnabledIn(dlg, CCmsServerListDlg::kDelete));
    ClickIn(dlg, CCmsServerListDlg::kOk);
    EXPECT_EQ(m_record.nCmsServerCount, 0);
    EXPECT_TRUE(m_record.cmsServers.empty());
}

TEST_F(CmsServerListDlgTest, EnterKeepsTheOldListAndEscapeCancels)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        CCmsServerListDlg dlg;
        Open(dlg);
        // Removes the selected first server in the dialog. The record must still have three
        // afterwards, whichever key closes the window.
        ClickIn(dlg, CCmsServerListDlg::kDelete);
        auto* port = qobject_cast<CSkinEdit*>(dlg.Control(CCmsServerListDlg::kPort));
        QTest::keyClick(port->LineEdit(), key);
        // Enter gives the OK result without storing the list; only the OK button does that. This
        // also lets the second key start with all three servers.
        EXPECT_EQ(dlg.result(), key == Qt::Key_Return ? win::IDOK : win::IDCANCEL);
        EXPECT_EQ(m_record.nCmsServerCount, 3);
        EXPECT_EQ(m_record.cmsServers.size(), 3u);
    }
}

TEST_F(CmsServerListDlgTest, TheWindowCannotBeDraggedUnlikeTheRemoteNetworkPopup)
{
    // Presses on the background, moves the pointer on the screen, releases:
    // through the window system, as a person does it.
    auto drag = [](QWidget& window) {
        window.move(100, 100);
        const QPoint start = window.pos();
        const QPoint at(5, window.height() - 5);
        // The target is fixed in screen coordinates before the press. Once the window follows the
        // pointer, a position inside it would mean a different place on the screen.
        const QPoint global = window.mapToGlobal(at) + QPoint(30, -10);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseMove(window.windowHandle(), window.mapFromGlobal(global));
        // Converted again for the release, because the window may have moved since the last step.
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, window.mapFromGlobal(global));
        return window.pos() - start;
    };
    CCmsServerListDlg dlg;
    Open(dlg);
    EXPECT_EQ(dlg.size(), QSize(CCmsServerListDlg::kWidth, CCmsServerListDlg::kHeight));
    // No movement here, while the same drag shifts the other popup by exactly the pointer's way.
    // The second result proves that the drag itself works.
    EXPECT_EQ(drag(dlg), QPoint(0, 0));
    // Opened by hand, since the fixture's Open takes the server list dialog only.
    CRemoteNetworkDlg network;
    network.SetSystemRecord(&m_record);
    network.OnInitDialog();
    network.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&network));
    EXPECT_EQ(drag(network), QPoint(30, -10));
}

} // namespace
