/*
 * Builds the skinned main window, runs it as a modal loop and turns clicks and timer ticks into
 * commands. DoModal shows the window, its first paint loads the skin and starts the session, and
 * EndDialog takes both down and lets DoModal return. The mouse handlers ask the skin which item
 * lies under the pointer; play items and tools act on the press, momentary buttons on the release.
 * Other threads reach the window through Post, which drops work queued for a session that has
 * since been taken down.
 */
#include "SearchDlg.h"

#include "SkinLook.h"
#include "SearchAudioPlayer.h"
#include "SearchCalendar.h"

#include "Gdi.h"
#include "Paths.h"
#include "Process.h"
#include "Profile.h"
#include "System.h"
#include "Windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// OnLButtonDown keeps a pointer from this table in m_pszLastPlayItem. These literals live as long
// as the program, while the name buffer a hit test fills is gone when the handler returns.
const char* const kPlayItems[6] = {"ID_PLAY_FISRT", "ID_PLAY_LAST", "ID_PLAY", "ID_PLAY_REVERSE",
                                   "ID_PLAY_PREVIOUS", "ID_PLAY_NEXT"};
const char* const kSplitItems[4] = {"ID_BTN_SPLIT1", "ID_BTN_SPLIT4", "ID_BTN_SPLIT9", "ID_BTN_SPLIT16"};

// One row of the table LoadSkin walks: nClickable and nGroup go to AddItem, nKind and nState to
// CutItemPicture. The mouse handlers' hit tests name the same groups, 1 for the play items, 2 for
// the image tools and 0 for the rest, so changing a group here also changes which branch handles
// the item.
struct tagSKINITEM {
    const char* pszName;
    int nClickable;
    int nGroup;
    int nKind;  // -1: no picture is cut
    int nState;
};

// The items of the main window, in the order they are added.
const tagSKINITEM kItems[] = {
    {"ID_MAIN", 0, 0, 0, 1},
    {"ID_SCREEN_AREA", 1, 0, -1, 0},
    {"ID_GRID_TIME_ROW_1", 1, 0, -1, 0},
    {"ID_GRID_TIME_ROW_2", 1, 0, -1, 0},
    {"ID_GRID_TIME_ROW_3", 1, 0, -1, 0},
    {"ID_GRID_TIME_ROW_4", 1, 0, -1, 0},
    {"ID_GRID_MINUTE", 1, 0, -1, 0},
    {"ID_PROGRESS", 0, 0, -1, 0},
    {"ID_REMOTE_CALENDAR", 1, 0, -1, 0},
    {"ID_GRID_CAMERA_1", 1, 0, -1, 0},
    {"ID_GRID_CAMERA_2", 1, 0, -1, 0},
    {"ID_GRID_CAMERA_3", 1, 0, -1, 0},
    {"ID_GRID_CAMERA_4", 1, 0, -1, 0},
    {"ID_SPEED_TEXT", 0, 0, -1, 0},
    {"ID_PLAY_FISRT", 1, 1, 2, 0},
    {"ID_PLAY_LAST", 1, 1, 2, 0},
    {"ID_PLAY", 1, 1, 2, 0},
    {"ID_PLAY_REVERSE", 1, 1, 2, 0},
    {"ID_PLAY_PREVIOUS", 1, 1, 1, 0},
    {"ID_PLAY_NEXT", 1, 1, 1, 0},
    {"ID_BTN_SPLIT1", 1, 0, 2, 0},
    {"ID_BTN_SPLIT4", 1, 0, 2, 0},
    {"ID_BTN_SPLIT9", 1, 0, 2, 0},
    {"ID_BTN_SPLIT16", 1, 0, 2, 0},
    {"ID_BTN_CAPTION_SHOW", 1, 0, 2, 1},
    {"ID_BTN_ZOOM_PLUS", 1, 0, 1, 0},
    {"ID_BTN_ZOOM_MINUS", 1, 0, 1, 0},
    {"ID_SPEED_MINUS", 1, 0, 1, 0},
    {"ID_SPEED_PLUS", 1, 0, 1, 0},
    {"ID_MINIMIZED_BUTTON", 1, 0, 1, 0},
    {"ID_SAVEAS", 1, 0, 1, 0},
    {"ID_PRINT", 1, 0, 1, 0},
    {"ID_AVISAVE", 1, 0, 1, 0},
    {"ID_CAM_LIST_UP", 1, 0, 1, 0},
    {"ID_CAM_LIST_DOWN", 1, 0, 1, 0},
    {"ID_EXIT_BUTTON", 1, 0, 1, 0},
    {"ID_IMAGE", 1, 0, 2, 1},
    {"ID_SOUND1", 1, 0, 2, 1},
    {"ID_SOUND2", 1, 0, 2, 1},
    {"ID_SEARCH", 1, 0, 2, 0},
    {"ID_IMGTOOL", 1, 0, 2, 0},
    {"ID_IMGTOOL_PANNEL", 0, 0, 0, 0},
    {"ID_IMGTOOL_SHARPEN", 1, 2, 1, 0},
    {"ID_IMGTOOL_SOFTEN", 1, 2, 1, 0},
    {"ID_IMGTOOL_ORIGIN", 1, 2, 1, 0},
    {"ID_IMGTOOL_BW", 1, 2, 1, 0},
    {"ID_IMGTOOL_CANCEL", 1, 2, 1, 0},
    {"ID_IMGTOOL_ZOOM", 1, 2, 2, 0},
    {"ID_SMART_SEARRCH", 1, 0, 1, 0},
};

