// The start-up sequence of a whole run, in this process: single instance,
// the recorder's window in the manual mode, affinity, the skin, the
// administrator check, the login with its three tries, and what the skin
// asks to run (a main window, a single page, a command).

#include "SettingApp.h"

#include "GeneralPage.h"
#include "HarnixTestSupport.h"
#include "Mutex.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingMessages.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SplashScreenEx.h"
#include "System.h"
#include "TempRoot.h"
#include "UserList.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <sched.h>

namespace fs = std::filesystem;
using harnixtest::CModalDriver;
using harnixtest::QueueClick;

namespace {

// The account the administrator check sees.
class CFakeAccounts : public win::CAccountSource {
public:
    explicit CFakeAccounts(bool admin) : m_bAdmin(admin) {}
    // The user id alone separates the two accounts: 0 is root, 4242 an ordinary user.
    std::uint32_t UserId() override { return m_bAdmin ? 0 : 4242; }
    std::vector<std::uint32_t> GroupIds() override { return {4242}; }
    // Finds a group of id 27 for whatever name is asked. GroupIds does not list 27, so group
    // membership never makes the account an administrator.
    bool GroupIdByName(const std::string&, std::uint32_t& id) override
    {
        id = 27;
        return true;
    }

private:
    bool m_bAdmin;
};

// Builds one entry of the user list. The record starts zeroed and each copy stops one byte short
// of the field, so an overlong name or password is cut and still ends in a null. Entry 0 of the
// rights is the one the login asks for; a test that wants a user refused clears it.
USERINFO User(const char* name, const char* password, int level)
{
    USERINFO user{};
    std::strncpy(user.szName, name, USER_NAME_SIZE - 1);
    std::strncpy(user.szPassword, password, USER_NAME_SIZE - 1);
    user.nLevel = level;
    user.nRights[0] = 1;
    return user;
}

// Recognises the login by its field names. The second condition keeps a dialog with two password
// fields from being taken for it.
bool IsLogin(QWidget* w)
{
    return w->findChild<QLineEdit*>("password") && !w->findChild<QLineEdit*>("password2");
}

// Types into the login dialog and presses its log-in button.
void LogIn(QWidget* dialog, const char* name, const char* password)
{
    // The keys go in after whatever the field already holds, as nothing is cleared first; the
    // steps rely on the login opening with empty fields.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("name"), name);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("password"), password);
    QueueClick(dialog->findChild<QWidget*>("login"));
}

class InitInstance : public ::testing::Test {
protected:
    // Each test starts from a reset application, an administrator account and a list of two users
    // who both hold the setup right. The program folder is left to the test, which must call
    // UseFolder before InitInstance.
    void SetUp() override
    {
        harnixtest::ResetApp();
        m_pOldAccounts = win::SetAccountSourceForTesting(&m_accounts);
        const USERINFO users[] = {User("admin", "Adm1n-pw", USER_LEVEL_ADMIN), User("guard", "night", USER_LEVEL_USER)};
        ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 2, 16), 1);
    }

    void TearDown() override
    {
        // The account source goes back first: the program holds a pointer to m_accounts, which
        // dies with the fixture.
        win::SetAccountSourceForTesting(m_pOldAccounts);
        m_pFolder.reset();
        harnixtest::ResetApp();
    }

    // Lays out the folder the program runs from: the named skin, its ini text changed by edit, and
    // the helper programs. An empty skin name gives a folder without a skin. The new folder is
    // built before the old one is released, so a test that calls this more than once resets
    // m_pFolder in between.
    void UseFolder(const std::string& skin, const harnixtest::SkinEdit& edit = {},
                   const std::vector<std::string>& programs = {})
    {
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(programs, skin, edit);
    }

    CFakeAccounts m_accounts{true};
    win::CAccountSource* m_pOldAccounts = nullptr;
    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
};

