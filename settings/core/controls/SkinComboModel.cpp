/*
 * Lays out the closed combo face: the arrow box is cut from the face, and the press test and
 * triangle follow from that box.
 */
#include "SkinComboModel.h"

namespace skincombo {

win::RECT FaceRect(const win::RECT& client)
{
    win::RECT face = client;
    face.bottom = FACE_HEIGHT;
    return face;
}

win::RECT ArrowBox(const win::RECT& face)
{
    return win::RECT{face.right - ARROW_WIDTH, face.top + 1, face.right, face.top + 23};
}

bool IsArrowPress(const win::RECT& arrow, int y)
{
    return y >= arrow.top && y < arrow.bottom;
}

void ArrowTriangle(const win::RECT& arrow, win::POINT out[3])
{
    // An arrow box {83, 1, 100, 23} gives (86, 7), (97, 7) and (91, 17).
    out[0] = win::POINT{arrow.left + 3, arrow.top + 6};
    out[1] = win::POINT{arrow.right - 3, arrow.top + 6};
    out[2] = win::POINT{arrow.left + (arrow.right - arrow.left) / 2, arrow.bottom - 6};
}

} // namespace skincombo
