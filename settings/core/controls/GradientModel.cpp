/*
 * Turns a bar's range, position and style into rectangles, colours and text without touching the
 * context, so pDC may be null here. BarRanges places the filled part on an axis from 0 to the
 * bar's length, GradientSegments and GradientFills cut the colour run into solid strips along it,
 * and MapRange turns a strip into client pixels, which is where GPS_REVERSE takes effect. TextPlan
 * splits the text at the same limits, and MoveSnake works out the next head and tail.
 */
#include "GradientModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace gradient {

namespace {

bool IsVertical(const tagGRADIENTDRAW& info)
{
    return (info.dwStyle & PBS_VERTICAL) != 0;
}

int Channel(win::COLORREF c, int shift)
{
    return static_cast<int>((c >> shift) & 0xFF);
}

int Wrap256(int v)
{
    return ((v % 256) + 256) % 256;
}

// trunc(length * (value - lower) / (upper - lower)), without overflow.
int Scale(int length, int value, int lower, int upper)
{
    // Callers rule out upper == lower before they come here. A reversed range works, as both signs
    // cancel: length 200 and value 75 in 100..0 give 200 * -25 / -100 = 50.
    const std::int64_t num = static_cast<std::int64_t>(length) * (static_cast<std::int64_t>(value) - lower);
    return static_cast<int>(num / (static_cast<std::int64_t>(upper) - lower));
}

} // namespace

int BarLength(const tagGRADIENTDRAW& info)
{
    return IsVertical(info) ? info.rcBar.bottom - info.rcBar.top : info.rcBar.right - info.rcBar.left;
}

// The side across the bar keeps its full size. On a bar 100 high, range 0..30 becomes top 70,
// bottom 100, growing upwards; on one 200 wide with GPS_REVERSE, 0..60 becomes left 140, right
// 200.
win::RECT MapRange(const tagGRADIENTDRAW& info, const win::RECT& range)
{
    const win::RECT& bar = info.rcBar;
    const bool reverse = (info.dwStyle & GPS_REVERSE) != 0;
    const int length = range.right - range.left;
    win::RECT out = bar;
    if (IsVertical(info)) {
        out.top = reverse ? bar.top + range.left : bar.top + ((bar.bottom - bar.top) - range.right);
        out.bottom = out.top + length;
    } else {
        out.left = reverse ? bar.right - range.right : bar.left + range.left;
        out.right = out.left + length;
    }
    return out;
}

int GradientSteps(win::COLORREF a, win::COLORREF b, int width, int bitsPerPixel)
{
    if (bitsPerPixel < 8)
        return 1;
    int steps = 0;
    for (int shift : {0, 8, 16})
        steps = std::max(steps, std::abs(Channel(b, shift) - Channel(a, shift)));
    steps = std::min(steps, width);
    // Equal colours or no width would give 0, and GradientFills divides by this.
    return std::max(steps, 1);
}

// Strips are appended, so several segments can share one list. From 0 to 100 in one channel over
// 40 pixels there are 40 steps; strip 39 gets 39 * 100 / 40 = 97, one step short of the end
// colour.
void GradientFills(const tagGRADIENTDRAW& info, const win::RECT& segment, const win::RECT& cut, win::COLORREF a,
                   win::COLORREF b, int bitsPerPixel, std::vector<tagFILL>& out)
{
    const int width = segment.right - segment.left;
    const int steps = GradientSteps(a, b, width, bitsPerPixel);
    const float part = static_cast<float>(width) / static_cast<float>(steps);
    const int dR = Channel(b, 0) - Channel(a, 0);
    const int dG = Channel(b, 8) - Channel(a, 8);
    const int dB = Channel(b, 16) - Channel(a, 16);
    for (int k = 0; k < steps; ++k) {
        const int left = segment.left + static_cast<int>(static_cast<float>(k) * part);
        // The last strip is pinned to the segment's end so that rounding leaves no gap.
        const int right =
            k == steps - 1 ? segment.right : segment.left + static_cast<int>(static_cast<float>(k + 1) * part);
        if (right < cut.left)
            continue;
        const win::RECT piece{std::max(left, static_cast<int>(cut.left)), 0, std::min(right, static_cast<int>(cut.right)),
                              0};
        const win::COLORREF colour = win::RGB(static_cast<win::BYTE>(Wrap256(Channel(a, 0) + k * dR / steps)),
                                              static_cast<win::BYTE>(Wrap256(Channel(a, 8) + k * dG / steps)),
                                              static_cast<win::BYTE>(Wrap256(Channel(a, 16) + k * dB / steps)));
        if (piece.right > piece.left)
            out.push_back(tagFILL{MapRange(info, piece), colour});
        if (right >= cut.right)
            break;
    }
}

