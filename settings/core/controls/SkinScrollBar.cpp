#include "SkinScrollBar.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "MemoryDC.h"
#include "SkinDefs.h"
#include "SkinListCtrl.h"
#include "SkinScrollBarModel.h"
#include "SkinWindowBase.h"
#include "TrackModel.h"

#include <QMouseEvent>
#include <QPainter>

using namespace skintrack;

CSkinScrollBar::CSkinScrollBar(QWidget* parent) : QWidget(parent)
{
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
}

CSkinScrollBar::~CSkinScrollBar() = default;

win::BOOL CSkinScrollBar::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, CSkinListCtrl* list,
                                 const QImage& firstArrow, const QImage& secondArrow, const QImage& thumb,
                                 const QImage& track)
{
    if (!parent || !rect)
        return win::FALSE;
    m_bHorizontal = (style & 1) == 0;
    setParent(parent);
    SetDlgCtrlID(this, IDC_STATIC_PIECE);
    setGeometry(gdi::ToQRect(*rect));
    setVisible((style & WS_VISIBLE) != 0);
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    m_pList = list;
    m_imgFirst = firstArrow;
    m_imgSecond = secondArrow;
    m_imgThumb = thumb;
    m_imgTrack = track;
    return win::TRUE;
}

int CSkinScrollBar::Length() const
{
    return AxisLength(m_rcClient, m_bHorizontal);
}

int CSkinScrollBar::Thickness() const
{
    return AxisThickness(m_rcClient, m_bHorizontal);
}

void CSkinScrollBar::SyncWithList()
{
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    if (m_pList) {
        const int bar = m_bHorizontal ? SB_HORZ : SB_VERT;
        Thumb() = skinscroll::ThumbFromScroll(m_pList->GetScrollPos(bar), m_pList->GetScrollLimit(bar), Length());
    }
    Thumb() = ClampThumb(Thumb(), Length());
    update();
}

void CSkinScrollBar::LineUp()
{
    if (m_pList)
        m_pList->SendVScroll(SB_LINEUP);
    SyncWithList();
}

void CSkinScrollBar::LineDown()
{
    if (m_pList)
        m_pList->SendVScroll(SB_LINEDOWN);
    SyncWithList();
}

void CSkinScrollBar::PageUp()
{
    if (m_pList)
        m_pList->SendVScroll(SB_PAGEUP);
    SyncWithList();
}

void CSkinScrollBar::PageDown()
{
    if (m_pList)
        m_pList->SendVScroll(SB_PAGEDOWN);
    SyncWithList();
}

void CSkinScrollBar::LineLeft()
{
    if (m_pList)
        m_pList->SendHScroll(SB_LINELEFT);
    SyncWithList();
}

void CSkinScrollBar::LineRight()
{
    if (m_pList)
        m_pList->SendHScroll(SB_LINERIGHT);
    SyncWithList();
}

void CSkinScrollBar::LineToStart()
{
    if (m_bHorizontal)
        LineLeft();
    else
        LineUp();
}

void CSkinScrollBar::LineToEnd()
{
    if (m_bHorizontal)
        LineRight();
    else
        LineDown();
}

void CSkinScrollBar::TrackToStart()
{
    if (m_bHorizontal)
        LineLeft();
    else
        PageUp();
}

void CSkinScrollBar::TrackToEnd()
{
    if (m_bHorizontal)
        LineRight();
    else
        PageDown();
}

void CSkinScrollBar::DragThumb()
{
    Thumb() = ClampThumb(Thumb(), Length());
    if (!m_pList)
        return;
    const int bar = m_bHorizontal ? SB_HORZ : SB_VERT;
    const auto move = skinscroll::DragScroll(Thumb(), m_pList->GetScrollPos(bar), m_pList->GetScrollLimit(bar),
                                             Length(), m_pList->GetItemCount() > 0 ? m_pList->GetItemHeight() : 0,
                                             m_bHorizontal);
    if (move)
        m_pList->Scroll(move->cx, move->cy);
}

