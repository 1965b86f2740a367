#pragma once

// Reading an AT-command modem's replies: bytes become lines (CR or LF ends one; a
// line is bounded and the rest of an overlong one is dropped), and a line is
// classified as one of the result codes a dialler waits for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace win {

enum class ModemResult { None, Ok, Connect, Busy, NoAnswer, NoCarrier, NoDialtone, Error, Ring };

ModemResult ClassifyModemLine(std::string_view line);

class CModemLineReader {
public:
    static constexpr size_t kMaxLine = 256;
    // Appends bytes; complete non-empty lines are added to `lines`.
    void Feed(const char* bytes, size_t count, std::vector<std::string>& lines);

private:
    std::string m_strLine;
    bool m_bOverlong = false;
};

} // namespace win
