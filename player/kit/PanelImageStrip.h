#pragma once

// The panel's skin: one bitmap file cut into numbered pieces. The strip owns
// the pieces; the widgets that show them share them.

#include <QImage>

#include <string>
#include <vector>

class CPanelImageStrip {
public:
    static constexpr int MAX_PIECES = 100;

    // Loads a BMP file (a native path) as the skin; false when it is missing
    // or is not a BMP picture.
    bool LoadSkin(const std::string& path);
    bool IsLoaded() const { return !m_skin.isNull(); }
    const QImage& GetSkin() const { return m_skin; }

    // Cuts the rectangle x1,y1 .. x2,y2 (right and bottom exclusive) of the
    // skin as the next piece. A rectangle that is empty or not wholly inside
    // the skin gives an empty piece, so that pieces keep their numbers. A
    // strip that holds MAX_PIECES refuses more. True when a picture was cut.
    bool CutPiece(int x1, int y1, int x2, int y2);

    int GetCount() const { return static_cast<int>(m_pieces.size()); }
    // The piece with that number (from 0); a null image for an empty piece
    // or a number the strip does not hold.
    QImage GetPiece(int index) const;

private:
    QImage m_skin;
    std::vector<QImage> m_pieces;
};
