/*
 * Turns text or year, month and day numbers into dates, and a client size with font metrics into a
 * month face that can be drawn and clicked. No state is kept between calls. Text goes from
 * DateFromText through LeadingNumber and Nearest to DateSerial, which carries overflowing days.
 * ComputeLayout gives pixel places and ComputeGrid day numbers; both use the same cell index
 * 0..41, and HitTest joins them by it.
 */
#include "CalendarModel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zandrik {

int Nearest(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return static_cast<int>(f) + 1;
    if (diff < 0.5)
        return static_cast<int>(f);
    return std::fmod(f, 2.0) == 0.0 ? static_cast<int>(f) : static_cast<int>(f) + 1;
}

bool DateSerial(int year, int month, int day, DATE* date)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Months outside 1..12 move whole years; keep the arithmetic in range first.
    if (std::abs(month) > 1000000 || std::abs(day) > 10000000 || std::abs(year) > 100000)
        return false;
    long long m0 = static_cast<long long>(month) - 1;
    // The division rounds down for a negative m0 too, which keeps m in 1..12: month 0 gives the
    // year before and m 12, month 13 the next year and m 1.
    long long y = year + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
    long long m = m0 - (y - year) * 12 + 1;
    if (y < 100 || y > 9999)
        return false;
    DATE first;
    if (!win::DateFromYmd(static_cast<int>(y), static_cast<int>(m), 1, &first))
        return false;
    // Days carry through the serial itself: day 0 is the last day of the month before, and day 31
    // in April is 1 May. The year is checked again because this step can cross 100 or 9999.
    const double result = first + (day - 1);
    int yy, mm, dd;
    if (!win::YmdFromDate(result, &yy, &mm, &dd) || yy < 100 || yy > 9999)
        return false;
    *date = result;
    return true;
}

std::string DateText(DATE date)
{
    int y = 0, m = 0, d = 0;
    if (!win::YmdFromDate(date, &y, &m, &d))
        return "00000000";
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    return text;
}

double LeadingNumber(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    std::string t(s.substr(i));
    if (t.empty())
        return 0;
    // Only a plain decimal literal counts: no hexadecimal, no inf or nan.
    size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        ++k;
    if (k >= t.size() || !(std::isdigit(static_cast<unsigned char>(t[k])) || t[k] == '.'))
        return 0;
    size_t end = k;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end])))
        ++end;
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end])))
            ++end;
    }
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        size_t e = end + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-'))
            ++e;
        if (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) {
            while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e])))
                ++e;
            end = e;
        }
    }
    // strtod sees just the scanned prefix; given the whole text it would read 0x10 as 16 instead
    // of 0.
    const double v = std::strtod(t.substr(0, end).c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
}

namespace {

std::string_view Mid(std::string_view s, size_t start, size_t length)
{
    if (start >= s.size())
        return {};
    return s.substr(start, length);
}

int RoundedPart(std::string_view s, size_t start, size_t length)
{
    double v = LeadingNumber(Mid(s, start, length));
    // Four characters can hold 9e99, too large for the cast in Nearest; the limit of 1e9 is still
    // beyond what DateSerial accepts as a year.
    if (v > 1e9 || v < -1e9)
        return v > 0 ? 1000000000 : -1000000000;
    return Nearest(v);
}

} // namespace

// The month is checked here but the day is left to DateSerial: 20240231 becomes 2 March 2024, and
// 202405, whose missing day reads as 0, becomes 30 April 2024.
bool DateFromText(std::string_view text, DATE* date)
{
    const int y = RoundedPart(text, 0, 4);
    const int m = RoundedPart(text, 4, 2);
    const int d = RoundedPart(text, 6, 2);
    if (m < 1 || m > 12)
        return false;
    return DateSerial(y, m, d, date);
}

