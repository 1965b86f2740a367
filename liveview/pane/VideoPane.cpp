/*
 * Runs one video pane. Pictures enter through the Draw calls, go to the renderer and reach the
 * screen by a queued repaint, while compressed frames go through RecordFrame to the recorder.
 * Drawing may come from another thread, so selection, switch state and size are kept in atomics,
 * and resizeEvent copies the widget's size into them. Mouse and wheel events become calls on the
 * host, and the pane remembers which direction or zoom it started so that it can stop it. The
 * timer tick ends an idle zoom, ticks the recorder and disposes of closed snapshot windows.
 */
#include "pane/VideoPane.h"

#include "Paths.h"
#include "System.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "Gdi.h"
#include "pane/SnapshotWnd.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <map>

namespace {

// A wheel has no release event, so a zoom counts as over once this long has passed without a
// notch. The test runs on the 200 ms tick, so the stop goes out roughly 250 to 450 ms after the
// last notch.
constexpr win::UINT kWheelStopMs = 250;

// Our own cursors: an arrow for each PTZ direction, a magnifier for the
// wheel's zoom, a hand for dragging a pane.
QCursor MakeCursor(int id)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Cursor id to clockwise turn in degrees. The arrow is drawn pointing up, so 142 stays as it
    // is and 144, turned by 90, points right.
    const std::map<int, int> angles = {{142, 0},   {143, 45},  {144, 90},  {140, 135},
                                       {139, 180}, {138, 225}, {137, 270}, {141, 315}};
    if (auto it = angles.find(id); it != angles.end()) {
        p.translate(16, 16);
        p.rotate(it->second);
        QPainterPath arrow;
        arrow.moveTo(0, -14);
        arrow.lineTo(9, -3);
        arrow.lineTo(3, -3);
        arrow.lineTo(3, 12);
        arrow.lineTo(-3, 12);
        arrow.lineTo(-3, -3);
        arrow.lineTo(-9, -3);
        arrow.closeSubpath();
        p.drawPath(arrow);
        p.end();
        return QCursor(pm, 16, 16);
    }
    if (id == 131 || id == 132) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(19, 19, 29, 29);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(7, 12, 17, 12);
        if (id == 132)
            p.drawLine(12, 7, 12, 17);
        p.end();
        return QCursor(pm, 12, 12);
    }
    // 145: a pane being dragged.
    p.drawRect(QRectF(6, 8, 20, 16));
    p.drawRect(QRectF(2, 4, 20, 16));
    p.end();
    return QCursor(pm, 2, 4);
}

// Builds a cursor at its first use and keeps it for all panes. The map has no lock and the cursors
// are made from pixmaps, so this belongs on the window thread.
const QCursor& PaneCursor(int id)
{
    static std::map<int, QCursor> cursors;
    auto it = cursors.find(id);
    if (it == cursors.end())
        it = cursors.emplace(id, MakeCursor(id)).first;
    return it->second;
}

} // namespace

CVideoPane::CVideoPane(IPaneHost* host, int pane, QWidget* parent) : QWidget(parent), m_pHost(host), m_nPane(pane)
{
    m_renderer.SetPane(pane);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    m_pTimers->SetTimer(PANE_TIMER, 200);
    show();
}

CVideoPane::~CVideoPane()
{
    // The timer goes first so that no tick can walk the snapshot list while its windows are being
    // deleted. Deleting them here also takes them off the pane's child list before QWidget deletes
    // what is left on it.
    m_pTimers.reset();
    for (CSnapshotWnd* s : m_vSnapshots)
        delete s;
}

bool CVideoPane::ComputePtzRegions(int width, int height, std::array<win::RECT, 9>& r)
{
    const int cw = width / 3;
    const int ch = height / 3;
    if (cw == 0 || ch == 0)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            win::RECT& c = r[static_cast<std::size_t>(row * 3 + col)];
            c.left = cw * col;
            c.top = ch * row;
            // The last column and row take the remainder of the division: a width of 100 gives cw
            // 33 and columns 0-33, 33-66 and 66-100, so no strip at the edge is left out.
            c.right = col == 2 ? width : cw * (col + 1);
            c.bottom = row == 2 ? height : ch * (row + 1);
        }
    return true;
}

int CVideoPane::PtzCommandOfRegion(int region)
{
    // Indexed row by row from the top left; the commands run clockwise from 1 at the top to 8 at
    // the top left. 0 stands for the centre and for a region out of range.
    static const int commands[9] = {8, 1, 2, 7, 0, 3, 6, 5, 4};
    return region >= 0 && region < 9 ? commands[region] : 0;
}