// paintEvent draws these in this order, so later names lie over earlier ones and ID_MAIN has to
// stay first. The sound, search and tool items are drawn separately after them.
const char* const kDrawnFirst[] = {
    "ID_MAIN",        "ID_PLAY_FISRT",   "ID_PLAY_LAST",      "ID_PLAY",          "ID_PLAY_REVERSE",
    "ID_PLAY_PREVIOUS", "ID_PLAY_NEXT",  "ID_BTN_SPLIT1",     "ID_BTN_SPLIT4",    "ID_BTN_SPLIT9",
    "ID_BTN_SPLIT16", "ID_SPEED_MINUS",  "ID_SPEED_PLUS",     "ID_MINIMIZED_BUTTON", "ID_SAVEAS",
    "ID_PRINT",       "ID_AVISAVE",      "ID_CAM_LIST_UP",    "ID_CAM_LIST_DOWN", "ID_BTN_CAPTION_SHOW",
    "ID_BTN_ZOOM_PLUS", "ID_BTN_ZOOM_MINUS", "ID_EXIT_BUTTON"};

} // namespace

// ---- Construction --------------------------------------------------------

CSearchDlg::CSearchDlg(const tagSEARCHCOMMANDLINE& commandLine, const std::string& programFolder, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window), m_commandLine(commandLine),
      m_strProgramFolder(programFolder)
{
    setWindowTitle(QStringLiteral("Sarnek"));
    // Qt no longer clears the window before a paint, so paintEvent has to fill the whole rectangle
    // itself before it draws the skin.
    setAttribute(Qt::WA_OpaquePaintEvent);
    MarkSkinnedWindow(this);
    resize(1024, 768);
    for (int i = 0; i < SEARCH_CAMERAS; ++i) {
        m_table[static_cast<std::size_t>(i)] = i;
        m_available[static_cast<std::size_t>(i)] = 1;
    }

    m_pScreen = new CVideoScreen(this);
    m_pScreen->SetOwner(this);
    // This geometry and those below are provisional: LoadSkin moves the picture, calendar and rows
    // to the places the skin gives them.
    m_pScreen->setGeometry(8, 8, 704, 480);
    m_pCalendar = new CSearchCalendar(this);
    m_pCalendar->setGeometry(760, 8, 250, 220);
    m_pCalendar->SetNotify([this](win::UINT message, int wparam, int lparam) {
        if (message == WM_CALENDAR_DAYCLICK)
            OnDayClicked();
        else if (message == WM_CALENDAR_MONTHCHANGE)
            OnMonthChanged(wparam, lparam);
    });
    for (int i = 0; i < 4; ++i) {
        auto* row = new CTimeTableRow(this);
        row->setGeometry(40, 520 + i * 26, 672, 22);
        row->SetNotify([this](win::UINT message, int r, int cell) {
            if (message == WM_TIMEROW_HOURCLICK)
                OnHourClicked(r, cell);
        });
        m_pHourRows[static_cast<std::size_t>(i)] = row;
    }
    m_pMinuteRow = new CTimeTableRow(this);
    m_pMinuteRow->setGeometry(40, 630, 672, 22);
    m_pMinuteRow->SetNotify([this](win::UINT message, int r, int cell) {
        if (message == WM_TIMEROW_MINUTECLICK)
            OnMinuteClicked(r, cell);
    });
    m_pProgress = new QWidget(this);
    m_pProgress->hide();

    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });

    m_hooks.messageBox = [this](const std::string& text) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sarnek"), gdi::FromAnsi(text), QMessageBox::Ok, this);
        ApplySkinLook(&box);
        box.exec();
    };
    m_hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    m_hooks.launch = [](const std::string& file, const std::string& parameters, const std::string& folder) {
        return static_cast<std::intptr_t>(
            win::ShellExecuteA(0, "open", file.c_str(), parameters.c_str(), folder.c_str(), 1));
    };

    // Init-dialog: the day marks cleared, the time at 0.
    int none[32] = {};
    m_pCalendar->SetDayFlags(none);

    // The registered procedure answers 0 to every message. The handle is what LaunchSmartSearch
    // passes on as /h.
    m_hWnd = win::RegisterTopLevelWindow("Sarnek", "#32770", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
        return static_cast<win::LRESULT>(0);
    });
}

