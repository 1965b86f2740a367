/*
 * Checks the login at two levels: the rules that compare names, passwords and rights run on plain
 * records, and the dialog itself is driven by simulated keys and clicks. DoModal blocks until the
 * dialog closes, so a dialog test first stores a user list, then arms WhenModal with its steps,
 * and only then starts the dialog; the steps run inside its event loop. The stored list is the
 * state that test and dialog share, read from one of two registry roots. The later tests put that
 * list into its empty and damaged states and check what the dialog offers and what it writes.
 */
#include "DorvastEx.h"

#include "Profile.h"
#include "Registry.h"
#include "SettingStore.h"
#include "TempRoot.h"
#include "UserList.h"
#include "UserRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Builds a zeroed record and copies at most one byte less than each field, so both texts end in a
// zero. The first right, the first channel and nValue4 get fixed values that a test can look for
// when a record comes back.
USERINFO User(const char* name, const char* password, int level = USER_LEVEL_USER)
{
    USERINFO user{};
    std::strncpy(user.szName, name, USER_NAME_SIZE - 1);
    std::strncpy(user.szPassword, password, USER_NAME_SIZE - 1);
    user.nLevel = level;
    user.nRights[0] = 1;
    user.nChannels[0] = 1;
    user.nValue4 = 7;
    return user;
}

TEST(CheckUser, NameAndPasswordMustBothMatchOneUser)
{
    // The third record is blank on purpose: an empty name and password match it exactly and must
    // still be refused.
    const USERINFO users[] = {User("admin", "s3cret", USER_LEVEL_ADMIN), User("guard", "night"), User("", "")};
    struct {
        const char* name;
        const char* password;
        int count;
        int expect;  // index matched, -1 none
    } cases[] = {
        {"admin", "s3cret", 3, 0},
        {"guard", "night", 3, 1},
        {"guard", "night", 1, -1},      // beyond the count
        {"admin", "night", 3, -1},      // another user's password
        {"Admin", "s3cret", 3, -1},     // names are compared exactly
        {"admin", "s3cre", 3, -1},      // a prefix is not the password
        {"admin", "s3cret ", 3, -1},
        {"", "", 3, -1},                // an empty name never logs in
        {"adminadminadminadminadminadmin", "s3cret", 3, -1},  // longer than the field
        {"admin", "s3cret", -4, -1},
    };
    // A match must copy out the record at the expected index, compared byte by byte. With a count
    // of 1 only the first record is searched, so the second user is not found, and a negative
    // count finds nobody.
    for (const auto& c : cases) {
        USERINFO match{};
        const bool ok = CDorvastEx::CheckUser(c.name, c.password, users, c.count, &match);
        EXPECT_EQ(ok, c.expect >= 0) << c.name << "/" << c.password;
        if (c.expect >= 0) {
            EXPECT_EQ(std::memcmp(&match, &users[c.expect], sizeof(USERINFO)), 0) << "the whole record";
        }
    }
    // Without a list the answer is no, even though the count claims three records.
    EXPECT_FALSE(CDorvastEx::CheckUser("admin", "s3cret", nullptr, 3, nullptr));
}

TEST(CheckUser, StoredFieldsWithoutTerminatorAreReadToTheFieldEnd)
{
    USERINFO user{};
    std::memset(user.szName, 'n', USER_NAME_SIZE);  // no NUL: 29 bytes count
    std::memset(user.szPassword, 'p', USER_NAME_SIZE);
    EXPECT_TRUE(CDorvastEx::CheckUser(std::string(29, 'n'), std::string(29, 'p'), &user, 1, nullptr));
    // One character fewer than the stored name must fail, so the lengths have to agree as well and
    // a matching beginning is not enough.
    EXPECT_FALSE(CDorvastEx::CheckUser(std::string(28, 'n'), std::string(29, 'p'), &user, 1, nullptr));
}

TEST(MakeAdministrator, EveryRightEveryCameraDefaultUser)
{
    const USERINFO admin = CDorvastEx::MakeAdministrator("chief", "pw");
    EXPECT_STREQ(admin.szName, "chief");
    EXPECT_STREQ(admin.szPassword, "pw");
    EXPECT_EQ(admin.nLevel, USER_LEVEL_ADMIN);
    // Both loops run over the whole arrays, so a right or channel added to the record later is
    // covered without changing this test.
    for (int right : admin.nRights)
        EXPECT_EQ(right, 1);
    for (int channel : admin.nChannels)
        EXPECT_EQ(channel, 1);
    EXPECT_EQ(admin.nDefault, 1);
}

