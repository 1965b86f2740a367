// The standard main window: section buttons open their pages modally and the
// pages close again, hover captions, the remote and embedded starts, item
// commands and disabled items.

#include "SettingMenuDlg.h"

#include "BackupSchedulePage.h"
#include "CameraPage.h"
#include "GeneralPage.h"
#include "HarnixTestSupport.h"
#include "RecordDiskPage.h"
#include "RemoteSetupSession.h"
#include "SensorPage.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "StatusWnd.h"
#include "TempRoot.h"
#include "TextCapturePage.h"
#include "UserPage.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <functional>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;
using harnixtest::CModalDriver;
using harnixtest::QueueClick;

namespace {

// One message as the window callback saw it. The handle is left out, since each recorder window
// has a single callback of its own.
struct tagRECEIVED {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

class CRecorderWindow {
public:
    // The callback holds `this`, so the object must stay where it was built until the destructor
    // unregisters the handle. A copy would share the handle and unregister it a second time.
    CRecorderWindow()
    {
        m_hwnd = win::RegisterTopLevelWindow("Recorder", "RecorderClass",
            [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                m_vReceived.push_back({msg, w, l});
                return 0;
            });
    }
    ~CRecorderWindow() { win::UnregisterWindow(m_hwnd); }
    win::HWND Handle() const { return m_hwnd; }
    std::vector<tagRECEIVED> m_vReceived;

private:
    win::HWND m_hwnd = 0;
};

class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override { harnixtest::ResetApp(); }
    // Runs while m_pFolder still exists, because the fixture's members are destroyed only after
    // TearDown.
    void TearDown() override { harnixtest::ResetApp(); }

