/*
 * Places pictures left to right in rows, starting a new row when the next one would pass the
 * width; Render then paints them where Add put them, on magenta.
 */
#include "Atlas.h"

#include <QPainter>

#include <algorithm>

QRect CAtlas::Add(const QImage& picture)
{
    const int gap = 2;  // keeps stretched faces from bleeding into each other
    if (picture.width() > m_nWidth)
        m_nWidth = picture.width();
    // The gap after the last picture need not fit: with width 512 and m_nX 412, a 100-wide picture
    // still stays in the row.
    if (m_nX + picture.width() > m_nWidth) {
        m_nX = 0;
        m_nY += m_nRowHeight + gap;
        m_nRowHeight = 0;
    }
    const QRect where(m_nX, m_nY, picture.width(), picture.height());
    m_pieces.emplace_back(where, picture);
    m_nX += picture.width() + gap;
    m_nRowHeight = std::max(m_nRowHeight, picture.height());
    return where;
}

QImage CAtlas::Render() const
{
    int height = 1;
    for (const auto& [rect, image] : m_pieces)
        height = std::max(height, rect.y() + rect.height());
    QImage atlas(std::max(1, m_nWidth), height, QImage::Format_RGB32);
    atlas.fill(Qt::magenta);
    QPainter p(&atlas);
    for (const auto& [rect, image] : m_pieces)
        p.drawImage(rect.topLeft(), image);
    return atlas;
}
