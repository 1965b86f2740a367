/*
 * Lays out the view between an optional menu bar and the control panel, and turns menu clicks,
 * shortcuts and window messages into calls on the view. Create builds the panel, then the view,
 * then the shortcuts, because the key handlers use the view unchecked. Panel buttons do not pass
 * through here: they reach the view through the target that SetActiveView hands to the panel.
 * SetWindowSize and ShowCaptionAndMenu record their size in m_programSize, and resizeEvent
 * compares against it to tell the program's sizes from the user's.
 */
#include "MainFrame.h"

#include "Gdi.h"
#include "LumbrikView.h"
#include "PlayerMessageBox.h"
#include "PlayerMessages.h"
#include "Windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QTimer>

namespace {

// The control bar styles the panel is created with: docked at the bottom
// with a border on top, tool tips and fly-by texts.
constexpr win::DWORD CBRS_ALIGN_BOTTOM = 0x2000;
constexpr win::DWORD CBRS_BORDER_TOP = 0x0200;
constexpr win::DWORD CBRS_TOOLTIPS = 0x0010;
constexpr win::DWORD CBRS_FLYBY = 0x0020;

// The menu in the suite's look.
const char kMenuStyle[] =
    "QMenuBar { background: #161E28; color: #E6EDF3; border-bottom: 1px solid #263241; }"
    "QMenuBar::item { padding: 4px 10px; background: transparent; }"
    "QMenuBar::item:selected { background: #123D4F; }"
    "QMenu { background: #161E28; color: #E6EDF3; border: 1px solid #263241; }"
    "QMenu::item { padding: 4px 24px 4px 22px; }"
    "QMenu::item:selected { background: #123D4F; }"
    "QMenu::item:disabled { color: #566370; }"
    "QMenu::separator { height: 1px; background: #263241; margin: 3px 6px; }";

// One row of a menu table, which LoadMenu turns into an action or a separator. A separator's text
// is null and is not read, because the id is tested first.
struct tagMENUITEM {
    int nId; // 0 for a separator
    const char* text;
};

} // namespace

CMainFrame::CMainFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QString::fromLatin1(PLAYER_TITLE));
}

CMainFrame::~CMainFrame()
{
    // The registered callback captures this, so the entry has to go before the frame does. The
    // handle is still 0 when Create never ran.
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
}

bool CMainFrame::Create(const std::vector<std::string>& skinFolders, tagENGINEPARTS parts)
{
    m_hWnd = win::RegisterTopLevelWindow(PLAYER_TITLE, PLAYER_TITLE,
                                         [this](win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
                                             return OnWindowMessage(message, wParam, lParam);
                                         });
    // The panel has to exist before the view, because SetActiveView uses m_pPanel without a check.
    // Its folders go in before Create, since OnInitBar loads the skin from them. If the panel
    // fails, the view stays null and the registration lasts until the destructor.
    m_pPanel = new CPlayerPanelBar(this);
    m_pPanel->SetSkinFolders(skinFolders);
    if (!m_pPanel->Create(this, IDD_PANEL, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                          ID_PANEL_BAR))
        return false;
    m_pView = new CLumbrikView(this, this, std::move(parts));
    m_pView->GetEngine().GetPicture().SetWindow(m_hWnd);
    // Resize events before this point found no panel or view to place, so the layout is done here
    // once by hand.
    RecalcLayout();
    CreateAccelerators();
    return true;
}

void CMainFrame::CreateAccelerators()
{
    const std::pair<QKeySequence, void (CMainFrame::*)()> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), &CMainFrame::OnFileNew},
        {QKeySequence(Qt::CTRL | Qt::Key_O), &CMainFrame::OnFileOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &CMainFrame::OnFileSave},
        {QKeySequence(Qt::CTRL | Qt::Key_P), &CMainFrame::OnFilePrint},
    };
    for (const auto& [sequence, handler] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // With the window context the keys work whichever child of the frame has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }
}

void CMainFrame::OnFileNew()
{
    m_pView->InitialUpdateAgain();
}

void CMainFrame::OnFileOpen()
{
    // The key opens a clip as the panel's Open does: the same picker, the
    // same start on drive C:, and the chosen clip is the one shown.
    m_pView->OpenWithDialog();
}

void CMainFrame::OnFileSave()
{
    // The player's document holds nothing (the clip is only read), so a save
    // would write an empty file over whatever the user picked, a clip
    // included. Say so instead of asking for a name.
    ShowPlayerMessage(this, QStringLiteral("Nothing to save: Lumbrik only plays clips and never changes them."));
}

void CMainFrame::OnFilePrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Declared after the printer and so destroyed before it, which ends the print job while its
    // device still exists.
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The view's own paint, at the view's size.
    m_pView->PaintPicture(painter, m_pView->rect());
}

