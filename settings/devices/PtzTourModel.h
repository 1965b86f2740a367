#pragma once

// The PTZ tour as the settings file keeps it (section "Camera%d"):
// "PT_PROTOURCNT" = " %d" and "PT_PROTOURCMD%d" = " %d, %d" (preset, term),
// and the tour dialog's digit keypad.

#include <string>
#include <vector>

struct tagTOURSTEP {
    int nPreset;
    int nTerm;
    bool operator==(const tagTOURSTEP&) const = default;
};

namespace ptztour {

inline constexpr int kMaxSteps = 10;
inline constexpr int kPresetDigits = 3;
inline constexpr int kTermDigits = 4;

// The steps of a section; a count above 10 reads as 10, a missing or
// unreadable step as (0, 0).
std::vector<tagTOURSTEP> ReadTour(const std::string& file, const std::string& section);
// Writes the count and steps 1..count as numbers only; keys of steps beyond
// the count stay as they were. All or nothing: false when the file could
// not be written, and then it keeps what it had.
bool WriteTour(const std::string& file, const std::string& section, const std::vector<tagTOURSTEP>& steps);
// " %d, %d" parsed: the numbers it holds, 0 for one that cannot be read.
tagTOURSTEP ParseStep(const std::string& text);

// A keypad digit typed into an edit of at most `limit` digits: appended
// while the text is shorter, leading zeros dropped; a full edit is emptied
// and the digit dropped.
std::string KeypadDigit(const std::string& text, int digit, int limit);

} // namespace ptztour
