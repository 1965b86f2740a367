// The Windows logon popup with account files of the test's own: which
// accounts it offers, how it starts in each all-users state, what its OK
// stores, and that Enter and Escape store nothing.

#include "AutoLogonDlg.h"

#include "AccountFiles.h"
#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <optional>

namespace {

using testsupport::CScopedAccountFiles;

constexpr std::uint32_t kAdministrator = 1000, kRec = 1001, kOps = 1002, kGuest = 1003;

// The order of the entries matters: the all-users list is expected to follow it, Rec before Ops.
std::string Passwd()
{
    return CScopedAccountFiles::User("Administrator", kAdministrator) + CScopedAccountFiles::User("Rec", kRec) +
           CScopedAccountFiles::User("Ops", kOps) + CScopedAccountFiles::User("Guest", kGuest);
}

// Guest stands only in users, which makes it the account that fails as a non-administrator; the
// three others are members of admins.
const char* const kGroup = "admins:x:900:Administrator,Rec,Ops\nusers:x:100:Guest\n";

// Each test gets a fresh record and a reset application object. The dialog is given a pointer to
// m_record, so what OK stores is read straight from the fixture, and m_accounts keeps the account
// files in place for as long as the popup may look at them.
class AutoLogonDlgTest : public ::testing::Test {
protected:
    // The tests build on these values: Ops with pw-ops, logon on and a delay of 30. m_record is
    // zeroed at construction, so nServiceUse starts at 0.
    void SetUp() override
    {
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        std::strcpy(m_record.szServiceId, "Ops");
        std::strcpy(m_record.szServicePassword, "pw-ops");
        m_record.nServiceLogon = 1;
        m_record.nAutoDTime = 30;
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // emplace destroys the set it already holds before it builds the new one, so two sets are
    // never in force at once through m_accounts.
    void Accounts(std::optional<std::uint32_t> current) { m_accounts.emplace(Passwd(), kGroup, "", current); }
    // The record goes in before OnInitDialog, so the controls can be filled from it. The ASSERT
    // leaves only this helper when it fails; the calling test runs on.
    void Open(CAutoLogonDlg& dlg)
    {
        dlg.SetSystemRecord(&m_record);
        dlg.OnInitDialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    static void Click(CAutoLogonDlg& dlg, int id)
    {
        QWidget* w = dlg.Control(id);
        ASSERT_NE(w, nullptr) << id;
        harnixtest::ClickAndSettle(w);
    }
    // Sends real key presses, so whatever limits the field puts on typing take effect. The old
    // text is deleted by a key of its own, because typing an empty string presses nothing and
    // would leave it there.
    static void Type(CAutoLogonDlg& dlg, int id, const std::string& text)
    {
        auto* edit = qobject_cast<CSkinEdit*>(dlg.Control(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->LineEdit()->selectAll();
        QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
        QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
    }
    static std::vector<std::string> Listed(CAutoLogonDlg& dlg)
    {
        std::vector<std::string> names;
        auto* combo = qobject_cast<CSkinCombo*>(dlg.Control(CAutoLogonDlg::kAccount));
        for (int i = 0; combo && i < combo->GetCount(); ++i)
            names.push_back(combo->GetLBText(i));
        return names;
    }
    static CSkinButton* Box(CAutoLogonDlg& dlg) { return qobject_cast<CSkinButton*>(dlg.Control(CAutoLogonDlg::kLogon)); }
    static CSkinCombo* Account(CAutoLogonDlg& dlg)
    {
        return qobject_cast<CSkinCombo*>(dlg.Control(CAutoLogonDlg::kAccount));
    }
    static CSkinEdit* Password(CAutoLogonDlg& dlg)
    {
        return qobject_cast<CSkinEdit*>(dlg.Control(CAutoLogonDlg::kPassword));
    }

    tagSYSTEMSETUP m_record{};
    std::optional<CScopedAccountFiles> m_accounts;
};

TEST_F(AutoLogonDlgTest, OffersAdministratorsButNeverTheBuiltInOne)
{
    struct Row {
        int allUsers;
        std::optional<std::uint32_t> current;
        std::vector<std::string> listed;
    };
    const Row rows[] = {
        {1, kGuest, {"Rec", "Ops"}},   // every administrator, in the database's order
        {0, kRec, {"Rec"}},            // only the current user
        {2, kOps, {"Ops"}},            // any flag but 1 lists as 0 does
        {0, kAdministrator, {}},       // the built-in administrator is never offered
        {0, kGuest, {}},               // not an administrator
        {0, 4242u, {}},                // the user is unknown: nothing
    };
    for (const Row& r : rows) {
        // Dereferences current, so each row must name a user; an id that no account has, such as
        // 4242, stands for an unknown one.
        SCOPED_TRACE(testing::Message() << "all-users " << r.allUsers << ", current " << *r.current);
        Accounts(r.current);
        theApp.m_bAllUsers = r.allUsers;
        m_record.nServiceUse = 0;
        CAutoLogonDlg dlg;
        Open(dlg);
        EXPECT_EQ(Listed(dlg), r.listed);
        dlg.DestroyWindow();
        m_accounts.reset();
    }
}

// Here no group makes anyone an administrator: root qualifies by itself. The first round finds it
// in all-users mode with Guest logged on, the second in per-user mode with root as the current
// user.
TEST_F(AutoLogonDlgTest, RootAloneIsStillAnAdministratorToOffer)
{
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n" + CScopedAccountFiles::User("Guest", kGuest);
    // 0u keeps both pairs of one type, int with an unsigned id, which the braced list needs to be
    // deduced.
    for (const auto& [allUsers, current] : {std::pair{1, kGuest}, std::pair{0, 0u}}) {
        SCOPED_TRACE(testing::Message() << "all-users " << allUsers << ", current " << current);
        CScopedAccountFiles accounts(passwd, "users:x:100:Guest\n", "", current);
        theApp.m_bAllUsers = allUsers;
        m_record.nServiceUse = 0;
        CAutoLogonDlg dlg;
        Open(dlg);
        EXPECT_EQ(Listed(dlg), std::vector<std::string>{"root"});
        dlg.DestroyWindow();
    }
}

TEST_F(AutoLogonDlgTest, StartsInTheStateOfTheAllUsersFlag)
{
    struct Row {
        int allUsers, serviceUse, serviceLogon;
        bool checked, boxEnabled, choiceEnabled;
        const char* password;
        // Index into the list, -1 for no selection. With Rec and Ops listed, the stored Ops is 1.
        int selected;
    };
    const Row rows[] = {
        // Per-user mode lists only Rec, so the stored "Ops" selects nothing.
        {0, 0, 1, true, true, true, "pw-ops", -1},
        {0, 1, 1, true, true, true, "pw-ops", -1},     // Service_Use counts in all-users mode only
        {0, 0, 0, false, true, false, "pw-ops", -1},
        {1, 1, 1, false, false, false, "", 0},         // the service logs on: no choice here
        {1, 0, 1, true, true, false, "pw-ops", 1},     // checked, yet the choice waits for a click
        {2, 1, 1, false, true, false, "", 0},          // nothing filled in: the list's first entry stays
    };
    // Rec is the current user in every row, so the list depends on the flag alone: Rec by itself
    // for 0 and 2, Rec and Ops for 1.
    Accounts(kRec);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.allUsers << ", " << r.serviceUse << ", " << r.serviceLogon);
        theApp.m_bAllUsers = r.allUsers;
        m_record.nServiceUse = r.serviceUse;
        m_record.nServiceLogon = r.serviceLogon;
        CAutoLogonDlg dlg;
        Open(dlg);
        EXPECT_EQ(Box(dlg)->GetCheck() == BST_CHECKED, r.checked);
        EXPECT_EQ(Box(dlg)->isEnabled(), r.boxEnabled);
        EXPECT_EQ(Account(dlg)->isEnabled(), r.choiceEnabled);
        EXPECT_EQ(Password(dlg)->isEnabled(), r.choiceEnabled);
        EXPECT_EQ(Password(dlg)->GetWindowText(), r.password);
        EXPECT_EQ(Account(dlg)->GetCurSel(), r.selected);
        EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CAutoLogonDlg::kDelay))->GetWindowText(), "30");
        dlg.DestroyWindow();
    }
}

