// The main window's tray icon through the tray's fake backend (its host
// started and stopped by the test, its icon clicked), and the taskbar state
// the window holds while auto-hide is asked for.

#include "window/LiveViewDlg.h"

#include "AppBar.h"
#include "SkinMessageBox.h"
#include "Tray.h"
#include "Windows.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "window/SetupDlg.h"

#include "LiveWindowFixture.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Decoding turns each malformed sequence into U+FFFD, which encodes back as other bytes, so a
// string cut inside a character comes back changed. A lone C3 at the end, for instance, returns as
// the three bytes EF BF BD.
bool IsUtf8(const std::string& text)
{
    return QString::fromUtf8(text).toUtf8() == QByteArray::fromStdString(text);
}

// Every test gets its own fake tray whose host is already running. The window talks to it through
// the process-wide backend, while the test stops, starts or clicks it through m_tray.
class TrayTest : public CLiveWindowFixture {
protected:
    void SetUp() override
    {
        // The fake has to be in place before a test opens its window, because the window adds its
        // icon while opening.
        CLiveWindowFixture::SetUp();
        win::SetTrayBackend(m_tray);
    }
    void TearDown() override
    {
        // The base tears down first, so whatever that does to the tray still reaches the fake.
        // Only then is the global backend reset, so that the next test does not inherit this one.
        CLiveWindowFixture::TearDown();
        win::SetTrayBackend(nullptr);
    }
    // A recorder that does not answer: the tray needs no pictures.
    void Open(bool startHidden = false) { CLiveWindowFixture::Open(1, startHidden); }
    // Finds the live window's icon by window and id together, the pair that identifies an icon.
    // The pointer leads into the backend's own list, so ask again after the host stops or starts,
    // or copy the record first. Null means the tray holds no such icon.
    const win::tagTRAYICON* Icon() const
    {
        for (const win::tagTRAYICON& icon : m_tray->Icons())
            if (icon.hWnd == m_window->Handle() && icon.uID == LIVE_TRAY_ID)
                return &icon;
        return nullptr;
    }

    // Shared with the backend setting: the window's tray calls and the test's clicks work on the
    // same list of icons.
    std::shared_ptr<win::CFakeTrayBackend> m_tray = std::make_shared<win::CFakeTrayBackend>(true);
};

} // namespace

TEST_F(TrayTest, TheIconCarriesTheSkinTipAndTheProgramsPicture)
{
    Open();
    const win::tagTRAYICON* icon = Icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(m_tray->Icons().size(), 1u);
    EXPECT_EQ(icon->uCallbackMessage, static_cast<win::UINT>(win::WM_USER + 3));
    EXPECT_NE(icon->hIcon, 0);
    const std::string text = GetSkinText(10);
    ASSERT_FALSE(text.empty());
    // The skin's text may be longer than a tip can be, so the tip is compared with the start of
    // the text that has the tip's own length.
    EXPECT_EQ(icon->strTip, text.substr(0, icon->strTip.size()));
    EXPECT_LE(icon->strTip.size(), 63u);
    EXPECT_TRUE(m_window->TrayIcon().IsShown());
    // Closing the window takes the icon away.
    m_window->close();
    EXPECT_TRUE(m_tray->Icons().empty());
}

