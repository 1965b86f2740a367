#include "SkinText.h"

#include "Vinchar.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// The conversions of a format ("d", "lu", "s"); false for one that is not
// plain (flags, widths and precisions are allowed, '*' and '$' are not).
bool Conversions(const char* format, std::vector<std::string>& out)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0123456789.", *p))
            ++p;
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p))
            length += *p++;
        if (!*p || !std::strchr("diouxXcseEfgGp", *p))
            return false;
        out.push_back(length + *p);
    }
    return true;
}

// The format to use, or null when neither text fits.
const char* Choose(int textId, const char* conversions)
{
    const char* text = Vinchar_GetText(textId, VINCHAR_SET_MAIN);
    if (SkinFormatMatches(text, conversions))
        return text;
    const char* builtIn = Vinchar_GetBuiltInText(textId);
    return builtIn && SkinFormatMatches(builtIn, conversions) ? builtIn : nullptr;
}

// A text that is no usable format is shown as it stands.
std::string Plain(int textId)
{
    return Vinchar_GetText(textId, VINCHAR_SET_MAIN);
}

} // namespace

bool SkinFormatMatches(const char* format, const char* conversions)
{
    std::vector<std::string> found;
    if (!format || !Conversions(format, found))
        return false;
    std::istringstream expected(conversions ? conversions : "");
    std::vector<std::string> wanted;
    for (std::string c; expected >> c;)
        wanted.push_back(c);
    return found == wanted;
}

std::string FormatSkinText(int textId, const char* text)
{
    const char* format = Choose(textId, "s");
    if (!format)
        return Plain(textId);
    char out[1024];
    std::snprintf(out, sizeof(out), format, text ? text : "");
    return out;
}

std::string FormatSkinText(int textId, char letter, unsigned long number)
{
    const char* format = Choose(textId, "c lu");
    if (!format)
        return Plain(textId);
    char out[1024];
    std::snprintf(out, sizeof(out), format, letter, number);
    return out;
}