std::vector<tagSEGMENT> GradientSegments(const win::RECT& gradient, const win::RECT& clip, int colourCount)
{
    std::vector<tagSEGMENT> segments;
    const int n = colourCount;
    if (n < 2)
        return segments;
    // Three colours over 0..100 make segments 0..50 and 50..100; with a clip of 0..60 their cuts
    // are 0..50 and 50..60.
    const float w = static_cast<float>(gradient.right - gradient.left) / static_cast<float>(n - 1);
    for (int i = 0; i < n - 1; ++i) {
        const int left = gradient.left + static_cast<int>(static_cast<float>(i) * w);
        const int right = i == n - 2 ? gradient.right : gradient.left + static_cast<int>(static_cast<float>(i + 1) * w);
        if (right < clip.left)
            continue;
        const win::RECT cut{std::max(left, static_cast<int>(clip.left)), 0, std::min(right, static_cast<int>(clip.right)),
                            0};
        segments.push_back(tagSEGMENT{i, win::RECT{left, 0, right, 0}, cut});
        if (cut.right >= clip.right)
            break;
    }
    return segments;
}

void MultiGradientFills(const tagGRADIENTDRAW& info, const win::RECT& gradient, const win::RECT& clip,
                        const std::vector<win::COLORREF>& colours, int bitsPerPixel, std::vector<tagFILL>& out)
{
    for (const tagSEGMENT& s : GradientSegments(gradient, clip, static_cast<int>(colours.size())))
        GradientFills(info, s.rcSegment, s.rcCut, colours[static_cast<std::size_t>(s.nIndex)],
                      colours[static_cast<std::size_t>(s.nIndex + 1)], bitsPerPixel, out);
}

tagBARRANGES BarRanges(const tagGRADIENTDRAW& info, int snakeTail)
{
    tagBARRANGES ranges;
    if (info.nUpper == info.nLower || info.nPos < std::min(info.nLower, info.nUpper) ||
        info.nPos > std::max(info.nLower, info.nUpper))
        return ranges;
    const int length = BarLength(info);
    ranges.bDraw = true;
    ranges.rcFull = win::RECT{0, 0, length, 0};
    // Length 200 and position 30 in 0..100 put the head at 60; a snake tail of 10 starts the fill
    // at 20. With GPS_STRETCH the whole colour run is squeezed into that part, otherwise it spans
    // the bar and just the covered piece shows.
    const int head = Scale(length, info.nPos, info.nLower, info.nUpper);
    const int tail = (info.dwStyle & GPS_SNAKE) ? Scale(length, snakeTail, info.nLower, info.nUpper) : 0;
    ranges.rcFilled = win::RECT{tail, 0, head, 0};
    ranges.rcGradient = (info.dwStyle & GPS_STRETCH) ? ranges.rcFilled : ranges.rcFull;
    return ranges;
}

std::vector<tagFILL> PaintFills(const tagGRADIENTDRAW& info, const std::vector<win::COLORREF>& colours, int snakeTail,
                                int bitsPerPixel)
{
    std::vector<tagFILL> fills;
    const tagBARRANGES ranges = BarRanges(info, snakeTail);
    if (ranges.bDraw)
        MultiGradientFills(info, ranges.rcGradient, ranges.rcFilled, colours, bitsPerPixel, fills);
    return fills;
}

int Percent(int pos, int lower, int upper)
{
    if (upper == lower)
        return 0;
    return Scale(100, pos, lower, upper);
}