// Starts from the state in which the box is checked but the account and password are closed. Two
// clicks bring the box back to checked, and only then is the choice open.
TEST_F(AutoLogonDlgTest, AllUsersChoiceOpensWithTheBox)
{
    Accounts(kRec);
    theApp.m_bAllUsers = 1;
    CAutoLogonDlg dlg;
    Open(dlg);
    EXPECT_FALSE(Account(dlg)->isEnabled());
    Click(dlg, CAutoLogonDlg::kLogon);  // off: the password goes
    EXPECT_EQ(Password(dlg)->GetWindowText(), "");
    Click(dlg, CAutoLogonDlg::kLogon);  // on again
    EXPECT_TRUE(Account(dlg)->isEnabled());
    EXPECT_TRUE(Password(dlg)->isEnabled());
    Type(dlg, CAutoLogonDlg::kPassword, "new-pw");
    Click(dlg, CAutoLogonDlg::kOk);
    EXPECT_EQ(dlg.result(), win::IDOK);
    EXPECT_TRUE(dlg.IsStored());
    // No account was picked, so Ops, selected at the start, has come through both clicks.
    EXPECT_STREQ(m_record.szServiceId, "Ops");
    EXPECT_STREQ(m_record.szServicePassword, "new-pw");
    EXPECT_EQ(m_record.nServiceLogon, 1);
}

