#pragma once

// The closed face of the skinned combo box: where its parts lie and which
// press counts as a press on the arrow.

#include "WinTypes.h"

namespace skincombo {

inline constexpr int FACE_HEIGHT = 24;
inline constexpr int ARROW_WIDTH = 17;
inline constexpr win::COLORREF ARROW_COLOR = win::RGB(255, 0, 0);
inline constexpr win::COLORREF PRESSED_ARROW_COLOR = win::RGB(255, 255, 255);
inline constexpr win::COLORREF FRAME_COLOR = win::RGB(0, 0, 0);
inline constexpr win::COLORREF BACK_COLOR = win::RGB(255, 255, 255);
inline constexpr win::COLORREF DISABLED_BACK_COLOR = win::RGB(160, 168, 203);
// Where the face text starts (TextOut, top-left reference).
inline constexpr int TEXT_X = 5;
inline constexpr int TEXT_Y = 4;
// Rows the dropped list shows at least (all of a shorter list), whatever
// room the rectangle leaves below the face.
inline constexpr int MIN_DROP_ROWS = 10;

// Face modes.
inline constexpr int FACE_PAINTED_NONE = 0;  // SetBitmaps never called
inline constexpr int FACE_PAINTED = 1;       // SetBitmaps without a normal picture
inline constexpr int FACE_PICTURES = 2;

// The client rectangle with its bottom at 24: only this is painted.
win::RECT FaceRect(const win::RECT& client);
// {right - 17, top + 1, right, top + 23} of the face.
win::RECT ArrowBox(const win::RECT& face);
// A press counts as a press on the arrow when its row lies in
// [arrow top, arrow bottom), wherever it is along the row.
bool IsArrowPress(const win::RECT& arrow, int y);
// The painted arrow: (left + 3, top + 6), (right - 3, top + 6),
// (left + (right - left) / 2, bottom - 6).
void ArrowTriangle(const win::RECT& arrow, win::POINT out[3]);

} // namespace skincombo