// Drives CTrayIcon directly, without the live window, so that tip texts of chosen lengths can be
// set.
TEST_F(TrayTest, TipsAreCutAtSixtyThreeBytesOnACharacterAndKeptAcrossChanges)
{
    // The icon needs a registered window as its owner. Its handler answers 0 to everything, as no
    // click is sent here.
    const win::HWND hWnd = win::RegisterTopLevelWindow("Tip", "TrayTest", [](auto...) -> win::LRESULT { return 0; });
    ASSERT_NE(hWnd, 0);
    const win::HICON first = win::LoadIconFileA(":/tulvar/tulvar.png");
    ASSERT_NE(first, 0);
    // A picture that cannot be read gives the handle 0 and nothing to destroy.
    EXPECT_EQ(win::LoadIconFileA("/no/such/picture.png"), 0);
    {
        CTrayIcon tray;
        ASSERT_TRUE(tray.Add(hWnd, 7, win::WM_USER + 3, first, "Tulvar"));
        win::tagTRAYICON held;
        ASSERT_TRUE(m_tray->FindIcon(hWnd, 7, held));
        EXPECT_EQ(held.strTip, "Tulvar");
        EXPECT_EQ(held.hIcon, first);
        EXPECT_FALSE(tray.Add(hWnd, 7, win::WM_USER + 3, first, "again")) << "one icon per window and id";

        // Each text stands beside the tip it must become. Sixty-four letters lose the last one.
        // Forty two-byte characters are 80 bytes: 31 of them take 62, and one more would end at
        // 64. After 61 letters the three-byte character would fill bytes 62 to 64, so it goes
        // whole, and the letter behind it goes too.
        struct {
            std::string text;
            std::string tip;
        } const cases[] = {
            {std::string(63, 'a'), std::string(63, 'a')},
            {std::string(64, 'a'), std::string(63, 'a')},
            // Two-byte characters from the start: 31 of them fit, the 32nd would split.
            {[] {
                 std::string s;
                 for (int i = 0; i < 40; ++i)
                     s += "\xC3\xA9";
                 return s;
             }(),
             [] {
                 std::string s;
                 for (int i = 0; i < 31; ++i)
                     s += "\xC3\xA9";
                 return s;
             }()},
            // A three-byte character straddling byte 63.
            {std::string(61, 'b') + "\xE2\x82\xAC" + "c", std::string(61, 'b')},
        };
        // One icon goes through all the cases, so each tip also has to replace the one before it,
        // whether longer or shorter.
        for (const auto& c : cases) {
            ASSERT_TRUE(tray.SetTip(c.text.c_str()));
            // FindIcon fills a copy, so the record is fetched again after each change.
            ASSERT_TRUE(m_tray->FindIcon(hWnd, 7, held));
            EXPECT_EQ(held.strTip, c.tip) << c.text;
            EXPECT_TRUE(IsUtf8(held.strTip));
            EXPECT_EQ(held.hIcon, first) << "a new tip keeps the picture";
        }
        // A new picture keeps the tip.
        const win::HICON second = win::LoadIconFileA(":/tulvar/tulvar.png");
        ASSERT_TRUE(tray.SetIcon(second));
        ASSERT_TRUE(m_tray->FindIcon(hWnd, 7, held));
        EXPECT_EQ(held.hIcon, second);
        // This is the tip of the last case above; reordering the cases changes what is expected
        // here.
        EXPECT_EQ(held.strTip, std::string(61, 'b'));
        win::DestroyIcon(second);
    }
    EXPECT_TRUE(m_tray->Icons().empty()) << "the icon goes with its owner";
    // The picture and the window are released only after the tray object has left its scope,
    // because the icon's record refers to both.
    win::DestroyIcon(first);
    win::UnregisterWindow(hWnd);
}