TEST_F(InitInstance, ThreeRefusedLoginsEndTheProgram)
{
    UseFolder("standard");
    CModalDriver driver;
    // One step for each try. A step waits for a window its test accepts, so the three run one
    // after another as the login comes back.
    for (int i = 0; i < 3; ++i)
        driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "admin", "wrong"); });
    // This fourth step must not run. It is queued so that a main window opened by mistake is noted
    // and closed, as otherwise InitInstance would sit in its modal loop and the test would hang.
    bool mainWindow = false;
    driver.Then([](QWidget* w) { return dynamic_cast<CSettingMenuDlg*>(w) != nullptr; },
                [&mainWindow](QWidget* w) {
                    mainWindow = true;
                    dynamic_cast<CSettingMenuDlg*>(w)->EndDialog(win::IDCANCEL);
                });
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    // The message is looked up by number instead of being spelled out, so the test does not depend
    // on the wording.
    const std::string refused = Vinchar_GetText(578, VINCHAR_SET_MAIN);
    EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{refused, refused, refused}));
    EXPECT_EQ(theApp.m_nLoginTries, 3);
    EXPECT_EQ(theApp.m_bLoginOk, 0);
    EXPECT_FALSE(mainWindow);
}

TEST_F(InitInstance, RefusedThenAcceptedKeepsTheAcceptedName)
{
    UseFolder("standard");
    CModalDriver driver;
    driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "guard", "day"); });
    driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "admin", "Adm1n-pw"); });
    // Copied while the main window is open, because the check concerns the name in use at that
    // moment and not what is left after the run.
    std::string userAtMainWindow;
    driver.Then([](QWidget* w) { return dynamic_cast<CSettingMenuDlg*>(w) != nullptr; },
                [&userAtMainWindow](QWidget* w) {
                    userAtMainWindow = theApp.m_strUser;
                    EXPECT_EQ(theApp.m_pMainWnd, w);
                    dynamic_cast<CSettingMenuDlg*>(w)->EndDialog(win::IDCANCEL);
                });
    // FALSE here too, although the login succeeded: the main window has run as a modal dialog
    // inside InitInstance and is closed again by the time it returns. The return value therefore
    // tells nothing about the login; m_bLoginOk does.
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(578, VINCHAR_SET_MAIN)});
    EXPECT_EQ(userAtMainWindow, "admin") << "the change log names the user who got in";
    EXPECT_EQ(theApp.m_bLoginOk, 1);
    // Only the refusal counts as a try: "guard" with a wrong password makes it 1, and the accepted
    // login leaves it there.
    EXPECT_EQ(theApp.m_nLoginTries, 1);
    EXPECT_EQ(theApp.m_nFramedLayout, 0);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

// The login asks for the setup right: a listed user without it does not get
// in, with the login's refusal text, whatever its password.
TEST_F(InitInstance, AUserWithoutTheSetupRightIsRefused)
{
    // The clerk's password is right and another right is granted, so the refusal can come only
    // from the missing entry 0. Writing the list again replaces the one from SetUp.
    USERINFO clerk = User("clerk", "till", USER_LEVEL_USER);
    clerk.nRights[0] = 0;
    clerk.nRights[1] = 1;
    const USERINFO users[] = {User("admin", "Adm1n-pw", USER_LEVEL_ADMIN), clerk};
    ASSERT_EQ(userlist::WriteUsers(win::HKEY_CURRENT_USER, users, 2, 16), 1);
    UseFolder("standard");
    CModalDriver driver;
    driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "clerk", "till"); });
    // After the refusal the login comes back and is cancelled. A cancel adds no message and no
    // try, which is why the count below stays at 1.
    driver.Then(IsLogin, [](QWidget* login) { QueueClick(login->findChild<QWidget*>("cancel")); });
    bool mainWindow = false;
    driver.Then([](QWidget* w) { return dynamic_cast<CSettingMenuDlg*>(w) != nullptr; },
                [&mainWindow](QWidget* w) {
                    mainWindow = true;
                    dynamic_cast<CSettingMenuDlg*>(w)->EndDialog(win::IDCANCEL);
                });
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(578, VINCHAR_SET_MAIN)});
    EXPECT_EQ(theApp.m_nLoginTries, 1);
    EXPECT_EQ(theApp.m_bLoginOk, 0);
    EXPECT_FALSE(mainWindow);
}

