#include "PanelMaskedBitmap.h"

#include <QPainter>

void CPanelMaskedBitmap::SetBitmap(const QImage& bitmap)
{
    m_bitmap = bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
    m_mask = QImage();
    m_masked = QImage();
}

void CPanelMaskedBitmap::DrawOpaque(QPainter& painter, int x, int y) const
{
    if (!m_bitmap.isNull())
        painter.drawImage(x, y, m_bitmap);
}

const QImage& CPanelMaskedBitmap::MakeMask()
{
    if (!m_mask.isNull() || m_bitmap.isNull())
        return m_mask;
    const QRgb key = m_bitmap.pixel(0, 0);
    m_mask = QImage(m_bitmap.size(), QImage::Format_Mono);
    m_mask.setColor(0, qRgb(0, 0, 0));
    m_mask.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < m_bitmap.height(); ++y)
        for (int x = 0; x < m_bitmap.width(); ++x)
            m_mask.setPixel(x, y, m_bitmap.pixel(x, y) == key ? 1 : 0);
    return m_mask;
}

void CPanelMaskedBitmap::DrawTransparent(QPainter& painter, int x, int y)
{
    if (m_bitmap.isNull())
        return;
    if (m_masked.isNull()) {
        const QImage& mask = MakeMask();
        m_masked = m_bitmap.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < m_masked.height(); ++yy) {
            auto* row = reinterpret_cast<QRgb*>(m_masked.scanLine(yy));
            for (int xx = 0; xx < m_masked.width(); ++xx)
                if (mask.pixelIndex(xx, yy) == 1)
                    row[xx] = qRgba(0, 0, 0, 0);
        }
    }
    // The area taken from the destination is two pixels wider and one
    // pixel lower than the picture: the picture's bottom row is never drawn,
    // and the two columns beside it have nothing of it.
    painter.drawImage(x, y, m_masked, 0, 0, m_masked.width(), m_masked.height() - 1);
}
