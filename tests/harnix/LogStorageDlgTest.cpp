// The log storage popup: the size in whole megabytes, the mode radios, and
// which ways of closing write the record.

#include "LogStorageDlg.h"

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstring>

namespace {

// The dialog works on m_record through a pointer, so a test changes the record, opens the dialog
// on it, types and clicks, and reads the same record back. SetUp gives it a file, database values
// and a size that is no whole number of megabytes.
class LogStorageDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        std::strcpy(m_record.szLogFile, "D:\\Log\\dvr.Dat");
        std::strcpy(m_record.szLogUser, "sa");
        std::strcpy(m_record.szLogPassword, "db-pw");
        std::strcpy(m_record.szLogName, "DVRLOG");
        std::strcpy(m_record.szLogServer, "sql01");
        m_record.nLogSize = 5000000;
        m_record.nLogMode = 0;
    }
    void TearDown() override { harnixtest::ResetApp(); }
    // The record has to be set before OnInitDialog, which fills the controls from it. The window
    // must be exposed before keys and clicks are sent. A failed assertion here leaves only this
    // helper, not the test that called it.
    void Open(CLogStorageDlg& dlg)
    {
        dlg.SetSystemRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // Replaces the field's content by real key strokes, so the field's own filter and change
    // handling run. With an empty text just the deletion happens, and the field ends up empty.
    static void Type(CLogStorageDlg& dlg, int id, const std::string& text)
    {
        auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->LineEdit()->selectAll();
        QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
        QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
    }
    static void Click(CLogStorageDlg& dlg, int id)
    {
        QWidget* w = dlg.Control(id);
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }

    tagSYSTEMSETUP m_record{};
};

TEST_F(LogStorageDlgTest, SizeIsKeptInWholeMegabytesFromOneTo2047)
{
    const std::string clamped = "The number must be from 1 to 2047; it has been set to 2047.";
    const std::string range = "Enter a whole number from 1 to 2047.";
    struct Row {
        // Bytes, as in the record, while the field shows megabytes of 1048576 bytes.
        int stored;
        const char* typed;  // null: untouched
        const char* shown;
        int saved;
        std::string message;  // empty: none
        bool refused;         // OK is refused and the dialog stays
    };
    // The first row shows the rounding: 5000000 / 1048576 is 4 and a rest, the field shows 4, and
    // OK stores 4 * 1048576 = 4194304 although nothing was typed. The ceiling is 2047 because 2048
    // << 20 is 2147483648, one more than a signed 32-bit number holds. In the last row 1048575 is
    // one byte short of a megabyte, so it shows as 0 and is refused.
    const Row rows[] = {
        {5000000, nullptr, "4", 4194304, "", false},
        {5000000, "12", "12", 12582912, "", false},
        {5000000, "1", "1", 1 << 20, "", false},
        {5000000, "2047", "2047", 2047 << 20, "", false},
        // Too large: the field shows the size OK stores, one message names
        // the range, and one OK stores it and closes.
        {5000000, "2048", "2047", 2047 << 20, clamped, false},
        {5000000, "4096", "2047", 2047 << 20, clamped, false},
        {5000000, "99999999999", "2047", 2047 << 20, clamped, false},
        // Only digits go in: a sign or a letter is never typed.
        {5000000, "-3", "3", 3 << 20, "", false},
        {5000000, "12a", "12", 12 << 20, "", false},
        // No size, or none at all: refused at OK with the range, the dialog
        // stays and nothing is stored.
        {5000000, "0", "0", 5000000, range, true},
        {5000000, "abc", "", 5000000, range, true},
        {5000000, "", "", 5000000, range, true},
        {1048575, nullptr, "0", 1048575, range, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed ? r.typed : "untouched");
        // Set again for each row, since the row before may have stored its own size.
        m_record.nLogSize = r.stored;
        CLogStorageDlg dlg;
        Open(dlg);
        harnixtest::CModalDriver driver;
        if (r.typed)
            Type(dlg, CLogStorageDlg::kSize, r.typed);
        // Read before OK is clicked: an excessive size is already corrected while it is being
        // typed.
        EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CLogStorageDlg::kSize))->GetWindowText(), r.shown);
        Click(dlg, CLogStorageDlg::kOk);
        EXPECT_EQ(dlg.result() == win::IDOK, !r.refused);
        EXPECT_EQ(dlg.isVisible(), r.refused);
        EXPECT_EQ(m_record.nLogSize, r.saved);
        if (!r.message.empty()) {
            // Counts the boxes from the typing and from OK together, so a clamped size must not be
            // reported a second time on closing.
            ASSERT_EQ(driver.MessageTexts().size(), 1u);
            EXPECT_EQ(driver.MessageTexts().back(), r.message);
        } else {
            EXPECT_TRUE(driver.MessageTexts().empty());
        }
    }
}

