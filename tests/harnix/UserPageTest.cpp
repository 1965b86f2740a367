// The users page as a person uses it: a real window, real clicks and typing,
// message boxes answered by the test, the registry user list read back
// through a store, the change log, and the user file of remote mode.

#include "ChannelSelectDlg.h"
#include "HarnixTestSupport.h"
#include "Paths.h"
#include "SettingApp.h"
#include "SettingStore.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinListCtrl.h"
#include "TempRoot.h"
#include "UserFile.h"
#include "UserList.h"
#include "UserModel.h"
#include "UserPage.h"
#include "SkinMessageBox.h"
#include "StoreLogCapture.h"
#include "Vinchar.h"
#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Expected texts are taken from the loaded skin by number, so the tests do not depend on the
// wording or the language of the skin.
std::string Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

USERINFO User(const char* name, int level, const char* password = "pw")
{
    USERINFO u = usermodel::NewUserDefaults(16);
    std::strcpy(u.szName, name);
    std::strcpy(u.szPassword, password);
    usermodel::ApplyLevelPreset(u, level, 16, 0);
    return u;
}

// Each test works on a real CUserPage that reads the stored list and the global theApp. The
// helpers store users, open the page, and click and type in it; StoredUsers then reads back what
// was really saved.
class UserPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, since theApp is shared by all tests; skin and user are set after
        // it and before a test builds its page.
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        char windows[win::MAX_PATH];
        win::GetWindowsDirectoryA(windows, sizeof(windows));
        // The page looks up this name to decide whether it may be edited, and the change log gives
        // it as the person who made the change.
        theApp.m_strUser = "admin";
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // Writes the list that the page will load, so it has to be called before Open. A failed ASSERT
    // in a helper ends the helper alone; the test itself goes on.
    static void StoreUsers(const std::vector<USERINFO>& users)
    {
        ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users.data(), static_cast<int>(users.size()), 16), 1);
    }
    static std::vector<USERINFO> StoredUsers()
    {
        // A fresh store reads the list again, so the result shows what was saved and not what the
        // page holds in memory. The records are copied into the vector before the store goes away.
        CSettingStore store;
        store.SetFile("CressikCam.dat", 0);
        const int n = store.LoadUsers(16);
        return std::vector<USERINFO>(store.GetUsers(), store.GetUsers() + n);
    }
    static void Open(CUserPage& page)
    {
        // The dialog is set up by hand and shown without DoModal, so control stays with the test,
        // which can click and check step by step.
        page.OnInitDialog();
        page.show();
        // Rows have usable positions for the mouse once the window is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    static void Click(CUserPage& page, int id)
    {
        QWidget* control = GetDlgItem(&page, id);
        ASSERT_NE(control, nullptr) << id;
        harnixtest::ClickAndSettle(control);
    }
    static void ClickRow(CUserPage& page, int row)
    {
        CSkinListCtrl* list = page.GetList();
        // Scrolling comes first, because a row outside the visible part has no position in the
        // viewport that a click could hit. Row 150 of the long list depends on this.
        list->scrollToItem(list->topLevelItem(row));
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // A click below the last row: a new user.
    static void ClickEmpty(CUserPage& page)
    {
        // Aims 4 pixels above the lower edge of the viewport, so it works as long as the rows do
        // not reach down that far.
        CSkinListCtrl* list = page.GetList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 4));
    }
    // Replaces the content the way a person does: select all, delete, then key by key, so that
    // whatever the page does on each change of the text happens here too.
    static void Type(CUserPage& page, int id, const std::string& text)
    {
        QLineEdit* line = page.GetEdit(id)->LineEdit();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        // A byte with its high bit set belongs to a character outside ASCII; such a text is
        // inserted as a whole.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) == 0; });
        if (ascii)
            QTest::keyClicks(line, QString::fromStdString(text));
        else
            line->insert(QString::fromStdString(text));  // keys of a character the test keyboard lacks
    }
    // Puts the text in with one call and without key events, unlike Type. Passwords in most tests
    // go in this way.
    static void SetText(CUserPage& page, int id, const std::string& text)
    {
        page.GetEdit(id)->SetWindowText(text.c_str());
    }
    static std::string Cell(CUserPage& page, int row, int column) { return page.GetList()->GetItemText(row, column); }
    static bool Enabled(CUserPage& page, int id) { return GetDlgItem(&page, id)->isEnabled(); }
};