TEST_F(AutoLogonDlgTest, OkStoresWhatTheControlsShow)
{
    struct Row {
        const char* storedId;
        bool uncheck;
        const char* delay;
        const char* id;
        const char* password;
        int logon, delayStored;
    };
    // A delay of 12abc is stored as 12 and an empty one as 0. The name follows the list's
    // selection, not the old record: Somebody is not listed, so the stored name becomes empty.
    const Row rows[] = {
        {"Rec", false, "12abc", "Rec", "pw-ops", 1, 12},
        {"Somebody", false, "", "", "pw-ops", 1, 0},  // not in the list: no name
        {"Rec", true, "7", "Rec", "", 0, 7},          // unchecked: no password
    };
    Accounts(kRec);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.storedId);
        // OK overwrites the record, so each row puts back the name, the password and the logon
        // flag. The delay needs no such reset, since every row replaces it in the field.
        std::strcpy(m_record.szServiceId, r.storedId);
        std::strcpy(m_record.szServicePassword, "pw-ops");
        m_record.nServiceLogon = 1;
        CAutoLogonDlg dlg;
        Open(dlg);
        if (r.uncheck)
            Click(dlg, CAutoLogonDlg::kLogon);
        Type(dlg, CAutoLogonDlg::kDelay, r.delay);
        Click(dlg, CAutoLogonDlg::kOk);
        EXPECT_STREQ(m_record.szServiceId, r.id);
        EXPECT_STREQ(m_record.szServicePassword, r.password);
        EXPECT_EQ(m_record.nServiceLogon, r.logon);
        EXPECT_EQ(m_record.nAutoDTime, r.delayStored);
    }
}

TEST_F(AutoLogonDlgTest, LongPasswordIsCutToItsField)
{
    Accounts(kRec);
    // In place before the typing, so it can take the message that the long password brings up.
    harnixtest::CModalDriver driver;
    CAutoLogonDlg dlg;
    Open(dlg);
    Type(dlg, CAutoLogonDlg::kPassword, std::string(60, 'p'));
    EXPECT_EQ(Password(dlg)->GetWindowText(), std::string(49, 'p')) << "the field holds what is stored";
    // Eleven characters are over the limit of 49, yet the user is told once.
    EXPECT_EQ(driver.MessageTexts().size(), 1u);
    Click(dlg, CAutoLogonDlg::kOk);
    EXPECT_EQ(std::string(m_record.szServicePassword), std::string(49, 'p'));
}

