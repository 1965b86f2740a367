/*
 * Keeps one bitmap with a rectangle and paints it at its own size or stretched. Only the
 * rectangle's size counts: drawing starts at the bitmap's top-left corner and is cut to what the
 * bitmap holds.
 */
#include "PanelBackground.h"

#include "BitmapResource.h"

#include <QPainter>

#include <algorithm>

bool CPanelBackground::LoadFromResource(int number)
{
    // A failed load also drops the earlier bitmap and leaves an empty rectangle, so both draws
    // then do nothing.
    m_bitmap = LoadBitmapResource(number);
    m_nX1 = m_nY1 = 0;
    m_nX2 = m_bitmap.width();
    m_nY2 = m_bitmap.height();
    return !m_bitmap.isNull();
}

void CPanelBackground::SetPiece(const QImage& piece, int x1, int y1, int x2, int y2)
{
    m_bitmap = piece;
    // A piece cut from x 100 to 160 is drawn 60 wide, from its own column 0.
    m_nX1 = x1;
    m_nY1 = y1;
    m_nX2 = x2;
    m_nY2 = y2;
}

void CPanelBackground::Draw(QPainter& painter, int x, int y) const
{
    // Never more than the bitmap holds.
    const int w = std::min(Width(), m_bitmap.width());
    const int h = std::min(Height(), m_bitmap.height());
    if (m_bitmap.isNull() || w <= 0 || h <= 0)
        return;
    painter.drawImage(QPoint(x, y), m_bitmap, QRect(0, 0, w, h));
}

void CPanelBackground::StretchDraw(QPainter& painter, int left, int top, int right, int bottom) const
{
    const int w = std::min(Width(), m_bitmap.width());
    const int h = std::min(Height(), m_bitmap.height());
    if (m_bitmap.isNull() || w <= 0 || h <= 0 || right <= left || bottom <= top)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(left, top, right - left, bottom - top), m_bitmap, QRect(0, 0, w, h));
    painter.restore();
}