// ---- The dialog --------------------------------------------------------------

// Runs `step` on the dialog once it is the active modal window.
void WhenModal(std::function<void(QWidget*)> step)
{
    // Call this before DoModal, which does not return while the dialog is open. The timer looks
    // for a modal window every 5 ms from inside the dialog's own event loop. The step is copied
    // into the handler because this function has returned by then; whatever the step refers to
    // must live until the dialog closes.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the step runs, since the step may process events and the timer would
            // start it a second time. The deletion is put off because the handler that is still
            // running, and the step it holds, belong to this timer's connection.
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start(5);
}

template <typename T>
T* Find(QWidget* dialog, const char* name)
{
    // Searches all levels below the dialog. A child that is not there is reported by name, but the
    // step goes on and the caller receives null.
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// What a person does at the login form: name, password, the login button.
void TypeAndLogIn(QWidget* dialog, const char* name, const char* password)
{
    // The keys go straight to the named fields, whichever has the focus. The button is looked up
    // as a plain widget, so its class does not matter here.
    QTest::keyClicks(Find<QLineEdit>(dialog, "name"), name);
    QTest::keyClicks(Find<QLineEdit>(dialog, "password"), password);
    QTest::mouseClick(Find<QWidget>(dialog, "login"), Qt::LeftButton);
}

class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The picture is as large as the window rectangle below: 300 - 100 = 200 wide and 220 -
        // 100 = 120 high.
        m_imgSkin = QImage(200, 120, QImage::Format_RGB32);
        m_imgSkin.fill(QColor(20, 27, 35));
    }

    int Run(USERINFO& user)
    {
        // The record goes in as a question and comes out as the answer. Cleared, it asks for no
        // right, so a listed user with the right password is enough, and a test can tell whether
        // anything was filled in.
        user = USERINFO{};
        return m_dorvast.DoModal(&m_imgSkin, &m_rcWindow, &m_rcName, &m_rcPassword, &m_rcLogin, &m_rcCancel,
                                 &m_rcClear, &m_rcBackground, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace,
                                 &m_rcFace, &user);
    }

    void StoreUsers(std::vector<USERINFO> users, win::HKEY root = win::HKEY_CURRENT_USER)
    {
        // A failed ASSERT leaves only this helper; the calling test continues and would then meet
        // a list that was not stored.
        ASSERT_EQ(userlist::WriteUsers(root, users.data(), static_cast<int>(users.size()), 16), 1);
    }

    QImage m_imgSkin;
    win::RECT m_rcWindow{100, 100, 300, 220};
    win::RECT m_rcName{60, 20, 190, 40};
    win::RECT m_rcPassword{60, 50, 190, 70};
    win::RECT m_rcLogin{130, 85, 190, 110};
    win::RECT m_rcCancel{70, 85, 125, 110};
    win::RECT m_rcClear{10, 85, 65, 110};
    win::RECT m_rcBackground{0, 0, 200, 120};
    // One rectangle serves for all six face arguments, since these tests do not look at how the
    // buttons are painted.
    win::RECT m_rcFace{0, 0, 60, 25};
    CDorvastEx m_dorvast;
};

TEST_F(LoginDialog, CannotRunWithoutPicture)
{
    // No step is armed here, so each call has to return by itself; a dialog that opened would wait
    // for input that never comes.
    USERINFO user{};
    EXPECT_EQ(m_dorvast.DoModal(nullptr, &m_rcWindow, &m_rcName, &m_rcPassword, &m_rcLogin, &m_rcCancel, &m_rcClear,
                                &m_rcBackground, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace,
                                &user),
              CDorvastEx::LOGIN_FAILED);
    EXPECT_EQ(m_dorvast.DoModal(&m_imgSkin, &m_rcWindow, &m_rcName, &m_rcPassword, &m_rcLogin, &m_rcCancel,
                                &m_rcClear, nullptr, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace,
                                &user),
              CDorvastEx::LOGIN_FAILED);
    // The rectangle begins at 500, far beyond the 200 by 120 picture, so it selects no part of it.
    win::RECT outside{500, 500, 600, 600};
    EXPECT_EQ(m_dorvast.DoModal(&m_imgSkin, &m_rcWindow, &m_rcName, &m_rcPassword, &m_rcLogin, &m_rcCancel,
                                &m_rcClear, &outside, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace,
                                &user),
              CDorvastEx::LOGIN_FAILED);
}