TEST_F(LogStorageDlgTest, ModeTwoIsKeptUntilARadioIsClicked)
{
    // The radios stand for 0, the file, and 1, the database. Mode 2 fits neither, so both stay
    // unchecked, and OK must leave the value alone instead of storing one of the two.
    m_record.nLogMode = 2;
    {
        CLogStorageDlg dlg;
        Open(dlg);
        EXPECT_EQ(qobject_cast<CSkinButton*>(dlg.Control(CLogStorageDlg::kFileMode))->GetCheck(), BST_UNCHECKED);
        EXPECT_EQ(qobject_cast<CSkinButton*>(dlg.Control(CLogStorageDlg::kDatabaseMode))->GetCheck(), BST_UNCHECKED);
        Click(dlg, CLogStorageDlg::kOk);
        EXPECT_EQ(m_record.nLogMode, 2);
    }
    {
        // Opened on the same record, which still holds 2 after the first round. This time a radio
        // is clicked, and 1 replaces it.
        CLogStorageDlg dlg;
        Open(dlg);
        EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-log-storage.png"));
        Click(dlg, CLogStorageDlg::kDatabaseMode);
        Click(dlg, CLogStorageDlg::kOk);
        EXPECT_EQ(m_record.nLogMode, 1);
        EXPECT_STREQ(m_record.szLogFile, "D:\\Log\\dvr.Dat") << "the file stays when the database is chosen";
    }
}

TEST_F(LogStorageDlgTest, CancelEscapeAndEnterLeaveTheRecord)
{
    const tagSYSTEMSETUP before = m_record;
    // 0 clicks Cancel, 1 presses Escape and 2 presses Enter. A text, the size and the mode are all
    // changed first, so a save of one of them would show.
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        CLogStorageDlg dlg;
        Open(dlg);
        Type(dlg, CLogStorageDlg::kServer, "other");
        Type(dlg, CLogStorageDlg::kSize, "100");
        Click(dlg, CLogStorageDlg::kDatabaseMode);
        if (way == 0)
            Click(dlg, CLogStorageDlg::kCancel);
        else
            QTest::keyClick(qobject_cast<CSkinEdit*>(dlg.Control(CLogStorageDlg::kServer))->LineEdit(),
                            way == 1 ? Qt::Key_Escape : Qt::Key_Return);
        // Enter closes with the same result as the OK button but stores nothing. The result alone
        // therefore does not tell a caller that the record was written.
        EXPECT_EQ(dlg.result(), way == 2 ? win::IDOK : win::IDCANCEL);
        EXPECT_STREQ(m_record.szLogServer, before.szLogServer);
        EXPECT_EQ(m_record.nLogSize, before.nLogSize);
        EXPECT_EQ(m_record.nLogMode, before.nLogMode);
    }
}

TEST_F(LogStorageDlgTest, DatabaseTextsAreCutToTheirFields)
{
    // Set up before the typing, because the message about a cut text comes up while the keys are
    // still going in.
    harnixtest::CModalDriver driver;
    CLogStorageDlg dlg;
    Open(dlg);
    Type(dlg, CLogStorageDlg::kUser, std::string(60, 'u'));
    EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CLogStorageDlg::kUser))->GetWindowText(), std::string(49, 'u'))
        << "the field shows what is stored";
    // Typed as one paste: the test keyboard has no accented keys.
    auto* name = qobject_cast<CSkinEdit*>(dlg.Control(CLogStorageDlg::kName));
    name->LineEdit()->selectAll();
    // 48 letters and one two-byte letter make 50 bytes. The limit of 49 falls inside the last
    // letter, so the whole letter goes and 48 bytes stay.
    name->LineEdit()->insert(QString::fromUtf8((std::string(48, 'n') + "\xc3\xa9").c_str()));
    EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CLogStorageDlg::kName))->GetWindowText(), std::string(48, 'n'));
    Click(dlg, CLogStorageDlg::kOk);
    const std::string told = FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 49);
    // 60 letters were typed, 11 over the limit, yet the user field brings one message and not one
    // for each surplus key.
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{told, told})) << "once a field";
    EXPECT_EQ(std::string(m_record.szLogUser), std::string(49, 'u'));
    EXPECT_EQ(std::string(m_record.szLogName), std::string(48, 'n')) << "a character is never split";
    EXPECT_STREQ(m_record.szLogPassword, "db-pw");
}

} // namespace