// A cancel at the first login ends the run at once: no message, no second try, and m_bLoginOk
// still 0.
TEST_F(InitInstance, CancelledLoginEndsQuietly)
{
    UseFolder("standard");
    CModalDriver driver;
    driver.Then(IsLogin, [](QWidget* login) { QueueClick(login->findChild<QWidget*>("cancel")); });
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_TRUE(driver.Messages().empty());
    EXPECT_EQ(theApp.m_bLoginOk, 0);
}

TEST_F(InitInstance, LoginThatCannotRunSaysSo)
{
    // 1302 is the login's own item in the skin. Without its State1 value the login cannot open, so
    // no step is queued and the driver has just the message box to deal with.
    UseFolder("standard", [](std::string& ini) { harnixtest::RemoveIniValue(ini, "S0.1302", "State1"); });
    CModalDriver driver;
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(577, VINCHAR_SET_MAIN)});
}

TEST_F(InitInstance, DisabledLoginItemSaysSo)
{
    // Here the skin switches the login off instead of leaving it broken, and the user gets text
    // 588, not 577. In both cases the program ends rather than go on without a login.
    UseFolder("standard", [](std::string& ini) { harnixtest::SetIniValue(ini, "Entry10", "Enabled", "0"); });
    CModalDriver driver;
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(588, VINCHAR_SET_MAIN)});
}

TEST_F(InitInstance, LoginWindowIsCentredInTheMainWindowsArea)
{
    UseFolder("standard");
    CModalDriver driver;
    QRect geometry;
    driver.Then(IsLogin, [&geometry](QWidget* login) {
        geometry = login->geometry();
        QueueClick(login->findChild<QWidget*>("cancel"));
    });
    theApp.InitInstance("");
    win::RECT main{};
    win::RECT login{};
    // The skin is loaded again after the run, so that the expected place is worked out from the
    // skin's own rectangles.
    ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    Vinchar_GetItemRect(1101, &main, VINCHAR_SET_MAIN);
    Vinchar_GetItemRect(1302, &login, VINCHAR_SET_PAGES);
    const int w = login.right - login.left;
    const int h = login.bottom - login.top;
    // The login's own left and top count as an offset added to the centred place. With a main
    // window 800 wide and a login 300 wide whose left is 20, x would be 20 + (800 - 300) / 2 =
    // 270.
    EXPECT_EQ(geometry, QRect(login.left + (main.right - main.left - w) / 2, login.top + (main.bottom - main.top - h) / 2,
                              w, h));
}

TEST_F(InitInstance, SkinThatFailsToLoadSaysSoWithAnExclamation)
{
    UseFolder("");  // no skin folder beside the program
    CModalDriver driver;
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].text, Vinchar_GetText(589, VINCHAR_SET_MAIN));
    // Without this check, two empty strings would pass the comparison above.
    EXPECT_FALSE(driver.Messages()[0].text.empty()) << "built-in text";
    EXPECT_EQ(driver.Messages()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(theApp.GetSplash(), nullptr);
}

TEST_F(InitInstance, NonAdministratorIsTurnedAway)
{
    // This account has user id 4242 and belongs to no group of id 27, so it is an administrator by
    // neither route.
    CFakeAccounts user(false);
    win::SetAccountSourceForTesting(&user);
    UseFolder("standard");
    CModalDriver driver;
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(828, VINCHAR_SET_MAIN)});
    // Put back inside the test because user is a local: TearDown runs after it is gone, and the
    // program would hold a dangling pointer until then.
    win::SetAccountSourceForTesting(&m_accounts);
}

TEST_F(InitInstance, ManualStartEndsWhileTheRecordersWindowIsOpen)
{
    UseFolder("standard");
    // Stands in for the running recorder: its window is registered under the two names the manual
    // start looks for. It is removed at the end, or later tests in this process would end early as
    // well.
    win::HWND recorder =
        win::RegisterTopLevelWindow("DVR", "DvrMainClass", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; });
    CModalDriver driver;
    EXPECT_EQ(theApp.InitInstance(""), win::FALSE);
    EXPECT_TRUE(driver.Messages().empty());
    EXPECT_EQ(Vinchar_GetBitmap(VINCHAR_SET_MAIN), nullptr) << "ended before the skin was loaded";
    EXPECT_EQ(theApp.GetSplash(), nullptr);
    win::UnregisterWindow(recorder);
}