std::string FormatInt(const std::string& format, int value)
{
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width]conversion
        std::size_t j = i + 1;
        while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos)
            ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && j - i < 8)
            ++j;
        const char conv = j < format.size() ? format[j] : '\0';
        // The value is used once: "%d of %d" with 5 gives "5 of %d". An unknown conversion such as
        // %s falls through to the end of the loop, which writes the percent sign, and the rest
        // follows as plain text.
        if (!used && (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X')) {
            const std::string conversion = format.substr(i, j - i + 1);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
            out += buffer;
            used = true;
            i = j;
            continue;
        }
        out += c;
    }
    return out;
}

std::string BarText(win::DWORD style, const std::string& windowText, int pos, int lower, int upper)
{
    switch (style & GPS_TEXTMASK) {
    case GPS_PERCENT: return FormatInt(windowText.empty() ? "%d%%" : windowText, Percent(pos, lower, upper));
    case GPS_POSITION: return FormatInt(windowText.empty() ? "%d" : windowText, pos);
    case GPS_TEXTMASK: return windowText;
    default: return std::string();
    }
}

// The offset is twice the way from the text's centre to its bottom middle, since TextPlan halves
// it: a turn of 90 degrees puts the bottom on the right, hence +cy in x. Integer division lets 900
// to 909 count as 90.
tagESCAPEMENT Escapement(int lfEscapement, win::SIZE text)
{
    switch (lfEscapement / 10) {
    case 0: return {text, win::POINT{0, text.cy}};
    case 90: return {win::SIZE{text.cy, text.cx}, win::POINT{text.cy, 0}};
    case 180: return {text, win::POINT{0, -text.cy}};
    case 270: return {win::SIZE{text.cy, text.cx}, win::POINT{-text.cy, 0}};
    default: return {win::SIZE{0, 0}, win::POINT{0, 0}};
    }
}

tagTEXTPLAN TextPlan(const tagGRADIENTDRAW& info, const win::RECT& full, const win::RECT& filled,
                     const tagESCAPEMENT& escapement, win::COLORREF onBar, win::COLORREF offBar)
{
    tagTEXTPLAN plan;
    auto origin = [&](const win::RECT& r) {
        return win::POINT{(r.left + r.right) / 2 + escapement.offset.x / 2,
                          (r.top + r.bottom) / 2 + escapement.offset.y / 2};
    };
    if (info.dwStyle & GPS_TEXTONBAR) {
        const int along = IsVertical(info) ? escapement.extent.cy : escapement.extent.cx;
        // Text longer than the filled part yields no parts, and the caller then draws nothing.
        if (along <= filled.right - filled.left) {
            plan.ptOrigin = origin(MapRange(info, filled));
            plan.parts.push_back({filled, onBar});
        }
        return plan;
    }
    plan.ptOrigin = origin(info.rcBar);
    if (onBar == offBar) {
        plan.parts.push_back({full, onBar});
        return plan;
    }
    // The parts share one origin, so the pieces of a letter meet at the border. With 20..60 filled
    // of 0..200, 20..60 gets onBar, while 60..200 and 0..20 get offBar.
    if (filled.right > filled.left)
        plan.parts.push_back({filled, onBar});
    const win::RECT after{filled.right, 0, full.right, 0};
    if (after.right > after.left)
        plan.parts.push_back({after, offBar});
    const win::RECT before{full.left, 0, filled.left, 0};
    if (before.right > before.left)
        plan.parts.push_back({before, offBar});
    return plan;
}

tagSNAKESTEP MoveSnake(int current, int tail, int length, int lower, int upper, int value, bool relative)
{
    tagSNAKESTEP step;
    int head = value;
    if (relative) {
        int from = current;
        // The bar clamps its position to upper, so a head that has run past it is rebuilt from the
        // tail: with 0..100, length 30 and tail 80, the head is 110, not 100.
        if (from == upper && from - tail < length)
            from = tail + length;
        head = std::abs(value) + from;
    }
    // At upper + length the tail has reached upper and the snake is gone; going further wraps it.
    // In 0..100 with length 30, 140 becomes 140 + 0 - 30 - 100 = 10 and the direction flips.
    if (head > upper + length) {
        head = std::min(head + lower - length - upper, upper + length);
        step.bToggleReverse = true;
    } else if (head >= upper) {
        step.bInvalidate = true;
    }
    step.nHead = head;
    // The tail waits at lower until the head is a full length away.
    step.nTail = std::max(head - length, lower);
    return step;
}

} // namespace gradient