    // Program folder with the standard skin, changed by `edit`, loaded.
    void UseSkin(const harnixtest::SkinEdit& edit = {}, const std::vector<std::string>& programs = {})
    {
        // The folder has to be there before LoadSkin is called, and the member keeps it for the
        // rest of the test, since the tests also start programs from it.
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(programs, "standard", edit);
        ASSERT_EQ(theApp.LoadSkin(), 1);
        // The layout is asked for only after the skin has loaded. The tests below expect layout 0,
        // so any other value fails here rather than in a later check.
        theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
        ASSERT_EQ(theApp.m_nFramedLayout, 0);
    }

    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
};

// One row of the section test: the button to click, the predicate that recognises its page, a name
// recorded once the page has opened, and the number of the expected title in the main text set.
struct tagSECTION {
    int button;
    std::function<bool(QWidget*)> isPage;
    const char* pageName;
    int titleText;
};

// The main window is the active modal window, and its page (if one was open)
// has finished closing.
std::function<bool(QWidget*)> MainWindowIdle(CSettingMenuDlg& window)
{
    // The window is captured by reference, so it must outlive the steps that use this predicate.
    // The GetOpenPage half keeps the next click from being queued while the previous page is still
    // recorded as open.
    return [&window](QWidget* w) { return w == &window && window.GetOpenPage() == nullptr; };
}

// Uses dynamic_cast, so a class derived from T matches as well, and a null widget gives false.
template <typename T>
std::function<bool(QWidget*)> Is()
{
    return [](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; };
}

// DoModal blocks, so the whole script is queued first and runs inside the modal loop. Each section
// adds two steps, a click on the idle main window and then the checks on its page, and one last
// step ends the dialog: 9 sections make 19 steps.
TEST_F(MenuWindow, EverySectionOpensItsPageShellAndClosesIt)
{
    UseSkin();
    // Buttons 2008 and 2009 open the same page classes, with the same titles, as 2006 and 2004.
    const std::vector<tagSECTION> sections = {
        {2002, Is<CCameraPage>(), "camera", 74},          {2003, Is<CGeneralPage>(), "general", 43},
        {2004, Is<CRecordDiskPage>(), "disks", 256},      {2005, Is<CBackupSchedulePage>(), "backup", 229},
        {2006, Is<CUserPage>(), "users", 184},            {2007, Is<CSensorPage>(), "sensors", 155},
        {2011, Is<CTextCapturePage>(), "text capture", 607}, {2008, Is<CUserPage>(), "users (2008)", 184},
        {2009, Is<CRecordDiskPage>(), "disks (2009)", 256},
    };

    CSettingMenuDlg window;
    theApp.m_pMainWnd = &window;
    CModalDriver driver;
    std::vector<std::string> opened;
    for (const tagSECTION& s : sections) {
        // The row is copied into the step, because the step runs long after this loop has moved
        // on.
        driver.Then(MainWindowIdle(window), [&window, s](QWidget*) {
            ASSERT_NE(window.GetButton(s.button), nullptr);
            QueueClick(window.GetButton(s.button));
        });
        driver.Then(s.isPage, [&window, &opened, s](QWidget* modal) {
            auto* page = dynamic_cast<CSettingPage*>(modal);
            ASSERT_NE(page, nullptr);
            // Recorded only after the cast has succeeded, so the count checked at the end covers
            // real setting pages.
            opened.push_back(s.pageName);
            EXPECT_EQ(window.GetOpenPage(), page);
            // The class alone cannot tell 2006 from 2008, or 2004 from 2009; the section ties the
            // page to the button that was clicked.
            EXPECT_EQ(page->GetSection(), Vinchar_GetItem(s.button, VINCHAR_SET_MAIN));
            EXPECT_TRUE(page->isVisible());
            // A RECT holds edges while QRect takes a width and height, hence the subtractions:
            // left 10 and right 110 give a width of 100. Pages take item 1101 from the pages set;
            // the main window takes the same number from the main set.
            win::RECT place{};
            Vinchar_GetItemRect(1101, &place, VINCHAR_SET_PAGES);
            EXPECT_EQ(page->geometry(), QRect(place.left, place.top, place.right - place.left, place.bottom - place.top));
            ASSERT_NE(page->GetTitleLabel(), nullptr);
            EXPECT_EQ(page->GetTitleLabel()->GetText(), Vinchar_GetText(s.titleText, VINCHAR_SET_MAIN));
            EXPECT_FALSE(page->GetTitleLabel()->GetText().empty());
            ASSERT_NE(page->GetCloseButton(), nullptr);
            // For 2008 and 2009 the expression is false whatever the button's state, so those two
            // may stay enabled. For the other sections an enabled button fails the check.
            EXPECT_FALSE(window.GetButton(s.button)->isEnabled() && s.button != 2008 && s.button != 2009)
                << "a section button stays disabled while its page is open";
            QueueClick(page->GetCloseButton());
        });
    }
    driver.Then(MainWindowIdle(window), [&window](QWidget*) {
        for (int id : CSettingMenuDlg::kButtonIds)
            EXPECT_TRUE(window.GetButton(id)->isEnabled()) << id;
        // Nothing else in the script closes the main window; without this call DoModal would not
        // return.
        window.EndDialog(win::IDCANCEL);
    });
    window.DoModal();
    // A failed ASSERT inside a step leaves only that lambda, so the test checks afterwards that
    // the script ran to its end and that all the pages were counted.
    EXPECT_TRUE(driver.AllStepsDone());
    EXPECT_EQ(opened.size(), sections.size());
    EXPECT_TRUE(driver.Messages().empty());
}

// OnInitDialog is called directly, without a modal loop, so the controls can be examined in plain
// order. The test then has to call DestroyWindow itself.
TEST_F(MenuWindow, ControlsAndPlacementFollowTheSkin)
{
    UseSkin();
    CSettingMenuDlg window;
    window.OnInitDialog();
    EXPECT_EQ(window.windowTitle(), "DVR Setting");
    win::RECT place{};
    Vinchar_GetItemRect(1101, &place, VINCHAR_SET_MAIN);
    EXPECT_EQ(window.geometry(), QRect(place.left, place.top, place.right - place.left, place.bottom - place.top));
    for (int id : CSettingMenuDlg::kButtonIds) {
        CSkinButton* button = window.GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        win::RECT r{};
        Vinchar_GetItemRect(id, &r, VINCHAR_SET_MAIN);
        EXPECT_EQ(button->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)) << id;
        EXPECT_EQ(button->GetButtonKind(), 0) << "push buttons";
    }
    ASSERT_NE(window.GetPanel(), nullptr);
    EXPECT_NE(win::FindWindowA(nullptr, "DVR Setting"), 0) << "the recorder can find the window";
    EXPECT_EQ(win::FindWindowA(nullptr, "DVR Setting"), window.GetSafeHwnd());
    // The C++ object lives on after this call. What must be gone are its controls, whose getters
    // now return null, and its title in the window directory.
    window.DestroyWindow();
    EXPECT_EQ(window.GetButton(2002), nullptr);
    EXPECT_EQ(window.GetPanel(), nullptr);
    EXPECT_EQ(win::FindWindowA(nullptr, "DVR Setting"), 0);
}