TEST_F(LoginDialog, AcceptsAUserOfTheListAndFillsTheRecord)
{
    StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN), User("guard", "night")});
    QRect geometry;
    WhenModal([&](QWidget* dialog) {
        // Read while the dialog is open and compared after it has closed. The window rectangle
        // 100, 100, 300, 220 must appear as position 100, 100 and size 200 by 120.
        geometry = dialog->geometry();
        TypeAndLogIn(dialog, "guard", "night");
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_ACCEPTED);
    EXPECT_STREQ(user.szName, "guard");
    EXPECT_STREQ(user.szPassword, "night");
    EXPECT_EQ(user.nLevel, USER_LEVEL_USER);
    EXPECT_EQ(user.nValue4, 7);
    EXPECT_EQ(geometry, QRect(100, 100, 200, 120));
}

TEST_F(LoginDialog, EnterInThePasswordFieldLogsIn)
{
    StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN)});
    WhenModal([&](QWidget* dialog) {
        QTest::keyClicks(Find<QLineEdit>(dialog, "name"), "admin");
        // Return in the name field has to move on to the password and not submit the form. The
        // focus is checked before the second text is typed, since the keys would reach the field
        // even without it.
        QTest::keyClick(Find<QLineEdit>(dialog, "name"), Qt::Key_Return);
        QLineEdit* password = Find<QLineEdit>(dialog, "password");
        EXPECT_EQ(dialog->focusWidget(), password);
        QTest::keyClicks(password, "s3cret");
        QTest::keyClick(password, Qt::Key_Return);
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_ACCEPTED);
    EXPECT_STREQ(user.szName, "admin");
}

TEST_F(LoginDialog, WrongPasswordIsRefusedAndLeavesTheRecordAlone)
{
    StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN)});
    WhenModal([&](QWidget* dialog) {
        TypeAndLogIn(dialog, "admin", "guess");
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_REFUSED);
    // Run cleared the record, so empty texts show that nothing of the matching user was copied
    // before the password failed.
    EXPECT_STREQ(user.szName, "");
    EXPECT_STREQ(user.szPassword, "");
}

TEST(GrantsRights, EveryRightAskedForMustBeHeld)
{
    USERINFO setupOnly{}, viewer{}, all{}, none{};
    setupOnly.nRights[0] = 1;
    viewer.nRights[2] = 1;
    for (auto& right : all.nRights)
        right = 1;
    USERINFO askSetup{};
    askSetup.nRights[0] = 1;
    USERINFO askTwo{};
    askTwo.nRights[0] = 1;
    askTwo.nRights[6] = 1;
    // The table keeps references to the records above and copies none. A user who holds the first
    // right but not the seventh is refused when both are asked for, and asking for nothing is
    // granted even to a user with no rights.
    const struct {
        const USERINFO& user;
        const USERINFO& asked;
        bool granted;
    } cases[] = {
        {setupOnly, askSetup, true}, {viewer, askSetup, false}, {none, askSetup, false}, {all, askTwo, true},
        {setupOnly, askTwo, false},  {none, none, true},        {viewer, none, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDorvastEx::GrantsRights(c.user, c.asked), c.granted);
}

// The settings program asks for the setup right (the first): a listed user
// with the right password but without it is refused, and the record it
// passed stays as it was.
TEST_F(LoginDialog, AUserWithoutTheRightAskedForIsRefused)
{
    USERINFO clerk = User("clerk", "till");
    // Takes away the first right that User gives and sets another, so the refusal depends on which
    // right is held and not on having none.
    clerk.nRights[0] = 0;
    clerk.nRights[3] = 1;
    StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN), clerk});
    // Calls DoModal directly because Run would clear the right that is asked for. The two texts
    // are captured by value, as the step runs later from the timer.
    auto login = [this](const char* name, const char* password) {
        WhenModal([name, password](QWidget* dialog) { TypeAndLogIn(dialog, name, password); });
        USERINFO user{};
        user.nRights[0] = 1;
        const int result =
            m_dorvast.DoModal(&m_imgSkin, &m_rcWindow, &m_rcName, &m_rcPassword, &m_rcLogin, &m_rcCancel,
                              &m_rcClear, &m_rcBackground, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace, &m_rcFace,
                              &m_rcFace, &user);
        return std::make_pair(result, user);
    };
    const auto [refused, untouched] = login("clerk", "till");
    EXPECT_EQ(refused, CDorvastEx::LOGIN_REFUSED);
    EXPECT_STREQ(untouched.szName, "");
    // The stored user holds this right, so a 1 here would mean that the record was copled over
    // before the refusal.
    EXPECT_EQ(untouched.nRights[3], 0);
    const auto [accepted, admin] = login("admin", "s3cret");
    EXPECT_EQ(accepted, CDorvastEx::LOGIN_ACCEPTED);
    EXPECT_STREQ(admin.szName, "admin");
}