CSearchDlg::~CSearchDlg()
{
    // A running export is finished as Stop finishes it, and the export
    // dialog goes while the lock its going takes is still here.
    if (m_nExportBusy.load())
        OnExportStop();
    m_exportWriter.Drain();
    delete m_pExportDlg.data();
    // Ends the session before the lock and the buffers go.
    if (m_nSessionState.load() != 0 || m_bBuffers)
        DisconnectSite();
    m_pTimers.reset();
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
}

// Reads a key from the Sarnek section of ostrel.ini in the data folder; a missing key gives the
// fallback. The buffer holds 255 characters and the final zero, so a longer value is cut.
std::string CSearchDlg::DefaultSetting(const char* key, const char* fallback)
{
    char value[256] = {};
    const std::string path = win::DataPath("ostrel.ini");
    win::GetPrivateProfileStringA("Sarnek", key, fallback, value, sizeof(value), path.c_str());
    return value;
}

int CSearchDlg::DoModal()
{
    show();
    // An EndDialog that came before this point found no loop to quit, so a loop entered now would
    // have nothing to end it. m_pLoop is cleared afterwards because the loop lives on this stack.
    if (!m_bEnded) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec();
        m_pLoop = nullptr;
    }
    return m_nResult;
}

void CSearchDlg::EndDialog(int result)
{
    if (m_bEnded)
        return;
    // Set before the teardown: a second call returns at once, closeEvent lets the window go, and
    // functions still queued by Post are skipped when their turn comes.
    m_bEnded = true;
    m_nResult = result;
    // A running export is finished first, and its dialog goes with the window.
    if (CClipExportDlg* dlg = m_pExportDlg.data()) {
        dlg->CloseDialog();
        delete dlg;
    }
    // The window's destruction: the session stops before its lock goes.
    DisconnectSite();
    m_pTimers->KillTimer(SEARCH_TIMER_SOUND);
    m_skin.FreeItemPictures();
    m_logoSkin.FreeItemPictures();
    for (CTimeTableRow* row : m_pHourRows)
        row->ReleaseSurface();
    m_pMinuteRow->ReleaseSurface();
    hide();
    // quit only marks the loop; DoModal returns once the handler that called EndDialog has
    // returned.
    if (m_pLoop)
        m_pLoop->quit();
}

void CSearchDlg::Post(std::function<void()> fn)
{
    // The generation is taken when the action is asked for and compared when it runs: asked at 4
    // and run after a teardown raised the counter to 5, it is dropped. The connection is queued
    // even for callers on the window thread, so fn does not run inside this call.
    const int generation = m_nGeneration.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            if (generation == m_nGeneration.load() && !m_bEnded)
                fn();
        },
        Qt::QueuedConnection);
}

void CSearchDlg::Message(const std::string& text)
{
    // A box belongs to the window thread; asked from another, it is shown
    // there, in turn, and the asking thread goes on.
    if (QThread::currentThread() != thread()) {
        Post([this, text] { Message(text); });
        return;
    }
    if (m_hooks.messageBox)
        m_hooks.messageBox(text);
}

void CSearchDlg::Sleep(int ms)
{
    if (ms > 0 && m_hooks.sleep)
        m_hooks.sleep(ms);
}

// ---- Skin ---------------------------------------------------------------

