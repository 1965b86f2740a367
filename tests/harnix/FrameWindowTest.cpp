// The framed main window: one page at a time inside the frame, the start
// page opened once, re-clicks, the embedded camera section, kinds without a
// page, the remote start, the title label and the hover tip.

#include "SettingFrameDlg.h"

#include "BackupSchedulePage.h"
#include "CameraPage.h"
#include "GeneralPage.h"
#include "HarnixTestSupport.h"
#include "RemoteSetupSession.h"
#include "RecordDiskPage.h"
#include "SensorPage.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "StatusWnd.h"
#include "TextCapturePage.h"
#include "UserPage.h"
#include "Vinchar.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <functional>

namespace {

// Opens the framed main window on a built skin, clicks its section buttons and checks which page
// it then holds and which one it has left behind. A test first calls UseSkin, sets the start mode
// in theApp if it needs one, and then calls Open, since the window reads both while it is set up.
// Click sends a real mouse click and lets the pending events run, so the page change can be
// checked straight after it. Pages are told apart by their dynamic type; a null page matches no
// type, so a missing page fails a check instead of crashing it.
template <typename T>
bool IsPage(CSettingPage* page)
{
    return dynamic_cast<T*>(page) != nullptr;
}

class FrameWindow : public ::testing::Test {
protected:
    void SetUp() override { harnixtest::ResetApp(); }
    void TearDown() override
    {
        // The window goes first, while theApp still holds the skin and the state it was opened
        // with.
        m_pWindow.reset();
        harnixtest::ResetApp();
    }

    // The optional edit changes the skin's ini text before it is loaded. The function returns
    // nothing because ASSERT macros can only stand in void functions.
    void UseSkin(const harnixtest::SkinEdit& edit = {})
    {
        m_pFolder = std::make_unique<harnixtest::CProgramFolder>(std::vector<std::string>{}, "framed", edit);
        ASSERT_EQ(theApp.LoadSkin(), 1);
        // Read after LoadSkin, since the value comes from the skin just loaded.
        theApp.m_nFramedLayout = Vinchar_IsFramedLayout();
    }

    // Creates the window as RunMainWindow does and shows it (without a modal run).
    CSettingFrameDlg& Open()
    {
        m_pWindow = std::make_unique<CSettingFrameDlg>();
        theApp.m_pMainWnd = m_pWindow.get();
        // The result is kept in a member because Open hands back the window itself; a test that
        // expects the setup to fail looks at m_bInit.
        m_bInit = m_pWindow->OnInitDialog();
        m_pWindow->show();
        QCoreApplication::processEvents();
        return *m_pWindow;
    }

    void Click(int id)
    {
        CSkinButton* button = m_pWindow->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        // Aimed at the centre, so the click hits the button whatever size the skin gives it.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QCoreApplication::processEvents();
    }

    // Declared before the window, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<harnixtest::CProgramFolder> m_pFolder;
    std::unique_ptr<CSettingFrameDlg> m_pWindow;
    win::BOOL m_bInit = win::FALSE;
};

TEST_F(FrameWindow, OpensTheStartPageOnceAndEverySectionInTurn)
{
    UseSkin();
    ASSERT_EQ(theApp.m_nFramedLayout, 1);
    CSettingFrameDlg& window = Open();
    ASSERT_TRUE(m_bInit);
    EXPECT_EQ(window.windowTitle(), "DVR Setting");
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1024, 768)) << "item 1501 as x, y, width, height";
    EXPECT_EQ(window.GetCurrentSection(), 1);
    EXPECT_EQ(window.GetButton(2002)->GetCheck(), BST_CHECKED);
    ASSERT_TRUE(IsPage<CCameraPage>(window.GetCurrentPage()));
    // Kept to compare identity after the window has been hidden and shown again.
    CSettingPage* start = window.GetCurrentPage();
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(start->parentWidget(), &window) << "owned by the frame";
    EXPECT_EQ(start->GetTitleLabel(), nullptr) << "no page title label in this layout";
    EXPECT_EQ(window.GetTitleLabel()->GetText(), Vinchar_GetText(74, VINCHAR_SET_MAIN));

    // Shown again (a restore): the page with its edits stays.
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.GetCurrentPage(), start);

    // The camera page is already open, so its button 2002 comes last: a click on the current
    // section would open nothing. By then another section is current and the camera page has to be
    // made anew.
    struct {
        int button;
        std::function<bool(CSettingPage*)> is;
        int title;
    } sections[] = {
        {2003, IsPage<CGeneralPage>, 43},   {2004, IsPage<CRecordDiskPage>, 256},
        {2005, IsPage<CBackupSchedulePage>, 229}, {2006, IsPage<CUserPage>, 184},
        {2007, IsPage<CSensorPage>, 155},   {2011, IsPage<CTextCapturePage>, 607},
        {2002, IsPage<CCameraPage>, 74},
    };
    // A QPointer turns null when its object is destroyed, so the old page can be checked without
    // touching freed memory.
    QPointer<CSettingPage> before = window.GetCurrentPage();
    for (const auto& s : sections) {
        Click(s.button);
        CSettingPage* page = window.GetCurrentPage();
        ASSERT_TRUE(s.is(page)) << s.button;
        EXPECT_TRUE(page->isVisible());
        // The page carries the section number that the skin assigns to the button, not the
        // button's id.
        EXPECT_EQ(page->GetSection(), Vinchar_GetItem(s.button, VINCHAR_SET_MAIN));
        EXPECT_EQ(window.GetTitleLabel()->GetText(), Vinchar_GetText(s.title, VINCHAR_SET_MAIN)) << s.button;
        EXPECT_TRUE(before.isNull()) << "the page before is destroyed once the new one shows";
        EXPECT_EQ(window.GetPreviousPage(), nullptr);
        EXPECT_EQ(window.GetButton(s.button)->GetCheck(), BST_CHECKED);
        EXPECT_TRUE(window.GetButton(s.button)->isEnabled());
        // The page just opened is the one the next round expects to be destroyed.
        before = page;
    }
}