void CMainFrame::SetActiveView(CLumbrikView* view)
{
    m_pActiveView = view;
    m_pPanel->SetViewTarget(view);
}

// Called through the window directory. WM_CLOSE goes through close() and so through closeEvent,
// which means that the peer is told and playback stops just as when the user closes the window.
win::LRESULT CMainFrame::OnWindowMessage(win::UINT message, win::WPARAM, win::LPARAM)
{
    switch (message) {
    case win::WM_CLOSE: close(); return 0;
    case WM_PLAYER_IGNORED: return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Title and sizes

void CMainFrame::SetTitle(const std::string& title)
{
    // Both titles are set together: GetTitle reads Qt's, while other programs find the window by
    // the directory's.
    setWindowTitle(gdi::FromAnsi(title));
    if (m_hWnd)
        win::SetWindowTextA(m_hWnd, title.c_str());
}

std::string CMainFrame::GetTitle() const
{
    return gdi::ToAnsi(windowTitle());
}

namespace {

// What the frame adds around the client area; nothing while the window is frameless. A frame of
// 416 x 439 around a client of 400 x 400 gives 16 x 39.
QSize Decorations(const QWidget& window)
{
    return window.frameGeometry().size() - window.geometry().size();
}

} // namespace

QSize CMainFrame::GetWindowSize() const
{
    return frameGeometry().size();
}

QSize CMainFrame::GetClientSize() const
{
    // On Windows the menu bar is outside the client area.
    const int menu = IsMenuShown() ? m_pMenuBar->sizeHint().height() : 0;
    return size() - QSize(0, menu);
}

QRect CMainFrame::GetWindowRect() const
{
    return frameGeometry();
}

void CMainFrame::SetWindowSize(QSize windowSize)
{
    // With decorations of 16 x 39, a request for 416 x 439 gives a client of 400 x 400. A request
    // smaller than the decorations ends at 1 x 1. The size is recorded before resize, because
    // resizeEvent can run inside that call and would take it for the user's.
    const QSize client = (windowSize - Decorations(*this)).expandedTo(QSize(1, 1));
    m_programSize = client;
    resize(client);
}

void CMainFrame::SetWindowRect(const QRect& rect)
{
    // Moving a top-level widget places the corner of its frame, so the position needs no
    // correction for the decorations; SetWindowSize corrects the size.
    move(rect.topLeft());
    SetWindowSize(rect.size());
}

// Stacks menu, view and panel from top to bottom. The view gets the height that is left, and 0
// when the window is too low for the other two. The null checks are needed because a resize can
// arrive before Create has made the children.
void CMainFrame::RecalcLayout()
{
    int top = 0;
    if (IsMenuShown()) {
        top = m_pMenuBar->sizeHint().height();
        m_pMenuBar->setGeometry(0, 0, width(), top);
    }
    const int panelHeight = CPlayerPanelBar::PANEL_HEIGHT;
    if (m_pPanel)
        m_pPanel->setGeometry(0, height() - panelHeight, width(), panelHeight);
    if (m_pView)
        m_pView->setGeometry(0, top, width(), std::max(0, height() - panelHeight - top));
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
    if (m_programSize && *m_programSize == size())
        return;
    // The user made the window smaller than it may be.
    const QSize least = QSize(MIN_TRACK_WIDTH, MIN_TRACK_HEIGHT) - Decorations(*this);
    // Without decorations, a drag to 300 x 400 gives a bounded size of 360 x 400. The correction
    // waits for the event loop so that it does not resize inside the event it answers. The size
    // may have changed by then, so it is looked at afresh: one set by the program is left alone,
    // another is only grown.
    const QSize bounded = size().expandedTo(least);
    if (bounded != size())
        QTimer::singleShot(0, this, [this, bounded] {
            if (size() != m_programSize && size() != bounded)
                resize(size().expandedTo(bounded));
        });
}

// ---------------------------------------------------------------------------
// Caption and menu

bool CMainFrame::IsMenuShown() const
{
    // Asks isHidden and not isVisible, because a child of a hidden window is never visible, yet
    // the layout must count the menu while the frame itself is hidden.
    return m_pMenuBar && !m_pMenuBar->isHidden();
}

void CMainFrame::LoadMenu()
{
    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setNativeMenuBar(false);
    m_pMenuBar->setStyleSheet(QString::fromLatin1(kMenuStyle));
    static const tagMENUITEM kFile[] = {{ID_FILE_OPEN_CLIP, "OPEN"}, {0, nullptr}, {ID_APP_EXIT, "EXIT"}};
    static const tagMENUITEM kPlay[] = {
        {ID_PLAY_PLAY, "PLAY"},         {ID_PLAY_PAUSE, "PAUSE"},   {ID_PLAY_STOP, "STOP"},
        {0, nullptr},                   {ID_PLAY_PREVIOUS, "PREVIOUS"}, {ID_PLAY_NEXT, "NEXT"},
        {0, nullptr},                   {ID_PLAY_FASTPLAY, "FAST PLAY"}, {ID_PLAY_FASTBACKPLAY, "FAST BACKPLAY"},
        {0, nullptr},                   {ID_PLAY_SOUND, "SOUND"}};
    static const tagMENUITEM kSize[] = {{ID_SIZE_1X, "1x"}, {ID_SIZE_2X, "2x"}, {ID_SIZE_3X, "3x"}};
    // Builds one menu from its table. The id goes into the action's data, where FindMenuAction
    // looks for it, and by value into the lambda that hands it to OnCommand.
    auto add = [this](const char* title, const auto& items) {
        QMenu* menu = m_pMenuBar->addMenu(QString::fromLatin1(title));
        for (const tagMENUITEM& item : items) {
            if (item.nId == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.text));
            action->setData(item.nId);
            if (item.nId == ID_PLAY_SOUND)
                action->setCheckable(true);
            const int id = item.nId;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
        // Qt flips a checkable item on a click by itself, and the panel can switch the sound too,
        // so the items are set from the view's state each time a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenu);
    };
    add("FILE", kFile);
    add("PLAY", kPlay);
    add("SIZE", kSize);
    m_pMenuBar->hide();
}

// Looks through the top menus and their direct items; null before the menu is loaded. A separator
// carries no data and reads as 0, so 0 is not an id to ask for.
QAction* CMainFrame::FindMenuAction(int id) const
{
    if (!m_pMenuBar)
        return nullptr;
    for (QAction* top : m_pMenuBar->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->data().toInt() == id)
                    return action;
    return nullptr;
}

void CMainFrame::UpdateMenu()
{
    const bool sound = m_pView && m_pView->IsSoundOn();
    if (QAction* action = FindMenuAction(ID_PLAY_PREVIOUS))
        action->setEnabled(!sound);
    if (QAction* action = FindMenuAction(ID_PLAY_NEXT))
        action->setEnabled(!sound);
    if (QAction* action = FindMenuAction(ID_PLAY_SOUND))
        action->setChecked(sound);
}

void CMainFrame::ShowCaptionAndMenu(bool bShow)
{
    // The menu is made when first shown and afterwards only hidden, so its actions keep their
    // identity.
    if (bShow && !m_pMenuBar)
        LoadMenu();
    // Taken before the flag changes, because setWindowFlag hides the window and can disturb its
    // place. That hiding is also why showNormal has to follow.
    const QRect before = frameGeometry();
    setWindowFlag(Qt::FramelessWindowHint, !bShow);
    if (m_pMenuBar)
        m_pMenuBar->setVisible(bShow);
    UpdateMenu();
    // The window keeps its place; the caption and menu come out of the
    // client area as they do on Windows.
    move(before.topLeft());
    // Marks the present size as the program's, so that a resize event at this size is not pushed
    // up to the user's minimum.
    m_programSize = size();
    showNormal();
    RecalcLayout();
}

void CMainFrame::OnCommand(int id)
{
    CLumbrikView* view = m_pView;
    if (!view)
        return;
    switch (id) {
    case ID_FILE_OPEN_CLIP: view->OpenWithDialog(); break;
    case ID_APP_EXIT: view->ExitPlayer(); break;
    case ID_PLAY_PLAY: view->Play(); break;
    case ID_PLAY_PAUSE: view->Pause(); break;
    case ID_PLAY_STOP: view->StopAndRewind(); break;
    case ID_PLAY_PREVIOUS:
        // The disabled menu item stops a click, but not a caller that passes the id directly, so
        // the sound is checked here again.
        if (!view->IsSoundOn())
            view->StepPrevious();
        break;
    case ID_PLAY_NEXT:
        if (!view->IsSoundOn())
            view->StepNext();
        break;
    case ID_PLAY_FASTPLAY: view->StartFastForward(); break;
    case ID_PLAY_FASTBACKPLAY: view->StartFastBackward(); break;
    case ID_PLAY_SOUND: view->ToggleSound(); break;
    case ID_SIZE_1X: view->ResizeWindow(1); break;
    case ID_SIZE_2X: view->ResizeWindow(2); break;
    case ID_SIZE_3X: view->ResizeWindow(3); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Closing

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A window can be asked to close more than once; the flag limits the peer to one message,
    // while playback is stopped each time.
    if (!m_bClosed) {
        m_bClosed = true;
        // The program that started the player learns that it closed.
        if (const win::HWND peer = win::FindWindowA(nullptr, PLAYER_PEER_TITLE))
            win::PostMessageA(peer, WM_PLAYER_CLOSED, 1, 1);
    }
    if (m_pView)
        m_pView->StopPlayback();
    event->accept();
}
