/*
 * Cuts a list's rectangle down to make room for its bars and border, then places those pieces in
 * the freed strips; ShownPieces must get the style from before AdjustCreate, which clears the
 * three bits it tests.
 */
#include "SkinListLayout.h"

#include "SkinDefs.h"

namespace skinlist {

tagLISTCREATE AdjustCreate(win::DWORD style, const win::RECT& rect)
{
    tagLISTCREATE out{style, rect};
    const bool h = (style & WS_HSCROLL) != 0;
    const bool v = (style & WS_VSCROLL) != 0;
    if (style & WS_BORDER) {
        out.dwStyle &= ~WS_BORDER;
        out.rc.left += 1;
        out.rc.bottom -= h ? BAR : 1;
        out.rc.right -= v ? BAR : 1;
    } else {
        if (h)
            out.rc.bottom -= BAR;
        if (v)
            out.rc.right -= BAR;
    }
    out.dwStyle &= ~(WS_HSCROLL | WS_VSCROLL);
    return out;
}

tagLISTPIECES LayoutPieces(const win::RECT& list)
{
    // With both bars and a border, {10, 10, 210, 110} was adjusted to {11, 10, 195, 95}; the
    // vertical bar is then {195, 10, 210, 95}, the horizontal {10, 95, 196, 110} and the corner
    // {195, 95, 210, 110}.
    const int L = list.left, T = list.top, R = list.right, B = list.bottom;
    tagLISTPIECES p{};
    p.rcVBar = win::RECT{R, T, R + BAR, B};
    p.rcHBar = win::RECT{L - 1, B, R + 1, B + BAR};
    p.rcCorner = win::RECT{R, B, R + BAR, B + BAR};
    p.rcLeft = win::RECT{L - 1, T, L, B};
    p.rcBottom = win::RECT{L - 1, B, R + 1, B + 1};
    p.rcRight = win::RECT{R, T, R + 1, B};
    return p;
}

tagLISTSHOWN ShownPieces(win::DWORD keptStyle)
{
    const bool h = (keptStyle & WS_HSCROLL) != 0;
    const bool v = (keptStyle & WS_VSCROLL) != 0;
    const bool border = (keptStyle & WS_BORDER) != 0;
    return tagLISTSHOWN{v, h, h && v, border, border && !h, border && !v};
}

} // namespace skinlist