TEST_F(UserPage, OpensOnTheFirstUserWithTheListFilled)
{
    USERINFO admin = User("admin", USER_LEVEL_ADMIN);
    admin.nDefault = 1;
    USERINFO kim = User("kim", USER_LEVEL_USER);
    // A number other than 0 here switches the option on; it accounts for the Text(214) in the last
    // column but one of kim's row.
    kim.nValue5 = 4;
    StoreUsers({admin, kim});
    CUserPage page;
    Open(page);
    ASSERT_EQ(page.GetList()->GetItemCount(), 2);
    EXPECT_EQ(page.GetList()->GetColumnCount(), 11);
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(page.GetList()->GetColumnWidth(c), 100) << c;
    // After the name and the level word come nine on/off columns: text 214 for on, 215 for off.
    // The first of them, column 2, is the default mark, which admin has and kim has not.
    const std::vector<std::string> kimRow = {"kim",     Text(212), Text(215), Text(215), Text(215), Text(214),
                                             Text(214), Text(214), Text(214), Text(214), Text(215)};
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(Cell(page, 1, c), kimRow[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(Cell(page, 0, 2), Text(214)) << "the default user";
    EXPECT_EQ(page.GetEdit(CUserPage::kName)->GetWindowText(), "admin");
    EXPECT_FALSE(Enabled(page, CUserPage::kName));
    for (int id : {CUserPage::kAdd, CUserPage::kModify, CUserPage::kDelete})
        EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(page.GetButton(CUserPage::kDefault)->GetCheck());
    EXPECT_FALSE(Enabled(page, CUserPage::kDefault)) << "the default user's mark cannot be taken off here";

    // An existing user can be modified and deleted but not added. The first row's administrator
    // allows none of the three, and the empty part of the list allows Add alone.
    ClickRow(page, 1);
    EXPECT_TRUE(Enabled(page, CUserPage::kModify));
    EXPECT_TRUE(Enabled(page, CUserPage::kDelete));
    EXPECT_FALSE(Enabled(page, CUserPage::kAdd));
    EXPECT_TRUE(Enabled(page, CUserPage::kName));
    EXPECT_TRUE(Enabled(page, CUserPage::kOptionValue));
    EXPECT_EQ(page.GetEdit(CUserPage::kOptionValue)->GetWindowText(), "4");
    ClickRow(page, 0);
    for (int id : {CUserPage::kAdd, CUserPage::kModify, CUserPage::kDelete})
        EXPECT_FALSE(Enabled(page, id)) << "the first row's administrator: " << id;
    ClickEmpty(page);
    EXPECT_TRUE(Enabled(page, CUserPage::kAdd));
    EXPECT_FALSE(Enabled(page, CUserPage::kModify));
    EXPECT_EQ(page.GetEdit(CUserPage::kName)->GetWindowText(), "");
    EXPECT_EQ(page.GetEdit(CUserPage::kChannels)->GetWindowText(), Text(565));
    harnixtest::SaveScreenshot(page, "page-users.png");
    page.DestroyWindow();
}

TEST_F(UserPage, TheRulesOfAddAndTheirMessages)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN), User("kim", USER_LEVEL_USER)});
    // Each row holds the input, the number of the expected message and what the two fields contain
    // afterwards. A refusal empties the field that was wrong and keeps the rest: eleven letters
    // clear the name, two different passwords clear the password. Ten characters are still
    // accepted in both fields, and KIM is a different user from kim.
    const struct {
        const char* name;
        const char* password;
        const char* confirmation;
        int message;  // 0: added
        const char* nameAfter;
        const char* passwordAfter;
    } cases[] = {
        {"", "pw", "pw", 295, "", "pw"},
        {"abcdefghijk", "pw", "pw", 710, "", "pw"},
        {"abcdefghij", "pw", "pw", 0, "", ""},
        {"kim", "pw", "pw", 299, "", "pw"},
        {"KIM", "pw", "pw", 0, "", ""},
        {"lee", "", "pw", 297, "lee", ""},
        {"lee", "pw", "", 297, "lee", "pw"},
        {"lee", "pw", "px", 298, "lee", ""},
        {"lee", "12345678901", "12345678901", 711, "lee", ""},
        {"lee", "1234567890", "1234567890", 0, "", ""},
        {"a,b", "pw", "pw", 1906, "a,b", "pw"},
        // Ten two-byte characters are ten characters, but thirty bytes in UTF-8.
        {"\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0"
         "\x80\xea\xb0\x80",
         "pw", "pw", 710, "", "pw"},
    };
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    int users = 2;
    // The cases build on each other: every accepted one stays in the list, so the running count
    // goes on from the two stored users.
    for (const auto& c : cases) {
        ClickEmpty(page);
        // The driver collects messages over all cases, so each case compares with the number
        // before it: none more when the user is added, exactly one more when refused.
        const std::size_t before = driver.Messages().size();
        // The name is typed and the passwords are set directly, so that the eleven-character
        // password is in the field whole when Add checks it.
        Type(page, CUserPage::kName, c.name);
        SetText(page, CUserPage::kPassword, c.password);
        SetText(page, CUserPage::kConfirm, c.confirmation);
        Click(page, CUserPage::kAdd);
        if (c.message == 0) {
            ++users;
            EXPECT_EQ(driver.Messages().size(), before) << c.name;
        } else {
            ASSERT_EQ(driver.Messages().size(), before + 1) << c.name << " / " << c.password << " / " << c.confirmation;
            EXPECT_EQ(driver.Messages().back().text, Text(c.message)) << c.name;
        }
        EXPECT_EQ(page.GetUserCount(), users) << c.name;
        EXPECT_EQ(page.GetList()->GetItemCount(), users) << c.name;
        EXPECT_EQ(page.GetEdit(CUserPage::kName)->GetWindowText(), c.nameAfter) << c.name;
        EXPECT_EQ(page.GetEdit(CUserPage::kPassword)->GetWindowText(), c.passwordAfter) << c.name;
    }
    // Index 4 is lee with the ten-character password, after admin, kim, abcdefghij and KIM.
    EXPECT_STREQ(page.GetUsers()[4].szPassword, "1234567890");
    // Six bytes of UTF-8 are two characters of three bytes each; with the second argument true the
    // bytes are counted as a double-byte code page instead.
    EXPECT_EQ(usermodel::CountChars("\xea\xb0\x80\xea\xb0\x80"), 2);
    EXPECT_EQ(usermodel::CountChars("\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1",
                                    true),
              10)
        << "twenty bytes of a double-byte code page";
    page.DestroyWindow();
}

