/*
 * Ties the skinned buttons, the four panels, the tray icon, the journal and the engine together
 * around one profile record, m_profile. Clicks reach OnCommand as control ids and go out as engine
 * calls; the engine answers by signals whose handlers bring buttons, labels and panels back in
 * step. Start reads m_profile, so that must be filled first, and creates the engine, controls and
 * timers the handlers rely on. A change of profile keeps one order: stop the engine, close the
 * journal, load, reopen the journal, set the layout, and start again from a one-shot timer.
 */
#include "window/LiveViewDlg.h"

#include "AppBar.h"
#include "CrashHandler.h"
#include "Gdi.h"
#include "Paths.h"
#include "Vinchar.h"
#include "SkinLook.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"
#include "window/Launches.h"
#include "window/LoginDlg.h"
#include "window/SetupDlg.h"
#include "window/SiteChooserDlg.h"
#include "Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

// Each of the three hooks is a function-local static, built on first use and shared by all windows
// of the class. While a hook is empty, the real message box, site chooser or beep is used.
CLiveViewDlg::Question& QuestionHook()
{
    static CLiveViewDlg::Question hook;
    return hook;
}

std::function<int(const SiteProfile&)>& SiteChoiceHook()
{
    static std::function<int(const SiteProfile&)> hook;
    return hook;
}

std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}

// The index is also the button's distance from LIVE_ID_SPLIT_FIRST: index 3 means nine pictures
// and the fourth split button. The captions, tips and skin items in ControlTable follow the same
// order.
constexpr int kSplitCounts[7] = {1, 4, 6, 9, 10, 16, 36};

} // namespace

// One control of the window: id, caption, kind, skin item in the normal and
// the enlarged layout (0: hidden there), tip text in each layout.
struct CLiveViewDlg::tagCONTROL {
    int nId;
    const char* szCaption;
    ELiveButtonKind eKind;
    int nItem;
    int nItemLarge;
    int nTip;
    int nTipLarge;
};

void CLiveViewDlg::SetQuestionForTesting(Question question) { QuestionHook() = std::move(question); }
void CLiveViewDlg::SetSiteChoiceForTesting(std::function<int(const SiteProfile&)> choose)
{
    SiteChoiceHook() = std::move(choose);
}
void CLiveViewDlg::SetBeepForTesting(std::function<void()> beep) { BeepHook() = std::move(beep); }

CLiveViewDlg::CLiveViewDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setObjectName(QStringLiteral("Tulvar"));
    // Qt does not clear the background under this attribute, so paintEvent has to cover the whole
    // window; that is why it fills with black when the skin picture cannot be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    MarkSkinnedWindow(this);
}

CLiveViewDlg::~CLiveViewDlg()
{
    // Finish comes first because it still uses the engine, the profile, the tray icon and the
    // window handle. The sites are freed only after it has stopped the engine.
    Finish();
    // The menu was created without a parent, so Qt does not delete it together with the window.
    delete m_pTrayMenu;
    if (m_hIcon)
        win::DestroyIcon(m_hIcon);
    FreeProfileSites(&m_profile);
}

void CLiveViewDlg::Start(int profileIndex, bool startHidden)
{
    m_nProfileIndex = profileIndex;
    m_bStartHidden = startHidden;
    Vinchar_PlaceWindow(1, this, VINCHAR_SET_MAIN);
    setWindowTitle(QStringLiteral("Tulvar"));

    m_engine = new CLiveEngine(this);
    // The engine is given this address once. Later profile changes load into the same m_profile
    // and do not call Create again.
    m_engine->Create(this, &m_profile);
    const std::string folder = win::ModuleDirectory();
    m_engine->LoadLogo((folder + "/logo.bmp").c_str());
    connect(m_engine, &CLiveEngine::LiveSelected, this, &CLiveViewDlg::OnLiveSelected);
    connect(m_engine, &CLiveEngine::LiveLayout, this, &CLiveViewDlg::OnLiveLayout);
    connect(m_engine, &CLiveEngine::LiveRelays, this, &CLiveViewDlg::OnLiveRelays);
    connect(m_engine, &CLiveEngine::LiveEvent, this, &CLiveViewDlg::OnLiveEvent);
    connect(m_engine, &CLiveEngine::LiveSetup, this, &CLiveViewDlg::OnLiveSetup);
    connect(m_engine, &CLiveEngine::RecordingLost, this, &CLiveViewDlg::OnRecordingLost);
    connect(m_engine, &CLiveEngine::LiveColors, this, [this](int pane, const _tagCOLORHEADER& v) {
        // An answer for a pane that is no longer selected is dropped, or the colour panel would
        // show the values of another camera.
        if (pane != m_engine->GetSelected())
            return;
        m_pColor->Enable(m_bPictureRight);
        m_pColor->ShowValues(v.byBrightness, v.byContrast, v.bySaturation, v.byHue);
    });
    // This handle names the window to the tray icon, to the taskbar calls and on the search
    // client's command line. Tray messages come back through the function given here.
    m_hWnd = win::RegisterTopLevelWindow(
        "Tulvar", "TulvarLiveView", [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
            return OnWindowMessage(msg, wParam, lParam);
        });
    m_pWait = new CWaitBox(this);

    CreateControls();
    m_labels[11]->SetPictureFile(folder + "/slogo.bmp");
    // The rectangle is kept because the bar timer repaints just this area and paintEvent divides
    // it into cells.
    Vinchar_GetItemRect(32, &m_rcBar, VINCHAR_SET_MAIN);

    ApplyLayout();
    m_labels[31]->SetText(GetSkinText(2000));
    m_labels[33]->SetText(GetSkinText(1202));
    m_labels[35]->SetText(GetSkinText(1203));
    m_labels[37]->SetText(GetSkinText(1204));
    m_labels[39]->SetText(GetSkinText(1205));
    m_labels[36]->SetText(m_profile.profileName);
    m_labels[23]->SetText(std::to_string(m_engine->GetSelected() + 1));
    m_labels[38]->setToolTip(gdi::FromAnsi(GetSkinText(1)));
    m_pDisplay->SetCaptionBits(m_profile.general.Caption);
    m_pDisplay->SetSwitching(m_profile.general.Switching);
    m_pDisplay->SetMute(m_profile.general.EventMute != 0);

    OpenJournal();
    ShowPanel(1);

    // The first layout is asked for after the controls exist and the signals are connected, since
    // OnLiveLayout uses the split and camera buttons.
    m_engine->SetLayout(m_profile.general.Split, -1);
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    m_pTimers->SetTimer(LIVE_TIMER_CLOCK, 1000);
    m_pTimers->SetTimer(LIVE_TIMER_BAR, 10);
    // Fires once: its first tick kills the timer and starts the engine, a second after the window
    // has been set up.
    m_pTimers->SetTimer(LIVE_TIMER_START, 1000);
    // Fills the clock label now instead of leaving it empty for the first second.
    OnTimer(LIVE_TIMER_CLOCK);

    // The icon goes in with an empty tip, then gets its tip and picture.
    m_tray.Add(m_hWnd, LIVE_TRAY_ID, WM_TRAY_NOTIFY, 0, nullptr);
    m_tray.SetTip(GetSkinText(10).c_str());
    if (!m_hIcon)
        m_hIcon = win::LoadIconFileA(":/tulvar/tulvar.png");
    m_tray.SetIcon(m_hIcon);
    setWindowIcon(QIcon(QStringLiteral(":/tulvar/tulvar.png")));

    if (m_profile.general.AutoHideTask)
        SetTaskbarAutoHide();
}