TEST_F(MenuWindow, HoverCaptionsFollowTheSectionButtons)
{
    UseSkin();
    CSettingMenuDlg window;
    window.OnInitDialog();
    window.show();
    // The pointer events and the grabbed pictures below need a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Moves to two points one pixel apart, so at least one differs from the pointer's last
    // position even when the same button is hovered twice.
    auto hover = [&window](int id) {
        CSkinButton* button = window.GetButton(id);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseMove(button, button->rect().center() + QPoint(1, 0));
    };

    EXPECT_EQ(window.GetShownGroup(), 0);
    hover(2003);
    EXPECT_EQ(window.GetShownGroup(), 2003);
    // Group 2003 takes seven consecutive texts, 8 to 14. Group 2007 further down starts at 36, so
    // its caption 6 is text 36 + 6 = 42.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(window.GetCaption(i), Vinchar_GetText(8 + i, VINCHAR_SET_MAIN)) << i;
    // The first hover may repaint more than once, so the later checks count from this value
    // instead of from a fixed number.
    const int redraws = window.GetCaptionRedraws();
    EXPECT_GE(redraws, 1);

    hover(2003);
    EXPECT_EQ(window.GetCaptionRedraws(), redraws) << "the same group repaints nothing";

    // Button 2010 has no captions of its own: the shown group drops to 0, yet the texts of 2003
    // remain, so caption 1 is still text 8 + 1 = 9.
    hover(2010);
    EXPECT_EQ(window.GetShownGroup(), 0);
    EXPECT_EQ(window.GetCaptionRedraws(), redraws + 1) << "any other button: group 0, repainted once";
    EXPECT_EQ(window.GetCaption(1), Vinchar_GetText(9, VINCHAR_SET_MAIN)) << "the captions stay";

    hover(2007);
    EXPECT_EQ(window.GetShownGroup(), 2007);
    EXPECT_EQ(window.GetCaption(0), Vinchar_GetText(36, VINCHAR_SET_MAIN));
    EXPECT_EQ(window.GetCaption(6), Vinchar_GetText(42, VINCHAR_SET_MAIN));

    // The captions are painted into items 2012..2017 of the window.
    const QImage before = window.grab().toImage();
    hover(2002);
    const QImage after = window.grab().toImage();
    // Only the rectangle of item 2013 is compared. A difference over the whole window could come
    // merely from the look of the hovered buttons.
    win::RECT caption{};
    Vinchar_GetItemRect(2013, &caption, VINCHAR_SET_MAIN);
    const QRect area(caption.left, caption.top, caption.right - caption.left, caption.bottom - caption.top);
    EXPECT_NE(before.copy(area), after.copy(area));
    window.DestroyWindow();
}

TEST_F(MenuWindow, CamerasRefusedInTheRemoteAndEmbeddedModes)
{
    UseSkin();
    // Each mode gets a new window and a new driver, so messages from the first round cannot count
    // in the second.
    for (int mode : {START_MODE_REMOTE, START_MODE_EMBEDDED}) {
        theApp.m_nStartMode = mode;
        CSettingMenuDlg window;
        CModalDriver driver;
        driver.Then<CSettingMenuDlg>([&window](QWidget*) {
            // Remote mode can leave this button disabled, and a disabled button ignores clicks.
            // Enabling it by hand lets the click reach the refusal being tested.
            window.GetButton(2002)->setEnabled(true);
            QueueClick(window.GetButton(2002));
        });
        driver.Then([](QWidget* w) { return dynamic_cast<CSettingMenuDlg*>(w) != nullptr; },
                    [&window, &driver](QWidget*) {
                        // Keeps the dialog open until a message has been collected, for at most 5
                        // seconds, and only then ends it.
                        harnixtest::WaitUntil([&driver] { return !driver.Messages().empty(); }, 5000);
                        window.EndDialog(win::IDCANCEL);
                    });
        // The remote mode without an address also says the recorder could
        // not be added (581); the camera refusal is what this test is about.
        window.DoModal();
        // A copy, so that the filter below leaves the driver's own list alone. If there is no 581
        // message, nothing is removed.
        std::vector<CModalDriver::tagMESSAGE> messages = driver.Messages();
        std::erase_if(messages, [](const CModalDriver::tagMESSAGE& m) {
            return m.text == Vinchar_GetText(581, VINCHAR_SET_MAIN);
        });
        ASSERT_EQ(messages.size(), 1u) << mode;
        EXPECT_EQ(messages[0].text, Vinchar_GetText(580, VINCHAR_SET_MAIN));
        EXPECT_EQ(messages[0].caption, "Harnix");
        EXPECT_EQ(window.GetOpenPage(), nullptr);
    }
}