void CSearchDlg::LoadSkin()
{
    hide();
    const std::string skinIni = m_strProgramFolder + "/skin/search.ini";
    int seconds = static_cast<int>(win::GetPrivateProfileIntA("SYSTEM", "TIMEOUT", 4, skinIni.c_str()));
    // A missing, zero or negative time-out would stop every playback at once.
    if (seconds <= 0)
        seconds = 4;
    if (seconds > 60)
        seconds = 60;
    // TIMEOUT=7 gives 7000 ms, 0 gives 4000 and 90 gives 60000.
    m_nTimeoutMs = seconds * 1000;
    // The tile captions' font, "family,pixels" (the pixels are the largest
    // size; narrow tiles write smaller).
    char captionFont[128] = {};
    win::GetPrivateProfileStringA("SYSTEM", "CAPTION_FONT", "", captionFont, sizeof captionFont, skinIni.c_str());
    // Exactly two parts are needed: a missing entry splits into one empty part and leaves the
    // control's font alone. A size that is no number becomes 0 through toInt.
    const QStringList font = QString::fromUtf8(captionFont).split(u',');
    if (m_pScreen && font.size() == 2)
        m_pScreen->SetCaptionFont(font[0].trimmed(), font[1].trimmed().toInt());

    m_logoSkin.Init(m_strProgramFolder + "/logo.ini");
    m_logoPicture.LoadFromFile(m_strProgramFolder + "/logo.bmp");
    m_logoSkin.AddItem("ID_LOGO", 0, 0);
    m_logoSkin.CutItemPicture("ID_LOGO", 0, 1, m_logoPicture);
    m_logo = m_logoSkin.GetItemPicture("ID_LOGO");

    m_skinPicture.LoadFromFile(m_strProgramFolder + "/skin/search.bmp");
    m_skin.Init(skinIni, CBitmapSkin::kMaxItems);
    for (const tagSKINITEM& item : kItems) {
        m_skin.AddItem(item.pszName, item.nClickable, item.nGroup);
        if (item.nKind >= 0)
            m_skin.CutItemPicture(item.pszName, item.nKind, item.nState, m_skinPicture);
    }
    m_skin.MoveToItem(m_pScreen, "ID_SCREEN_AREA");
    m_skin.MoveToItem(m_pHourRows[0], "ID_GRID_TIME_ROW_1");
    m_skin.MoveToItem(m_pHourRows[1], "ID_GRID_TIME_ROW_2");
    m_skin.MoveToItem(m_pHourRows[2], "ID_GRID_TIME_ROW_3");
    m_skin.MoveToItem(m_pHourRows[3], "ID_GRID_TIME_ROW_4");
    m_skin.MoveToItem(m_pMinuteRow, "ID_GRID_MINUTE");
    m_skin.MoveToItem(m_pProgress, "ID_PROGRESS");
    m_skin.MoveToItem(m_pCalendar, "ID_REMOTE_CALENDAR");
    SetupRows();
    // Set before paintEvent goes on to ConnectSite, so a paint that arrives while the session is
    // being started does not load the skin or connect again.
    m_bSkinLoaded = true;
    // Shown once placed (timer 2000), so the user never sees the window
    // before its face.
    m_pTimers->SetTimer(SEARCH_TIMER_SHOW, 2000);
}

void CSearchDlg::ShowPlaced()
{
    move(0, 0);
    resize(1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred in the free part of the screen: 1920 x 1040 free at (0, 0) gives (448, 136). The
        // area's own x and y are added because a desktop panel can shift its origin. Without a
        // screen the window stays at (0, 0).
        move(area.x() + (area.width() - 1024) / 2, area.y() + (area.height() - 768) / 2);
    }
    show();
}

void CSearchDlg::RepaintItem(const char* name)
{
    win::RECT r = m_skin.GetItemRect(name);
    if (gdi::IsRectEmpty(r))
        update();
    else
        update(gdi::ToQRect(r));
}

void CSearchDlg::RepaintSectionText(const char* section)
{
    win::RECT r{};
    if (m_skin.ReadSectionTextRect(section, r))
        update(gdi::ToQRect(r));
    else
        update();
}

// Makes a set of items exclusive: the one whose text equals pressed gets state 1, the others 0. A
// null pressed releases the whole set.
void CSearchDlg::PressOnly(const char* const* items, int count, const char* pressed)
{
    for (int i = 0; i < count; ++i)
        m_skin.SetItemState(items[i], pressed && std::strcmp(items[i], pressed) == 0 ? 1 : 0);
    update();
}

