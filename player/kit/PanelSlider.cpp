/*
 * Converts between positions and thumb pixels, and turns mouse and wheel input into clamped
 * position changes. User moves go through MoveBy, which stores the position, schedules a repaint
 * and then reports; SetThumbPos and SetRangeAndReset stay silent towards the owner. A press sets
 * the drag state that later moves and the release read. The release and wheel handlers send two
 * reports in a row, so they check between them that the owner has not deleted the slider.
 */
#include "PanelSlider.h"

#include "BitmapResource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

CPanelSlider::CPanelSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CPanelSlider::SetPieces(const QImage& channel, const QImage& thumb, bool bSkin)
{
    m_channel.SetBitmap(channel);
    m_thumb.SetBitmap(thumb);
    m_bSkin = bSkin;
    update();
}

bool CPanelSlider::SetBitmaps(int channelNumber, int thumbNumber, bool bSkin)
{
    const QImage channel = LoadBitmapResource(channelNumber);
    const QImage thumb = LoadBitmapResource(thumbNumber);
    SetPieces(channel, thumb, bSkin);
    return !channel.isNull() && !thumb.isNull();
}

void CPanelSlider::SetRangeAndReset(int min, int max, bool bRedraw)
{
    m_nMin = min;
    // A maximum below the minimum collapses the range to one value, which keeps the bounds valid
    // for std::clamp.
    m_nMax = std::max(min, max);
    m_nPos = m_nMin;
    if (bRedraw)
        update();
}

void CPanelSlider::SetThumbPos(int position)
{
    m_nPos = std::clamp(position, m_nMin, m_nMax);
    update();
}

int CPanelSlider::ThumbX(int position, int min, int max, int clientWidth)
{
    const int span = max - min + 7;
    if (span <= 0)
        return 5;
    // With range 0 to 100 and width 229, position 50 gives 50 * 214 / 107 + 5 = 105. Multiplying
    // first leaves only one truncation.
    return position * (clientWidth - 15) / span + 5;
}

// Adding travel - 1 rounds the quotient up. With range 0 to 100 and width 229, x 105 gives 50,
// while x 106 gives 51, whose thumb is drawn at 107.
int CPanelSlider::PositionAt(int x, int min, int max, int clientWidth)
{
    const int travel = clientWidth - 15;
    if (travel <= 0)
        return min;
    const int span = max - min + 7;
    if (x <= 5)
        return min;
    // The first position whose thumb reaches x.
    const int position = ((x - 5) * span + travel - 1) / travel;
    return std::clamp(position, min, max);
}

void CPanelSlider::paintEvent(QPaintEvent*)
{
    if (!HasBitmaps())
        return;
    QPainter painter(this);
    m_channel.DrawOpaque(painter, 0, 0);
    m_thumb.DrawTransparent(painter, ThumbX(m_nPos, m_nMin, m_nMax, width()), 0);
}

void CPanelSlider::Report(int code)
{
    if (m_pOwner)
        m_pOwner->OnPanelHScroll(this, code, m_nPos);
}

void CPanelSlider::MoveBy(int code, int position)
{
    m_nPos = std::clamp(position, m_nMin, m_nMax);
    update();
    Report(code);
}

void CPanelSlider::mousePressEvent(QMouseEvent* event)
{
    if (!m_bSkin || event->button() != Qt::LeftButton)
        return;
    m_bDragging = true;
    const int x = event->position().toPoint().x();
    const int thumb = ThumbX(m_nPos, m_nMin, m_nMax, width());
    m_nPageDirection = 0;
    if (x >= thumb && x < thumb + std::max(ThumbWidth(), 1)) {
        m_bThumbDrag = true;
        // Moves subtract this offset, so the thumb does not jump to the pointer: a thumb at 105
        // taken at 109 stores 4.
        m_nGrab = x - thumb;
    } else {
        // A press on the channel moves a page towards the press.
        m_bThumbDrag = false;
        m_nPageDirection = x < thumb ? -1 : 1;
        MoveBy(x < thumb ? TB_PAGEUP : TB_PAGEDOWN, m_nPos + m_nPageDirection * DEFAULT_PAGE);
    }
    update();
}

void CPanelSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    update();
    if (!m_bThumbDrag)
        return;
    const int position = PositionAt(event->position().toPoint().x() - m_nGrab, m_nMin, m_nMax, width());
    // Pointer moves that stay within one position send no report.
    if (position != m_nPos)
        MoveBy(TB_THUMBTRACK, position);
}

void CPanelSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bSkin || event->button() != Qt::LeftButton || !m_bDragging)
        return;
    QPointer<CPanelSlider> self(this);
    // Cleared before the reports, so an owner asking IsDragging in its callback gets false.
    m_bDragging = false;
    update();
    if (m_bThumbDrag) {
        m_bThumbDrag = false;
        Report(TB_THUMBPOSITION);
        if (!self)
            return;
    }
    Report(TB_ENDTRACK);
}

void CPanelSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_bSkin)
        return;
    m_nWheel += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A notch is 120 units and the remainder is kept: two turns of 80 make one notch and leave 40.
    // Division truncates towards zero, so both directions behave alike.
    const int notches = m_nWheel / 120;
    if (notches == 0)
        return;
    m_nWheel -= notches * 120;
    // Turning the wheel away from the user moves towards the start, as the
    // system's trackbar does.
    QPointer<CPanelSlider> self(this);
    MoveBy(notches > 0 ? TB_LINEUP : TB_LINEDOWN, m_nPos - notches * DEFAULT_LINE);
    if (self)
        Report(TB_ENDTRACK);
}

void CPanelSlider::keyPressEvent(QKeyEvent* event)
{
    // Accepting the key keeps it from passing on to the parent widget.
    event->accept();
}

void CPanelSlider::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}
