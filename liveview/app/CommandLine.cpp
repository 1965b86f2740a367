/*
 * Reads slash options in one pass from left to right into a struct that starts with its defaults,
 * so options that don't appear keep them and a repeated option takes its last value. Separate
 * arguments can first be joined into such a line.
 */
#include "app/CommandLine.h"

#include "profile/SiteProfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

tagLIVECOMMANDLINE ParseLiveCommandLine(const char* text)
{
    tagLIVECOMMANDLINE c;
    if (!text)
        return c;
    const char* p = text;
    while (*p) {
        if (*p != '/' || !p[1]) {
            ++p;
            continue;
        }
        const char option = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
        // strchr would also find the terminating zero, but the test above has already ruled out a
        // zero after the slash.
        const bool known = std::strchr("12345ADUP", option) != nullptr;
        p += 2;
        if (!known)
            continue; // the scan goes on right after the letter
        std::string value;
        // Characters beyond the 254th are not lost track of: the outer loop steps over them to the
        // next slash.
        while (*p && *p != '/' && *p != ' ' && value.size() < 254)
            value += *p++;
        const int number = std::atoi(value.c_str());
        switch (option) {
        case '1': c.nPort1 = number; break;
        case '2': c.nPort2 = number; break;
        case '3': c.nPort3 = number; break;
        case '4': c.nPort4 = number; break;
        case '5': c.nPort7 = number; break;
        case 'A':
            CopyField(c.szAddress, value.c_str());
            // The flag follows the value, so a bare /A leaves it false and IsDirect() fails.
            c.bAddress = !value.empty();
            break;
        case 'D':
            CopyField(c.szName, value.c_str());
            c.bName = !value.empty();
            break;
        case 'U':
            CopyField(c.szUser, value.c_str());
            c.bUser = !value.empty();
            break;
        case 'P':
            CopyField(c.szPassword, value.c_str());
            c.bPassword = !value.empty();
            break;
        default: break;
        }
    }
    return c;
}

std::string JoinArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty())
            line += ' ';
        line += a;
    }
    return line;
}