void CSearchDlg::paintEvent(QPaintEvent*)
{
    if (!m_bSkinLoaded) {
        // The first paint loads the skin and starts the session.
        LoadSkin();
        ConnectSite(m_commandLine.strUser, m_commandLine.strPassword, m_commandLine.strAddress,
                    m_commandLine.nPort);
        m_skin.SetItemState("ID_BTN_SPLIT1", 1);
        m_pszLastSplitItem = "ID_BTN_SPLIT1";
    }
    // Created only after the first-paint work, so no painter is open on the window while the skin
    // loads and the session starts.
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x17, 0x1E));
    for (const char* name : kDrawnFirst)
        m_skin.DrawItem(p, name);
    // Read once, so both comparisons below judge the same value even if it changes meanwhile: 0
    // draws ID_IMAGE, 1 ID_SOUND1, anything else ID_SOUND2.
    const int soundMode = m_nSoundMode.load();
    m_skin.DrawItem(p, soundMode == 0 ? "ID_IMAGE" : soundMode == 1 ? "ID_SOUND1" : "ID_SOUND2");
    m_skin.DrawItem(p, "ID_SEARCH");
    m_skin.DrawItem(p, "ID_IMGTOOL");
    m_skin.DrawItem(p, "ID_SMART_SEARRCH");
    static const char* labelItems[4] = {"ID_GRID_CAMERA_1", "ID_GRID_CAMERA_2", "ID_GRID_CAMERA_3",
                                        "ID_GRID_CAMERA_4"};
    for (int i = 0; i < 4; ++i)
        m_skin.DrawItemText(p, labelItems[i], m_labels[static_cast<std::size_t>(i)].c_str(), 0, 0, 12, 0xFFFFFF);
    char speed[8];
    std::snprintf(speed, sizeof(speed), "%d", m_nSpeed.load());
    int r = 255, g = 255, b = 255;
    m_skin.GetItemTextColour("ID_SPEED_TEXT", r, g, b);
    if (m_nImagePanel == 1) {
        // The image-tool panel sits where the speed number is.
        m_skin.DrawItem(p, "ID_IMGTOOL_PANNEL");
        for (const char* tool : {"ID_IMGTOOL_SHARPEN", "ID_IMGTOOL_SOFTEN", "ID_IMGTOOL_ORIGIN", "ID_IMGTOOL_BW",
                                 "ID_IMGTOOL_CANCEL", "ID_IMGTOOL_ZOOM"})
            m_skin.DrawItem(p, tool);
    } else {
        m_skin.DrawItemText(p, "ID_SPEED_TEXT", speed, 2, 0, 20, win::RGB(r & 0xFF, g & 0xFF, b & 0xFF));
    }
    // Copies taken under the title lock, so the drawing below works without holding it.
    const std::string date = DateTitle();
    const std::string time = TimeTitle();
    if (!date.empty())
        m_skin.DrawSectionText(p, "ID_REMOTE_TITLE_DATE", date.c_str());
    if (!time.empty())
        m_skin.DrawSectionText(p, "ID_REMOTE_TITLE_TIME", time.c_str());
}

void CSearchDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape do nothing; Alt+Space opens the system menu's about item.
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
        // The window has no frame, so its system menu comes from the keyboard.
        QMenu menu(this);
        ApplySkinLook(&menu);
        QAction* about = menu.addAction(QString::fromUtf8("Sarnek 정보(&A)..."));
        if (menu.exec(mapToGlobal(QPoint(0, 0))) == about)
            OnSysCommand(SEARCH_IDM_ABOUTBOX);
        return;
    }
    event->accept();
}

void CSearchDlg::closeEvent(QCloseEvent* event)
{
    // Only the exit item and a cancelled login end the window.
    if (!m_bEnded)
        event->ignore();
}

void CSearchDlg::mousePressEvent(QMouseEvent* event)
{
    // While an export runs the window does not react to clicks.
    if (m_nExportState.load() != 0)
        return;
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(pt.x(), pt.y());
}

void CSearchDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nExportState.load() != 0)
        return;
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(pt.x(), pt.y());
}

// Qt sends press, release, double-click, release. The first press has already gone through
// OnLButtonDown and switched the layout; the second arrives here instead and reaches only
// OnLButtonDblClk.
void CSearchDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(pt.x(), pt.y());
}

// Windows keeps the low four bits of a system command for itself, so 16 to 31 all count as 16 once
// masked with 0xFFF0, while 32 does not. An unset about hook is skipped.
void CSearchDlg::OnSysCommand(win::UINT id)
{
    // The about item and the ids after it open the about box.
    if (id >= 16 && id <= 31 && m_hooks.about)
        m_hooks.about();
}

// ---- Mouse commands -----------------------------------------------------

