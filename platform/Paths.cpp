#include "Paths.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace win {

std::string DataRoot()
{
    if (const char* root = std::getenv("OSTREL_ROOT"); root && *root)
        return root;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/ostrel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/ostrel";
    return "/tmp/ostrel";
}

std::string DataPath(std::string_view relative)
{
    std::string path = DataRoot();
    if (!relative.empty()) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += relative;
    }
    return path;
}

bool EnsureDirectory(const std::string& nativePath)
{
    std::error_code ec;
    fs::create_directories(nativePath, ec);
    return fs::is_directory(nativePath, ec);
}

} // namespace win
