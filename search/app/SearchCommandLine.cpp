#include "SearchCommandLine.h"

#include <cstdlib>

namespace {

constexpr std::size_t kTextLimit = 254;
constexpr std::size_t kPortLimit = 9;

} // namespace

tagSEARCHCOMMANDLINE ParseSearchCommandLine(const std::string& line)
{
    tagSEARCHCOMMANDLINE out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        if (line[i] != '/') {
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            break;
        const char letter = static_cast<char>(line[i] | 0x20);
        std::string* target = nullptr;
        std::string port;
        std::size_t limit = kTextLimit;
        switch (letter) {
        case 'a': target = &out.strUser; break;
        case 'b': target = &out.strPassword; break;
        case 'r': target = &out.strAddress; break;
        case 'p': target = &port; limit = kPortLimit; break;
        default:
            // Another option: its letter goes with the '/'; what follows is
            // ordinary text and skipped.
            ++i;
            continue;
        }
        ++i;
        std::string value;
        while (i < n && line[i] != ' ' && line[i] != '/' && value.size() < limit)
            value += line[i++];
        // The rest of an over-long value is skipped up to the next '/'.
        if (value.size() == limit)
            while (i < n && line[i] != '/')
                ++i;
        *target = value;
        if (letter == 'p')
            out.nPort = std::atoi(port.c_str());
    }
    return out;
}