TEST_F(FrameWindow, ClickOnTheCurrentSectionDoesNotReopen)
{
    UseSkin();
    CSettingFrameDlg& window = Open();
    Click(2004);
    // The same pointer after the second click means the page and its unsaved edits were kept.
    CSettingPage* page = window.GetCurrentPage();
    ASSERT_TRUE(IsPage<CRecordDiskPage>(page));
    Click(2004);
    EXPECT_EQ(window.GetCurrentPage(), page);
}

TEST_F(FrameWindow, EmbeddedCameraSectionOnlyMarksItself)
{
    // A Framed value of 2 turns the framed layout on and also names the start section, so the
    // general page opens first instead of the camera page.
    UseSkin([](std::string& ini) { harnixtest::SetIniValue(ini, "Skin", "Framed", "2"); });
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    CSettingFrameDlg& window = Open();
    ASSERT_TRUE(IsPage<CGeneralPage>(window.GetCurrentPage())) << "embedded: the start page opens at once";
    CSettingPage* general = window.GetCurrentPage();
    Click(2002);
    // Section and page now disagree: section 1 is marked while the general page of section 2 is
    // still shown. That is why the next click on 2003 counts as a change of section and not as a
    // click on the current one.
    EXPECT_EQ(window.GetCurrentSection(), 1);
    EXPECT_EQ(window.GetButton(2002)->GetCheck(), BST_CHECKED);
    EXPECT_EQ(window.GetCurrentPage(), general) << "the page shown stays";
    Click(2003);
    EXPECT_TRUE(IsPage<CGeneralPage>(window.GetCurrentPage()));
    // The old page is destroyed only after the new one shows, so both exist for a moment and
    // cannot share an address.
    EXPECT_NE(window.GetCurrentPage(), general) << "section 2 again: a new page";
}

TEST_F(FrameWindow, EmbeddedStartTellsTheRecorderAndDisablesCameras)
{
    UseSkin();
    // The two lists grow together: handles[1] is the last parameter of the message in received[1].
    std::vector<std::pair<win::UINT, win::WPARAM>> received;
    std::vector<win::LPARAM> handles;
    win::HWND recorder = win::RegisterTopLevelWindow("Recorder", "R",
        [&](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
            received.emplace_back(msg, w);
            handles.push_back(l);
            return 0;
        });
    theApp.m_nStartMode = START_MODE_EMBEDDED;
    // Set before Open, because both messages go out while the window is being opened.
    theApp.m_hNotifyWnd = recorder;
    CSettingFrameDlg& window = Open();
    // Exactly two messages in this order: first the notice of the start, then the handle of the
    // window.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(WM_SETUP_NOTIFY, SETUP_NOTIFY_STARTED));
    EXPECT_EQ(received[1].first, WM_SETUP_HWND);
    EXPECT_EQ(handles[1], window.GetSafeHwnd());
    EXPECT_FALSE(window.GetButton(2002)->isEnabled());
    win::UnregisterWindow(recorder);
}

TEST_F(FrameWindow, KindsWithoutAPageLeaveThePageBeforeUntilReplaced)
{
    UseSkin([](std::string& ini) { harnixtest::SetIniValue(ini, "Entry3", "Kind", "8"); });  // 2004
    CSettingFrameDlg& window = Open();
    // The click on the section without a page moves the camera page from current to previous. It
    // is neither hidden nor destroyed until the general page takes its place.
    QPointer<CSettingPage> camera = window.GetCurrentPage();
    Click(2004);
    EXPECT_EQ(window.GetCurrentPage(), nullptr);
    EXPECT_EQ(window.GetPreviousPage(), camera.data());
    ASSERT_FALSE(camera.isNull());
    EXPECT_TRUE(camera->isVisible());
    Click(2003);
    EXPECT_TRUE(IsPage<CGeneralPage>(window.GetCurrentPage()));
    EXPECT_TRUE(camera.isNull());
    EXPECT_EQ(window.GetPreviousPage(), nullptr);

    // At exit a page left behind this way goes too.
    Click(2004);
    QPointer<CSettingPage> general = window.GetPreviousPage();
    ASSERT_FALSE(general.isNull());
    // The exit has to destroy the previous page as well as the current one; here the current page
    // is null and the general page is the previous one.
    window.OnExit();
    EXPECT_TRUE(general.isNull());
}