int CVideoPane::CursorOfRegion(int region)
{
    static const int cursors[9] = {141, 142, 143, 137, 0, 144, 138, 139, 140};
    return region >= 0 && region < 9 ? cursors[region] : 0;
}

int CVideoPane::RegionAt(const QPoint& point) const
{
    for (int i = 0; i < 9; ++i) {
        if (i == 4)
            continue;
        const win::RECT& r = m_regions[static_cast<std::size_t>(i)];
        if (point.x() >= r.left && point.x() < r.right && point.y() >= r.top && point.y() < r.bottom)
            return i;
    }
    return -1;
}

void CVideoPane::SetCursorId(int id)
{
    m_nCursorId = id;
    if (id == 0)
        unsetCursor();
    else
        setCursor(PaneCursor(id));
}

void CVideoPane::RequestRepaint()
{
    // Safe from any thread: the repaint itself runs on the window thread.
    // One request waits at a time; pictures that come meanwhile are shown by
    // the same repaint, so a busy window thread is not handed a queue of
    // them.
    if (m_bRepaintPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update(), so a picture that comes from now on posts a request of its
            // own instead of relying on this one.
            m_bRepaintPosted = false;
            update();
        },
        Qt::QueuedConnection);
}

// Takes the size from the atomics and not from size(), because this can run off the window thread.
void CVideoPane::DrawWith(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                          int camera, const win::BYTE* picture, int width, int height)
{
    m_renderer.Update(QSize(m_nWidth.load(), m_nHeight.load()), m_bSelected.load(), m_recorder.IsRecording(),
                      m_nSwitchState.load(), kind, m_nPane, siteName, time, cameraName, camera, picture, width,
                      height);
    RequestRepaint();
}

void CVideoPane::Draw(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                      int camera, const win::BYTE* picture, int width, int height)
{
    if (kind == 0 && m_recorder.IsRecording())
        m_recorder.Stop();
    DrawWith(kind, siteName, time, cameraName, camera, picture, width, height);
}

void CVideoPane::DrawPaced(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                           int camera, const win::BYTE* picture, int width, int height)
{
    DrawWith(kind, siteName, time, cameraName, camera, picture, width, height);
}

void CVideoPane::DrawPacedExchange(const char* siteName, const win::SYSTEMTIME* time, const char* cameraName,
                                   int camera, std::unique_ptr<win::BYTE[]>& picture, int width, int height)
{
    m_renderer.UpdateExchange(QSize(m_nWidth.load(), m_nHeight.load()), m_bSelected.load(), m_recorder.IsRecording(),
                              m_nSwitchState.load(), m_nPane, siteName, time, cameraName, camera, picture, width,
                              height);
    RequestRepaint();
}

void CVideoPane::SetSelected(bool on)
{
    if (m_bSelected.exchange(on) == on)
        return;
    m_renderer.Draw(size(), on, m_recorder.IsRecording(), m_nSwitchState.load());
    update();
}

void CVideoPane::SetSwitchState(int state)
{
    if (m_nSwitchState.exchange(state) == state)
        return;
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), state);
    update();
}

void CVideoPane::SetStatusWord(const std::string& word)
{
    if (m_renderer.StatusWord() == word)
        return;
    m_renderer.SetStatusWord(word);
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), m_nSwitchState.load());
    update();
}

void CVideoPane::SetRecordNote(const std::string& word)
{
    if (m_renderer.RecordNote() == word)
        return;
    m_renderer.SetRecordNote(word);
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), m_nSwitchState.load());
    update();
}

void CVideoPane::SetCaptionBits(int bits)
{
    m_renderer.SetCaptionBits(bits);
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), m_nSwitchState.load());
    update();
}

