/*
 * Turns presses, repeats and drags on the bar into scroll requests to the list, and derives the
 * thumb from the list's own position. Steps and pages pass through SendToList, which reads back
 * where the list really went, so the thumb stops where the list stops. Dragging runs the other
 * way: the thumb leads and the list is scrolled by the difference. Both conversions take their
 * length from m_rcClient, so syncs and presses refresh it first.
 */
#include "SkinScrollBar.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinListCtrl.h"
#include "SkinScrollBarModel.h"
#include "TrackModel.h"

#include <QMouseEvent>

using namespace skintrack;

CSkinScrollBar::CSkinScrollBar(QWidget* parent) : CSkinTrackCtrl(parent) {}

CSkinScrollBar::~CSkinScrollBar() = default;

win::BOOL CSkinScrollBar::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, CSkinListCtrl* list,
                                 const QImage& firstArrow, const QImage& secondArrow, const QImage& thumb,
                                 const QImage& track)
{
    if (!parent || !rect)
        return win::FALSE;
    m_bHorizontal = (style & 1) == 0;
    Place(parent, IDC_STATIC_PIECE, *rect, style);
    // Read after Place, which has just given the widget its size.
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    m_pList = list;
    m_imgFirst = firstArrow;
    m_imgSecond = secondArrow;
    m_imgThumb = thumb;
    m_imgTrack = track;
    return win::TRUE;
}

void CSkinScrollBar::SyncWithList()
{
    m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    if (m_pList) {
        const int bar = m_bHorizontal ? SB_HORZ : SB_VERT;
        Thumb() = skinscroll::ThumbFromScroll(m_pList->GetScrollPos(bar), m_pList->GetScrollLimit(bar), Length());
    }
    // Matters when the list is gone: the thumb then keeps its old place, which a shorter bar may
    // no longer allow.
    Thumb() = ClampThumb(Thumb(), Length());
    update();
}

void CSkinScrollBar::SendToList(bool vertical, int code)
{
    if (m_pList) {
        if (vertical)
            m_pList->SendVScroll(code);
        else
            m_pList->SendHScroll(code);
    }
    SyncWithList();
}

void CSkinScrollBar::LineUp()
{
    SendToList(true, SB_LINEUP);
}

void CSkinScrollBar::LineDown()
{
    SendToList(true, SB_LINEDOWN);
}

void CSkinScrollBar::PageUp()
{
    SendToList(true, SB_PAGEUP);
}

void CSkinScrollBar::PageDown()
{
    SendToList(true, SB_PAGEDOWN);
}

void CSkinScrollBar::LineLeft()
{
    SendToList(false, SB_LINELEFT);
}

void CSkinScrollBar::LineRight()
{
    SendToList(false, SB_LINERIGHT);
}

void CSkinScrollBar::StepToStart()
{
    if (m_bHorizontal)
        LineLeft();
    else
        LineUp();
}

void CSkinScrollBar::StepToEnd()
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
    // The request is a distance, so the current position goes in; height 0 for an empty list turns
    // a vertical request into no movement.
    const auto move = skinscroll::DragScroll(Thumb(), m_pList->GetScrollPos(bar), m_pList->GetScrollLimit(bar),
                                             Length(), m_pList->GetItemCount() > 0 ? m_pList->GetItemHeight() : 0,
                                             m_bHorizontal);
    if (move)
        m_pList->Scroll(move->cx, move->cy);
}

void CSkinScrollBar::PressTrack(int along)
{
    HoldTrack();
    // Kept for RepeatTrack, because the thumb moves between requests while the press stays put.
    m_nPress = along;
    if (Thumb() < m_nPress) {
        m_nTrackDirection = 1;
        TrackToEnd();
    } else {
        m_nTrackDirection = 2;
        TrackToStart();
    }
}

void CSkinScrollBar::RepeatTrack()
{
    // The first direction is kept, so a thumb that jumps past the press stops instead of paging
    // back and forth around it. Pressed at 100 with the thumb at 40, pages may bring it to 80 and
    // then 120; at 120 neither test holds and the repeat ends.
    if (Thumb() < m_nPress && m_nTrackDirection == 1)
        TrackToEnd();
    else if (!(Thumb() < m_nPress) && m_nTrackDirection == 2)
        TrackToStart();
    else
        StopRepeat();  // the thumb has reached the press
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_rcClient = gdi::FromQRect(QRect(QPoint(0, 0), size()));
    CSkinTrackCtrl::mousePressEvent(event);
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    PaintBar(gdi::FromQRect(QRect(QPoint(0, 0), size())), ELook::ScrollBar, true);
}
