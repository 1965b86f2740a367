#pragma once

// A background picture of the panel: a bitmap and the part of it to draw.

#include <QImage>

class QPainter;

class CPanelBackground {
public:
    // The built-in bitmap, all of it; false when it does not load.
    bool LoadFromResource(int number);
    // A skin piece, with the rectangle it was cut from (its size is what is drawn).
    void SetPiece(const QImage& piece, int x1, int y1, int x2, int y2);

    // The bitmap from its top-left corner at (x, y), in the rectangle's size.
    void Draw(QPainter& painter, int x, int y) const;
    // The bitmap's rectangle-sized area from its top-left corner stretched
    // over left, top .. right, bottom (exclusive), without smoothing.
    void StretchDraw(QPainter& painter, int left, int top, int right, int bottom) const;

    bool IsSet() const { return !m_bitmap.isNull(); }
    int Width() const { return m_nX2 - m_nX1; }
    int Height() const { return m_nY2 - m_nY1; }

private:
    QImage m_bitmap;
    int m_nX1 = 0, m_nY1 = 0, m_nX2 = 0, m_nY2 = 0;
};