// A start needs a picture on show, no recording running, an accepted site version, no active
// camera switching and a folder, tested in that order. Only the version refusal shows a message:
// 1003 is refused, 1005 goes on. Without a host the version counts as 0 and the folder test then
// refuses. Stopping needs none of these.
void CVideoPane::SetRecording(bool on)
{
    const bool recording = m_recorder.IsRecording();
    // Comes before the tests, so it runs even when the request is refused or changes nothing.
    m_recorder.RestartKeyRule();
    if ((on && m_renderer.Face() != FACE_PICTURE) || on == recording)
        return;
    if (on) {
        const int version = m_pHost ? m_pHost->GetSiteVersion(m_nPane) : 0;
        if (version >= 1001 && version <= 1004) {
            ShowSkinMessage("DVR is Old Version! Save Failure", this);
            return;
        }
        if (m_nSwitchState.load() == 1)
            return;
        char folder[260] = {};
        if (!m_pHost || !m_pHost->GetRecordingFolder(folder, sizeof folder) || !folder[0])
            return;
        win::SYSTEMTIME now{};
        win::GetLocalTime(&now);
        const std::string path = RecordingFileName(win::NativePath(folder), m_nPane, now);
        if (!m_recorder.Start(path)) {
            if (m_pHost)
                m_pHost->OnRecordingFailed(m_nPane);
            return;
        }
        m_renderer.SetRecordNote({});
        if (m_pHost)
            m_pHost->OnRecordingStarted(m_nPane);
    } else {
        m_recorder.Stop();
    }
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), m_nSwitchState.load());
    update();
}

void CVideoPane::RecordFrame(int camera, const win::SYSTEMTIME& time, const win::BYTE* frame, int sizeCode,
                             int length, int codec, int frameKind, const tagTEXT_HEADER* textHeader,
                             const char* text)
{
    const bool before = m_recorder.IsRecording();
    m_recorder.RecordFrame(camera, time, frame, sizeCode, length, codec, frameKind, textHeader, text,
                           m_nSwitchState.load());
    // Recording on before the call and off after it is taken as a lost clip. This may be the
    // network thread, so the repaint is queued.
    if (before && !m_recorder.IsRecording()) {
        RequestRepaint();
        if (m_pHost)
            m_pHost->OnRecordingFailed(m_nPane);
    }
}

void CVideoPane::OnTimer(win::UINT id)
{
    if (id != PANE_TIMER)
        return;
    // The stop repeats the command that wheelEvent started, 10 for state 2 and 11 for state 1,
    // with 1 in place of 0.
    if (m_nWheelState != 0 && win::GetTickCount64() - m_ullLastWheel > kWheelStopMs) {
        m_pHost->SendPtzCommand(m_nPane, m_nWheelState == 2 ? 10 : 11, 1, -1);
        m_nWheelState = 0;
        SetCursorId(0);
    }
    m_recorder.Tick();
    // Walks backwards because erase() returns the element after the erased one, which the next
    // --it steps back from. deleteLater() lets the window finish an event it may still be
    // handling.
    for (auto it = m_vSnapshots.end(); it != m_vSnapshots.begin();) {
        --it;
        if ((*it)->IsClosed()) {
            (*it)->deleteLater();
            it = m_vSnapshots.erase(it);
        }
    }
}

void CVideoPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_renderer.Blit(p, size());
    const std::uint32_t serial = m_renderer.PictureSerial();
    if (serial != m_uLastPaintedSerial) {
        m_uLastPaintedSerial = serial;
        ++m_ullPainted;
    }
}

void CVideoPane::resizeEvent(QResizeEvent*)
{
    m_nWidth = width();
    m_nHeight = height();
    // A pane under 3 pixels wide or high keeps its former regions. No update() follows, as Qt
    // sends a paint event after a resize.
    ComputePtzRegions(width(), height(), m_regions);
    m_renderer.Draw(size(), m_bSelected.load(), m_recorder.IsRecording(), m_nSwitchState.load());
}

void CVideoPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bPressed = true;
    if (m_pHost)
        m_pHost->SelectPane(m_nPane);
    if (m_bPtzMouse)
        setFocus();
}

void CVideoPane::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    if (!m_bPtzMouse) {
        if (m_bPressed && m_pHost) {
            m_pHost->SetDragSource(m_nPane);
            SetCursorId(PANE_CURSOR_DRAG);
        }
        return;
    }
    if (!m_bPressed)
        return;
    // Dragging from region 1 to region 2: the first move in 1 sends command 1 with 0, the first in
    // 2 sends command 1 with 1 and clears the held region, and the next in 2 sends command 2 with
    // 0. Over the centre or outside, RegionAt gives -1 and a running direction goes on.
    const int region = RegionAt(event->position().toPoint());
    SetCursorId(CursorOfRegion(region));
    if (region < 0 || region == m_nHeldRegion)
        return;
    if (m_nHeldRegion < 0) {
        m_pHost->SendPtzCommand(m_nPane, PtzCommandOfRegion(region), 0, -1);
        m_nHeldRegion = region;
    } else {
        // The running direction stops first; the next move starts the new one.
        m_pHost->SendPtzCommand(m_nPane, PtzCommandOfRegion(m_nHeldRegion), 1, -1);
        m_nHeldRegion = -1;
    }
}

void CVideoPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_bPtzMouse) {
        if (m_bPressed && m_nHeldRegion >= 0)
            m_pHost->SendPtzCommand(m_nPane, PtzCommandOfRegion(m_nHeldRegion), 1, -1);
        m_nHeldRegion = -1;
        SetCursorId(0);
    } else if (!rect().contains(event->position().toPoint()) && parentWidget()) {
        // The press began here and ended over another pane: that pane takes
        // the drop, as the pane under a released button would.
        const QPoint at = parentWidget()->mapFromGlobal(event->globalPosition().toPoint());
        if (auto* target = qobject_cast<CVideoPane*>(parentWidget()->childAt(at)))
            target->OnDrop();
        SetCursorId(0);
    } else {
        SetCursorId(0);
    }
    m_bPressed = false;
}

void CVideoPane::OnDrop()
{
    if (!m_bPressed && m_pHost)
        m_pHost->DropOnPane(m_nPane);
    m_bPressed = false;
}

void CVideoPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this event in place of the second press; with the flag cleared, a small move during
    // the second click does not start a drag.
    m_bPressed = false;
    if (m_pHost)
        m_pHost->OnPaneDoubleClick(m_nPane);
}

void CVideoPane::wheelEvent(QWheelEvent* event)
{
    const int direction = event->angleDelta().y() > 0 ? 1 : 2;
    // The first event starts a zoom, and more of the same direction only renew the time. The
    // opposite direction first stops the running zoom and needs one more event to start: up, down,
    // down sends 11 start, 11 stop, 10 start.
    if (direction != m_nWheelState) {
        if (m_nWheelState != 0) {
            m_pHost->SendPtzCommand(m_nPane, m_nWheelState == 2 ? 10 : 11, 1, -1);
            SetCursorId(0);
            m_nWheelState = 0;
        } else {
            m_pHost->SendPtzCommand(m_nPane, direction == 1 ? 11 : 10, 0, -1);
            SetCursorId(direction == 1 ? 132 : 131);
            m_nWheelState = direction;
        }
    }
    m_ullLastWheel = win::GetTickCount64();
    event->accept();
}

QMenu* CVideoPane::BuildContextMenu()
{
    // Built anew each time so that ticks and greyed items match the present state. The pane owns
    // the menu, and the returned pointer is good only until the next build.
    delete m_pMenu;
    m_pMenu = new QMenu(this);
    const bool picture = m_renderer.Face() == FACE_PICTURE;
    const int switching = m_nSwitchState.load();
    struct Item {
        int id, text;
    };
    for (const Item& item : {Item{PANE_COMMAND_RECORD, 149}, Item{PANE_COMMAND_SNAPSHOT, 148},
                             Item{PANE_COMMAND_SWITCHING, 73}}) {
        QAction* action = m_pMenu->addAction(gdi::FromAnsi(GetSkinText(item.text)));
        action->setData(item.id);
        action->setEnabled(picture);
        if (item.id == PANE_COMMAND_RECORD && picture) {
            action->setCheckable(true);
            action->setChecked(m_recorder.IsRecording());
        }
        if (item.id == PANE_COMMAND_SWITCHING && picture) {
            // State 0 greys the item, 1 shows it ticked and 2 offers it unticked.
            action->setEnabled(switching != 0);
            action->setCheckable(switching != 0);
            action->setChecked(switching == 1);
        }
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    return m_pMenu;
}

void CVideoPane::contextMenuEvent(QContextMenuEvent* event)
{
    BuildContextMenu()->popup(event->globalPos());
}

void CVideoPane::OnCommand(int id)
{
    switch (id) {
    case PANE_COMMAND_RECORD:
        SetRecording(!m_recorder.IsRecording());
        break;
    case PANE_COMMAND_SNAPSHOT: {
        // popup() does not block, so the picture may have gone while the menu was open.
        if (m_renderer.Face() != FACE_PICTURE)
            break;
        auto* snapshot = new CSnapshotWnd(this);
        snapshot->SetPicture(m_renderer.Snapshot());
        m_vSnapshots.push_back(snapshot);
        break;
    }
    case PANE_COMMAND_SWITCHING:
        // This only asks the host; m_nSwitchState itself changes when SetSwitchState is called.
        if (m_nSwitchState.load() == 1)
            m_pHost->StopSwitching(m_nPane);
        else if (m_nSwitchState.load() == 2)
            m_pHost->StartSwitching(m_nPane);
        break;
    default: break;
    }
}