// Return ends the popup with IDOK just as the OK button does, yet stores nothing. A caller has to
// ask IsStored; the result alone cannot tell the two apart.
TEST_F(AutoLogonDlgTest, EnterEscapeAndCancelStoreNothing)
{
    Accounts(kRec);
    std::strcpy(m_record.szServiceId, "Rec");
    // 0: the Cancel button.
    for (const int key : {static_cast<int>(Qt::Key_Return), static_cast<int>(Qt::Key_Escape), 0}) {
        SCOPED_TRACE(key);
        const tagSYSTEMSETUP before = m_record;
        CAutoLogonDlg dlg;
        Open(dlg);
        // Unchecking the box and typing 99 make the controls differ from the record, so a store by
        // mistake would show in the checks below.
        Click(dlg, CAutoLogonDlg::kLogon);
        Type(dlg, CAutoLogonDlg::kDelay, "99");
        if (key)
            QTest::keyClick(Password(dlg)->LineEdit(), static_cast<Qt::Key>(key));
        else
            Click(dlg, CAutoLogonDlg::kCancel);
        EXPECT_EQ(dlg.result(), key == Qt::Key_Return ? win::IDOK : win::IDCANCEL);
        EXPECT_FALSE(dlg.IsStored());
        EXPECT_EQ(m_record.nServiceLogon, before.nServiceLogon);
        EXPECT_EQ(m_record.nAutoDTime, before.nAutoDTime);
        EXPECT_STREQ(m_record.szServicePassword, before.szServicePassword);
    }
}

TEST_F(AutoLogonDlgTest, BackgroundDragsTheWindow)
{
    Accounts(kRec);
    CAutoLogonDlg dlg;
    Open(dlg);
    EXPECT_TRUE(dlg.DragsOnBackground());
    EXPECT_EQ(dlg.size(), QSize(CAutoLogonDlg::kWidth, CAutoLogonDlg::kHeight));
    EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-windows-logon.png"));
}

} // namespace

// The start delay holds what an int holds and is never negative: a number
// beyond that shows as the largest, with the range named once, and OK stores
// what the field shows; a sign cannot be typed.
TEST_F(AutoLogonDlgTest, TheStartDelayKeepsToItsRangeAndStoresWhatItShows)
{
    Accounts(kRec);
    const std::string range = "The number must be from 0 to 2147483647; it has been set to 2147483647.";
    struct Row {
        const char* typed;
        const char* shown;
        int stored;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"99999999999", "2147483647", 2147483647, {range}},
        {"2147483648", "2147483647", 2147483647, {range}},
        {"2147483647", "2147483647", 2147483647, {}},
        {"-7", "7", 7, {}},
        {"", "", 0, {}},
        {"45", "45", 45, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // No row expects 30, so a match after OK proves the field was stored rather than the
        // record left as it was.
        m_record.nAutoDTime = 30;
        CAutoLogonDlg dlg;
        Open(dlg);
        // Made after Open and anew for each row, so it holds only what typing and OK bring up. As
        // the messages are compared after OK, a second report from OK would fail the row.
        harnixtest::CModalDriver driver;
        Type(dlg, CAutoLogonDlg::kDelay, r.typed);
        EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CAutoLogonDlg::kDelay))->GetWindowText(), r.shown);
        if (std::string(r.typed) == "99999999999") {
            EXPECT_TRUE(harnixtest::SaveScreenshot(dlg, "popup-autologon-delay-range.png"));
        }
        Click(dlg, CAutoLogonDlg::kOk);
        EXPECT_EQ(dlg.result(), win::IDOK);
        EXPECT_EQ(m_record.nAutoDTime, r.stored);
        EXPECT_EQ(driver.MessageTexts(), r.messages);
    }
}

// A delay the program did not take from the user (a stored one out of range)
// is shown corrected when the popup opens, and the user is told.
TEST_F(AutoLogonDlgTest, AStoredNegativeDelayShowsAsZeroAndIsToldOnce)
{
    Accounts(kRec);
    m_record.nAutoDTime = -7;
    // Made before Open, because the correction is reported while the popup opens.
    harnixtest::CModalDriver driver;
    CAutoLogonDlg dlg;
    Open(dlg);
    EXPECT_EQ(qobject_cast<CSkinEdit*>(dlg.Control(CAutoLogonDlg::kDelay))->GetWindowText(), "0");
    EXPECT_EQ(driver.MessageTexts(),
              std::vector<std::string>{"The number must be from 0 to 2147483647; it has been set to 0."});
    Click(dlg, CAutoLogonDlg::kOk);
    EXPECT_EQ(m_record.nAutoDTime, 0);
}