// Reads the user's taskbar state before changing it, so that RestoreTaskbar can write it back. A
// second call without a restore between them would save the auto-hide state as the user's own,
// which is why Configure tests m_bTaskbarSaved first.
void CLiveViewDlg::SetTaskbarAutoHide()
{
    win::APPBARDATA data;
    data.hWnd = m_hWnd;
    m_uTaskbarState = win::SHAppBarMessage(win::ABM_GETSTATE, &data);
    m_bTaskbarSaved = true;
    data.lParam = win::ABS_AUTOHIDE;
    win::SHAppBarMessage(win::ABM_SETSTATE, &data);
}

void CLiveViewDlg::RestoreTaskbar()
{
    if (!m_bTaskbarSaved)
        return;
    win::APPBARDATA data;
    data.hWnd = m_hWnd;
    data.lParam = static_cast<win::LPARAM>(m_uTaskbarState);
    win::SHAppBarMessage(win::ABM_SETSTATE, &data);
    // With the flag down, a further call does nothing, so Configure and Finish may both restore.
    m_bTaskbarSaved = false;
}

win::LRESULT CLiveViewDlg::OnWindowMessage(win::UINT msg, win::WPARAM, win::LPARAM lParam)
{
    // The shell sends this message when the taskbar has been created anew, and icons added earlier
    // are gone then. Its number is known only at run time, so it is compared here and cannot be a
    // case label.
    static const win::UINT taskbarCreated = win::RegisterWindowMessageA("TaskbarCreated");
    if (msg == taskbarCreated) {
        m_tray.Restore();
        return 0;
    }
    if (msg != WM_TRAY_NOTIFY)
        return 0;
    if (lParam == static_cast<win::LPARAM>(win::WM_LBUTTONDBLCLK)) {
        if (!isVisible() || isMinimized())
            ShowFromTray();
    } else if (lParam == static_cast<win::LPARAM>(win::WM_RBUTTONUP)) {
        ShowTrayMenu();
    }
    return 0;
}

void CLiveViewDlg::ShowTrayMenu()
{
    if (!m_pTrayMenu) {
        // A top-level menu of its own: the window may be hidden in the tray.
        m_pTrayMenu = new QMenu;
        m_pTrayMenu->setObjectName(QStringLiteral("trayMenu"));
        // The menu is built once and used again at the next right click; if closing deleted it,
        // m_pTrayMenu would dangle.
        m_pTrayMenu->setAttribute(Qt::WA_DeleteOnClose, false);
        m_pTrayMenu->addAction(QStringLiteral("E&xit"), this, [this] { OnCommand(LIVE_ID_TRAY_EXIT); });
    }
    // The menu is the active window while it is open, so a click elsewhere
    // closes it.
    m_pTrayMenu->popup(QCursor::pos());
    m_pTrayMenu->activateWindow();
}