TEST_F(InitInstance, SecondInstanceEndsAtOnceAndTellsItsWindow)
{
    UseFolder("standard");
    // With the mutex held by the test, the program finds itself already running. The handle must
    // stay open until InitInstance has returned.
    win::HANDLE first = win::CreateMutexA(nullptr, win::TRUE, "Harnix");
    std::vector<std::pair<win::UINT, win::WPARAM>> received;
    win::HWND recorder = win::RegisterTopLevelWindow("Recorder", "R",
        [&received](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM) -> win::LRESULT {
            received.emplace_back(msg, w);
            return 0;
        });
    CModalDriver driver;
    // The number after /H is the window to be told. It receives exactly one message, the refusal,
    // and it has arrived by the time InitInstance returns. The user sees no message box, and no
    // skin is loaded.
    EXPECT_EQ(theApp.InitInstance(("/R10.0.0.1 /H" + std::to_string(recorder)).c_str()), win::FALSE);
    EXPECT_EQ(received, (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_SETUP_NOTIFY, SETUP_NOTIFY_REFUSED}}));
    EXPECT_EQ(Vinchar_GetBitmap(VINCHAR_SET_MAIN), nullptr);
    EXPECT_TRUE(driver.Messages().empty());
    win::UnregisterWindow(recorder);
    win::CloseHandle(first);
}

TEST_F(InitInstance, RecorderStartNeedsNoLogin)
{
    UseFolder("standard");
    CModalDriver driver;
    bool loginShown = false;
    // Accepts either window, so a login that came up by mistake would be caught and recorded
    // instead of waiting for a step that never matches.
    driver.Then([](QWidget* w) { return IsLogin(w) || dynamic_cast<CSettingMenuDlg*>(w); },
                [&loginShown](QWidget* w) {
                    loginShown = IsLogin(w);
                    if (auto* window = dynamic_cast<CSettingMenuDlg*>(w))
                        window->EndDialog(win::IDCANCEL);
                });
    EXPECT_EQ(theApp.InitInstance("1"), win::FALSE);
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_FALSE(loginShown);
    EXPECT_EQ(theApp.m_nStartMode, START_MODE_RECORDER);
    // No login means no user name, so the string stays empty.
    EXPECT_EQ(theApp.m_strUser, "");
}

TEST_F(InitInstance, EmbeddedStartWith32CamerasUsesTheSecondProcessor)
{
    // The affinity is a property of the running process and outlasts InitInstance. It is saved
    // here and put back before the checks, so that a failing check cannot leave the later tests
    // bound to one processor.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    // Processors are numbered from 0, so 1 is the second. A machine or container that does not
    // offer it cannot show the switch, and the test is skipped.
    if (!CPU_ISSET(1, &before))
        GTEST_SKIP() << "processor 1 is not ours to use";
    // The channel count is taken from this file: its 288 comes out as 32 in m_nChannelCount.
    testsupport::WriteFile("drives/c/windows/cressikcam.dat", "[SYSTEM]\r\nBD_CHANNEL=288\r\n");
    UseFolder("standard");
    CModalDriver driver;
    cpu_set_t during;
    // Emptied first, so that if the main window never opens the count below is 0 and the test
    // fails, instead of reading an uninitialised set.
    CPU_ZERO(&during);
    driver.Then<CSettingMenuDlg>([&during](QWidget* w) {
        sched_getaffinity(0, sizeof(during), &during);
        dynamic_cast<CSettingMenuDlg*>(w)->EndDialog(win::IDCANCEL);
    });
    EXPECT_EQ(theApp.InitInstance("/M"), win::FALSE);
    sched_setaffinity(0, sizeof(before), &before);
    EXPECT_EQ(CPU_COUNT(&during), 1);
    EXPECT_TRUE(CPU_ISSET(1, &during));
    EXPECT_EQ(theApp.m_nChannelCount, 32);
}

