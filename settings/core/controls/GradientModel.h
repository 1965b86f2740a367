#pragma once

// The arithmetic of the gradient progress bar, apart from the widget: where
// the filled part lies, the list of solid fills that make the gradient, the
// text and where each of its colours is clipped, and the snake's steps.
//
// Ranges along the bar are RECTs of which only left and right count, in
// pixels from the start of the bar (0) to its length.

#include "ControlDefs.h"
#include "WinTypes.h"

#include <string>
#include <vector>

class CDC;

// What the paint handler hands to the drawing operations.
struct tagGRADIENTDRAW {
    CDC* pDC;
    win::DWORD dwStyle;  // the window style
    win::RECT rcBar;     // the client rectangle
    int nPos;
    int nLower;
    int nUpper;
};

namespace gradient {

// One solid fill of the bar.
struct tagFILL {
    win::RECT rc;
    win::COLORREF cr;
};

// The bar's length along its axis (height for PBS_VERTICAL).
int BarLength(const tagGRADIENTDRAW& info);
// A range turned into a rectangle of the bar: horizontal bars from the left
// (GPS_REVERSE: from the right), vertical bars from the bottom (GPS_REVERSE:
// from the top).
win::RECT MapRange(const tagGRADIENTDRAW& info, const win::RECT& range);

// Number of colour steps between two colours over a width: the largest
// channel difference, at most the width, at least 1; 1 below 8 bits a pixel.
int GradientSteps(win::COLORREF a, win::COLORREF b, int width, int bitsPerPixel);
// Fills of one segment from colour a to colour b, cut to `cut`.
void GradientFills(const tagGRADIENTDRAW& info, const win::RECT& segment, const win::RECT& cut, win::COLORREF a,
                   win::COLORREF b, int bitsPerPixel, std::vector<tagFILL>& out);
// The segments of a gradient through n colours over `gradient` (segment i
// runs from colour i to colour i + 1), each with its part inside `clip`; the
// list ends with the segment that reaches the clip's right end. Fewer than
// two colours give none.
struct tagSEGMENT {
    int nIndex;
    win::RECT rcSegment;
    win::RECT rcCut;
};
std::vector<tagSEGMENT> GradientSegments(const win::RECT& gradient, const win::RECT& clip, int colourCount);
// Fills of the whole gradient through every colour over `gradient`, cut to
// `clip`.
void MultiGradientFills(const tagGRADIENTDRAW& info, const win::RECT& gradient, const win::RECT& clip,
                        const std::vector<win::COLORREF>& colours, int bitsPerPixel, std::vector<tagFILL>& out);

// The ranges a paint works with. bDraw is false when nothing but the
// background is drawn: the position lies outside the range, or the range is
// empty (lower == upper, which the bar cannot divide by).
struct tagBARRANGES {
    bool bDraw = false;
    win::RECT rcFull{};
    win::RECT rcFilled{};
    win::RECT rcGradient{};
};
tagBARRANGES BarRanges(const tagGRADIENTDRAW& info, int snakeTail);
// Every fill of a paint after the background.
std::vector<tagFILL> PaintFills(const tagGRADIENTDRAW& info, const std::vector<win::COLORREF>& colours, int snakeTail,
                                int bitsPerPixel);

// trunc((pos - lower) * 100 / (upper - lower)); 0 for an empty range.
int Percent(int pos, int lower, int upper);
// The text to show, from the window text and the GPS_TEXTMASK bits: a
// percentage ("%d%%" when the text is empty), the position ("%d"), or the
// text itself (both bits). Empty when no bit is set.
std::string BarText(win::DWORD style, const std::string& windowText, int pos, int lower, int upper);
// The window text used as a format with one integer: "%%" is a percent sign
// and the first integer conversion (%d, %i, %u, %x, %X with flags and width)
// takes the value; anything else is written as it stands, so a text from
// elsewhere can never read an argument that is not there.
std::string FormatInt(const std::string& format, int value);

// The text's extent along and across the bar and the offset of its
// reference point, by the font's escapement in whole degrees.
struct tagESCAPEMENT {
    win::SIZE extent;
    win::POINT offset;
};
tagESCAPEMENT Escapement(int lfEscapement, win::SIZE text);

// Where the text goes: its reference point (TA_BOTTOM | TA_CENTER, client
// pixels) and the ranges it is drawn clipped to, each in its colour.
struct tagTEXTPART {
    win::RECT rcRange;
    win::COLORREF cr;
};
struct tagTEXTPLAN {
    win::POINT ptOrigin{0, 0};
    std::vector<tagTEXTPART> parts;
};
tagTEXTPLAN TextPlan(const tagGRADIENTDRAW& info, const win::RECT& full, const win::RECT& filled,
                     const tagESCAPEMENT& escapement, win::COLORREF onBar, win::COLORREF offBar);

// One snake move: the new head (given to the position, which the bar keeps
// in its range) and tail.
struct tagSNAKESTEP {
    int nHead = 0;
    int nTail = 0;
    bool bToggleReverse = false;  // the head wrapped: the snake turns
    bool bInvalidate = false;     // the head is at or beyond the upper bound
};
tagSNAKESTEP MoveSnake(int current, int tail, int length, int lower, int upper, int value, bool relative);

} // namespace gradient