TEST_F(LoginDialog, CancelAndEscapeCancelClearEmptiesTheFields)
{
    StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN)});
    WhenModal([&](QWidget* dialog) {
        QLineEdit* name = Find<QLineEdit>(dialog, "name");
        QLineEdit* password = Find<QLineEdit>(dialog, "password");
        QTest::keyClicks(name, "adm");
        QTest::keyClicks(password, "xx");
        QTest::mouseClick(Find<QWidget>(dialog, "clear"), Qt::LeftButton);
        EXPECT_EQ(name->text(), "");
        EXPECT_EQ(password->text(), "");
        // Clearing also puts the cursor back in the name field, ready for a new attempt, and
        // leaves the dialog open for the cancel click that follows.
        EXPECT_EQ(dialog->focusWidget(), name);
        QTest::mouseClick(Find<QWidget>(dialog, "cancel"), Qt::LeftButton);
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_CANCELLED);

    // A second run on the same object, closed with the key and not the button; both ways must give
    // the same result.
    WhenModal([&](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_CANCELLED);
}

TEST_F(LoginDialog, AllUsersSettingReadsTheMachineList)
{
    // This setting decides which root the dialog reads, so it is written before the run. Both
    // roots hold a list, each with a different user, and only the machine list contains the one
    // who logs in.
    testsupport::WriteFile("drives/c/windows/cressikcam.dat", "[SYSTEM]\r\nAlluser=1\r\n");
    StoreUsers({User("plant", "wide", USER_LEVEL_ADMIN)}, win::HKEY_LOCAL_MACHINE);
    StoreUsers({User("mine", "only")}, win::HKEY_CURRENT_USER);
    WhenModal([&](QWidget* dialog) {
        TypeAndLogIn(dialog, "plant", "wide");
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_ACCEPTED);
    EXPECT_STREQ(user.szName, "plant");
}

TEST_F(LoginDialog, EmptyListOffersTheFirstAdministratorAndWritesIt)
{
    std::vector<std::string> errors;
    WhenModal([&](QWidget* dialog) {
        // The second password field exists only in the form for the first administrator, and these
        // tests use it to tell the two forms apart.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("password2") != nullptr, true) << "the first-administrator form";
        QPushButton* create = Find<QPushButton>(dialog, "create");
        QLabel* error = Find<QLabel>(dialog, "error");
        auto attempt = [&](const char* name, const char* password, const char* again) {
            // Simulated typing adds to what a field already holds, so the three fields are emptied
            // before each attempt.
            for (const char* field : {"name", "password", "password2"})
                Find<QLineEdit>(dialog, field)->clear();
            QTest::keyClicks(Find<QLineEdit>(dialog, "name"), name);
            QTest::keyClicks(Find<QLineEdit>(dialog, "password"), password);
            QTest::keyClicks(Find<QLineEdit>(dialog, "password2"), again);
            QTest::mouseClick(create, Qt::LeftButton);
            // Read while the step is still running inside the dialog's loop, so the label is there
            // even after the last attempt has been accepted.
            errors.push_back(error->text().toStdString());
        };
        // Four refused forms, one problem each: no name, a comma in the name, no password, and two
        // passwords that differ. Each must leave a message and keep the form open for the next
        // attempt.
        attempt("", "pw", "pw");
        attempt("chief,one", "pw", "pw");
        attempt("chief", "", "");
        attempt("chief", "pw1", "pw2");
        EXPECT_TRUE(dialog->isVisible()) << "a form with a problem stays open";
        // For a reviewer: the form as a person sees it.
        QDir().mkpath(QStringLiteral(OSTREL_BIN_DIR "/../screenshots"));
        dialog->grab().save(QStringLiteral(OSTREL_BIN_DIR "/../screenshots/first-administrator.png"));
        attempt("chief", "Secret-1", "Secret-1");
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_ACCEPTED);
    ASSERT_EQ(errors.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(errors[i].empty()) << i;
    EXPECT_STREQ(user.szName, "chief");
    EXPECT_EQ(user.nLevel, USER_LEVEL_ADMIN);

    // Reads the list back through a new object, so this checks what was stored and not just the
    // record that DoModal returned.
    CUserRegistry registry;
    registry.SetAllUsers(0);
    ASSERT_EQ(registry.ImportUsers(16), 1);
    EXPECT_STREQ(registry.GetBuffer()[0].szName, "chief");
    EXPECT_STREQ(registry.GetBuffer()[0].szPassword, "Secret-1");
    EXPECT_EQ(registry.GetBuffer()[0].nLevel, USER_LEVEL_ADMIN);
    EXPECT_EQ(registry.GetBuffer()[0].nDefault, 1);

    // The list is no longer empty: the next run is an ordinary login.
    WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("password2"), nullptr);
        TypeAndLogIn(dialog, "chief", "Secret-1");
    });
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_ACCEPTED);
}

