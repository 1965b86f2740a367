#include "folder/ModuleDirectory.h"

#include "Paths.h"

#include <cstring>

namespace {

constexpr size_t kOutBytes = 256;

} // namespace

int ModuleDirectoryOf(const char* fileName, char* out)
{
    if (!fileName || !out)
        return 0;
    size_t length = std::strlen(fileName);
    if (length >= kOutBytes)
        return 0;
    size_t at = length;
    while (at > 0 && fileName[at - 1] != '/' && fileName[at - 1] != '\\')
        --at;
    // at is one past the last separator; a separator at position 0 is the
    // root alone, which is not a program folder.
    if (at < 2)
        return 0;
    std::memcpy(out, fileName, at - 1);
    out[at - 1] = '\0';
    return 1;
}

int GetModuleDirectory(char* out)
{
    // One byte more than the answer may hold, so a longer name shows as such
    // instead of being cut to a wrong folder.
    char fileName[kOutBytes + 1];
    win::DWORD n = win::GetModuleFileNameA(0, fileName, sizeof(fileName));
    if (n == 0 || n >= kOutBytes)
        return 0;
    return ModuleDirectoryOf(fileName, out);
}