void CSearchDlg::OnLButtonDown(int x, int y)
{
    char name[256] = {};
    bool hit = false;
    ResetDigitalZoom();
    // Groups 1 and 2 exclude each other: with the tool panel open in single view only the tools
    // are tested, and the play items are not looked for. With the panel closed or several tiles
    // shown, it is the other way round.
    if (m_nImagePanel == 1 && m_nTileCount.load() == 1) {
        if (m_skin.HitTestPress(x, y, name, 2) >= 0) {
            const std::string item = name;
            RunImageTool(item);
            // The zoom tool stays down as a mode and ends the handling here. The other tools go on
            // to the group 0 test, and OnLButtonUp raises them again.
            if (item == "ID_IMGTOOL_ZOOM") {
                RepaintItem(name);
                return;
            }
            hit = true;
        }
    } else if (m_skin.HitTestPress(x, y, name, 1) >= 0) {
        hit = true;
        const std::string item = name;
        if (item == "ID_PLAY_FISRT")
            PlayCommand(PLAY_FAST_BACK);
        else if (item == "ID_PLAY_LAST")
            PlayCommand(PLAY_FAST_FORWARD);
        else if (item == "ID_PLAY")
            PlayCommand(PLAY_FORWARD);
        else if (item == "ID_PLAY_REVERSE")
            PlayCommand(PLAY_BACK);
        else if (item == "ID_PLAY_PREVIOUS")
            PlayCommand(PLAY_PREVIOUS);
        else if (item == "ID_PLAY_NEXT")
            PlayCommand(PLAY_NEXT);
        // The item pressed before is repainted too, since the new press may have raised it. This
        // has to come before the pointer moves on to the new item.
        if (m_pszLastPlayItem)
            RepaintItem(m_pszLastPlayItem);
        for (const char* p : kPlayItems)
            if (item == p)
                m_pszLastPlayItem = p;
        RepaintItem(name);
    }
    if (m_skin.HitTestPress(x, y, name, 0) >= 0) {
        hit = true;
        const std::string item = name;
        // Layout, caption, sound and tab items act here on the press; the buttons listed as
        // momentary in OnLButtonUp act on the release. With more than one tile, the press on
        // ID_SAVEAS or ID_PRINT is taken back at once.
        if (item == "ID_BTN_SPLIT1")
            ShowSingleTile();
        else if (item == "ID_BTN_SPLIT4")
            ShowFourTiles(0);
        else if (item == "ID_BTN_SPLIT9")
            ShowNineTiles(0);
        else if (item == "ID_BTN_SPLIT16")
            ShowSixteenTiles();
        else if (item == "ID_BTN_CAPTION_SHOW")
            ToggleCaption();
        else if (item == "ID_IMAGE")
            ToggleSound();
        else if ((item == "ID_SAVEAS" || item == "ID_PRINT") && m_nTileCount.load() > 1)
            m_skin.SetItemState(name, 0);
        else if (item == "ID_SEARCH")
            OnSearchTab();
        else if (item == "ID_IMGTOOL")
            OnImageToolTab();
        for (const char* p : kSplitItems)
            if (item == p)
                m_pszLastSplitItem = p;
        RepaintItem(name);
    }
    if (!hit) {
        // The face outside every item moves the window.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
    }
}