// Gives one row for each button: 21 single ones, 7 splits, 16 relays and 36 cameras, 80 in all.
// CreateControls makes a button from each row and ApplyLayout walks the same rows to place them,
// so a new row is picked up by both. What the button does still has to be added to OnCommand.
std::vector<CLiveViewDlg::tagCONTROL> CLiveViewDlg::ControlTable()
{
    std::vector<tagCONTROL> t = {
        {1000, "Config", LIVE_BUTTON_PUSH, 30, 0, 131, 131},
        {LIVE_ID_EXIT, "Exit", LIVE_BUTTON_PUSH, 4, 0, 115, 115},
        {LIVE_ID_NEXT, "Next", LIVE_BUTTON_PUSH, 20, 168, 123, 123},
        {LIVE_ID_MINIMIZE, "Minimize", LIVE_BUTTON_PUSH, 6, 0, 548, 548},
        {1011, "", LIVE_BUTTON_PUSH, 24, 0, 125, 125},
        {1012, "", LIVE_BUTTON_PUSH, 26, 0, 127, 127},
        {LIVE_ID_SPEAK, "Speak", LIVE_BUTTON_STAYS, 40, 0, 152, 152},
        {LIVE_ID_LISTEN, "Listen", LIVE_BUTTON_STAYS, 41, 0, 153, 153},
        {LIVE_ID_DUPLEX, "Duplex", LIVE_BUTTON_STAYS, 42, 0, 154, 154},
        {LIVE_ID_AUDIO_STOP, "Stop", LIVE_BUTTON_PUSH, 43, 0, 155, 155},
        {LIVE_ID_PLUS, "+", LIVE_BUTTON_PUSH, 21, 172, 138, 138},
        {LIVE_ID_MINUS, "-", LIVE_BUTTON_PUSH, 22, 173, 139, 139},
        {LIVE_ID_ENLARGE, "Enlarge", LIVE_BUTTON_PUSH, 19, 170, 122, 113},
        {1036, "Speed", LIVE_BUTTON_PUSH, 29, 0, 130, 130},
        {1038, "Color", LIVE_BUTTON_PUSH, 28, 0, 129, 129},
        {1037, "Ptz", LIVE_BUTTON_PUSH, 27, 0, 128, 128},
        {1079, "Display", LIVE_BUTTON_PUSH, 175, 0, 124, 124},
        {1075, "", LIVE_BUTTON_PUSH, 5, 0, 7, 7},
        {LIVE_ID_PTZ_MOUSE, "PtzMouse", LIVE_BUTTON_TOGGLE, 174, 0, 2, 2},
        {LIVE_ID_SAVE_ALL, "SaveAll", LIVE_BUTTON_TOGGLE, 132, 0, 150, 150},
        {1078, "Logout", LIVE_BUTTON_PUSH, 8, 0, 133, 133},
    };
    static const int kSplitTips[7] = {116, 117, 118, 119, 120, 121, 114};
    static const char* const kSplitCaptions[7] = {"1", "4", "6", "9", "10", "16", "36"};
    // Split i takes item 12 + i in the normal layout and 161 + i in the enlarged one; the
    // nine-picture button, i = 3, uses items 15 and 164.
    for (int i = 0; i < 7; ++i)
        t.push_back({LIVE_ID_SPLIT_FIRST + i, kSplitCaptions[i], LIVE_BUTTON_STAYS, 12 + i, 161 + i, kSplitTips[i],
                     kSplitTips[i]});
    static const char* const kRelayCaptions[16] = {"R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",  "R8",
                                                   "R9", "R10", "R11", "R12", "R13", "R14", "R15", "R16"};
    for (int i = 0; i < 16; ++i) {
        // The relay ids lie in two blocks of eight. The eleventh relay, i = 10, has the id
        // LIVE_ID_RELAY_NINTH + 2, skin item 153 and tip 564. OnCommand and OnLiveRelays depend on
        // the same split.
        const int id = i < 8 ? LIVE_ID_RELAY_FIRST + i : LIVE_ID_RELAY_NINTH + i - 8;
        t.push_back({id, kRelayCaptions[i], LIVE_BUTTON_TOGGLE, 143 + i, 0, 554 + i, 554 + i});
    }
    // Static because the rows hold bare c_str() pointers: the strings must outlive this call, as
    // the caller reads the table after it returns.
    static std::array<std::string, 36> cameraCaptions = [] {
        std::array<std::string, 36> a;
        for (int i = 0; i < 36; ++i)
            a[i] = "C" + std::to_string(i + 1);
        return a;
    }();
    for (int i = 0; i < 36; ++i)
        t.push_back({LIVE_ID_CAMERA_FIRST + i, cameraCaptions[i].c_str(), LIVE_BUTTON_STAYS, 44 + i, 0, 1, 1});
    return t;
}

