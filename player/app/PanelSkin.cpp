#include "PanelSkin.h"

#include "Paths.h"
#include "Profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The longest number a "pos" value may hold, sign included.
constexpr std::size_t MAX_NUMBER_CHARS = 11;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The one piece that is cut but never drawn: a skin may leave it out.
bool IsUnusedSection(const char* name)
{
    return std::strcmp(name, "sliderback1") == 0;
}

} // namespace

int CPanelSkin::SectionIndex(const char* name)
{
    for (int i = 0; i < SECTION_COUNT; ++i)
        if (std::strcmp(SECTIONS[i], name) == 0)
            return i;
    return -1;
}

std::vector<std::string> CPanelSkin::DefaultFolders()
{
    return {".", win::ModuleDirectory()};
}

tagPANELSKINFILES CPanelSkin::FilesIn(const std::string& folder)
{
    if (folder.empty() || folder == ".")
        return {"lumbrik.bmp", ".\\Lumbrik.ini"};
    return {folder + "/lumbrik.bmp", folder + "/Lumbrik.ini"};
}

bool CPanelSkin::ParsePos(const char* text, win::RECT& rect)
{
    if (!text)
        return false;
    int values[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        while (IsBlank(*p))
            ++p;
        const char* start = p;
        if (*p == '-' || *p == '+')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (static_cast<std::size_t>(p - start) > MAX_NUMBER_CHARS)
            return false;
        errno = 0;
        const long value = std::strtol(start, nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            return false;
        values[i] = static_cast<int>(value);
        while (IsBlank(*p))
            ++p;
        if (i < 3) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    rect = win::RECT{values[0], values[1], values[2], values[3]};
    return true;
}

bool CPanelSkin::Load(const std::vector<std::string>& folders, CPanelImageStrip& strip, tagPANELSKINFILES* pUsed)
{
    std::vector<std::string> tried;
    for (const std::string& folder : folders) {
        // The working folder is often the program's own: one folder is tried
        // (and a bad pair in it reported) once.
        std::error_code error;
        std::string place = std::filesystem::weakly_canonical(win::NativePath(folder.empty() ? "." : folder), error);
        if (error)
            place = folder;
        if (std::find(tried.begin(), tried.end(), place) != tried.end())
            continue;
        tried.push_back(place);
        const tagPANELSKINFILES files = FilesIn(folder);
        // A picture without its INI file is no skin: nothing says how to cut it.
        const win::DWORD attributes = win::GetFileAttributesA(files.strIni.c_str());
        if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!strip.LoadSkin(win::NativePath(files.strBitmap)))
            continue;
        // A pair that cannot draw the whole panel counts as missing: one bad
        // file must never leave the player without its buttons.
        const QRect picture = strip.GetSkin().rect();
        win::RECT pieces[SECTION_COUNT] = {};
        const char* unusable = nullptr;
        for (int i = 0; i < SECTION_COUNT && !unusable; ++i) {
            char value[256] = {};
            win::GetPrivateProfileStringA(SECTIONS[i], "pos", "", value, sizeof(value), files.strIni.c_str());
            win::RECT& r = pieces[i];
            const bool inside = ParsePos(value, r) && r.right > r.left && r.bottom > r.top && r.left >= 0 &&
                                r.top >= 0 && r.right <= picture.width() && r.bottom <= picture.height();
            if (inside)
                continue;
            r = win::RECT{};
            if (!IsUnusedSection(SECTIONS[i]))
                unusable = SECTIONS[i];
        }
        if (unusable) {
            std::fprintf(stderr,
                         "lumbrik: %s does not place the panel's pieces inside %s (section [%s]); not used\n",
                         win::NativePath(files.strIni).c_str(), win::NativePath(files.strBitmap).c_str(), unusable);
            strip = CPanelImageStrip();
            continue;
        }
        for (const win::RECT& r : pieces)
            strip.CutPiece(r.left, r.top, r.right, r.bottom);
        if (pUsed)
            *pUsed = files;
        return true;
    }
    strip = CPanelImageStrip();
    return false;
}
