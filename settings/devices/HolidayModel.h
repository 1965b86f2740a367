#pragma once

// The rules of the holiday dialog: date texts ("YYYY-MM-DD", "0000" for
// every year) and the hour values with their letters and cell colours.

#include "WinTypes.h"

#include <string>

namespace holiday {

inline constexpr int kHours = 24;
inline constexpr int kValues = 7;  // 0 none, 1..6 the recording kinds

struct tagDATE {
    int nYear;  // 0: every year
    int nMonth;
    int nDay;
};

// "%04d-%02d-%02d"; year 0 gives "0000". Always 10 characters for the years,
// months and days the lists offer.
std::string DateText(int year, int month, int day);
// "%d-%d-%d" read back; fields that cannot be read stay as given.
tagDATE ParseDate(const std::string& text, tagDATE fallback);

// The letter of a value ("N", "S", "M", "D", "SM", "NE"); "" for 0 and for
// values outside 1..6.
const char* LetterOf(int value);
// The value of a cell's text, compared as a whole ("S" is 2, "SM" 5); an
// empty cell gives `empty`, any other text 0.
int ValueOfLetter(const std::string& text, int empty);
// The cell colour of a value (0..6); -1 outside.
long ColourOf(int value);
// The value of a cell colour; -1 when no value has it.
int ValueOfColour(win::COLORREF colour);

} // namespace holiday
