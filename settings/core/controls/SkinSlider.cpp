/*
 * Keeps a position counted from 0, places the thumb from it and reports the user's changes to the
 * owner. Arrow steps change the position first and derive the thumb from it; track presses and
 * drags set the thumb first and derive the position. Both end in SendScroll, whose receivers may
 * set another position or destroy the slider, so the steps check that it still exists before
 * placing the thumb. During a drag the thumb stays where the mouse put it until the release snaps
 * it to the stored position.
 */
#include "SkinSlider.h"

#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinSliderModel.h"
#include "SkinWindowBase.h"
#include "TrackModel.h"

#include <QEvent>

#include <cstdlib>

using namespace skintrack;

CSkinSlider::CSkinSlider(QWidget* parent) : CSkinTrackCtrl(parent) {}

CSkinSlider::~CSkinSlider() = default;

win::BOOL CSkinSlider::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id,
                              const QImage* skin, const win::RECT* firstArrow, const win::RECT* secondArrow,
                              const win::RECT* thumb, const win::RECT* track)
{
    if (!parent || !rect)
        return win::FALSE;
    m_bHorizontal = (style & 1) == 0;
    const int length = m_bHorizontal ? rect->right - rect->left : rect->bottom - rect->top;
    // Checked before Place, so a refusal leaves the widget's parent, id and geometry untouched.
    if (length < MIN_LENGTH)
        return win::FALSE;
    Place(parent, static_cast<int>(id), *rect, style);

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

void CSkinSlider::SetRange(int minimum, int maximum, win::BOOL redraw)
{
    m_nMin = minimum;
    m_nMax = maximum;
    // A reversed range works too: 10 to 0 gives span 10. Positions count from 0, so the minimum is
    // not added to them.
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
    // With no track span there is no answer, and the old position stays.
    if (const auto pos = skinslider::PosFromThumb(Thumb(), m_nSpan, Length()))
        m_nPos = *pos;
}

void CSkinSlider::SendScroll(int code, int pos)
{
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinSlider> self(this);
    // A slot may destroy the slider, so self is tested before m_pOwner is read; no member is used
    // after the owner's handler returns.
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
    if (m_nPos > 0)
        --m_nPos;
    QPointer<CSkinSlider> self(this);
    SendScroll(m_bHorizontal ? SB_LINELEFT : SB_LINEUP, 0);
    // Placed after the report, so the thumb shows any position the owner set meanwhile.
    if (self)
        PlaceThumb();
}

void CSkinSlider::StepToEnd()
{
    if (m_nPos < m_nSpan)
        ++m_nPos;
    QPointer<CSkinSlider> self(this);
    SendScroll(m_bHorizontal ? SB_LINERIGHT : SB_LINEDOWN, 0);
    if (self)
        PlaceThumb();
}

bool CSkinSlider::CanMoveThumb() const
{
    return TrackSpan(Length()) > 0;
}

void CSkinSlider::PressTrack(int along)
{
    if (!CanMoveThumb())
        return;
    // Centres the thumb on the press; ThumbToPos then limits it and sets the position that is
    // sent.
    Thumb() = along - ARROW / 2;
    ThumbToPos();
    update();
    SendScroll(SB_THUMBTRACK, m_nPos);
}

void CSkinSlider::ThumbDragged()
{
    ThumbToPos();
    SendScroll(SB_THUMBTRACK, m_nPos);
}

void CSkinSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    CSkinTrackCtrl::changeEvent(event);
}

void CSkinSlider::paintEvent(QPaintEvent*)
{
    // The client rectangle of creation: a later resize does not change the drawing.
    PaintBar(m_rcClient, ELook::Slider, m_nSpan != 0);
}
