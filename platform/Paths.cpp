#include "Paths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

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

namespace {

std::string SelfExe()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0)
        return 0;
    std::string path = SelfExe();
    size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(fileName, path.data(), n);
    fileName[n] = '\0';
    return static_cast<DWORD>(n);
}

std::string ModuleDirectory()
{
    std::string path = SelfExe();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace win