TEST_F(MenuWindow, RemoteModeWithARecorderTheLibraryRefusesLeavesOnlyExit)
{
    UseSkin();
    CRecorderWindow recorder;
    theApp.m_nStartMode = START_MODE_REMOTE;
    theApp.m_hNotifyWnd = recorder.Handle();
    // No address: the network library refuses the site.
    harnixtest::CModalDriver driver;
    CSettingMenuDlg window;
    // The driver was built before this call, so it is already there when the refusal message comes
    // up.
    window.OnInitDialog();
    // The order of the conditions matters: the session is tested before it is used, and the status
    // window is read only once the message has arrived. After the wait the worker has stopped, so
    // the state checked below is settled.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return window.GetSession() && !window.GetSession()->IsWorkerActive() &&
                                                 driver.Messages().size() == 1 &&
                                                 window.GetStatusWnd()->GetText() ==
                                                     Vinchar_GetText(584, VINCHAR_SET_MAIN); }));
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(581, VINCHAR_SET_MAIN)});
    EXPECT_LT(window.GetSession()->GetSiteIndex(), 0);

    // Remote mode sends just the window handle; the started notice belongs to embedded mode.
    ASSERT_EQ(recorder.m_vReceived.size(), 1u);
    EXPECT_EQ(recorder.m_vReceived[0].msg, WM_SETUP_HWND);
    EXPECT_EQ(recorder.m_vReceived[0].wParam, 0u);
    EXPECT_EQ(recorder.m_vReceived[0].lParam, window.GetSafeHwnd());
    ASSERT_NE(window.GetStatusWnd(), nullptr);
    EXPECT_TRUE(window.GetStatusWnd()->isVisible());
    EXPECT_EQ(window.GetStatusWnd()->GetText(), Vinchar_GetText(584, VINCHAR_SET_MAIN));
    EXPECT_FALSE(window.GetSessionResult());
    // Compares two truth values, so it checks both directions: 2010 must be enabled and every
    // other button disabled.
    for (int id : CSettingMenuDlg::kButtonIds)
        EXPECT_EQ(window.GetButton(id)->isEnabled(), id == 2010) << id;

    // Nothing changed: exit closes at once.
    window.OnExit();
    // The window never ran modally, so the outcome is read from result() instead of from a DoModal
    // return value.
    EXPECT_EQ(window.result(), win::IDCANCEL);
    window.DestroyWindow();
}

TEST_F(MenuWindow, EmbeddedModeTellsTheRecorderWindow)
{
    UseSkin();
    CRecorderWindow recorder;
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    theApp.m_hNotifyWnd = recorder.Handle();
    CSettingMenuDlg window;
    window.OnInitDialog();
    // Delivers the posted handle message; without it only the sent notice would have arrived and
    // the count would be 1.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.m_vReceived.size(), 2u);
    // Sent at once; the posted handle arrives when events are handled.
    EXPECT_EQ(recorder.m_vReceived[0].msg, WM_SETUP_NOTIFY);
    EXPECT_EQ(recorder.m_vReceived[0].wParam, SETUP_NOTIFY_STARTED);
    EXPECT_EQ(recorder.m_vReceived[1].msg, WM_SETUP_HWND);
    EXPECT_EQ(recorder.m_vReceived[1].lParam, window.GetSafeHwnd());
    EXPECT_EQ(window.GetStatusWnd(), nullptr);
    window.DestroyWindow();
}

TEST_F(MenuWindow, ItemsRunCommandsOrSayTheyAreDisabledOrDoNothing)
{
    UseSkin(
        [](std::string& ini) {
            harnixtest::SetIniValue(ini, "Entry8", "Command", "Tool.exe /network");  // 2008
            harnixtest::SetIniValue(ini, "Entry2", "Enabled", "0");                  // 2003
            harnixtest::SetIniValue(ini, "Entry3", "Kind", "9");                     // 2004
        },
        {"tool"});
    // The command names Tool.exe without a folder, so the program folder is made the current one
    // first.
    fs::current_path(m_pFolder->Path());
    CSettingMenuDlg window;
    window.OnInitDialog();
    CModalDriver driver;

    // Items are opened directly instead of through their buttons, so the disabled entry 2003 also
    // reaches the code that answers with a message.
    window.OpenItem(Vinchar_GetItem(2008, VINCHAR_SET_MAIN));
    // The tool runs as a process of its own, so its start has to be waited for. The command line
    // is split: "Tool.exe /network" arrives as the single argument "/network".
    ASSERT_TRUE(harnixtest::WaitUntil([] { return !harnixtest::StartsOf("tool").empty(); }));
    EXPECT_EQ(harnixtest::StartsOf("tool")[0], std::vector<std::string>{"/network"});

    window.OpenItem(Vinchar_GetItem(2003, VINCHAR_SET_MAIN));
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(588, VINCHAR_SET_MAIN)});

    window.OpenItem(Vinchar_GetItem(2004, VINCHAR_SET_MAIN));
    // Still the one message from item 2003, so item 2004 was passed over without a word.
    EXPECT_EQ(driver.Messages().size(), 1u) << "kinds 7 to 11 open nothing";
    EXPECT_EQ(window.GetOpenPage(), nullptr);
    window.DestroyWindow();
}

