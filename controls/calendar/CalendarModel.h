#pragma once

// What the calendar control computes without drawing: the date rule of its
// puts, the date text "YYYYMMDD", the face's layout from text metrics, the
// 42-cell month grid and the hit test of a click. The control window only
// paints what this gives.

#include "Dispatch.h"

#include <functional>
#include <string>
#include <string_view>

namespace zandrik {

using win::DATE;
using win::POINT;
using win::RECT;

// The integer nearest to v; halves go to the even neighbour.
int Nearest(double v);

// A date from a year, month and day by the rule of a date serial: months
// below 1 or above 12 move into the neighbouring years, days below 1 or beyond
// the month's end into the neighbouring months, years 0..29 mean 2000..2029
// and 30..99 mean 1930..1999. False when the result lies outside 100..9999.
bool DateSerial(int year, int month, int day, DATE* date);

// DateValue2's text: the date as 8 characters "YYYYMMDD".
std::string DateText(DATE date);
// DateValue2's put: year from characters 1..4, month 5..6, day 7..8, each read
// as a number literal (0 when it does not start with one), rounded; false
// (nothing to change) unless 1 <= month <= 12 and the date is in range.
bool DateFromText(std::string_view text, DATE* date);

// The value of a text read as a number literal: leading blanks, a sign,
// digits, a fraction, an exponent; 0 when it does not start with a number.
double LeadingNumber(std::string_view text);

// Text width and height in one font.
struct tagTEXTMEASURE {
    std::function<int(std::string_view)> width;
    std::function<int(std::string_view)> height;
};

struct tagCALLAYOUT {
    int W = 0, H = 0, R = 0;
    POINT leftArrow[3]{};   // tip, upper base corner, lower base corner
    POINT rightArrow[3]{};
    POINT weekday[7]{};     // where each of "SMTWTFS" is drawn
    RECT cells[42]{};
    int nYearX = 0, nMonthX = 0, nHeaderY = 0;
    int nDigitWidth = 0;    // TW("0") of the day font, for one-digit days
};

// The layout of a client area SW x SH: arrows and header in the month font,
// weekday row and cells in the day font.
tagCALLAYOUT ComputeLayout(int SW, int SH, const tagTEXTMEASURE& monthFont, const tagTEXTMEASURE& dayFont);

// Which month a grid cell belongs to.
enum class CellMonth { Previous, Shown, Next };

struct tagCALGRID {
    int nDay[42]{};
    CellMonth month[42]{};
};

// The 42 cells of a month, Sunday first.
tagCALGRID ComputeGrid(int year, int month);

// Where a day number is drawn in its cell.
POINT DayTextPosition(const tagCALLAYOUT& layout, int cell, int day);

// The frame of a selected cell: after a repaint (right - 10) or after a click (right - 8).
RECT FrameRect(const RECT& cell, bool afterClick);

enum class HitKind { None, LeftArrow, RightArrow, Day };

struct tagCALHIT {
    HitKind kind = HitKind::None;
    int nCell = -1;
    int nDay = 0;
};

// A click at (x, y): the arrows first, then the cells in index order, hit
// strictly inside; a first-row cell (1..6) showing 11 or more and a cell
// 29..42 showing 9 or less are neighbouring days and give None.
tagCALHIT HitTest(const tagCALLAYOUT& layout, const tagCALGRID& grid, int x, int y);

// Inside a triangle, edges included.
bool PointInTriangle(const POINT tri[3], int x, int y);

} // namespace zandrik