// A password whose scrambled form the registry list cannot hold (a comma or
// a NUL in it) is refused before anything is stored.
TEST_F(UserPage, APasswordTheRegistryListCannotHoldIsRefused)
{
    // "a" and one character typed after it, from the whole of the first plane.
    std::string unstorable;
    // Stops at the first character that gives an unstorable password. The search is done at run
    // time, so the test does not rest on a fixed password that a change of the scrambling could
    // make storable.
    for (char32_t c = 0x21; c < 0xFFFF && unstorable.empty(); ++c) {
        // The range 0xD800 to 0xDFFF holds surrogates, which are not characters on their own.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const std::string candidate = "a" + QString::fromUcs4(&c, 1).toStdString();
        if (!CRegString::IsStorable(CRegString::Encode(CRegString::DefaultKey(), candidate)))
            unstorable = candidate;
    }
    // If every candidate could be stored there would be nothing left to refuse, so the test fails
    // here instead of passing without having tested the rule.
    ASSERT_FALSE(unstorable.empty()) << "every such password scrambles safely";
    StoreUsers({User("admin", USER_LEVEL_ADMIN)});
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickEmpty(page);
    Type(page, CUserPage::kName, "lee");
    SetText(page, CUserPage::kPassword, unstorable);
    SetText(page, CUserPage::kConfirm, unstorable);
    Click(page, CUserPage::kAdd);
    // Comparing the whole list of messages also proves that no second box appeared.
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(usermodel::TEXT_PASSWORD_STORE)});
    EXPECT_EQ(page.GetUserCount(), 1);
    EXPECT_EQ(page.GetEdit(CUserPage::kPassword)->GetWindowText(), "");
    page.DestroyWindow();
}

