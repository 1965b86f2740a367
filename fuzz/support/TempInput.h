#pragma once

// For fuzz targets whose code under test reads files by name: the input is
// written to a file in a folder of this process's own (made once, under
// TMPDIR), replaced on every run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

inline const std::string& TempFolder()
{
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return new std::string(pattern);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return true;
    }();
    (void)cleanup;
    return *folder;
}

// Writes the bytes to TempFolder()/name; the file's native path.
inline std::string WriteTempInput(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = TempFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}

} // namespace fuzzsupport