void CSearchDlg::OnLButtonUp(int x, int y)
{
    char name[256] = {};
    // Export is handled first and returns, so this button skips the common code below. It needs a
    // capability of 2 or more, the value the window starts with; below that only the message
    // appears.
    if (m_skin.HitTest(x, y, name, 0) >= 0 && std::strcmp(name, "ID_AVISAVE") == 0) {
        m_skin.SetItemState(name, 0);
        RepaintItem(name);
        if (m_nCapability.load() < 2)
            Message(SEARCH_NOT_SUPPORTED);
        else
            OpenExportDialog();
        return;
    }
    if (m_nImagePanel == 0) {
        // With the panel closed only the two step items spring back; the other play items keep
        // their state.
        if (m_skin.HitTest(x, y, name, 1) >= 0
            && (std::strcmp(name, "ID_PLAY_PREVIOUS") == 0 || std::strcmp(name, "ID_PLAY_NEXT") == 0)) {
            m_skin.SetItemState(name, 0);
            RepaintItem(name);
        }
    } else if (m_skin.HitTest(x, y, name, 2) >= 0 && std::strcmp(name, "ID_IMGTOOL_ZOOM") != 0) {
        // The five momentary tools come back up.
        m_skin.SetItemState(name, 0);
        RepaintItem(name);
    }
    if (m_skin.HitTest(x, y, name, 0) < 0)
        return;
    const std::string item = name;
    // Toggles keep their state; momentary items come back up.
    static const char* momentary[] = {"ID_SPEED_MINUS",   "ID_SPEED_PLUS",    "ID_MINIMIZED_BUTTON",
                                      "ID_SMART_SEARRCH", "ID_SAVEAS",        "ID_PRINT",
                                      "ID_CAM_LIST_UP",   "ID_CAM_LIST_DOWN", "ID_EXIT_BUTTON",
                                      "ID_BTN_ZOOM_PLUS", "ID_BTN_ZOOM_MINUS"};
    bool isMomentary = false;
    for (const char* m : momentary)
        isMomentary = isMomentary || item == m;
    if (!isMomentary)
        return;
    m_skin.SetItemState(name, 0);
    RepaintItem(name);
    if (item == "ID_SPEED_MINUS" || item == "ID_SPEED_PLUS") {
        // The step is ignored in just one case: m_nPlayMode is 3 while m_nFast is 0. In mode 3
        // with m_nFast set, or in any other mode, it goes through.
        if (m_nFast.load() || m_nPlayMode.load() != 3)
            SpeedChange(item == "ID_SPEED_PLUS" ? 1 : -1);
    } else if (item == "ID_MINIMIZED_BUTTON") {
        showMinimized();
    } else if (item == "ID_SMART_SEARRCH") {
        if (m_nTileCount.load() == 1) {
            if (m_nCapability.load() < 2)
                Message(SEARCH_NOT_SUPPORTED);
            else
                LaunchSmartSearch();
        }
    } else if (item == "ID_SAVEAS") {
        SaveStill();
    } else if (item == "ID_PRINT") {
        PrintShownStill();
    } else if (item == "ID_CAM_LIST_UP") {
        CameraGroupUp();
    } else if (item == "ID_CAM_LIST_DOWN") {
        CameraGroupDown();
    } else if (item == "ID_EXIT_BUTTON") {
        EndDialog(1);
    } else if (item == "ID_BTN_ZOOM_PLUS") {
        ZoomStep(25);
    } else if (item == "ID_BTN_ZOOM_MINUS") {
        ZoomStep(-25);
    }
}

void CSearchDlg::OnLButtonDblClk(int x, int y)
{
    char name[256] = {};
    if (m_skin.HitTest(x, y, name, 0) < 0)
        return;
    if (std::strcmp(name, "ID_BTN_SPLIT4") == 0)
        OnSplitDoubleClick(4);
    else if (std::strcmp(name, "ID_BTN_SPLIT9") == 0)
        OnSplitDoubleClick(9);
}

