/*
 * Loads shared objects under Windows library names by way of the dynamic loader. LoadLibraryA
 * turns the name into a file name with SharedObjectName, scans one folder for it, and asks the
 * loader's own search path only when no test folder is set. The pointer dlopen returns is itself
 * the HMODULE, so GetProcAddress and FreeLibrary just cast it back. The test folder and its flag
 * are shared state, read and written under g_folderLock.
 */
#include "Library.h"

#include "Paths.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace win {

namespace {

std::mutex g_folderLock;
bool g_bFolderOverride = false;
std::string g_strFolder;

std::string LibraryFolder()
{
    std::lock_guard guard(g_folderLock);
    return g_bFolderOverride ? g_strFolder : ModuleDirectory();
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string SharedObjectName(const std::string& fileName)
{
    if (fileName.empty() || fileName.find_first_of("/\\:") != std::string::npos)
        return {};
    std::string stem = fileName;
    // "Cap.DLL" has 7 characters and is cut to "Cap", giving "libCap.so"; "Cap" without a suffix
    // gives the same.
    if (stem.size() > 4 && EqualNoCase(stem.substr(stem.size() - 4), ".dll"))
        stem.resize(stem.size() - 4);
    if (stem.empty())
        return {};
    return "lib" + stem + ".so";
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName)
        return 0;
    const std::string wanted = SharedObjectName(fileName);
    if (wanted.empty())
        return 0;
    namespace fs = std::filesystem;
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception, and the search goes on below.
    std::error_code ec;
    const fs::path folder(LibraryFolder());
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!EqualNoCase(name, wanted))
            continue;
        // RTLD_NOW makes a library with unresolved symbols fail here, not at a later call.
        if (void* handle = dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL))
            return reinterpret_cast<HMODULE>(handle);
        return 0;  // the program's own copy is broken: no other one is taken
    }
    // A test's program folder stands alone: nothing else answers for it.
    {
        std::lock_guard guard(g_folderLock);
        if (g_bFolderOverride)
            return 0;
    }
    // A bare name searches the system's library path, never the current folder.
    void* handle = dlopen(wanted.c_str(), RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(reinterpret_cast<void*>(module), name);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
        return FALSE;
    // dlclose reports success as 0, the reverse of a BOOL.
    return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

void SetLibraryFolderForTesting(const char* folder)
{
    std::lock_guard guard(g_folderLock);
    g_bFolderOverride = folder != nullptr;
    g_strFolder = folder ? folder : "";
}

} // namespace win
