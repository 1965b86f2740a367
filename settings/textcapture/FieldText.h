#pragma once

// Numbers typed into the page's fields: the leading decimal digits of the
// text (0 when there are none), at most `maxDigits` of them, held in an int.

#include <climits>
#include <string_view>

inline int LeadingNumber(std::string_view text, int maxDigits = 10)
{
    long long value = 0;
    for (int i = 0; i < static_cast<int>(text.size()) && i < maxDigits; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}
