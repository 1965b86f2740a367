#pragma once

// Packs pictures into one skin picture, row by row.

#include <QImage>
#include <QRect>

#include <vector>

class CAtlas {
public:
    explicit CAtlas(int width) : m_nWidth(width) {}
    // Where the picture will sit; pictures wider than the atlas widen it.
    QRect Add(const QImage& picture);
    QImage Render() const;

private:
    int m_nWidth;
    int m_nX = 0;
    int m_nY = 0;
    int m_nRowHeight = 0;
    std::vector<std::pair<QRect, QImage>> m_pieces;
};
