#pragma once

// Small text helpers of the settings store.

#include <cstddef>
#include <string_view>

namespace storetext {

// atoi without its undefined overflow: leading blanks, an optional sign and
// decimal digits; no digits give 0; values beyond int are clamped.
int ToInt(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not end inside a
// UTF-8 character (the suite's text encoding).
std::string_view CutAtCharBoundary(std::string_view text, std::size_t maxBytes);

// Copies the text cut at a character boundary to fit size-1 bytes, then a
// NUL; returns the bytes copied.
std::size_t CopyText(char* buffer, std::size_t size, std::string_view text);

} // namespace storetext
