#pragma once

// The value syntax of skin descriptions (see FORMAT.md), as pure functions.

#include "WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skinparse {

// "l,t,r,b" (blanks allowed around numbers); nullopt when not four integers.
// Four numbers, each within +-2^20 (screen pixels; beyond that is damage).
std::optional<win::RECT> ParseRect(std::string_view text);
// Where a rectangle may lie: an item's place on its window within
// 0..kMaxWindowExtent (no window of the suite is larger; controls and their
// back buffers are made at these sizes), a picture piece within
// 0..kMaxPictureExtent; neither turned inside out.
inline constexpr int kMaxWindowExtent = 4096;
inline constexpr int kMaxPictureExtent = 16384;
bool LiesWithin(const win::RECT& rect, int extent);
// "#RRGGBB" or a decimal COLORREF (0x00BBGGRR).
std::optional<win::COLORREF> ParseColor(std::string_view text);
// "face,height,weight,italic,underline,charset": the face is required, the
// rest default to 0 (height 0 is the default height).
// The height within +-4096 and the weight within 0..1000.
std::optional<win::LOGFONTA> ParseFont(std::string_view text);
// "a,b,..." of integers or #RRGGBB colours (as COLORREF); at most kMaxValues;
// nullopt when an entry is neither.
inline constexpr std::size_t kMaxValues = 256;
std::optional<std::vector<int>> ParseValues(std::string_view text);
// A whole decimal integer with an optional sign.
std::optional<int> ParseInt(std::string_view text);
// "<prefix><n><suffix>" -> n, e.g. ("State", "State12", "") -> 12.
std::optional<int> NumberBetween(std::string_view text, std::string_view prefix, std::string_view suffix);

// The section name of item `id` of `set`: "S1.2002".
std::string ItemSection(int set, int id);

} // namespace skinparse
