#include "SkinSlider.h"

#include "Gdi.h"
#include "MemoryDC.h"
#include "SkinDefs.h"
#include "SkinSliderModel.h"
#include "SkinWindowBase.h"
#include "TrackModel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

using namespace skintrack;

CSkinSlider::CSkinSlider(QWidget* parent) : QWidget(parent)
{
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
}

CSkinSlider::~CSkinSlider() = default;

win::BOOL CSkinSlider::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id,
                              const QImage* skin, const win::RECT* firstArrow, const win::RECT* secondArrow,
                              const win::RECT* thumb, const win::RECT* track)
{
    if (!parent || !rect)
        return win::FALSE;
    m_bHorizontal = (style & 1) == 0;
    const int length = m_bHorizontal ? rect->right - rect->left : rect->bottom - rect->top;
    if (length < MIN_LENGTH)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    setVisible((style & WS_VISIBLE) != 0);

    const win::RECT* parts[4] = {firstArrow, secondArrow, thumb, track};
    QImage* pictures[4] = {&m_imgFirst, &m_imgSecond, &m_imgThumb, &m_imgTrack};
    for (int i = 0; i < 4; ++i) {
        if (!parts[i] || !skin)
            return win::FALSE;
        *pictures[i] = gdi::CopyPart(*skin, *parts[i]);
    }
    // The client rectangle is taken once: later resizing does not change
    // the drawing.
    m_rcClient = win::RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    m_pOwner = parent;
    return win::TRUE;
}

int CSkinSlider::Length() const
{
    return AxisLength(m_rcClient, m_bHorizontal);
}

int CSkinSlider::Thickness() const
{
    return AxisThickness(m_rcClient, m_bHorizontal);
}

void CSkinSlider::SetRange(int minimum, int maximum, win::BOOL redraw)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_nSpan = std::abs(maximum - minimum);
    if (redraw)
        update();
}

int CSkinSlider::SetPos(int position, win::BOOL redraw)
{
    const int old = m_nPos;
    m_nPos = position;
    PlaceThumb();
    if (redraw)
        update();
    return old;
}

void CSkinSlider::PlaceThumb()
{
    Thumb() = skinslider::ThumbFromPos(m_nPos, m_nSpan, Length());
    update();
}

void CSkinSlider::ThumbToPos()
{
    Thumb() = ClampThumb(Thumb(), Length());
    if (const auto pos = skinslider::PosFromThumb(Thumb(), m_nSpan, Length()))
        m_nPos = *pos;
}

void CSkinSlider::SendScroll(int code, int pos)
{
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinSlider> self(this);
    emit Scroll(id, code, pos);
    if (!self || !m_pOwner)
        return;
    if (CSkinWindowBase* owner = CSkinWindowBase::FromWidget(m_pOwner)) {
        if (m_bHorizontal)
            owner->OnHScroll(id, code, pos);
        else
            owner->OnVScroll(id, code, pos);
    }
}

void CSkinSlider::StepToStart()
{
    if (IsInert())
        return;
    if (m_nPos > 0)
        --m_nPos;
    QPointer<CSkinSlider> self(this);
    SendScroll(m_bHorizontal ? SB_LINELEFT : SB_LINEUP, 0);
    if (self)
        PlaceThumb();
}

void CSkinSlider::StepToEnd()
{
    if (IsInert())
        return;
    if (m_nPos < m_nSpan)
        ++m_nPos;
    QPointer<CSkinSlider> self(this);
    SendScroll(m_bHorizontal ? SB_LINERIGHT : SB_LINEDOWN, 0);
    if (self)
        PlaceThumb();
}

void CSkinSlider::OnTimer(win::UINT id)
{
    if (id == TIMER_DELAY) {
        m_pTimers->KillTimer(TIMER_DELAY);
        if (m_bFirstHeld || m_bSecondHeld)
            m_pTimers->SetTimer(TIMER_REPEAT, REPEAT_MS);
        return;
    }
    if (id != TIMER_REPEAT)
        return;
    QPointer<CSkinSlider> self(this);
    if (m_bFirstHeld)
        StepToStart();
    if (self && m_bSecondHeld)
        StepToEnd();
}

void CSkinSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    switch (HitTest(along, across, Thumb(), Length(), Thickness())) {
    case EHit::Thumb: m_bThumbArmed = true; break;
    case EHit::SecondArrow:
        m_bSecondHeld = true;
        m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
        break;
    case EHit::Track:
        // The thumb jumps to the press at once, without repeat.
        if (IsInert() || TrackSpan(Length()) <= 0)
            break;
        Thumb() = along - ARROW / 2;
        ThumbToPos();
        update();
        SendScroll(SB_THUMBTRACK, m_nPos);
        break;
    case EHit::FirstArrow:
        m_bFirstHeld = true;
        m_pTimers->SetTimer(TIMER_DELAY, DELAY_MS);
        break;
    }
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bThumbArmed)
        m_bDragging = true;
    if (!m_bDragging || IsInert() || TrackSpan(Length()) <= 0)
        return;
    const QPoint at = event->position().toPoint();
    Thumb() = (m_bHorizontal ? at.x() : at.y()) - ARROW / 2;
    ThumbToPos();
    QPointer<CSkinSlider> self(this);
    SendScroll(SB_THUMBTRACK, m_nPos);
    if (self)
        update();  // the thumb where the mouse put it
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    PlaceThumb();  // after a drag the thumb snaps to its value
    m_pTimers->KillTimer(TIMER_REPEAT);
    const QPoint at = event->position().toPoint();
    const auto [along, across] = ToAxis(at.x(), at.y(), m_bHorizontal);
    QPointer<CSkinSlider> self(this);
    if (OnFirstArrow(along, across, Thickness()))
        StepToStart();
    else if (OnSecondArrow(along, across, Length(), Thickness()))
        StepToEnd();
    if (!self)
        return;
    m_bFirstHeld = m_bSecondHeld = false;
    m_bThumbArmed = false;
    m_bDragging = false;
}

void CSkinSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void CSkinSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC screen(&painter);
    CMemoryDC dc(&screen, m_rcClient);
    const win::RECT& c = m_rcClient;
    const int a = ARROW;
    const int p = Thumb();
    if (m_bHorizontal) {
        const win::RECT first{c.left, c.top, c.left + a, c.bottom};
        dc.StretchPicture(first, m_imgFirst);
        dc.FrameRect(first, SKIN_FRAME_COLOR);
        const win::RECT thumb{c.left + p, c.top, c.left + p + a, c.bottom};
        const int centre = c.left + p + a / 2;
        dc.StretchPicture(win::RECT{centre, c.top + 1, c.right - a, c.bottom}, m_imgTrack);
        dc.StretchPicture(win::RECT{c.left + a, c.top + 1, centre, c.bottom}, m_imgTrack);
        dc.FrameRect(c, SKIN_FRAME_COLOR);
        dc.StretchPicture(win::RECT{c.right - a, c.top + 1, c.right, c.bottom}, m_imgSecond);
        dc.FrameRect(win::RECT{c.right - a, c.top, c.right, c.bottom}, SKIN_FRAME_COLOR);
        if (m_nSpan != 0)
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
        if (m_nSpan != 0)
            dc.StretchPicture(thumb, m_imgThumb);
        dc.FrameRect(c, SKIN_FRAME_COLOR);
    }
}
