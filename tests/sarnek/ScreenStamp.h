#pragma once

// The burnt-in stamp ("HHMMSSmmm") of the picture shown in a tile of Sarnek's
// picture area, read from what the screen shows.

#include "StampFont.h"
#include "VideoScreen.h"

#include <QImage>

#include <cstring>
#include <string>
#include <vector>

inline std::string StampInTile(CVideoScreen* screen, int tile, int width, int height)
{
    int x, y, w, h;
    if (!screen->GetTileRect(tile, x, y, w, h))
        return {};
    QImage part = screen->BackBuffer().copy(x, y, w, h).scaled(width, height, Qt::IgnoreAspectRatio,
                                                                 Qt::FastTransformation);
    part = part.convertToFormat(QImage::Format_BGR888);
    std::vector<win::BYTE> bgr(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
        std::memcpy(bgr.data() + static_cast<std::size_t>(row) * width * 3, part.constScanLine(row),
                    static_cast<std::size_t>(width) * 3);
    std::string digits;
    return CStampFont::ReadBgr(bgr.data(), width, height, false, digits) ? digits : std::string();
}
