#pragma once

// A bitmap that can be drawn with its key colour left out: the key colour is
// the bitmap's top-left pixel, and every pixel of that colour lets what is
// beneath show through. Drawn at exactly the bitmap's size.

#include <QImage>

class QPainter;

class CPanelMaskedBitmap {
public:
    void SetBitmap(const QImage& bitmap);
    bool IsSet() const { return !m_bitmap.isNull(); }
    int Width() const { return m_bitmap.width(); }
    int Height() const { return m_bitmap.height(); }
    const QImage& GetBitmap() const { return m_bitmap; }

    // The whole bitmap, every pixel.
    void DrawOpaque(QPainter& painter, int x, int y) const;
    // A one-bit mask of the bitmap's size: 1 (white) where the pixel has the
    // key colour, 0 (black) elsewhere. Made once, when first needed.
    const QImage& MakeMask();
    // The bitmap without its key-colour pixels.
    void DrawTransparent(QPainter& painter, int x, int y);

private:
    QImage m_bitmap;
    QImage m_mask;
    QImage m_masked; // the bitmap with the key colour made transparent
};
