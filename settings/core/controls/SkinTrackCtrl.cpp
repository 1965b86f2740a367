/*
 * Handles the mouse, timing and painting of the skinned bars, leaving the meaning of a step, track
 * press or drag to virtual methods. A press sets a held flag or arms the thumb; while a flag is
 * held, a delay timer hands over to a repeat timer that calls the step methods. Release snaps the
 * thumb, steps if it is over an arrow, then clears the flags. Steps and drags may run code that
 * destroys the control, so a QPointer is checked before members are used again.
 */
#include "SkinTrackCtrl.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "MemoryDC.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"
#include "TrackModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace skintrack;

CSkinTrackCtrl::CSkinTrackCtrl(QWidget* parent) : QWidget(parent)
{
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
}

CSkinTrackCtrl::~CSkinTrackCtrl() = default;

void CSkinTrackCtrl::Place(QWidget* parent, int id, const win::RECT& rect, win::DWORD style)
{
    // Comes first because a change of parent hides a Qt widget; visibility has to be set
    // afterwards.
    setParent(parent);
    SetDlgCtrlID(this, id);
    setGeometry(gdi::ToQRect(rect));
    setVisible((style & WS_VISIBLE) != 0);
}

int CSkinTrackCtrl::Length() const
{
    return AxisLength(m_rcClient, m_bHorizontal);
}

int CSkinTrackCtrl::Thickness() const
{
    return AxisThickness(m_rcClient, m_bHorizontal);
}

void CSkinTrackCtrl::Hold(bool& held)
{
    held = true;
    m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
}

void CSkinTrackCtrl::HoldTrack()
{
    Hold(m_bTrackHeld);
}

void CSkinTrackCtrl::StopRepeat()
{
    // The held flag stays set until release, but the one-shot delay has already ended, so nothing
    // restarts the repeat.
    m_pTimers->KillTimer(TIMER_REPEAT);
}

void CSkinTrackCtrl::OnTimer(win::UINT id)
{
    if (id == TIMER_DELAY) {
        m_pTimers->KillTimer(TIMER_DELAY);
        // A short click is over before the delay ends: release leaves this timer running but
        // clears the flags, so no repeat starts.
        if (m_bFirstHeld || m_bSecondHeld || m_bTrackHeld)
            m_pTimers->SetTimer(TIMER_REPEAT, REPEAT_MS);
        return;
    }
    if (id != TIMER_REPEAT)
        return;
    QPointer<CSkinTrackCtrl> self(this);
    if (m_bFirstHeld)
        StepToStart();
    if (self && m_bSecondHeld)
        StepToEnd();
    if (self && m_bTrackHeld)
        RepeatTrack();
}

void CSkinTrackCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    switch (HitTest(along, across, Thumb(), Length(), Thickness())) {
    case EHit::Thumb: m_bThumbArmed = true; break;
    case EHit::SecondArrow: Hold(m_bSecondHeld); break;
    case EHit::Track: PressTrack(along); break;
    case EHit::FirstArrow: Hold(m_bFirstHeld); break;
    }
}

void CSkinTrackCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // A click without movement leaves the thumb undragged; the first move after arming starts the
    // drag.
    if (m_bThumbArmed)
        m_bDragging = true;
    if (!m_bDragging || !CanMoveThumb())
        return;
    const QPoint at = event->position().toPoint();
    // The thumb is ARROW long, so taking off half of that keeps its middle under the mouse.
    Thumb() = (m_bHorizontal ? at.x() : at.y()) - ARROW / 2;
    QPointer<CSkinTrackCtrl> self(this);
    ThumbDragged();
    if (self)
        update();  // the thumb where the mouse put it, not where the value would
}

void CSkinTrackCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    SnapThumb();
    // Stopped while the control still exists, since the step below may destroy it.
    m_pTimers->KillTimer(TIMER_REPEAT);
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    QPointer<CSkinTrackCtrl> self(this);
    if (OnFirstArrow(along, across, Thickness()))
        StepToStart();
    else if (OnSecondArrow(along, across, Length(), Thickness()))
        StepToEnd();
    if (!self)
        return;
    m_bFirstHeld = m_bSecondHeld = m_bTrackHeld = false;
    m_bThumbArmed = m_bDragging = false;
}

void CSkinTrackCtrl::PaintBar(const win::RECT& c, ELook look, bool thumb)
{
    QPainter painter(this);
    CDC screen(&painter);
    CMemoryDC dc(&screen, c);
    const int a = ARROW;
    const int p = Thumb();
    // A horizontal slider starts its track and second arrow pictures one pixel lower and draws its
    // outer frame before the thumb, which covers it; the other forms draw the frame last, over the
    // thumb.
    const bool low = look == ELook::Slider && m_bHorizontal;
    const int down = low ? 1 : 0;
    win::RECT first, second, moving, toEnd, toStart;
    if (m_bHorizontal) {
        // The track picture is drawn twice, from each arrow to the thumb's centre, so the seam
        // lies under a drawn thumb. With c.left 0 and p 60, the halves meet at 60 + a / 2.
        const int centre = c.left + p + a / 2;
        first = win::RECT{c.left, c.top, c.left + a, c.bottom};
        moving = win::RECT{c.left + p, c.top, c.left + p + a, c.bottom};
        toEnd = win::RECT{centre, c.top + down, c.right - a, c.bottom};
        toStart = win::RECT{c.left + a, c.top + down, centre, c.bottom};
        second = win::RECT{c.right - a, c.top, c.right, c.bottom};
    } else {
        const int centre = c.top + p + a / 2;
        first = win::RECT{c.left, c.top, c.right, c.top + a};
        moving = win::RECT{c.left, c.top + p, c.right, c.top + p + a};
        toEnd = win::RECT{c.left, centre, c.right, c.bottom - a};
        toStart = win::RECT{c.left, c.top + a, c.right, centre};
        second = win::RECT{c.left, c.bottom - a, c.right, c.bottom};
    }
    dc.StretchPicture(first, m_imgFirst);
    dc.FrameRect(first, SKIN_FRAME_COLOR);
    dc.StretchPicture(toEnd, m_imgTrack);
    dc.StretchPicture(toStart, m_imgTrack);
    dc.StretchPicture(win::RECT{second.left, second.top + down, second.right, second.bottom}, m_imgSecond);
    dc.FrameRect(second, SKIN_FRAME_COLOR);
    if (low)
        dc.FrameRect(c, SKIN_FRAME_COLOR);
    if (thumb)
        dc.StretchPicture(moving, m_imgThumb);
    if (!low)
        dc.FrameRect(c, SKIN_FRAME_COLOR);
}