void CSearchDlg::LaunchSmartSearch()
{
    const int camera = m_nSelectedCamera.load();
    tagSEARCHFRAMETIME t;
    // FrameTime does not check its index, so the range test comes first; for a camera out of range
    // t keeps year 0.
    if (camera >= 0 && camera < SEARCH_CAMERAS)
        t = FrameTime(camera);
    // A camera that has had no picture still has year 0, so it ends in the same message as an
    // invalid camera or a session without an address.
    if (camera < 0 || camera >= SEARCH_CAMERAS || t.nYear < 2001 || t.nYear > 2999 || m_session.strAddress.empty()) {
        Message(SEARCH_SELECT_FIRST);
        return;
    }
    char when[32];
    // Fixed width and zero filled: year 2010, month 3, day 5, 09:07:02 becomes 20100305090702, 14
    // digits.
    std::snprintf(when, sizeof(when), "%04d%02d%02d%02d%02d%02d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond);
    const int port = m_commandLine.nPort ? m_commandLine.nPort : 3000;
    const std::string parameters = "/r" + m_session.strAddress + " /h" + std::to_string(m_hWnd) + " /p"
        + std::to_string(port) + " /a" + m_session.strUser + " /b" + m_session.strPassword + " /c"
        + std::to_string(camera) + " /t" + when;
    // The smart search client starts in the program folder; ours is left as
    // it was.
    if (m_hooks.launch)
        m_hooks.launch(m_strProgramFolder + "/Yarlow.exe", parameters, m_strProgramFolder);
}

// ---- Timers ---------------------------------------------------------------

void CSearchDlg::OnTimer(win::UINT id)
{
    // Ticks meant to happen once kill their timer, since a window timer repeats. The sound tick
    // leaves its timer running; EndDialog kills it.
    switch (id) {
    case SEARCH_TIMER_SHOW:
        m_pTimers->KillTimer(SEARCH_TIMER_SHOW);
        ShowPlaced();
        break;
    case SEARCH_TIMER_LOGIN:
        m_pTimers->KillTimer(SEARCH_TIMER_LOGIN);
        if (m_nSessionState.load() == 1)
            Relogin();
        break;
    case SEARCH_TIMER_PICTURE:
        if (m_nPictureTimerArmed > 0) {
            // A picture since the timer was armed moves the time-out on.
            const long long quiet = m_pTimers->Now() - m_nLastPictureMs.load();
            // With a time-out of 4000 and the last picture 1500 ms ago, the timer is set again for
            // the remaining 2500. A picture therefore only has to leave its time behind, and the
            // timer itself is touched on the window thread alone.
            if (quiet >= 0 && quiet < m_nTimeoutMs) {
                m_pTimers->SetTimer(SEARCH_TIMER_PICTURE, static_cast<win::UINT>(m_nTimeoutMs - quiet));
                break;
            }
            StopPlayback(1);
            update();
        }
        // Also reached when nothing is armed, which ends a stray tick. The ask flag is cleared
        // together with the count, so the next picture can ask for the time-out again.
        m_pTimers->KillTimer(SEARCH_TIMER_PICTURE);
        m_nPictureTimerArmed = 0;
        m_bArmAsked = false;
        break;
    case SEARCH_TIMER_EXPORT:
        // No export data for 5 s: the recorder has nothing more, or the
        // link is gone.
        if (m_nExportTimerArmed > 0) {
            if (CClipExportDlg* dlg = m_pExportDlg.data()) {
                dlg->SetFinished();
                dlg->SetMessage("AVI Stop!! ");
            }
            // Runs even if the dialog is already gone: the pointer test above covers only the
            // words shown in it.
            OnExportStop();
        }
        m_pTimers->KillTimer(SEARCH_TIMER_EXPORT);
        m_nExportTimerArmed = 0;
        break;
    case SEARCH_TIMER_EXPORT_CONTINUE:
        m_pTimers->KillTimer(SEARCH_TIMER_EXPORT_CONTINUE);
        OnExportStart(1);
        break;
    case SEARCH_TIMER_SOUND:
        // Switches between 1 and 2 on each tick while sound data is there, so paintEvent draws
        // ID_SOUND1 and ID_SOUND2 in turn. Mode 0 is left alone.
        if (m_nSoundData.load() == 1 && m_nPlayMode.load() == 3 && m_nSoundMode.load() != 0) {
            m_nSoundMode = m_nSoundMode.load() == 1 ? 2 : 1;
            RepaintItem("ID_IMAGE");
        }
        break;
    default:
        break;
    }
}

// Starts the time-out once; while it is armed further calls change nothing, and OnTimer moves the
// deadline on instead. Time since the last picture counts: 700 ms ago with a limit of 4000 leaves
// 3300. With the limit already passed the wait is 1 ms, since a negative one would turn huge as an
// unsigned value.
void CSearchDlg::ArmPictureTimer()
{
    if (m_nPictureTimerArmed > 0)
        return;
    const long long quiet = std::max(0LL, m_pTimers->Now() - m_nLastPictureMs.load());
    m_pTimers->SetTimer(SEARCH_TIMER_PICTURE,
                        static_cast<win::UINT>(std::max<long long>(1, m_nTimeoutMs - quiet)));
    ++m_nPictureTimerArmed;
}

// ---- Small state helpers ---------------------------------------------------

tagSEARCHFRAMETIME CSearchDlg::FrameTime(int camera) const
{
    // Gives a copy, because both threads use these times under this lock. The camera index is not
    // checked: callers must keep it within 0 to 31.
    std::lock_guard lock(m_pictureMutex);
    return m_cameras[static_cast<std::size_t>(camera)].time;
}

// Stores the six values as they come, without a range check.
void CSearchDlg::SetPosition(int year, int month, int day, int hour, int minute, int second)
{
    m_nYear = year;
    m_nMonth = month;
    m_nDay = day;
    m_nHour = hour;
    m_nMinute = minute;
    m_nSecond = second;
}

// Returned by value: a reference would be read after the lock has gone, while the text may be
// changing.
std::string CSearchDlg::DateTitle() const
{
    std::lock_guard lock(m_titleMutex);
    return m_strDateTitle;
}

std::string CSearchDlg::TimeTitle() const
{
    std::lock_guard lock(m_titleMutex);
    return m_strTimeTitle;
}

// Tells only what held while the lock was taken; the player may come or go right after, so a true
// answer does not make it usable.
bool CSearchDlg::HasAudioPlayer() const
{
    std::lock_guard lock(m_audioMutex);
    return m_pAudio != nullptr;
}
