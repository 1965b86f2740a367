/*
 * Holds the arithmetic behind the numeric edit and its spin as functions without state. Typing
 * goes through ClassifyChar and AcceptDigit, which combines the caret rule with a range check on
 * the whole number; stepping goes through Step, which reports an out-of-range result and does not
 * clamp it. The layout functions only turn sizes into rectangles and points.
 */
#include "NumEditRules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace numedit {

std::string FormatValue(float value, int decimals)
{
    const int d = std::clamp(decimals, 0, 20);
    // Shifts the rounding point slightly: 2.46 with 0 decimals becomes 2.51 and is written as "3".
    // The clamp above also keeps the longest float, 39 digits before the point and 20 after, well
    // within the buffer.
    const double v = static_cast<double>(value) + 0.5 / std::pow(10.0, d + 1);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%0.*f", d, v);
    return buffer;
}

bool CanInsertAtCaret(const std::string& text, int caret, int decimals)
{
    const int p = caret;
    const int length = static_cast<int>(text.size());
    const std::size_t minus = text.find('-');
    const int m = minus == std::string::npos ? -1 : static_cast<int>(minus);
    const std::size_t dot = text.rfind('.');
    const int d = dot == std::string::npos ? -1 : static_cast<int>(dot);
    if (p <= m)
        return false;
    // With 0 decimals this leaves only the end of the text: in "12" the caret must be at 2.
    if (d < 0)
        return p >= length - decimals;
    if (length - p >= d)
        return true;
    // For "12.3" with 2 decimals and the caret at 4, p - d and L - d are both 2, so a second
    // decimal fits. For "12.34" with the caret at 5, p - d is 3 and the character is refused.
    if (p - d > decimals)
        return false;
    return length - d <= decimals;
}

EChar ClassifyChar(char ch)
{
    if (ch >= '0' && ch <= '9')
        return EChar::Digit;
    switch (ch) {
    case '\b': return EChar::Backspace;
    case '.': return EChar::Dot;
    case '-': return EChar::Minus;
    case '+': return EChar::Plus;
    default: return EChar::Other;
    }
}

int AtoI(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps long input from overflowing. The cap is one above INT_MAX
        // so that its negative is exactly INT_MIN; the final clamp lowers a positive one.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            value = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

float AtoF(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

bool AcceptDigit(const std::string& text, int caret, char digit, float minimum, float maximum, int decimals)
{
    if (ClassifyChar(digit) != EChar::Digit || !CanInsertAtCaret(text, caret, decimals))
        return false;
    // AtoI stops at the point, so "12.3" with a 4 is judged as 12, while "12" with a 5 gives 125
    // and fails a maximum of 100.
    const int n = AtoI(text + digit);
    return minimum <= static_cast<float>(n) && static_cast<float>(n) <= maximum;
}

tagSTEP Step(float value, int delta, float step, float minimum, float maximum)
{
    // The delta is subtracted, so a negative one raises the value: 5 with delta -1 and step 0.5
    // gives 5.5.
    const float result = value - static_cast<float>(delta) * step;
    return tagSTEP{result, minimum <= result && result <= maximum};
}

int UpDownPos(int pos, int delta)
{
    if (!(delta < pos && pos < 1000 - delta))
        return 500;
    return pos;
}

tagSPINGEOMETRY SpinGeometry(const win::RECT& c)
{
    // Half the bottom edge is the middle only when top is 0, as in a client rectangle. For 16 by
    // 20 the up arrow is (8, 3), (5, 6), (11, 6) and the down arrow (5, 14), (11, 14), (8, 17).
    const int half = c.bottom / 2;
    const int mid = c.left + (c.right - c.left) / 2;
    tagSPINGEOMETRY g{};
    g.rcUp = win::RECT{c.left, c.top, c.right, half};
    g.rcDown = win::RECT{c.left, half, c.right, c.bottom};
    g.ptUp[0] = win::POINT{mid, c.top + 3};
    g.ptUp[1] = win::POINT{c.left + 5, half - 4};
    g.ptUp[2] = win::POINT{c.right - 5, half - 4};
    g.ptDown[0] = win::POINT{c.left + 5, half + 4};
    g.ptDown[1] = win::POINT{c.right - 5, half + 4};
    g.ptDown[2] = win::POINT{mid, c.bottom - 3};
    return g;
}

tagSPINLAYOUT SpinEditLayout(int cx, int cy)
{
    if (cx >= 30)
        return tagSPINLAYOUT{win::RECT{0, 0, cx - 16, cy}, win::RECT{cx - 16, 0, cx, cy}};
    return tagSPINLAYOUT{win::RECT{0, 0, cx, cy}, win::RECT{cx, 0, cx, cy}};
}

} // namespace numedit
