// Feeds arbitrary bytes to the registry as the HKEY_CURRENT_USER hive, walks
// every key and value it lists, then writes one value and walks again: every
// key listed must open, and a write must leave every other key and value as
// it was read (what the file says and what a writer keeps must agree).

#include "Registry.h"
#include "TempInput.h"

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using Tree = std::map<std::string, std::string>;  // "path|value" -> type and data

void Walk(win::HKEY key, const std::string& path, int depth, Tree& tree)
{
    if (depth > 600)
        __builtin_trap();
    for (win::DWORD i = 0;; ++i) {
        char name[16384];
        win::DWORD nameSize = sizeof(name);
        win::BYTE data[4096];
        win::DWORD dataSize = sizeof(data);
        win::DWORD type = 0;
        const win::LONG rc = win::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
        if (rc != win::ERROR_SUCCESS && rc != win::ERROR_MORE_DATA)
            break;
        tree[path + "|" + std::string(name, nameSize)] =
            std::to_string(type) + ":" +
            (rc == win::ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), dataSize) : "(long)");
    }
    for (win::DWORD i = 0;; ++i) {
        char name[300];
        win::DWORD nameSize = sizeof(name);
        const win::LONG rc = win::RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (rc != win::ERROR_SUCCESS)
            break;
        const std::string child(name, nameSize);
        win::HKEY sub = 0;
        // A key that is listed opens under the name it is listed with.
        if (win::RegOpenKeyExA(key, child.c_str(), 0, win::KEY_READ, &sub) != win::ERROR_SUCCESS)
            __builtin_trap();
        tree[path + "\\" + child] = "(key)";
        Walk(sub, path + "\\" + child, depth + 1, tree);
        win::RegCloseKey(sub);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool rooted = [] {
        const std::string root = fuzzsupport::TempFolder();
        ::setenv("OSTREL_ROOT", root.c_str(), 1);
        ::mkdir((root + "/registry").c_str(), 0700);
        return true;
    }();
    (void)rooted;
    fuzzsupport::WriteTempInput("registry/HKCU.reg", data, size);

    Tree before;
    Walk(win::HKEY_CURRENT_USER, "", 0, before);
    const win::BYTE value[] = {1, 2, 3, 4};
    if (win::RegSetValueExA(win::HKEY_CURRENT_USER, "FuzzWritten", 0, win::REG_BINARY, value, sizeof(value)) ==
        win::ERROR_SUCCESS) {
        Tree after;
        Walk(win::HKEY_CURRENT_USER, "", 0, after);
        const bool had = before.count("|FuzzWritten") != 0;
        after.erase("|FuzzWritten");
        before.erase("|FuzzWritten");
        if (!had && after != before)
            __builtin_trap();
    }
    return 0;
}
