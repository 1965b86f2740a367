/*
 * Reads the options in one pass from left to right, starting from a copy of the defaults and
 * overwriting a field as its option turns up. A '/' always starts an option, so no value can
 * contain one.
 */
#include "cmdline/ClientCommandLine.h"

#include <cstdlib>

namespace {

constexpr std::size_t kTextLimit = 254;
// Nine digits give at most 999999999, which fits an int.
constexpr std::size_t kNumberLimit = 9;

} // namespace

tagCLIENTCOMMANDLINE ParseClientCommandLine(const std::string& line, const tagCLIENTCOMMANDLINE& defaults)
{
    tagCLIENTCOMMANDLINE out = defaults;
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
        // Setting bit 0x20 turns a capital into its small letter: 'R' (0x52) becomes 'r' (0x72).
        const char letter = static_cast<char>(line[i] | 0x20);
        std::string number;
        std::string* target = nullptr;
        std::size_t limit = kTextLimit;
        switch (letter) {
        case 'a': target = &out.strUser; break;
        case 'b': target = &out.strPassword; break;
        case 'r': target = &out.strAddress; break;
        case 't': target = &out.strTime; break;
        case 'c':
        case 'p': target = &number; limit = kNumberLimit; break;
        default:
            // Another option (the caller's /h among them): its letter goes
            // with the '/'; what follows is ordinary text and skipped.
            ++i;
            continue;
        }
        ++i;
        std::string value;
        while (i < n && line[i] != ' ' && line[i] != '/' && value.size() < limit)
            value += line[i++];
        // A value of exactly the limit is treated as cut too, so text after the next blank is also
        // skipped until a '/'.
        if (value.size() == limit)
            while (i < n && line[i] != '/')
                ++i;
        *target = value;
        // An empty value still counts as given: "/p /c3" sets the port to 0 and the camera to 3.
        if (letter == 'c')
            out.nCamera = std::atoi(number.c_str());
        else if (letter == 'p')
            out.nPort = std::atoi(number.c_str());
    }
    return out;
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}
