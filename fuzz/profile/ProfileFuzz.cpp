// Feeds arbitrary bytes to the private-profile (INI) reader as a file, reads
// every section and key it lists the way programs do, and writes one value
// back: a value written must read back as written.

#include "Profile.h"
#include "TempInput.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The zero-separated names of a list read (sections or keys).
std::vector<std::string> Names(const std::vector<char>& buffer, win::DWORD length)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i < length && i < buffer.size(); ++i) {
        if (buffer[i] == '\0') {
            if (i > start)
                names.emplace_back(buffer.data() + start, i - start);
            start = i + 1;
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzsupport::WriteTempInput("fuzz.ini", data, size);
    std::vector<char> buffer(65536);
    const win::DWORD sections = win::GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(),
                                                              static_cast<win::DWORD>(buffer.size()), path.c_str());
    std::size_t looked = 0;
    for (const std::string& section : Names(buffer, sections)) {
        std::vector<char> keys(65536);
        const win::DWORD keyLength = win::GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(),
                                                                   static_cast<win::DWORD>(keys.size()), path.c_str());
        for (const std::string& key : Names(keys, keyLength)) {
            if (++looked > 200)
                break;
            char value[512];
            win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof(value), path.c_str());
            win::GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, path.c_str());
        }
    }
    // A small buffer: the reader must cut, never overrun.
    char tiny[3];
    win::GetPrivateProfileStringA(nullptr, nullptr, "", tiny, sizeof(tiny), path.c_str());

    if (win::WritePrivateProfileStringA("Fuzz", "Written", "value 1", path.c_str())) {
        char back[32] = {};
        win::GetPrivateProfileStringA("Fuzz", "Written", "", back, sizeof(back), path.c_str());
        if (std::strcmp(back, "value 1") != 0)
            __builtin_trap();
    }
    return 0;
}