void CSkinScrollBar::OnTimer(win::UINT id)
{
    if (id == TIMER_DELAY) {
        m_pTimers->KillTimer(TIMER_DELAY);
        if (m_bFirstHeld || m_bSecondHeld || m_bTrackHeld)
            m_pTimers->SetTimer(TIMER_REPEAT, REPEAT_MS);
        return;
    }
    if (id != TIMER_REPEAT)
        return;
    QPointer<CSkinScrollBar> self(this);
    if (m_bFirstHeld)
        LineToStart();
    if (self && m_bSecondHeld)
        LineToEnd();
    if (!self || !m_bTrackHeld)
        return;
    if (Thumb() < m_nPress && m_nTrackDirection == 1)
        TrackToEnd();
    else if (!(Thumb() < m_nPress) && m_nTrackDirection == 2)
        TrackToStart();
    else
        m_pTimers->KillTimer(TIMER_REPEAT);  // the thumb has reached the press
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    switch (HitTest(along, across, Thumb(), Length(), Thickness())) {
    case EHit::Thumb: m_bThumbArmed = true; break;
    case EHit::SecondArrow:
        m_bSecondHeld = true;
        m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
        break;
    case EHit::Track:
        m_bTrackHeld = true;
        m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
        m_nPress = along;
        if (Thumb() < m_nPress) {
            m_nTrackDirection = 1;
            TrackToEnd();
        } else {
            m_nTrackDirection = 2;
            TrackToStart();
        }
        break;
    case EHit::FirstArrow:
        m_bFirstHeld = true;
        m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
        break;
    }
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bThumbArmed)
        m_bDragging = true;
    if (!m_bDragging)
        return;
    const QPoint at = event->position().toPoint();
    Thumb() = (m_bHorizontal ? at.x() : at.y()) - ARROW / 2;
    QPointer<CSkinScrollBar> self(this);
    DragThumb();
    if (self)
        update();  // the thumb follows the mouse, not the list's exact place
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    SyncWithList();
    m_pTimers->KillTimer(TIMER_REPEAT);
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    QPointer<CSkinScrollBar> self(this);
    if (OnFirstArrow(along, across, Thickness()))
        LineToStart();
    else if (OnSecondArrow(along, across, Length(), Thickness()))
        LineToEnd();
    if (!self)
        return;
    m_bFirstHeld = m_bSecondHeld = m_bTrackHeld = false;
    m_bThumbArmed = m_bDragging = false;
    m_nPress = 0;
    m_nTrackDirection = 0;
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC screen(&painter);
    const win::RECT c = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    CMemoryDC dc(&screen, c);
    const int a = ARROW;
    const int p = Thumb();
    if (m_bHorizontal) {
        const win::RECT first{c.left, c.top, c.left + a, c.bottom};
        dc.StretchPicture(first, m_imgFirst);
        dc.FrameRect(first, SKIN_FRAME_COLOR);
        const win::RECT thumb{c.left + p, c.top, c.left + p + a, c.bottom};
        const int centre = c.left + p + a / 2;
        dc.StretchPicture(win::RECT{centre, c.top, c.right - a, c.bottom}, m_imgTrack);
        dc.StretchPicture(win::RECT{c.left + a, c.top, centre, c.bottom}, m_imgTrack);
        const win::RECT second{c.right - a, c.top, c.right, c.bottom};
        dc.StretchPicture(second, m_imgSecond);
        dc.FrameRect(second, SKIN_FRAME_COLOR);
        dc.StretchPicture(thumb, m_imgThumb);
    } else {
        const win::RECT first{c.left, c.top, c.right, c.top + a};
        dc.StretchPicture(first, m_imgFirst);
        dc.FrameRect(first, SKIN_FRAME_COLOR);
        const win::RECT thumb{c.left, c.top + p, c.right, c.top + p + a};
        const int centre = c.top + p + a / 2;
        dc.StretchPicture(win::RECT{c.left, centre, c.right, c.bottom - a}, m_imgTrack);
        dc.StretchPicture(win::RECT{c.left, c.top + a, c.right, centre}, m_imgTrack);
        const win::RECT second{c.left, c.bottom - a, c.right, c.bottom};
        dc.StretchPicture(second, m_imgSecond);
        dc.FrameRect(second, SKIN_FRAME_COLOR);
        dc.StretchPicture(thumb, m_imgThumb);
    }
    dc.FrameRect(c, SKIN_FRAME_COLOR);
}