TEST_F(InitInstance, FramedSkinRunsTheFramedWindow)
{
    UseFolder("framed");
    CModalDriver driver;
    // "guard" has the plain user level yet gets in, because the setup right and not the level
    // opens the login.
    driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "guard", "night"); });
    bool framed = false;
    driver.Then<CSettingFrameDlg>([&framed](QWidget* w) {
        framed = true;
        dynamic_cast<CSettingFrameDlg*>(w)->EndDialog(win::IDCANCEL);
    });
    theApp.InitInstance("");
    EXPECT_TRUE(framed);
    EXPECT_EQ(theApp.m_nFramedLayout, 1);
    EXPECT_EQ(theApp.m_strUser, "guard");
}

TEST_F(InitInstance, SinglePageSkinRunsItsPage)
{
    UseFolder("single");
    CModalDriver driver;
    driver.Then(IsLogin, [](QWidget* login) { LogIn(login, "admin", "Adm1n-pw"); });
    std::string title;
    // The page itself takes the main window's place: m_pMainWnd points to it and its section is
    // the skin's single item. It is closed with its own button, after which InitInstance returns.
    driver.Then<CGeneralPage>([&title](QWidget* w) {
        auto* page = dynamic_cast<CGeneralPage*>(w);
        EXPECT_EQ(theApp.m_pMainWnd, page);
        EXPECT_EQ(page->GetSection(), Vinchar_GetItem(VINCHAR_SINGLE_ITEM, VINCHAR_SET_MAIN));
        title = page->GetTitleLabel() ? page->GetTitleLabel()->GetText() : "";
        QueueClick(page->GetCloseButton());
    });
    theApp.InitInstance("");
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_EQ(title, Vinchar_GetText(43, VINCHAR_SET_MAIN));
}

TEST_F(InitInstance, SinglePageSkinVariants)
{
    // Each row changes one value of Entry11, the skin's single item. A command starts a program
    // and opens no window, kinds 7 and 12 end without a window or a message, and a disabled item
    // brings text 589.
    struct {
        const char* name;
        harnixtest::SkinEdit edit;
        int message;  // 0: none
        int toolStarts;
    } cases[] = {
        {"command", [](std::string& ini) { harnixtest::SetIniValue(ini, "Entry11", "Command", "Tool.exe /single"); },
         0, 1},
        {"kind 7", [](std::string& ini) { harnixtest::SetIniValue(ini, "Entry11", "Kind", "7"); }, 0, 0},
        {"text capture", [](std::string& ini) { harnixtest::SetIniValue(ini, "Entry11", "Kind", "12"); }, 0, 0},
        {"disabled", [](std::string& ini) { harnixtest::SetIniValue(ini, "Entry11", "Enabled", "0"); }, 589, 0},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each case resets the application itself;
        // otherwise it would see what the case before left behind.
        harnixtest::ResetApp();
        UseFolder("single", c.edit, {"tool"});
        fs::current_path(m_pFolder->Path());  // where a program name is looked for after the program's own folder
        std::error_code ignored;  // a report of the case before may still be landing
        fs::remove_all(testsupport::Root() + "/started", ignored);
        CModalDriver driver;
        bool windowOpened = false;
        // Takes whatever window is not a login, since none may open. Closing it keeps InitInstance
        // from blocking, and the flag makes the case fail.
        driver.Then([](QWidget* w) { return !IsLogin(w); }, [&windowOpened](QWidget* w) {
            windowOpened = true;
            w->close();
        });
        // The recorder start needs no login, so the run goes straight to the item under test.
        theApp.InitInstance("1");
        EXPECT_FALSE(windowOpened) << c.name;
        if (c.message)
            EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(c.message, VINCHAR_SET_MAIN)})
                << c.name;
        else
            EXPECT_TRUE(driver.Messages().empty()) << c.name;
        if (c.toolStarts) {
            // The tool is a process of its own and reports its start some time after InitInstance
            // has returned, so the test waits for the report before it reads the arguments.
            ASSERT_TRUE(harnixtest::WaitUntil([] { return !harnixtest::StartsOf("tool").empty(); })) << c.name;
            EXPECT_EQ(harnixtest::StartsOf("tool")[0], std::vector<std::string>{"/single"});
        }
        m_pFolder.reset();
    }
}

} // namespace