TEST_F(UserPage, TwoHundredUsersFillTheList)
{
    std::vector<USERINFO> users{User("admin", USER_LEVEL_ADMIN)};
    // admin plus user1 to user199 make exactly 200, and the row number equals the number in the
    // name.
    for (int i = 1; i < 200; ++i)
        users.push_back(User(("user" + std::to_string(i)).c_str(), USER_LEVEL_USER));
    StoreUsers(users);
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ASSERT_EQ(page.GetUserCount(), 200);
    page.OnListClick(-1);  // a full list has no empty part to click
    // The name and the passwords keep all the other rules, so the full list is the one reason left
    // for the refusal.
    Type(page, CUserPage::kName, "one more");
    SetText(page, CUserPage::kPassword, "pw");
    SetText(page, CUserPage::kConfirm, "pw");
    Click(page, CUserPage::kAdd);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(290)});
    EXPECT_EQ(page.GetUserCount(), 200);
    // Modify and Delete still work.
    ClickRow(page, 150);
    Type(page, CUserPage::kName, "renamed");
    Click(page, CUserPage::kModify);
    // Modify keeps the user at its place, so the same index now has the new name.
    EXPECT_STREQ(page.GetUsers()[150].szName, "renamed");
    Click(page, CUserPage::kDelete);
    EXPECT_EQ(page.GetUserCount(), 199);
    page.DestroyWindow();
}

TEST_F(UserPage, LevelPresetsAndTheOptionNumber)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN)});
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickEmpty(page);
    Click(page, CUserPage::kLevelGuest);
    const USERINFO& e = page.GetEditRecord();
    EXPECT_EQ(e.nLevel, USER_LEVEL_GUEST);
    // The guest preset leaves right 3 as the single one that is on.
    for (int r : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(e.nRights[r], 0) << r;
    EXPECT_EQ(e.nRights[3], 1);
    EXPECT_EQ(page.GetEdit(CUserPage::kChannels)->GetWindowText(), Text(565));
    EXPECT_FALSE(Enabled(page, 7017)) << "a guest cannot search";
    EXPECT_TRUE(Enabled(page, CUserPage::kOption));

    Click(page, CUserPage::kOption);
    EXPECT_TRUE(Enabled(page, CUserPage::kOptionValue));
    // Eight digits are one more than allowed: the page shows its message with the limit of 7
    // filled in and keeps the first seven, 1234567, both in the record and in the field.
    Type(page, CUserPage::kOptionValue, "12345678");
    ASSERT_FALSE(driver.Messages().empty());
    EXPECT_EQ(driver.Messages().back().text, FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 7));
    EXPECT_EQ(page.GetEditRecord().nValue5, 1234567);
    EXPECT_EQ(page.GetEdit(CUserPage::kOptionValue)->GetWindowText(), "1234567") << "the field shows what is stored";

    Click(page, CUserPage::kLevelUser);
    EXPECT_EQ(page.GetEditRecord().nRights[1], 1);
    // Choosing the administrator level also sets the option number back to 0, and the user added
    // below is stored with that 0 and not with 1234567.
    Click(page, CUserPage::kLevelAdmin);
    EXPECT_EQ(page.GetEdit(CUserPage::kOptionValue)->GetWindowText(), "0");
    Type(page, CUserPage::kName, "boss");
    SetText(page, CUserPage::kPassword, "pw");
    SetText(page, CUserPage::kConfirm, "pw");
    Click(page, CUserPage::kAdd);
    ASSERT_EQ(page.GetUserCount(), 2);
    EXPECT_EQ(page.GetUsers()[1].nValue5, 0);
    EXPECT_EQ(page.GetUsers()[1].nRights[3], 1);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(page.GetUsers()[1].nRights[r], 1) << r;
    page.DestroyWindow();
}

