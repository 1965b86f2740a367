#pragma once

// Where the skinned list and the pieces that stand in for its own scroll
// bars and border go. The list's style and rectangle are adjusted at
// creation so that a bordered list with both bars fills exactly the
// rectangle the window asked for; the pieces are then placed around the
// list's window rectangle {L, T, R, B} (parent client coordinates).

#include "WinTypes.h"

namespace skinlist {

inline constexpr int BAR = 15;  // thickness of the bars and the corner

// The style given to the list view and the rectangle it takes: the border
// and the bar bits are removed; with WS_BORDER the left edge moves in by 1
// and each bar takes 15 from the bottom or right (1 without the bar);
// without WS_BORDER each bar takes 15. The top never moves.
struct tagLISTCREATE {
    win::DWORD dwStyle;
    win::RECT rc;
};
tagLISTCREATE AdjustCreate(win::DWORD style, const win::RECT& rect);

// The pieces' rectangles (exclusive edges) for a list window rectangle:
// vertical bar (R, T, 15, B - T), horizontal bar (L - 1, B, R - L + 2, 15),
// corner (R, B, 15, 15), left line (L - 1, T, 1, B - T), bottom line
// (L - 1, B, R - L + 2, 1), right line (R, T, 1, B - T).
struct tagLISTPIECES {
    win::RECT rcVBar;
    win::RECT rcHBar;
    win::RECT rcCorner;
    win::RECT rcLeft;
    win::RECT rcBottom;
    win::RECT rcRight;
};
tagLISTPIECES LayoutPieces(const win::RECT& list);

// Which pieces show, from the style the list was created with: with
// WS_BORDER the left line, each bar whose bit is set and otherwise the line
// in its place; without it no line and each bar whose bit is set. The corner
// shows only with both bars.
struct tagLISTSHOWN {
    bool bVBar;
    bool bHBar;
    bool bCorner;
    bool bLeft;
    bool bBottom;
    bool bRight;
};
tagLISTSHOWN ShownPieces(win::DWORD keptStyle);

} // namespace skinlist