void CLiveViewDlg::CreateControls()
{
    for (const tagCONTROL& c : ControlTable()) {
        auto* button = new CLiveSkinButton(this, c.nId, c.szCaption, c.eKind);
        connect(button, &CLiveSkinButton::Command, this, &CLiveViewDlg::OnCommand);
        m_buttons[c.nId] = button;
    }
    // The same buttons by split index, so that m_splits[i] belongs to kSplitCounts[i].
    for (int i = 0; i < 7; ++i)
        m_splits[i] = m_buttons[LIVE_ID_SPLIT_FIRST + i];
    // The panels get these callbacks in place of the engine itself. The engine exists by now, as
    // Start creates it before the controls.
    tagPANELHOST host;
    host.speed = [this](int rate, int size) { m_engine->ApplyStreamSpeed(rate, size); };
    host.captions = [this](int bits) { m_engine->SetCaptionBits(bits); };
    host.switching = [this](int ms) { m_engine->SetSwitchingInterval(ms); };
    // The one callback that does not go to the engine: the flag is read from the profile when an
    // event arrives and when a beep is due.
    host.mute = [this](bool on) { m_profile.general.EventMute = on ? 1 : 0; };
    host.colors = [this](int b, int co, int s, int h) { m_engine->SendPictureValues(-1, b, co, s, h); };
    // A query is sent as picture values that are all -1, the form OnLiveSelected uses as well. The
    // answer comes back through LiveColors.
    host.queryColors = [this] { m_engine->SendPictureValues(-1, -1, -1, -1, -1); };
    host.ptz = [this](int code, int argument, int last) { m_engine->SendPtzCommand(-1, code, argument, last); };
    m_pColor = new CColorPanel(this, host);
    m_pSpeed = new CSpeedPanel(this, host);
    m_pDisplay = new CDisplayPanel(this, host);
    m_pPtz = new CPtzPanel(this, host);
    // The key is the item of the normal layout and stays the same when the label moves: the clock
    // is found under 34 even while it is placed on item 171. Label 36 shows the profile name, 23
    // the selected position's number and 38 the event line.
    for (int item : {11, 31, 33, 35, 37, 39, 23, 34, 36, 38})
        m_labels[item] = new CLiveSkinLabel(this, item);
    // The status line takes its tip; the others let clicks through to the face.
    m_labels[38]->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

CLiveSkinButton* CLiveViewDlg::Button(int id) const
{
    // Uses find because operator[] would insert a null button for an unknown id.
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CLiveSkinLabel* CLiveViewDlg::Label(int item) const
{
    const auto it = m_labels.find(item);
    return it == m_labels.end() ? nullptr : it->second;
}

// Brings the video area, buttons, open panel and labels to the places that m_nLayout asks for, 1
// being the enlarged layout. Start calls it once, and the Enlarge button after each flip.
void CLiveViewDlg::ApplyLayout()
{
    const bool large = m_nLayout == 1;
    win::RECT rect{};
    if (Vinchar_GetItemRect(large ? 160 : 3, &rect, VINCHAR_SET_MAIN))
        m_engine->MoveTo(rect);
    for (const tagCONTROL& c : ControlTable()) {
        CLiveSkinButton* button = m_buttons[c.nId];
        const int item = large ? c.nItemLarge : c.nItem;
        // Item 0 marks a button that the layout does not have.
        if (item == 0) {
            button->hide();
            continue;
        }
        // SetItem hides the button when the skin lacks the item but does not show it otherwise, so
        // a button returning from the enlarged layout needs the show here.
        if (button->SetItem(item, large ? c.nTipLarge : c.nTip))
            button->show();
    }
    // The panel is only hidden; m_nPanel still names it, so it returns with the normal layout.
    if (QWidget* panel = PanelWidget(m_nPanel))
        panel->setVisible(!large);
    if (large && m_pPtz)
        m_pPtz->ReleasePreset();
    for (auto& [item, label] : m_labels) {
        // The clock is the one label that is shown in both layouts.
        if (item == 34) {
            label->SetItem(large ? 171 : 34);
            label->show();
        } else {
            label->setVisible(!large);
        }
    }
    update();
}

// Opens the journal of the current profile. A profile with a negative index has none. When the
// opening fails the user is told and the window works on without a journal; m_bJournalOn records
// the outcome, and the code that appends or closes tests it first.
void CLiveViewDlg::OpenJournal()
{
    m_journal.SetMode(1);
    m_bJournalOn = false;
    if (m_nProfileIndex < 0)
        return;
    if (m_journal.Open(m_profile.general.LogPath, JournalFileName(m_profile.profileName).c_str(), m_profile.general.LogSize) >= 0)
        m_bJournalOn = true;
    else
        ShowSkinTextMessage(63, this);
}

void CLiveViewDlg::OnTimer(win::UINT id)
{
    switch (id) {
    case LIVE_TIMER_CLOCK: {
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale;
        m_labels[34]->SetText((locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                               locale.toString(now.time(), QStringLiteral("HH:mm:ss")))
                                  .toStdString());
        if (m_profile.FrameCount != 0)
            update(0, 0, 200, 20);
        if (m_beeps.Tick(m_profile.general.EventMute != 0)) {
            if (BeepHook())
                BeepHook()();
            else
                QApplication::beep();
        }
        break;
    }
    case LIVE_TIMER_BAR: {
        // The bar is stepped every 10 ms, but a repaint is asked for only when the lit count has
        // changed and the normal layout, where the bar is drawn, is on screen.
        const int before = m_bar.Lit();
        m_bar.Step(m_engine->GetFrameCount());
        if (m_nLayout == 0 && before != m_bar.Lit())
            update(gdi::ToQRect(m_rcBar));
        break;
    }
    case LIVE_TIMER_START:
        // Killed before the engine starts, so that a later tick cannot start it a second time. The
        // wait box hidden below is the one Configure or SwitchProfile put up.
        m_pTimers->KillTimer(LIVE_TIMER_START);
        m_engine->Start();
        m_pWait->Hide();
        break;
    default:
        break;
    }
}

bool CLiveViewDlg::Ask(int textId)
{
    const std::string text = GetSkinText(textId);
    if (QuestionHook())
        return QuestionHook()(text);
    return ShowMessageBox(this, text.c_str(), win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// Changes the split and keeps one split button lit. The clicked button has already lit itself, so
// a refusal has to release it again. A count that is not in the table falls back to index 0, the
// single picture; 9 gives index 3.
void CLiveViewDlg::SelectSplit(int count)
{
    int index = 0;
    for (int i = 0; i < 7; ++i)
        if (kSplitCounts[i] == count)
            index = i;
    CLiveSkinButton* button = m_splits[index];
    if (m_engine->GetAudioPane() >= 0) {
        // Only the refused button goes back: the lit one still names the
        // split on screen.
        button->SetPressed(button == m_pLastSplit && !m_bSelectingSplit ? button->IsPressed() : false);
        ShowSkinTextMessage(1345, this);
        return;
    }
    // No other split can be clicked until this one is in place.
    for (CLiveSkinButton* b : m_splits)
        b->setEnabled(false);
    // Tells OnLiveLayout that the layout signal comes from this call. Without the flag the handler
    // would move m_pLastSplit to the new button, and the old one could not be told apart below.
    m_bSelectingSplit = true;
    m_engine->SetLayout(kSplitCounts[index], -1);
    m_bSelectingSplit = false;
    if (m_pLastSplit && m_pLastSplit != button)
        m_pLastSplit->SetPressed(false);
    button->SetPressed(true);
    m_pLastSplit = button;
    for (CLiveSkinButton* b : m_splits)
        b->setEnabled(true);
    setFocus();
}

// Ends in the same state from wherever it is called: three released buttons, the engine at mode 0
// and m_nAudioMode 0. SetAudio falls back to it when a mode cannot be opened.
void CLiveViewDlg::StopAudio()
{
    for (int id : {LIVE_ID_SPEAK, LIVE_ID_LISTEN, LIVE_ID_DUPLEX})
        m_buttons[id]->SetPressed(false);
    m_engine->SetAudioMode(-1, 0);
    m_nAudioMode = 0;
}

void CLiveViewDlg::SetAudio(int mode)
{
    // The three sound ids must follow each other: mode 1 is LIVE_ID_SPEAK itself and mode 3 is
    // LIVE_ID_SPEAK + 2.
    CLiveSkinButton* button = m_buttons[LIVE_ID_SPEAK + mode - 1];
    if (m_nAudioMode == mode)
        return;
    // Sound is refused on a switching position, and sound that was already open is closed with it.
    if (m_engine->IsSwitchingPosition(m_engine->GetSelected())) {
        button->SetPressed(false);
        StopAudio();
        ShowSkinTextMessage(1348, this);
        return;
    }
    if (m_nAudioMode > 0)
        m_buttons[LIVE_ID_SPEAK + m_nAudioMode - 1]->SetPressed(false);
    // The window's mode is translated first: speak, mode 1, goes to the engine as 2. A result of 0
    // is a refusal; the earlier mode's button is already released, so everything then goes to off.
    if (m_engine->SetAudioMode(-1, EngineSoundMode(mode)) != 0) {
        m_nAudioMode = mode;
        button->SetPressed(true);
        return;
    }
    button->SetPressed(false);
    StopAudio();
    ShowSkinTextMessage(71, this);
}

// Carries out a button click or the tray's Exit. Splits, cameras and relays lie in id ranges and
// are taken by arithmetic first; the single ids follow in the switch, and an unknown id does
// nothing.
void CLiveViewDlg::OnCommand(int id)
{
    if (id >= LIVE_ID_SPLIT_FIRST && id < LIVE_ID_SPLIT_FIRST + 7) {
        SelectSplit(kSplitCounts[id - LIVE_ID_SPLIT_FIRST]);
        return;
    }
    if (id >= LIVE_ID_CAMERA_FIRST && id < LIVE_ID_CAMERA_FIRST + 36) {
        m_engine->ShowPane(id - LIVE_ID_CAMERA_FIRST);
        return;
    }
    // Undoes the two id blocks of ControlTable: LIVE_ID_RELAY_NINTH + 2 gives relay 10. Ids
    // outside both blocks give -1 and go on to the switch.
    const int relay = id >= LIVE_ID_RELAY_FIRST && id < LIVE_ID_RELAY_FIRST + 8         ? id - LIVE_ID_RELAY_FIRST
                      : id >= LIVE_ID_RELAY_NINTH && id < LIVE_ID_RELAY_NINTH + 8 ? id - LIVE_ID_RELAY_NINTH + 8
                                                                                    : -1;
    if (relay >= 0) {
        CLiveSkinButton* button = m_buttons[id];
        // The button has flipped before the command arrives, so its state is the one wanted for
        // the relay. A result of 0 means that the command failed, and the button is flipped back.
        if (m_engine->SendRelay(-1, relay, button->IsPressed() ? 1 : 0) == 0)
            button->SetPressed(!button->IsPressed());
        return;
    }
    switch (id) {
    case LIVE_ID_EXIT:
        // The engine is told before the question is asked, and told otherwise again when the user
        // says no.
        m_engine->SetClosing(true);
        if (Ask(1361))
            done(QDialog::Accepted);
        else
            m_engine->SetClosing(false);
        break;
    case LIVE_ID_NEXT:
        // Paging would move the pictures while sound is open on one of them, so it is refused just
        // as a change of split is.
        if (m_engine->GetAudioPane() >= 0)
            ShowSkinTextMessage(1345, this);
        else
            m_engine->NextPage();
        break;
    case LIVE_ID_MINIMIZE:
        HideToTray();
        break;
    case LIVE_ID_TRAY_EXIT:
        // The tray's Exit ends the program without asking.
        done(QDialog::Accepted);
        break;
    case LIVE_ID_SPEAK:
    case LIVE_ID_LISTEN:
    case LIVE_ID_DUPLEX:
        SetAudio(id - LIVE_ID_SPEAK + 1);
        break;
    case LIVE_ID_AUDIO_STOP:
        if (m_nAudioMode > 0)
            StopAudio();
        break;
    case LIVE_ID_PLUS:
        m_engine->ChangeSingleViewSize(true);
        break;
    case LIVE_ID_MINUS:
        m_engine->ChangeSingleViewSize(false);
        break;
    case LIVE_ID_ENLARGE:
        m_nLayout = m_nLayout ? 0 : 1;
        ApplyLayout();
        break;
    case 1078:
        Logout();
        break;
    case 1000:
        Configure();
        break;
    case 1036:
        ShowPanel(1);
        break;
    case 1038:
        ShowPanel(2);
        break;
    case 1037:
        ShowPanel(3);
        break;
    case 1079:
        ShowPanel(4);
        break;
    case 1011:
        StartSearchClient();
        break;
    case 1012:
        StartSetupProgram();
        break;
    case 1075:
        StartJournalViewer();
        break;
    case LIVE_ID_PTZ_MOUSE:
        // A toggle button has its new state by now, so the state itself is the order to switch on
        // or off.
        m_engine->SetPtzMouse(m_buttons[id]->IsPressed());
        break;
    case LIVE_ID_SAVE_ALL:
        m_engine->RecordAll(m_buttons[id]->IsPressed());
        break;
    default:
        break;
    }
}

QWidget* CLiveViewDlg::PanelWidget(int panel) const
{
    switch (panel) {
    case 1: return m_pSpeed;
    case 2: return m_pColor;
    case 3: return m_pPtz;
    case 4: return m_pDisplay;
    default: return nullptr;
    }
}

void CLiveViewDlg::ShowPanel(int panel)
{
    auto widget = [this](int n) -> QWidget* { return PanelWidget(n); };
    if (panel == m_nPanel)
        return;
    if (m_nPanel == 3)
        m_pPtz->HidePanel();
    else if (QWidget* current = widget(m_nPanel))
        current->hide();
    if (panel == 0 || !widget(panel))
        return;
    // The colour and PTZ panels act on the selected camera, so they open with the right that
    // OnLiveSelected noted last.
    if (panel == 2)
        m_pColor->Enable(m_bPictureRight);
    else if (panel == 3)
        m_pPtz->Enable(m_bPictureRight);
    // In the enlarged layout the panel is only noted in m_nPanel; ApplyLayout shows it on the way
    // back.
    widget(panel)->setVisible(m_nLayout == 0);
    widget(panel)->raise();
    m_nPanel = panel;
}

// Must run while m_profile and m_nProfileIndex still belong together: SwitchProfile calls it
// before it loads the new profile, and Finish while the engine can still be asked for its layout.
void CLiveViewDlg::SaveGeneralValues()
{
    // The profile keeps the layout it was left in; a profile deleted in the
    // setup window gets nothing written into its free slot.
    m_profile.general.Split = static_cast<std::uint8_t>(m_engine->GetLayout());
    if (m_nProfileIndex < 0)
        CProfileStore::SaveGeneral(-1, &m_profile.general, 1);
    else if (CProfileStore::IsLive(m_nProfileIndex))
        CProfileStore::SaveGeneral(m_nProfileIndex, &m_profile.general, 0);
}

void CLiveViewDlg::TakeSavedStorageValues()
{
    // What the storage page saved is the newest word: the window's copy
    // takes it, so that logout and exit write it back rather than the values
    // the profile had when it was loaded.
    if (m_nProfileIndex < 0) {
        CProfileStore::LoadGlobalPaths(&m_profile.general);
        return;
    }
    // Loads into a second record, so that the sites and positions the running engine works with
    // stay untouched; only the two paths, the log size and the taskbar option are taken over.
    SiteProfile stored;
    CProfileStore store;
    if (store.LoadProfile(m_nProfileIndex, &stored, 0)) {
        std::memcpy(m_profile.general.AviPath, stored.general.AviPath, sizeof m_profile.general.AviPath);
        std::memcpy(m_profile.general.LogPath, stored.general.LogPath, sizeof m_profile.general.LogPath);
        m_profile.general.LogSize = stored.general.LogSize;
        m_profile.general.AutoHideTask = stored.general.AutoHideTask;
    }
    // The loaded record owns its site array and has no destructor to free it. After a load that
    // left no sites, the call does no harm.
    FreeProfileSites(&stored);
}

// Opens the setup window and applies its outcome. When it is closed without acceptance, or the
// profile has a negative index, only stored values are taken over and the engine runs on.
// Otherwise the profile is loaded afresh and the engine restarted.
void CLiveViewDlg::Configure()
{
    if (RunSetupWindow(m_nProfileIndex, this) != QDialog::Accepted) {
        // Close: nothing restarts, but a page may have saved.
        TakeSavedStorageValues();
        return;
    }
    update();
    if (m_nProfileIndex < 0) {
        TakeSavedStorageValues();
        return;
    }
    m_pWait->ShowText(GetSkinText(72));
    // The engine has to stand still before LoadProfile replaces the sites and positions in
    // m_profile.
    m_engine->Stop();
    m_beeps.Reset();
    if (m_bJournalOn)
        m_journal.Close();
    m_bJournalOn = false;
    CProfileStore store;
    if (!store.LoadProfile(m_nProfileIndex, &m_profile, 0)) {
        // The profile was deleted: another one is chosen, or the program ends.
        m_pWait->Hide();
        Logout();
        // A successful login has moved m_nProfileIndex to a live slot. After a cancelled one it
        // still names the deleted profile, and the window closes.
        if (!CProfileStore::IsLive(m_nProfileIndex))
            done(QDialog::Accepted);
        return;
    }
    m_labels[36]->SetText(m_profile.profileName);
    m_pDisplay->SetCaptionBits(m_profile.general.Caption);
    m_pDisplay->SetSwitching(m_profile.general.Switching);
    m_pDisplay->SetMute(m_profile.general.EventMute != 0);
    OpenJournal();
    m_engine->SetLayout(m_profile.general.Split, -1);
    m_pTimers->SetTimer(LIVE_TIMER_START, 1000);
    // The taskbar is touched only when the option and its present state differ; a state saved
    // earlier must not be saved over.
    if (!m_profile.general.AutoHideTask)
        RestoreTaskbar();
    else if (!m_bTaskbarSaved)
        SetTaskbarAutoHide();
}

void CLiveViewDlg::Logout()
{
    CLoginDlg login(this);
    if (login.exec() != QDialog::Accepted)
        return;
    SwitchProfile(login.GetChosenSlot(), login.IsHideChecked());
}

// Leaves the current profile and takes the one in slot. Only the start timer is set at the end:
// the engine comes up, and the wait box goes, on its tick.
void CLiveViewDlg::SwitchProfile(int slot, bool startHidden)
{
    m_pWait->ShowText(GetSkinText(72));
    m_engine->Stop();
    m_beeps.Reset();
    if (m_bJournalOn)
        m_journal.Close();
    m_bJournalOn = false;
    // Saved before the load, because m_profile and m_nProfileIndex still describe the old profile
    // here.
    SaveGeneralValues();
    CProfileStore store;
    if (!store.LoadProfile(slot, &m_profile, 0))
        return;
    m_nProfileIndex = slot;
    // Acted on by the next paintEvent, which sends the window to the tray.
    m_bStartHidden = startHidden;
    m_labels[36]->SetText(m_profile.profileName);
    OpenJournal();
    m_engine->SetLayout(m_profile.general.Split, -1);
    m_pTimers->SetTimer(LIVE_TIMER_START, 1000);
}

// Returns a site index whose resolvedAddress has just been filled in, ready for a launch, or -1. A
// cancelled choice stays silent; an index out of range or a missing address shows failureText.
int CLiveViewDlg::ChooseSite(int failureText)
{
    int site = -1;
    if (SiteChoiceHook()) {
        site = SiteChoiceHook()(m_profile);
    } else {
        CSiteChooserDlg chooser(this);
        chooser.SetProfile(&m_profile);
        if (chooser.exec() == QDialog::Accepted)
            site = chooser.GetChosenSite();
    }
    if (site < 0)
        return -1;
    // The range test has to stand first, as the second test indexes the site array.
    if (site >= m_profile.SiteCount || !m_engine->GetSiteAddress(site, m_profile.sites[site].resolvedAddress)) {
        ShowSkinTextMessage(failureText, this);
        return -1;
    }
    return site;
}

void CLiveViewDlg::StartSearchClient()
{
    const int site = ChooseSite(60);
    if (site >= 0 && !LaunchSearchClient(m_hWnd, m_profile.sites[site]))
        ShowSkinMessage(ProgramNotStartedText(SEARCH_CLIENT_PROGRAM).c_str(), this);
}

// Text 61 is the recorder's refusal: a program of ours that is missing says
// so by name, as nothing was asked of the recorder.
void CLiveViewDlg::ReportSetupNotStarted(int boardType)
{
    std::string folder, program;
    if (SetupProgramFor(boardType, folder, program))
        ShowSkinMessage(ProgramNotStartedText(program).c_str(), this);
    else
        ShowSkinTextMessage(61, this);
}

void CLiveViewDlg::StartSetupProgram()
{
    const int site = ChooseSite(61);
    if (site < 0)
        return;
    // A type of 0 or more starts the program now, -1 leaves it to the answer that arrives in
    // OnLiveSetup, and other negative values are reported as a refusal.
    const int board = m_engine->GetSetupBoardType(site);
    if (board == -1)
        return; // the site's answer decides (OnLiveSetup)
    if (board < 0)
        ShowSkinTextMessage(61, this);
    else if (!LaunchSetupProgram(m_profile.sites[site], board))
        ReportSetupNotStarted(board);
}

void CLiveViewDlg::OnLiveSetup(int ok, int value)
{
    // The site is in the upper 16 bits and the board type in the lower ones: 0x00020003 means site
    // 2, type 3.
    const int site = value >> 16;
    if (!ok || site < 0 || site >= m_profile.SiteCount) {
        ShowSkinTextMessage(61, this);
        return;
    }
    // The answer names its site: the program starts for it even when the
    // user has chosen another one since.
    if (!m_engine->GetSiteAddress(site, m_profile.sites[site].resolvedAddress))
        ShowSkinTextMessage(61, this);
    else if (!LaunchSetupProgram(m_profile.sites[site], value & 0xFFFF))
        ReportSetupNotStarted(value & 0xFFFF);
}

void CLiveViewDlg::StartJournalViewer()
{
    if (m_nProfileIndex < 0)
        return;
    if (!LaunchJournalViewer(m_profile.general.LogPath, JournalFileName(m_profile.profileName)))
        ShowSkinMessage(ProgramNotStartedText(JOURNAL_VIEWER_PROGRAM).c_str(), this);
}

void CLiveViewDlg::OnLiveSelected(int pane, int flags)
{
    m_engine->SendRelay(pane, -1, 0);
    m_labels[23]->SetText(std::to_string(pane + 1));
    // The right needs a nonzero upper half and a lower half of zero: 0x00010000 grants it,
    // 0x00010001 does not.
    m_bPictureRight = (flags >> 16) != 0 && (flags & 0xFFFF) == 0;
    if (m_pColor)
        m_pColor->SetPosition(pane, m_bPictureRight);
    if (m_pPtz)
        m_pPtz->SetPosition(pane, m_bPictureRight);
    // The values come back later through LiveColors, which fills the colour panel if this pane is
    // still selected.
    if (m_bPictureRight)
        m_engine->SendPictureValues(pane, -1, -1, -1, -1);
}

void CLiveViewDlg::OnLiveLayout(int count, int /*page*/)
{
    int index = 0;
    for (int i = 0; i < 7; ++i)
        if (kSplitCounts[i] == count)
            index = i;
    if (m_bSelectingSplit) {
        // The window is choosing this split itself: only the named button is released.
        m_splits[index]->SetPressed(false);
    } else if (m_engine->GetAudioPane() >= 0) {
        // A camera button changed the page while sound is open.
        m_splits[index]->SetPressed(false);
        ShowSkinTextMessage(1345, this);
    } else {
        if (m_pLastSplit && m_pLastSplit != m_splits[index])
            m_pLastSplit->SetPressed(false);
        m_splits[index]->SetPressed(true);
        m_pLastSplit = m_splits[index];
    }
    // A clicked camera button lights itself, so all 36 are set from the engine's page and the
    // false ones go out again.
    for (int i = 0; i < 36; ++i)
        m_buttons[LIVE_ID_CAMERA_FIRST + i]->SetPressed(m_engine->IsOnCurrentPage(i) != 0);
}

void CLiveViewDlg::OnLiveRelays(int pane, const RelayStates& states)
{
    // The relay buttons show the selected pane, so states for another one are dropped.
    if (pane != m_engine->GetSelected())
        return;
    for (int i = 0; i < 16; ++i) {
        const int id = i < 8 ? LIVE_ID_RELAY_FIRST + i : LIVE_ID_RELAY_NINTH + i - 8;
        m_buttons[id]->SetPressed(states.nState[i] != 0);
    }
}

void CLiveViewDlg::OnLiveEvent(int, const EventRecord& received)
{
    if (m_nProfileIndex < 0)
        return;
    // A copy, because FormatLiveNotice rewrites the mask. The journal is to hold the rewritten
    // record, so formatting comes before Append.
    EventRecord record = received;
    const tagLIVENOTICE notice = FormatLiveNotice(record, FormatNoticeTime(record.time), GetSkinText);
    // After a failed append the journal stays off until OpenJournal runs again.
    if (m_bJournalOn && m_journal.Append(record) < 0)
        m_bJournalOn = false;
    // Tested after the append, so an event that is not shown is journalled all the same.
    if (!notice.bShow)
        return;
    if (notice.bRestore && m_profile.general.EventMute == 0)
        ShowFromTray();
    m_labels[38]->SetText(notice.strLine);
    m_labels[38]->setToolTip(gdi::FromAnsi(notice.strTip));
    m_beeps.Add();
}

void CLiveViewDlg::OnRecordingLost(int pane, int error)
{
    // Footage no longer saved never looks saved: SaveAll comes up, the
    // journal and the status line keep the reason, and the user is told.
    m_buttons[LIVE_ID_SAVE_ALL]->SetPressed(false);
    char folder[260] = {};
    m_engine->GetRecordingFolder(folder, sizeof folder);
    const std::string text = RecordingLossText(error, folder);
    // The pane is checked before it serves as an index. With no site found the journal entry is
    // left out, but the message below still appears.
    const int site = pane >= 0 && pane < LIVE_POSITIONS ? m_profile.positions[pane].siteIndex : -1;
    if (site >= 0 && site < m_profile.SiteCount && m_profile.sites) {
        EventRecord record;
        // As a status event the text is shown as it stands, and a window in the tray is not
        // brought back by it.
        record.kind = EVENT_KIND_STATUS;
        record.index = -1;
        CopyField(record.siteName, m_profile.sites[site].Key);
        CopyField(record.siteAddress, m_profile.sites[site].Address);
        CopyField(record.profileName, m_profile.profileName);
        win::GetLocalTime(&record.time);
        CopyField(record.text, RecordingLossNote(error, folder).c_str());
        // Goes the way of an engine event, so it is journalled, shown on the status line and
        // counted for a beep like the others.
        OnLiveEvent(site, record);
    }
    ShowSkinMessage(text.c_str(), this);
}

void CLiveViewDlg::HideToTray()
{
    if (m_engine->IsAnyRecording() && !Ask(1380))
        return;
    m_pPtz->ReleasePreset();
    if (!m_tray.IsShown()) {
        // No tray to come back from: the window is only iconified.
        showMinimized();
        return;
    }
    hide();
    // The engine is told whenever the window goes to the tray or returns; ShowFromTray makes the
    // matching call.
    m_engine->SetVisible(false);
}

void CLiveViewDlg::ShowFromTray()
{
    if (isVisible() && !isMinimized())
        return;
    m_engine->SetVisible(true);
    showNormal();
    // An event may bring the window up before its first paint; with the flag still set, that paint
    // would hide it again.
    m_bStartHidden = false;
}

void CLiveViewDlg::paintEvent(QPaintEvent*)
{
    if (m_bStartHidden) {
        m_bStartHidden = false;
        // Queued because hiding may ask a question and changes the window, which must not happen
        // inside a paint. The flag is cleared first, so further paints do not queue it again.
        QMetaObject::invokeMethod(this, [this] { HideToTray(); }, Qt::QueuedConnection);
    }
    QPainter painter(this);
    if (m_nLayout == 1) {
        if (!Vinchar_DrawItem(159, &painter, 0, VINCHAR_SET_MAIN))
            painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!Vinchar_DrawItem(1, &painter, 0, VINCHAR_SET_MAIN))
        painter.fillRect(rect(), Qt::black);
    // A bar 200 wide gives cells of 20, each filled 19 wide to leave a gap; three lit cells start
    // at 0, 20 and 40. A lit count of -1 or 0 draws none.
    const int w = (m_rcBar.right - m_rcBar.left) / 10;
    for (int i = 0; i < m_bar.Lit(); ++i)
        painter.fillRect(m_rcBar.left + i * w, m_rcBar.top, w - 1, m_rcBar.bottom - m_rcBar.top, Qt::white);
    if (m_profile.FrameCount != 0) {
        const long long frames = m_engine->GetFrameCount();
        const long long bytes = m_engine->GetByteCount();
        char line[160];
        // The average is shown as 0 until a frame has arrived, which avoids a division by zero.
        std::snprintf(line, sizeof line, "%3.3ffps, count=%lld, capa=%lld, ave capa=%lld ",
                      static_cast<double>(m_engine->GetFrameRate()), frames, bytes, frames ? bytes / frames : 0);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 400, 20), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(line));
    }
}

void CLiveViewDlg::ShowAbout(QWidget* parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("about"));
    box.setWindowTitle(QStringLiteral("About Tulvar"));
    box.setText(QStringLiteral("Tulvar Version 1.0"));
    box.setStandardButtons(QMessageBox::Ok);
    ApplySkinLook(&box);
    box.exec();
}

void CLiveViewDlg::ShowSystemMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("systemMenu"));
    menu.addAction(QStringLiteral("&About Tulvar..."), this, [this] { ShowAbout(this); });
    menu.exec(mapToGlobal(QPoint(0, 0)));
}