TEST_F(UserPage, ChannelsChosenInThePicker)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN)});
    harnixtest::CModalDriver driver;
    // The step has to be registered before the click that opens the picker, because that click
    // does not return until the picker has been closed.
    driver.Then<CChannelSelectDlg>([](QWidget* w) {
        auto* picker = static_cast<CChannelSelectDlg*>(w);
        EXPECT_EQ(picker->GetChannelCount(), 16);
        // kNone comes first, so the two checks start from an empty selection; clicked after it,
        // the first and the third box leave exactly cameras 1 and 3.
        for (int id : {CChannelSelectDlg::kNone, CChannelSelectDlg::kFirstCheck, CChannelSelectDlg::kFirstCheck + 2,
                       CChannelSelectDlg::kOk}) {
            QWidget* control = GetDlgItem(picker, id);
            harnixtest::ClickAndSettle(control);
        }
    });
    CUserPage page;
    Open(page);
    ClickEmpty(page);
    EXPECT_FALSE(Enabled(page, CUserPage::kSelectChannels)) << "an administrator has every camera";
    // A new user starts as an administrator, for whom the button is off; the level has to change
    // before the picker can be opened.
    Click(page, CUserPage::kLevelUser);
    Click(page, CUserPage::kSelectChannels);
    // The checks inside the step run just when the picker opens. Without this line a picker that
    // stayed shut would leave them silently out.
    EXPECT_TRUE(driver.AllStepsDone());
    // The field counts cameras from 1 and puts a comma after each, the last one included; the
    // record counts from 0, so cameras 1 and 3 are index 0 and 2.
    EXPECT_EQ(page.GetEdit(CUserPage::kChannels)->GetWindowText(), "1,3,");
    EXPECT_EQ(page.GetEditRecord().nChannels[0], 1);
    EXPECT_EQ(page.GetEditRecord().nChannels[1], 0);
    EXPECT_EQ(page.GetEditRecord().nChannels[2], 1);
    page.DestroyWindow();
}

TEST_F(UserPage, TheDefaultMarkMovesAndTheDefaultUserStays)
{
    USERINFO admin = User("admin", USER_LEVEL_ADMIN);
    admin.nDefault = 1;
    StoreUsers({admin, User("kim", USER_LEVEL_USER), User("lee", USER_LEVEL_USER)});
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickRow(page, 1);
    // Ticking the box changes the record being edited; Modify is what moves the mark, and it must
    // take it from admin in the same step so that one default user remains.
    Click(page, CUserPage::kDefault);
    Click(page, CUserPage::kModify);
    EXPECT_EQ(page.GetUsers()[0].nDefault, 0);
    EXPECT_EQ(page.GetUsers()[1].nDefault, 1);
    EXPECT_EQ(Cell(page, 0, 2), Text(215));
    EXPECT_EQ(Cell(page, 1, 2), Text(214));

    // kim is still selected and is now the default user. The single message is the refusal, so the
    // question whether to delete is not even asked.
    Click(page, CUserPage::kDelete);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(302)});
    EXPECT_EQ(page.GetUserCount(), 3);

    // Answering No must leave all three users in place.
    driver.AnswerWith([](const std::string&) { return QMessageBox::No; });
    ClickRow(page, 2);
    Click(page, CUserPage::kDelete);
    EXPECT_EQ(driver.MessageTexts().back(), "Delete the user lee?");
    EXPECT_EQ(page.GetUserCount(), 3);
    // An empty function takes the driver back to its own answer, with which the deletion goes
    // through.
    driver.AnswerWith({});
    Click(page, CUserPage::kDelete);
    EXPECT_EQ(page.GetUserCount(), 2);
    // After a deletion the page goes back to the first user.
    EXPECT_EQ(page.GetEdit(CUserPage::kName)->GetWindowText(), "admin");
    page.DestroyWindow();
}

