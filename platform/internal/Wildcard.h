#pragma once

// Windows file-name wildcards, as the file search applies them.

#include "Ascii.h"

#include <string_view>

namespace win::internal {

// True when the name matches the pattern, comparing letters without regard to
// (ASCII) case. '*' matches any run of characters; the rest follows Windows:
// '?' matches one character but nothing at a '.' or at the end of the name
// ("a??" matches "a"), a '.' before a wildcard or at the end of the pattern
// also matches the end of the name ("*.*" matches "README", "*." matches only
// names without a dot), and a '*' before a '.' stops at the name's last dot.
bool MatchWildcard(std::string_view pattern, std::string_view name);

} // namespace win::internal
