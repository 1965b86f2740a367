/*
 * Converts a holiday's date between numbers and text, and an hour's value between number, letters
 * and cell colour. Both tables are indexed by the value, so a new kind needs an entry in each and
 * a larger kValues.
 */
#include "HolidayModel.h"

#include <cstdio>

namespace holiday {

namespace {

constexpr const char* kLetters[kValues] = {"", "N", "S", "M", "D", "SM", "NE"};
constexpr win::COLORREF kColours[kValues] = {0xDBDBDB, 0x00FF00, 0x00FFFF, 0x808000, 0xFFFFFF, 0xFF00FF, 0x8080FF};

} // namespace

std::string DateText(int year, int month, int day)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
    return text;
}

tagDATE ParseDate(const std::string& text, tagDATE fallback)
{
    tagDATE date = fallback;
    // Reading stops at the first mismatch: "2024-05" sets year and month and keeps the fallback's
    // day. Ranges are not checked.
    std::sscanf(text.c_str(), "%d-%d-%d", &date.nYear, &date.nMonth, &date.nDay);
    return date;
}

const char* LetterOf(int value)
{
    return value >= 1 && value < kValues ? kLetters[value] : "";
}

int ValueOfLetter(const std::string& text, int empty)
{
    if (text.empty())
        return empty;
    // Starts at 1 because entry 0 is the empty text, answered above.
    for (int v = 1; v < kValues; ++v)
        if (text == kLetters[v])
            return v;
    return 0;
}

long ColourOf(int value)
{
    return value >= 0 && value < kValues ? static_cast<long>(kColours[value]) : -1;
}

int ValueOfColour(win::COLORREF colour)
{
    for (int v = 0; v < kValues; ++v)
        if (kColours[v] == colour)
            return v;
    return -1;
}

} // namespace holiday