TEST_F(LoginDialog, CancelledFirstAdministratorWritesNothing)
{
    WhenModal([&](QWidget* dialog) {
        QTest::keyClicks(Find<QLineEdit>(dialog, "name"), "chief");
        // A name has been typed but not submitted, so the empty list read back below shows that
        // typing alone stores nothing.
        QTest::mouseClick(Find<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    USERINFO user;
    EXPECT_EQ(Run(user), CDorvastEx::LOGIN_CANCELLED);
    CUserRegistry registry;
    registry.SetAllUsers(0);
    EXPECT_EQ(registry.ImportUsers(16), 0);
}

// A damaged list must never turn the login into "create an administrator":
// whoever can spoil the hive would make himself administrator.
TEST_F(LoginDialog, DamagedListRefusesTheLoginNamesTheFileAndIsNotRewritten)
{
    enum Damage { RandomBytes, CutInUserLine, CutInKeyHeader, CountWithoutUser, CountNotANumber, UserWithoutCount };
    struct {
        Damage damage;
        const char* name;
    } damages[] = {{RandomBytes, "random bytes"},
                   {CutInUserLine, "cut in a user line"},
                   {CutInKeyHeader, "cut in the list's key header"},
                   {CountWithoutUser, "a counted user missing"},
                   {CountNotANumber, "a count that is no number"},
                   {UserWithoutCount, "users without a count"}};
    // Six kinds of damage in each of the two roots make twelve rounds; the trace text names the
    // round in which a check fails.
    for (int allUsers : {0, 1}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(d.name) + (allUsers ? " in HKLM" : " in HKCU"));
            const win::HKEY root = allUsers ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
            const std::string hive = allUsers ? "registry/HKLM.reg" : "registry/HKCU.reg";
            const std::string other = allUsers ? "registry/HKCU.reg" : "registry/HKLM.reg";
            // Both files are removed first, so damage from the round before cannot carry over into
            // this one.
            std::remove((testsupport::Root() + "/" + hive).c_str());
            std::remove((testsupport::Root() + "/" + other).c_str());
            testsupport::WriteFile("drives/c/windows/cressikcam.dat",
                                   std::string("[SYSTEM]\r\nAlluser=") + (allUsers ? "1" : "0") + "\r\n");
            // The other hive holds a good list: it must not stand in for the damaged one.
            StoreUsers({User("other", "pw", USER_LEVEL_ADMIN)}, allUsers ? win::HKEY_CURRENT_USER
                                                                         : win::HKEY_LOCAL_MACHINE);
            StoreUsers({User("admin", "s3cret", USER_LEVEL_ADMIN), User("guard", "night")}, root);
            // Two sorts of damage follow: the first three change this text directly, and the other
            // three change a value through the registry calls and then read the file again. In
            // both, text ends up as the exact content the dialog will meet.
            std::string text = testsupport::ReadFile(hive);
            win::HKEY key = 0;
            ASSERT_EQ(win::RegOpenKeyExA(root, USER_REGISTRY_KEY, 0, win::KEY_ALL_ACCESS, &key), win::ERROR_SUCCESS);
            switch (d.damage) {
            case RandomBytes:
                text.clear();
                for (int i = 0; i < 3000; ++i)
                    text += static_cast<char>((i * 7919 + 13) % 256);
                break;
            case CutInUserLine:
                // The pattern is eight characters long, so the cut falls four characters into the
                // first user's value and leaves it without its closing quote.
                text = text.substr(0, text.find("\"0\"=sz:\"") + 12);
                break;
            case CutInKeyHeader:
                text = text.substr(0, text.find("OstrelDVR\\User]") + 5);
                break;
            case CountWithoutUser:
                // Removes the second user while the count still says two.
                ASSERT_EQ(win::RegDeleteValueA(key, "1"), win::ERROR_SUCCESS);
                text = testsupport::ReadFile(hive);
                break;
            case CountNotANumber:
                ASSERT_EQ(win::RegSetValueExA(key, "TotalUser", 0, win::REG_SZ,
                                              reinterpret_cast<const win::BYTE*>("x2"), 2),
                          win::ERROR_SUCCESS);
                text = testsupport::ReadFile(hive);
                break;
            case UserWithoutCount:
                ASSERT_EQ(win::RegDeleteValueA(key, "TotalUser"), win::ERROR_SUCCESS);
                text = testsupport::ReadFile(hive);
                break;
            }
            // Closed before the file is written, so no open key remains while the damaged content
            // is put in place.
            win::RegCloseKey(key);
            testsupport::WriteFile(hive, text);
            // Confirms that the list itself is judged unreadable before the dialog is tried, which
            // tells a fault in the judging from one in the dialog.
            EXPECT_EQ(userlist::InspectUsers(root), userlist::ListState::Unreadable);

            QString shown;
            bool offeredAdministrator = false;
            WhenModal([&](QWidget* dialog) {
                offeredAdministrator = dialog->findChild<QLineEdit*>("password2") != nullptr;
                if (auto* message = dialog->findChild<QLabel*>("message"))
                    shown = message->text();
                // Some way out is taken in either case. If the message had no ok button and
                // nothing was pressed, the dialog would stay open and the test would never end.
                if (auto* ok = dialog->findChild<QPushButton*>("ok"))
                    QTest::mouseClick(ok, Qt::LeftButton);
                else
                    QTest::keyClick(dialog, Qt::Key_Escape);
            });
            USERINFO user;
            // The notice ends as a cancelled login, not as a refused one, since no name or
            // password was ever asked for.
            EXPECT_EQ(Run(user), CDorvastEx::LOGIN_CANCELLED);
            EXPECT_FALSE(offeredAdministrator);
            EXPECT_TRUE(shown.contains(QString::fromStdString(testsupport::Root() + "/" + hive))) << shown.toStdString();
            EXPECT_TRUE(shown.contains("restore it from a settings backup")) << shown.toStdString();
            EXPECT_STREQ(user.szName, "");
            EXPECT_EQ(testsupport::ReadFile(hive), text) << "the damaged hive is left as it was";
        }
    }
}

TEST(InspectUsers, OnlyAnAbsentOrZeroListIsEmpty)
{
    // The states are walked through in order, each built on the one before: no file, a key without
    // values, one user, then a count of zero.
    EXPECT_EQ(userlist::InspectUsers(win::HKEY_CURRENT_USER), userlist::ListState::Empty) << "no hive";
    win::HKEY key = 0;
    ASSERT_EQ(win::RegCreateKeyA(win::HKEY_CURRENT_USER, USER_REGISTRY_KEY, &key), win::ERROR_SUCCESS);
    EXPECT_EQ(userlist::InspectUsers(win::HKEY_CURRENT_USER), userlist::ListState::Empty) << "an empty key";
    const USERINFO users[] = {User("a", "b")};
    ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 1, 16), 1);
    EXPECT_EQ(userlist::InspectUsers(win::HKEY_CURRENT_USER), userlist::ListState::Listed);
    // The result 1 means that the write succeeded; it is not the number of users, which is 0 here.
    ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 0, 16), 1);
    EXPECT_EQ(userlist::InspectUsers(win::HKEY_CURRENT_USER), userlist::ListState::Empty)
        << "a list of zero users, whatever values are left above the count";
    win::RegCloseKey(key);
    // Uses the other root, which this test has not touched, so the file of no length is all there
    // is to read.
    testsupport::WriteFile("registry/HKLM.reg", "");
    EXPECT_EQ(userlist::InspectUsers(win::HKEY_LOCAL_MACHINE), userlist::ListState::Empty) << "an empty file";
}

} // namespace