tagCALLAYOUT ComputeLayout(int SW, int SH, const tagTEXTMEASURE& mf, const tagTEXTMEASURE& df)
{
    tagCALLAYOUT L;
    // Month font: header height and arrows.
    L.W = Nearest(SW - 10) / 7;
    L.H = Nearest(mf.height("0") + 3);
    const int byHeight = Nearest(SH - 10) / 8;
    if (L.H < byHeight)
        L.H = byHeight;
    // The height below the header is split in seven, for the weekday row and six weeks. With SH
    // 250 and a month font 17 high, H is 30 rather than 20, and R is 210 / 7 = 30.
    L.R = Nearest(SH - 10 - L.H) / 7;

    const int y = Nearest((L.H - 6) / 2.0 + 7);
    // Two widths of "00" leave room for the month between the arrows: with SW 220 and "00" 20
    // wide, the left arrow spans 132 to 150, the month starts at 157 and the right arrow spans 182
    // to 200.
    const int xl = Nearest(SW - 20 - (2 * mf.width("00") + 10) - 18);
    L.leftArrow[0] = {xl, y};
    L.leftArrow[1] = {xl + 18, y - 6};
    L.leftArrow[2] = {xl + 18, y + 6};
    const int xr = Nearest(SW - 20);
    L.rightArrow[0] = {xr, y};
    L.rightArrow[1] = {xr - 18, y - 6};
    L.rightArrow[2] = {xr - 18, y + 6};

    // Day font: weekday row and cells.
    static constexpr const char* kLetters[7] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 1; i <= 7; ++i) {
        const char* letter = kLetters[i - 1];
        L.weekday[i - 1] = {Nearest((i - 1) * L.W + 5 + (L.W - df.width(letter)) / 2.0),
                            Nearest(L.H + 5 + (L.R - df.height(letter)) / 2.0)};
    }
    const int th0 = df.height("0");
    const int tw00 = df.width("00");
    for (int k = 1; k <= 6; ++k) {
        for (int i = 1; i <= 7; ++i) {
            RECT& c = L.cells[(k - 1) * 7 + (i - 1)];
            c.top = Nearest((L.R - th0) / 2.0 + k * L.R + L.H);
            c.bottom = Nearest(th0 + c.top + 6);
            c.left = Nearest((L.W - tw00) / 2.0 + (i - 1) * L.W);
            c.right = Nearest(2 * tw00 + c.left + 5);
        }
    }
    L.nDigitWidth = df.width("0");

    // Header, in the month font again.
    L.nYearX = SW - 4 * mf.width("00") - 58;
    if (L.nYearX < 0)
        L.nYearX = 0;
    L.nHeaderY = Nearest((L.H - mf.height("0")) / 2.0 + 5);
    L.nMonthX = SW - 23 - 2 * mf.width("00");
    return L;
}

tagCALGRID ComputeGrid(int year, int month)
{
    tagCALGRID g;
    DATE first;
    // A month without a valid first day leaves zeros marked Previous, so no cell counts as shown.
    if (!win::DateFromYmd(year, month, 1, &first))
        return g;
    const int last = win::DaysInMonth(year, month);
    const int prevLast = month == 1 ? 31 : win::DaysInMonth(year, month - 1);
    const int wd = win::WeekdayOfDate(first);
    // wd is 1 for Sunday. May 2024 starts on a Wednesday, so wd is 4, the grid opens with 30 - 4 +
    // 2 = 28, and day 1 lands at index 3.
    int day = wd == 1 ? 1 : prevLast - wd + 2;
    CellMonth part = wd == 1 ? CellMonth::Shown : CellMonth::Previous;
    for (int i = 0; i < 42; ++i) {
        g.nDay[i] = day;
        g.month[i] = part;
        ++day;
        if (part == CellMonth::Previous && day > prevLast) {
            day = 1;
            part = CellMonth::Shown;
        } else if (part == CellMonth::Shown && day > last) {
            day = 1;
            part = CellMonth::Next;
        }
    }
    return g;
}

POINT DayTextPosition(const tagCALLAYOUT& layout, int cell, int day)
{
    const RECT& c = layout.cells[cell];
    return {c.left + 1 + (day < 10 ? layout.nDigitWidth : 0), c.top + 1};
}

RECT FrameRect(const RECT& cell, bool afterClick)
{
    return {cell.left, cell.top, cell.right - (afterClick ? 8 : 10), cell.bottom - 2};
}

bool PointInTriangle(const POINT t[3], int x, int y)
{
    auto side = [](const POINT& a, const POINT& b, int px, int py) {
        return static_cast<long long>(b.x - a.x) * (py - a.y) - static_cast<long long>(b.y - a.y) * (px - a.x);
    };
    // A point is outside when the products differ in sign. Both signs are looked at because the
    // two arrows list their corners in opposite directions; a zero product is on an edge line.
    const long long d1 = side(t[0], t[1], x, y), d2 = side(t[1], t[2], x, y), d3 = side(t[2], t[0], x, y);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

tagCALHIT HitTest(const tagCALLAYOUT& layout, const tagCALGRID& grid, int x, int y)
{
    tagCALHIT hit;
    if (PointInTriangle(layout.leftArrow, x, y)) {
        hit.kind = HitKind::LeftArrow;
        return hit;
    }
    if (PointInTriangle(layout.rightArrow, x, y)) {
        hit.kind = HitKind::RightArrow;
        return hit;
    }
    for (int i = 0; i < 42; ++i) {
        const RECT& c = layout.cells[i];
        if (c.left < x && x < c.right && c.top < y && y < c.bottom) {
            const int day = grid.nDay[i];
            // Shown days in the first row go no higher than 7, so a large number there is from the
            // month before. Returning ends the search even where a later cell overlaps.
            if ((i < 6 && day >= 11) || (i >= 28 && day <= 9))
                return hit;
            hit.kind = HitKind::Day;
            hit.nCell = i;
            hit.nDay = day;
            return hit;
        }
    }
    return hit;
}

} // namespace zandrik
