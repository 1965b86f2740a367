#pragma once

// One line about a malformed or unusable entry of a settings or skin file.

#include <string>

namespace win {

// Prints the line to standard error the first time this process sees it, so
// that a file read again (loaded twice at start-up, a window opened again)
// repeats nothing. True when it was printed.
bool ReportOnce(const std::string& line);

} // namespace win