void CLiveViewDlg::keyPressEvent(QKeyEvent* event)
{
    // The frameless window opens its own menu on Alt+Space. The test stands before the switch,
    // which would swallow the key as a plain space.
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
        ShowSystemMenu();
        event->accept();
        return;
    }
    // These keys end here. Passed on, Escape would reject the dialog and so close the window
    // without the exit question.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_F1:
    case Qt::Key_Pause:
        event->accept();
        return;
    case Qt::Key_Cancel:
        if (event->modifiers() & Qt::ControlModifier) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void CLiveViewDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The keypad is a window of its own: it follows the face.
    if (m_pPtz) {
        // The keypad is placed in screen coordinates, hence the mapping.
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        m_pPtz->Keypad()->MoveTo(origin.x(), origin.y());
    }
}

void CLiveViewDlg::mousePressEvent(QMouseEvent* event)
{
    // The borderless face drags the window from anywhere outside the video.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

void CLiveViewDlg::closeEvent(QCloseEvent* event)
{
    Finish();
    QDialog::closeEvent(event);
}

// Shuts everything down once, in an order that lets each step use what it needs. Closing the
// window and destroying it both come here, and m_bFinished lets just the first through; a window
// that was never started has no engine and nothing to undo.
void CLiveViewDlg::Finish()
{
    if (m_bFinished || !m_engine)
        return;
    m_bFinished = true;
    if (m_pTimers) {
        // The timers go first: a clock or bar tick would still use the engine, and a pending start
        // tick would start it again after the stop.
        m_pTimers->KillTimer(LIVE_TIMER_CLOCK);
        m_pTimers->KillTimer(LIVE_TIMER_BAR);
        m_pTimers->KillTimer(LIVE_TIMER_START);
    }
    // Only sound that is on is switched off: a request to a recorder that
    // floods the link waits seconds for its answer, and the exit with it.
    if (m_engine->GetAudioPane() >= 0)
        m_engine->SetAudioMode(-1, 0);
    m_engine->Stop();
    m_beeps.Reset();
    SaveGeneralValues();
    if (m_bJournalOn)
        m_journal.Close();
    m_bJournalOn = false;
    m_tray.Remove();
    if (m_pTrayMenu)
        m_pTrayMenu->close();
    RestoreTaskbar();
    // The handle goes last, because the tray icon and the taskbar call above still use it.
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
    m_hWnd = 0;
}