// With a tray host running, minimizing hides the window altogether, so the icon is the way back.
// The double click has to leave it shown and not merely iconified.
TEST_F(TrayTest, ADoubleClickBringsTheHiddenWindowBack)
{
    Open();
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    EXPECT_FALSE(m_window->isVisible()) << "hidden in the tray, not iconified";
    ASSERT_TRUE(m_tray->DoubleClick(m_window->Handle(), LIVE_TRAY_ID));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    // A double click on a visible window changes nothing.
    ASSERT_TRUE(m_tray->DoubleClick(m_window->Handle(), LIVE_TRAY_ID));
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(TrayTest, StartedHiddenTheWindowWaitsInTheTrayForADoubleClick)
{
    Open(true);
    // Hiding follows the first show from the event loop, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(Until([&] { return !m_window->isVisible(); })) << "the window hides itself once shown";
    ASSERT_NE(Icon(), nullptr);
    ASSERT_TRUE(m_tray->DoubleClick(m_window->Handle(), LIVE_TRAY_ID));
    EXPECT_TRUE(m_window->isVisible());
    // It stays: the start-hidden choice is used up.
    QCoreApplication::processEvents();
    // Two rounds of the event loop give a hide that is still queued the chance to run. If the
    // start-hidden choice were kept, the check below would find the window gone again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(TrayTest, TheRightButtonOpensTheExitMenuWhichEndsWithoutAsking)
{
    Open();
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    // The window is hidden at this point, so the menu has to open without a visible parent.
    ASSERT_TRUE(m_tray->RightClick(m_window->Handle(), LIVE_TRAY_ID));
    QMenu* menu = m_window->TrayMenu();
    ASSERT_NE(menu, nullptr);
    // The menu appears from the event loop, and its action is looked at and triggered only once it
    // is up.
    ASSERT_TRUE(Until([&] { return menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("E&xit"));
    SaveScreenshot(menu, "tray-menu");
    // Setting the opposite result first makes sure that the Accepted below comes from the Exit
    // action and is not left over from earlier.
    m_window->setResult(QDialog::Rejected);
    menu->actions()[0]->trigger();
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_TRUE(m_questions.empty()) << "the tray's Exit does not ask";
}

// The window is hidden when the host goes, the case where a lost icon would leave no way back to
// it. The returned icon must match the old one and still answer clicks.
TEST_F(TrayTest, TheTrayHostsReturnPutsTheIconBackAsItWas)
{
    Open();
    // A copy, because stopping the host empties the list that Icon() points into.
    const win::tagTRAYICON before = *Icon();
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    m_tray->StopHost();
    EXPECT_EQ(Icon(), nullptr);
    EXPECT_FALSE(m_window->TrayIcon().IsShown());
    m_tray->StartHost();
    const win::tagTRAYICON* after = Icon();
    ASSERT_NE(after, nullptr) << "TaskbarCreated re-added the icon";
    EXPECT_EQ(after->strTip, before.strTip);
    EXPECT_EQ(after->hIcon, before.hIcon);
    EXPECT_EQ(after->uCallbackMessage, before.uCallbackMessage);
    ASSERT_TRUE(m_tray->DoubleClick(m_window->Handle(), LIVE_TRAY_ID));
    EXPECT_TRUE(m_window->isVisible());
}

// The icon was there when the window opened, so minimizing has to go by the tray's state now and
// not by what it was at the start.
TEST_F(TrayTest, AfterTheTrayHostWentAwayMinimizeIconifies)
{
    Open();
    m_tray->StopHost();
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    // Qt counts a minimized window as visible, so this tells iconified from hidden.
    EXPECT_TRUE(m_window->isVisible()) << "hidden with no icon to come back by";
    EXPECT_TRUE(m_window->isMinimized());
}

TEST_F(TrayTest, WithoutATrayHostMinimizeIconifiesUntilAHostStarts)
{
    // SetUp installs the fake with its host running, so the host is stopped before the window
    // opens and first tries to add its icon.
    m_tray->StopHost();
    Open();
    EXPECT_FALSE(m_window->TrayIcon().IsShown());
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    EXPECT_TRUE(m_window->isMinimized()) << "no tray to come back from";
    // Clears the iconified state, so that the isMinimized check at the end speaks for the second
    // minimize alone.
    m_window->showNormal();
    // The open window hears of the new host and adds its icon by itself; from then on minimizing
    // hides it.
    m_tray->StartHost();
    ASSERT_NE(Icon(), nullptr);
    EXPECT_TRUE(m_window->TrayIcon().IsShown());
    m_window->OnCommand(LIVE_ID_MINIMIZE);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
}

TEST_F(TrayTest, TheTaskbarStateIsHeldWhileAutoHideIsAskedAndPutBack)
{
    win::APPBARDATA data;
    // The state before any window exists is what must come back later, so it is remembered here
    // and not assumed to be a fixed value.
    const win::UINT_PTR desktop = win::SHAppBarMessage(win::ABM_GETSTATE, &data);
    // Slot -1 asks for a new profile and the answer is its slot, 0, which the calls below use.
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Desk", "pw"), 0);
    SiteRecord site;
    std::strcpy(site.Key, "Gate");
    std::strcpy(site.Address, "127.0.0.1");
    site.Port1 = 1;
    ASSERT_EQ(CProfileStore::SaveSites(0, 1, &site), 1);
    ASSERT_EQ(CProfileStore::SavePositions(0, 0, "Gate", 0, nullptr), 1);
    GeneralBlock general;
    general.AutoHideTask = 1;
    ASSERT_EQ(CProfileStore::SaveGeneral(0, &general, 0), 1);

    // Built by hand instead of through Open, because the saved profile with auto-hide has to be
    // loaded into the window before Start reads it.
    m_window = std::make_unique<CLiveViewDlg>();
    CProfileStore store;
    ASSERT_EQ(store.LoadProfile(0, &m_window->Profile(), 0), 1);
    m_window->Start(0, false);
    m_window->show();
    EXPECT_EQ(win::SHAppBarMessage(win::ABM_GETSTATE, &data), win::ABS_AUTOHIDE);
    EXPECT_TRUE(m_window->HoldsTaskbarState());

    // The setup turns it off: the held state goes back and is forgotten.
    SetSetupRunForTesting([&](int slot) {
        // The hook stands in for the setup dialog: it saves the changed block and answers
        // Accepted, after which Configure has to take up the new setting.
        general.AutoHideTask = 0;
        CProfileStore::SaveGeneral(slot, &general, 0);
        return QDialog::Accepted;
    });
    m_window->Configure();
    EXPECT_EQ(win::SHAppBarMessage(win::ABM_GETSTATE, &data), desktop);
    EXPECT_FALSE(m_window->HoldsTaskbarState());

    // And on again.
    SetSetupRunForTesting([&](int slot) {
        general.AutoHideTask = 1;
        CProfileStore::SaveGeneral(slot, &general, 0);
        return QDialog::Accepted;
    });
    m_window->Configure();
    // The hook refers to the local block above, so it is removed once no further Configure call
    // needs it.
    SetSetupRunForTesting(nullptr);
    EXPECT_EQ(win::SHAppBarMessage(win::ABM_GETSTATE, &data), win::ABS_AUTOHIDE);
    EXPECT_TRUE(m_window->HoldsTaskbarState());

    // Closing puts the desktop's state back.
    m_window.reset();
    EXPECT_EQ(win::SHAppBarMessage(win::ABM_GETSTATE, &data), desktop);

    // A profile without auto-hide leaves the taskbar alone.
    general.AutoHideTask = 0;
    // Saved before the second window loads the profile, so that window never sees auto-hide asked
    // for.
    ASSERT_EQ(CProfileStore::SaveGeneral(0, &general, 0), 1);
    m_window = std::make_unique<CLiveViewDlg>();
    ASSERT_EQ(store.LoadProfile(0, &m_window->Profile(), 0), 1);
    m_window->Start(0, false);
    EXPECT_EQ(win::SHAppBarMessage(win::ABM_GETSTATE, &data), desktop);
    EXPECT_FALSE(m_window->HoldsTaskbarState());
}

// Uses the plain tray functions without the fixture, so the test sets and resets the global
// backend itself.
TEST(TrayDesktopTest, WithoutATrayHostTheDesktopsTrayTakesNoIcon)
{
    // No backend of a test: the offscreen desktop has no tray host.
    win::SetTrayBackend(nullptr);
    const win::HWND hWnd =
        win::RegisterTopLevelWindow("Desk", "TrayTest", [](auto...) -> win::LRESULT { return 0; });
    ASSERT_NE(hWnd, 0);
    win::NOTIFYICONDATAA data;
    data.hWnd = hWnd;
    data.uID = 1;
    data.uFlags = win::NIF_TIP;
    win::CopyTrayTip(data.szTip, "Tulvar");
    // With no host, adding, changing and deleting all report failure, and so does a null record.
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_DELETE, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_ADD, nullptr));

    // With a host, a record for no window, or an unknown message, is refused.
    auto fake = std::make_shared<win::CFakeTrayBackend>(true);
    win::SetTrayBackend(fake);
    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(7, &data));
    // The copy differs from the accepted record only in its window handle, so the refusal can only
    // be due to that.
    win::NOTIFYICONDATAA stray = data;
    stray.hWnd = 12345;
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_ADD, &stray));
    EXPECT_EQ(fake->Icons().size(), 1u);
    // A window that is gone hears nothing of a host's start, and that is no fault.
    win::UnregisterWindow(hWnd);
    fake->StartHost();
    EXPECT_TRUE(fake->Icons().empty());
    win::SetTrayBackend(nullptr);
}