// Each round notes whether the store already holds users and then loads some. A store shared
// between the two pages would make the second entry true.
TEST_F(MenuWindow, APageOpenedTwiceGetsAFreshStore)
{
    UseSkin();
    CSettingMenuDlg window;
    window.OnInitDialog();
    CModalDriver driver;
    std::vector<bool> hadUsers;
    for (int round = 0; round < 2; ++round)
        driver.Then(Is<CGeneralPage>(), [&hadUsers](QWidget* modal) {
            auto* page = dynamic_cast<CGeneralPage*>(modal);
            hadUsers.push_back(page->GetStore().GetUsers() != nullptr);
            page->GetStore().LoadUsers(16);
            QueueClick(page->GetCloseButton());
        });
    // Returns only when the page has closed, so the two rounds run one after the other.
    window.OpenItem(Vinchar_GetItem(2003, VINCHAR_SET_MAIN));
    window.OpenItem(Vinchar_GetItem(2003, VINCHAR_SET_MAIN));
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(hadUsers, (std::vector<bool>{false, false}));
    window.DestroyWindow();
}

TEST_F(MenuWindow, EnterAndEscapeDoNotClosePagesOrTheWindow)
{
    UseSkin();
    CSettingMenuDlg window;
    CModalDriver driver;
    bool pageStayed = false;
    driver.Then<CSettingMenuDlg>([&window](QWidget*) { QueueClick(window.GetButton(2005)); });
    driver.Then(Is<CBackupSchedulePage>(), [&pageStayed](QWidget* page) {
        QTest::keyClick(page, Qt::Key_Escape);
        QTest::keyClick(page, Qt::Key_Return);
        // Kept in a variable because the page is closed by the time the test can check it.
        pageStayed = page->isVisible();
        QueueClick(dynamic_cast<CSettingPage*>(page)->GetCloseButton());
    });
    driver.Then(MainWindowIdle(window), [&window](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        // Key_Enter is the keypad key and Key_Return the main one; the page gets one and the main
        // window the other.
        QTest::keyClick(w, Qt::Key_Enter);
        EXPECT_TRUE(window.isVisible());
        window.EndDialog(win::IDOK);
    });
    EXPECT_EQ(window.DoModal(), win::IDOK);
    EXPECT_TRUE(pageStayed);
}

// A viewer that is not in the program folder is named in one message; the
// other still starts without a word.
TEST_F(MenuWindow, AMissingViewerIsNamed)
{
    // Only uskar is put into the folder, so the viewer behind 2019 is missing while the one behind
    // 2020 can start.
    UseSkin({}, {"uskar"});
    CSettingMenuDlg window;
    window.OnInitDialog();
    harnixtest::CModalDriver driver;
    window.OnCommand(2019, BN_CLICKED);
    window.OnCommand(2020, BN_CLICKED);
    EXPECT_TRUE(harnixtest::WaitUntil([] { return harnixtest::StartsOf("uskar").size() == 1; }));
    // Comparing the whole list also proves that the second viewer added no message.
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{"The program \"Kembrel.exe\" could not be started."});
    window.DestroyWindow();
}

TEST_F(MenuWindow, ViewerButtonsStartTheViewersFromTheProgramFolder)
{
    UseSkin({}, {"kembrel", "uskar"});
    // Starts from a different folder, so the last check can pass only if the commands themselves
    // changed the current folder.
    fs::current_path(testsupport::Root());
    CSettingMenuDlg window;
    window.OnInitDialog();
    window.OnCommand(2019, BN_CLICKED);
    window.OnCommand(2020, BN_CLICKED);
    EXPECT_TRUE(harnixtest::WaitUntil([] {
        return harnixtest::StartsOf("kembrel").size() == 1 && harnixtest::StartsOf("uskar").size() == 1;
    }));
    // Compares the folders themselves, not their spelling, so a path through a symbolic link still
    // matches.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_pFolder->Path()));
    window.DestroyWindow();
}

} // namespace