TEST_F(UserPage, ApplyWritesTheRegistryListAndTheChangeLog)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN), User("kim", USER_LEVEL_USER)});
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickEmpty(page);
    // Without this click lee would be stored as an administrator, the level a new user starts
    // with.
    Click(page, CUserPage::kLevelUser);
    Type(page, CUserPage::kName, "lee");
    Type(page, CUserPage::kPassword, "secret");
    Type(page, CUserPage::kConfirm, "secret");
    Click(page, CUserPage::kAdd);
    ClickRow(page, 1);
    Click(page, 7017);  // kim may no longer search
    Click(page, CUserPage::kModify);
    Click(page, CUserPage::kApply);
    EXPECT_TRUE(theApp.m_bUsersChanged.load());

    const auto stored = StoredUsers();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_STREQ(stored[2].szName, "lee");
    EXPECT_STREQ(stored[2].szPassword, "secret");
    EXPECT_EQ(stored[1].nRights[1], 0);
    auto log = harnixtest::ReadChangeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].nKind, 201);
    EXPECT_EQ(log[0].nItem, 1);
    EXPECT_STREQ(log[0].szText, "admin, lee, User, X, X, X, O, O, O, O, X, X");
    EXPECT_EQ(log[1].nItem, 2);
    // Compared with lee's text, which shows the plain user preset, the fifth mark has changed from
    // O to X: it follows nRights[1], the right taken away above.
    EXPECT_STREQ(log[1].szText, "admin, kim, User, X, X, X, O, X, O, O, X, X");
    // Searches the raw bytes of the whole record and not just its text, so a password left in any
    // other field would be found as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&log[0]), sizeof(log[0])).find("secret"), std::string::npos);

    Click(page, CUserPage::kApply);
    EXPECT_EQ(harnixtest::ReadChangeLog().size(), 2u) << "a second Apply without changes writes nothing";
    // Changing kim back after the Apply is a change of its own.
    Click(page, 7017);
    // A successful Apply makes the saved list the new baseline. Against the old one, setting kim
    // back would cancel out and leave no entry, as the change list does when a user is modified
    // back.
    Click(page, CUserPage::kModify);
    // This control saves too: the third record appears without another click on kApply.
    Click(page, 1202);
    log = harnixtest::ReadChangeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_STREQ(log[2].szText, "admin, kim, User, X, X, X, O, O, O, O, X, X");
    EXPECT_TRUE(driver.Messages().empty());
}

TEST_F(UserPage, AGuestSeesTheListReadOnly)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN), User("visitor", USER_LEVEL_GUEST)});
    // The stored list gives this user the guest level, which is what locks the page.
    theApp.m_strUser = "visitor";
    // The driver has to exist before the page opens, because the message comes up while the page
    // is being opened and waits for an answer.
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(CUserPage::kTextAdminOnly)});
    EXPECT_TRUE(page.IsLocked());
    EXPECT_EQ(page.GetList()->GetItemCount(), 2);
    ClickEmpty(page);
    ClickRow(page, 1);
    for (int id : {CUserPage::kAdd, CUserPage::kModify, CUserPage::kDelete, CUserPage::kName, CUserPage::kApply})
        EXPECT_FALSE(Enabled(page, id)) << id;
    const auto before = StoredUsers();
    // The buttons are disabled, so the handlers are called directly: the lock has to hold in them
    // as well and not just in the look of the page.
    page.OnApply();
    page.OnDelete();
    EXPECT_EQ(StoredUsers().size(), before.size());
    EXPECT_FALSE(theApp.m_bUsersChanged.load());
    EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
    page.DestroyWindow();
}

