/*
 * Writes and removes the registry entries through which a container finds a module's classes, and
 * hands out the factories that create their objects. Registration turns the descriptor tables into
 * key paths with Join and stores the values through SetText, stopping at the first failure without
 * rolling back what is already written. Creation goes from ServerGetClassObject to a factory,
 * which calls the creation function from the class's table entry. Factories and LockServer calls
 * move two shared counters, and ServerCanUnloadNow answers S_OK only while both are zero.
 */
#include "AxServer.h"

#include "AxControl.h"
#include "Registry.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <string_view>
#include <vector>

namespace win {

namespace {

// The automation marshallers a dispinterface and a dual interface name.
constexpr char kPSDispatch[] = "{00020420-0000-0000-C000-000000000046}";
constexpr char kPSOAInterface[] = "{00020424-0000-0000-C000-000000000046}";

// Puts a backslash before each part, so {"TypeLib", "x", "1.0"} becomes
// SOFTWARE\Classes\TypeLib\x\1.0. The views may point into temporaries such as Version(...),
// because those live until the call has returned.
std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string path(kClassesRoot);
    for (std::string_view p : parts) {
        path += '\\';
        path += p;
    }
    return path;
}

// Sets a REG_SZ value unless it already holds exactly that text.
bool SetText(const std::string& keyPath, const char* valueName, const std::string& text)
{
    HKEY key = 0;
    // Looks before writing, so a repeated registration with the same text ends here and the key is
    // not opened for writing.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char buffer[1024];
        DWORD size = sizeof buffer, type = 0;
        LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        // The stored size counts the terminating zero, since the write below stores text.size() +
        // 1 bytes: "2" must come back as 2 bytes. A query that fails, for example because the
        // value does not fit the buffer, falls through to a rewrite.
        if (rc == ERROR_SUCCESS && type == REG_SZ && size == text.size() + 1 &&
            std::string_view(buffer, size) == std::string_view(text.c_str(), text.size() + 1))
            return true;
    }
    // The callers pass deep paths without making the parents first, so they rely on this call to
    // create the levels in between.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// An empty key (the "Control" marker).
bool MakeKey(const std::string& keyPath)
{
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Deletes a key tree; a key that is not there is not an error.
bool RemoveTree(const std::string& keyPath)
{
    HKEY key = 0;
    // A failed open counts as already gone, so unregistering twice, or after a registration that
    // stopped halfway, still succeeds.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    RegCloseKey(key);
    return RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str()) == ERROR_SUCCESS;
}

// Deletes a key when nothing is left in it (the version key's parent).
void RemoveIfEmpty(const std::string& keyPath)
{
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char name[300];
    DWORD size = sizeof name;
    bool hasSubkey = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    // The first enumeration can overwrite size with a name length, so the full capacity is set
    // again before the second.
    size = sizeof name;
    bool hasValue = RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!hasSubkey && !hasValue)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

std::string Version(WORD major, WORD minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// Lower-case hex without prefix or leading zeros: 0x0409 becomes "409".
std::string LcidKey(LCID lcid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", lcid);
    return text;
}

// "/usr/lib/a.so" gives "/usr/lib"; a name without a slash gives an empty text.
std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool RegisterTypeLibrary(const tagTYPELIBDESCLITE& lib, const std::string& modulePath)
{
    const std::string libid = GuidToString(lib.libid);
    const std::string ver = Version(lib.wMajor, lib.wMinor);
    // The && chain skips the remaining writes after a failure, and ok then keeps the interface
    // loop from starting.
    bool ok = SetText(Join({"TypeLib", libid, ver}), "", lib.pszHelp) &&
              SetText(Join({"TypeLib", libid, ver, LcidKey(lib.lcid), "win32"}), "", modulePath) &&
              SetText(Join({"TypeLib", libid, ver, "FLAGS"}), "", lib.bControl ? "2" : "0") &&
              SetText(Join({"TypeLib", libid, ver, "HELPDIR"}), "", Folder(modulePath));
    for (int i = 0; ok && i < lib.nInterfaces; ++i) {
        const tagINTERFACEDESCLITE& itf = *lib.pInterfaces[i];
        const std::string iid = GuidToString(itf.iid);
        // The attributes are one text, so "dual" is searched for as a substring; the outcome picks
        // the marshaller written below.
        const bool dual = std::string_view(itf.pszAttributes).find("dual") != std::string_view::npos;
        ok = SetText(Join({"Interface", iid}), "", itf.pszName) &&
             SetText(Join({"Interface", iid, "ProxyStubClsid32"}), "", dual ? kPSOAInterface : kPSDispatch) &&
             SetText(Join({"Interface", iid, "TypeLib"}), "", libid) &&
             SetText(Join({"Interface", iid, "TypeLib"}), "Version", ver);
    }
    return ok;
}

bool UnregisterTypeLibrary(const tagTYPELIBDESCLITE& lib)
{
    const std::string libid = GuidToString(lib.libid);
    bool ok = RemoveTree(Join({"TypeLib", libid, Version(lib.wMajor, lib.wMinor)}));
    // The key above may still hold other versions of the library, so it goes only when this
    // version was the last thing in it.
    if (ok)
        RemoveIfEmpty(Join({"TypeLib", libid}));
    for (int i = 0; ok && i < lib.nInterfaces; ++i)
        ok = RemoveTree(Join({"Interface", GuidToString(lib.pInterfaces[i]->iid)}));
    return ok;
}

bool RegisterClass(const tagTYPELIBDESCLITE& lib, const tagCOCLASSDESCLITE& cls, const std::string& modulePath)
{
    const std::string clsid = GuidToString(cls.clsid);
    bool ok = SetText(Join({"CLSID", clsid}), "", cls.pszTypeName) &&
              SetText(Join({"CLSID", clsid, "InprocServer32"}), "", modulePath) &&
              SetText(Join({"CLSID", clsid, "InprocServer32"}), "ThreadingModel", "Apartment") &&
              SetText(Join({"CLSID", clsid, "ProgID"}), "", cls.pszProgId);
    if (ok && cls.bControl)
        ok = MakeKey(Join({"CLSID", clsid, "Control"})) &&
             SetText(Join({"CLSID", clsid, "MiscStatus"}), "", std::to_string(cls.dwMiscStatus)) &&
             SetText(Join({"CLSID", clsid, "TypeLib"}), "", GuidToString(lib.libid)) &&
             SetText(Join({"CLSID", clsid, "Version"}), "", Version(lib.wMajor, lib.wMinor));
    // The ProgID comes last, so on a first registration a lookup by name cannot lead to a CLSID
    // whose own entries failed to be written.
    if (ok)
        ok = SetText(Join({cls.pszProgId}), "", cls.pszTypeName) &&
             SetText(Join({cls.pszProgId, "CLSID"}), "", clsid);
    return ok;
}

// The CLSID tree goes first; if that fails, the ProgID tree is left alone.
bool UnregisterClass(const tagCOCLASSDESCLITE& cls)
{
    return RemoveTree(Join({"CLSID", GuidToString(cls.clsid)})) && RemoveTree(Join({cls.pszProgId}));
}

// Creates objects of one class. The factory counts as a live object from constructor to
// destructor, so the module does not agree to unload while a caller still holds it. It keeps only
// a reference to its table entry, which must outlive it. The private destructor leaves Release as
// the way to destroy it.
class CClassFactoryLite final : public IClassFactory {
public:
    explicit CClassFactoryLite(const tagSERVERCLASSLITE& cls) : m_class(cls) { ++ServerObjectCount(); }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override
    {
        // The new count is kept in a local because m_nRef is gone after the delete.
        ULONG n = --m_nRef;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The new object arrives with one reference. QueryInterface adds the caller's, and the
        // Release below drops the first, so an object that lacks the requested interface does not
        // linger.
        IUnknown* created = m_class.pfnCreate();
        if (!created)
            return E_OUTOFMEMORY;
        HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        // An unlock at zero is ignored: a negative count would keep ServerCanUnloadNow at S_FALSE.
        if (lock)
            ++ServerLockCount();
        else if (ServerLockCount() > 0)
            --ServerLockCount();
        return S_OK;
    }

private:
    ~CClassFactoryLite() { --ServerObjectCount(); }
    const tagSERVERCLASSLITE& m_class;
    std::atomic<ULONG> m_nRef{1};
};

} // namespace

// dladdr reports the name the module was loaded by, which may be relative or a symbolic link.
// realpath makes it absolute, so the registered path does not depend on the current directory; if
// that fails, the raw name is returned.
std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[4096];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

HRESULT ServerGetClassObject(const tagSERVERDESCLITE& server, REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (int i = 0; i < server.nClasses; ++i) {
        if (server.pClasses[i].pClass->clsid == clsid) {
            // The factory starts with one reference of its own. Releasing it after QueryInterface
            // leaves the caller as the sole owner, or deletes the factory when iid is not
            // supported.
            auto* factory = new CClassFactoryLite(server.pClasses[i]);
            HRESULT hr = factory->QueryInterface(iid, object);
            factory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow()
{
    return ServerObjectCount() == 0 && ServerLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ServerRegister(const tagSERVERDESCLITE& server, const std::string& modulePath)
{
    // An empty path, which is what ModulePathOf returns when it finds nothing, is refused before
    // the first write; otherwise it would be stored as the server's location.
    if (modulePath.empty() || !RegisterTypeLibrary(*server.pLibrary, modulePath))
        return SELFREG_E_TYPELIB;
    for (int i = 0; i < server.nClasses; ++i)
        if (!RegisterClass(*server.pLibrary, *server.pClasses[i].pClass, modulePath))
            return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT ServerUnregister(const tagSERVERDESCLITE& server)
{
    if (!UnregisterTypeLibrary(*server.pLibrary))
        return SELFREG_E_TYPELIB;
    for (int i = 0; i < server.nClasses; ++i)
        if (!UnregisterClass(*server.pClasses[i].pClass))
            return SELFREG_E_CLASS;
    // The shared folders go once the last registration has left them.
    for (const char* folder : {"CLSID", "Interface", "TypeLib"})
        RemoveIfEmpty(Join({folder}));
    return S_OK;
}

} // namespace win