TEST_F(FrameWindow, DisabledSectionSaysSo)
{
    UseSkin([](std::string& ini) { harnixtest::SetIniValue(ini, "Entry5", "Enabled", "0"); });  // 2006
    CSettingFrameDlg& window = Open();
    // Made before the click, since the message box opens during it.
    harnixtest::CModalDriver driver;
    Click(2006);
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(588, VINCHAR_SET_MAIN)});
    EXPECT_TRUE(IsPage<CCameraPage>(window.GetCurrentPage())) << "the page shown stays";
}

TEST_F(FrameWindow, StartSectionOutsideOneToSixCreatesNothing)
{
    for (const char* start : {"0", "7"}) {
        UseSkin([start](std::string& ini) { harnixtest::SetIniValue(ini, "Skin", "Framed", start); });
        // Replaces the value UseSkin has just read. The text "0" gives 9 and "7" stays 7; neither
        // is a section from 1 to 6, so the setup must return false.
        theApp.m_nFramedLayout = std::atoi(start) ? std::atoi(start) : 9;  // RunMainWindow only runs it when non-zero
        CSettingFrameDlg& window = Open();
        EXPECT_FALSE(m_bInit) << start;
        // After the failed setup the window is still shown, but it must have no buttons, no title
        // label and no page.
        for (int id : CSettingFrameDlg::kButtonIds)
            EXPECT_EQ(window.GetButton(id), nullptr) << id;
        EXPECT_EQ(window.GetTitleLabel(), nullptr);
        EXPECT_EQ(window.GetCurrentPage(), nullptr);
        // The window is released before the folder its skin came from, and both before the next
        // round builds new ones.
        m_pWindow.reset();
        m_pFolder.reset();
    }
}

TEST_F(FrameWindow, RemoteModeOpensNoPageWithoutADownload)
{
    UseSkin();
    theApp.m_nStartMode = START_MODE_REMOTE;
    // No address: the network library refuses the site.
    harnixtest::CModalDriver driver;
    CSettingFrameDlg& window = Open();
    // Waits for two things that may come in either order: the message box and the end of the
    // worker. The session is tested for null before it is asked.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.Messages().size() == 1 && window.GetSession() &&
                                                 !window.GetSession()->IsWorkerActive(); }));
    EXPECT_EQ(driver.MessageTexts(), std::vector<std::string>{Vinchar_GetText(581, VINCHAR_SET_MAIN)});
    harnixtest::WatchFor(300);  // several rounds of the 100 ms timer open no page
    EXPECT_EQ(window.GetCurrentPage(), nullptr);
    ASSERT_NE(window.GetStatusWnd(), nullptr);
    EXPECT_EQ(window.GetStatusWnd()->GetText(), Vinchar_GetText(584, VINCHAR_SET_MAIN));
    EXPECT_FALSE(window.IsDownloadFinished());
    // Compares two booleans, so the loop checks both sides: button 2010 must be enabled and the
    // others disabled.
    for (int id : CSettingFrameDlg::kButtonIds)
        EXPECT_EQ(window.GetButton(id)->isEnabled(), id == 2010) << id;

    // Had the download finished, the start page would open with the timer.
    window.EnableControls(1);
    EXPECT_TRUE(harnixtest::WaitUntil([&window] { return window.GetCurrentPage() != nullptr; }, 5000));
    EXPECT_TRUE(IsPage<CCameraPage>(window.GetCurrentPage()));
}

TEST_F(FrameWindow, HoverTipOnlyWhileTheCameraPageShowsItsThirdSection)
{
    UseSkin();
    CSettingFrameDlg& window = Open();
    CHoverTip& tip = window.GetHoverTip();
    EXPECT_EQ(tip.GetDelay(), 1000);
    EXPECT_EQ(tip.GetBkColor(), win::RGB(255, 255, 231));
    ASSERT_EQ(tip.GetItems().size(), 1u);
    EXPECT_EQ(tip.GetItems()[0].m_strText, "  Go to 'General' section and then 'close'");
    const win::RECT r = tip.GetItems()[0].m_rect;
    // The rectangle runs from 345 to 985 across and from 0 to 105 down; width and height are the
    // differences, 640 and 105.
    EXPECT_EQ(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QRect(345, 0, 640, 105));

    // Over the frame's background above the tabs.
    theApp.m_nCameraSection = 1;
    // The points used here lie inside the tip's rectangle, so just the camera section decides
    // whether the delay starts.
    QTest::mouseMove(&window, QPoint(350, 8));
    QTest::mouseMove(&window, QPoint(352, 9));
    EXPECT_FALSE(tip.IsDelayRunning());
    // The section index counts from 0, so 2 is the third. The window looks at it when the mouse
    // moves: the same page starts the delay once the value has changed.
    theApp.m_nCameraSection = 2;
    QTest::mouseMove(&window, QPoint(354, 8));
    EXPECT_TRUE(tip.IsDelayRunning());
}

} // namespace