TEST_F(UserPage, ASaveThatFailsKeepsThePageAndItsChanges)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN)});
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickEmpty(page);
    Type(page, CUserPage::kName, "lee");
    SetText(page, CUserPage::kPassword, "pw");
    SetText(page, CUserPage::kConfirm, "pw");
    Click(page, CUserPage::kAdd);
    // The registry cannot be written: its folder is a file.
    std::filesystem::remove_all(testsupport::Root() + "/registry");
    // Done after the page has loaded its list and the user was added, so that reading works and
    // the save alone fails.
    testsupport::WriteFile("registry", "not a folder");
    Click(page, 1202);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(CUserPage::kTextSaveFailed)});
    EXPECT_TRUE(page.isVisible()) << "the page stays open";
    // The entry is still in the change list after the failed save, so a later save can still write
    // it and log it.
    EXPECT_EQ(page.GetChanges().GetCount(), 1);
    EXPECT_FALSE(theApp.m_bUsersChanged.load());
    page.DestroyWindow();
}

TEST_F(UserPage, ASaveOnAFullDiskIsShownAndLeavesTheStoredListWhole)
{
    StoreUsers({User("admin", USER_LEVEL_ADMIN), User("op", USER_LEVEL_USER)});
    harnixtest::CModalDriver driver;
    testsupport::CStoreLogCapture log;
    CUserPage page;
    Open(page);
    // A new password: the count and the default user stay as they are.
    ClickRow(page, 1);
    SetText(page, CUserPage::kPassword, "new");
    SetText(page, CUserPage::kConfirm, "new");
    Click(page, CUserPage::kModify);
    ASSERT_STREQ(page.GetUsers()[1].szPassword, "new");
    {
        // With a file size limit of 0, writing data to files fails as on a full disk. The block
        // limits it to the one click, so that reading the list back afterwards runs under normal
        // conditions.
        testsupport::ScopedFileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        Click(page, 1202);
    }
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(CUserPage::kTextSaveFailed)});
    EXPECT_TRUE(page.isVisible()) << "the page stays open";
    EXPECT_EQ(page.GetChanges().GetCount(), 1);
    EXPECT_FALSE(theApp.m_bUsersChanged.load());
    const std::vector<USERINFO> stored = StoredUsers();
    ASSERT_EQ(stored.size(), 2u);
    // The stored list still has the old password: a save that breaks off must not leave a
    // half-written list.
    EXPECT_STREQ(stored[1].szPassword, "pw");
    // One failed save gives one report in the log, not one for every value that could not be
    // written.
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("user list could not be written"), std::string::npos) << log.Reports()[0];
    page.DestroyWindow();
}

// ---- Remote mode: the user file ---------------------------------------------

class RemoteUserPage : public UserPage {
protected:
    void SetUp() override
    {
        // The base class resets theApp, so the remote mode has to be set after it. The path comes
        // last, when the mode is known.
        UserPage::SetUp();
        theApp.m_nStartMode = START_MODE_REMOTE;
        theApp.SetUserFilePath();
    }
    static std::string UserFile() { return testsupport::ReadFile("drives/c/windows/user.tmp"); }
};

TEST_F(RemoteUserPage, EditsTheUserFileWithoutLogging)
{
    // The file is written with the same channel count that the page is told to expect; with
    // another one its size would not fit and the page would refuse it.
    theApp.m_nRemoteChannels = 32;
    const USERINFO users[2] = {User("admin", USER_LEVEL_ADMIN), User("kim", USER_LEVEL_USER)};
    ASSERT_TRUE(WriteUserFileAt(theApp.m_strUserFilePath, users, 2, 32));
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ASSERT_EQ(page.GetUserCount(), 2);
    ClickRow(page, 1);
    Click(page, CUserPage::kDelete);
    ClickEmpty(page);
    Type(page, CUserPage::kName, "a,b");
    SetText(page, CUserPage::kPassword, "pw");
    SetText(page, CUserPage::kConfirm, "pw");
    Click(page, CUserPage::kAdd);
    EXPECT_EQ(page.GetUserCount(), 2) << "a comma is fine in the user file";
    Click(page, CUserPage::kApply);
    // kim was deleted and "a,b" added, so there are two records of 232 bytes after the count, 468
    // bytes in all. The same name is refused with message 1906 when the list goes to the registry.
    EXPECT_EQ(UserFile().size(), 4u + 2 * 232);
    EXPECT_TRUE(theApp.m_bUsersChanged.load());
    // In remote mode the changes are not logged, although Apply did save them and set the flag.
    EXPECT_TRUE(harnixtest::ReadChangeLog().empty());
    struct stat st {};
    ::stat(win::NativePath(theApp.m_strUserFilePath).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    page.DestroyWindow();
}

TEST_F(RemoteUserPage, AfterTheLastUserGoesANewOneIsPrepared)
{
    theApp.m_nRemoteChannels = 16;
    const USERINFO users[1] = {User("kim", USER_LEVEL_USER)};
    ASSERT_TRUE(WriteUserFileAt(theApp.m_strUserFilePath, users, 1, 16));
    harnixtest::CModalDriver driver;
    CUserPage page;
    Open(page);
    ClickRow(page, 0);
    // kim is neither the default user nor an administrator in the first row, so the last user may
    // be deleted.
    Click(page, CUserPage::kDelete);
    EXPECT_EQ(page.GetUserCount(), 0);
    EXPECT_TRUE(Enabled(page, CUserPage::kAdd));
    EXPECT_FALSE(Enabled(page, CUserPage::kModify));
    EXPECT_TRUE(Enabled(page, CUserPage::kName));
    EXPECT_EQ(page.GetEditRecord().nLevel, USER_LEVEL_ADMIN);
    Click(page, 1202);
    // The list without users is written as a count of 0, which is a valid file and not a missing
    // one.
    EXPECT_EQ(UserFile(), std::string(4, '\0'));
}

TEST_F(RemoteUserPage, AListItCannotReadIsNeverWritten)
{
    // An empty file text stands for no file at all. The second case gives a count of 5 with no
    // records behind it, so its size does not fit the count.
    const struct {
        const char* what;
        int channels;
        std::string file;
        int message;
    } cases[] = {
        {"unknown channel count", 0, std::string(4, '\0'), CUserPage::kTextChannelsUnknown},
        {"a count beyond the file", 16, std::string("\x05\0\0\0", 4), CUserPage::kTextFileUnreadable},
        {"no file", 32, "", CUserPage::kTextFileUnreadable},
    };
    for (const auto& c : cases) {
        theApp.m_nRemoteChannels = c.channels;
        // Removes what the case before left behind; the third case depends on finding nothing
        // there.
        std::filesystem::remove(win::NativePath(theApp.m_strUserFilePath));
        if (!c.file.empty())
            testsupport::WriteFile("drives/c/windows/user.tmp", c.file);
        // A new driver for every case, so that its list holds the messages of this case alone.
        harnixtest::CModalDriver driver;
        CUserPage page;
        Open(page);
        EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Text(c.message)}) << c.what;
        EXPECT_EQ(page.GetUserCount(), 0) << c.what;
        EXPECT_FALSE(Enabled(page, CUserPage::kAdd)) << c.what;
        // Pressing the save control must not replace a list that could not be read with the empty
        // one the page shows.
        Click(page, 1202);
        EXPECT_EQ(UserFile(), c.file) << c.what << ": untouched";
        EXPECT_FALSE(theApp.m_bUsersChanged.load()) << c.what;
    }
}

} // namespace
