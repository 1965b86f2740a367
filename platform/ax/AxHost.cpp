/*
 * Plays the host's part for controls: it finds a control's module through the registry, loads it,
 * creates the object and listens to it. CreateInstanceLite goes from name to class id to module
 * path to class factory, keeping opened modules in a table under one lock until
 * FreeUnusedLibrariesLite finds them idle. The site answers the control's ambient font request,
 * and the two sinks turn events and property changes into calls of plain handlers. AdviseSink
 * connects a sink, and UnadviseSink needs the cookie it returned.
 */
#include "AxHost.h"

#include "AxServer.h"
#include "Registry.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace win {

namespace {

// A closed module stays mapped: its own platform layer keeps caches on the
// heap behind static pointers, and Qt keeps type registrations it made, so
// unmapping it would leave both dangling. Closing it still drops it from the
// host, as unloading does on Windows.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

using PFN_GETCLASSOBJECT = HRESULT (*)(const CLSID&, const IID&, void**);
using PFN_PLAIN = HRESULT (*)();

// One opened module with the two exports a server must have; both pointers are non-null for an
// entry in the table.
struct tagLOADEDSERVER {
    void* hModule;
    PFN_GETCLASSOBJECT pfnGetClassObject;
    PFN_PLAIN pfnCanUnloadNow;
};

// Guards the table below. The mutex is not recursive, so code running under it must not call back
// into a function here that takes it.
std::mutex& ServersLock()
{
    static std::mutex lock;
    return lock;
}

// Keyed by the path exactly as registered, so two spellings of one file make two entries, each
// with its own dlopen count.
std::map<std::string, tagLOADEDSERVER>& Servers()
{
    static std::map<std::string, tagLOADEDSERVER> servers;
    return servers;
}

// Reads a key's default value, the one with the empty name, and succeeds only for a REG_SZ.
bool ReadDefault(const std::string& keyPath, std::string* text)
{
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[4096];
    // One byte is held back for the terminator written below: size is at most 4095 on success, the
    // last index of the buffer. Stored text need not end in a zero of its own.
    DWORD size = sizeof buffer - 1, type = 0;
    LONG rc = RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return false;
    buffer[size] = 0;
    *text = buffer;  // up to the first zero
    return true;
}

} // namespace

HRESULT CLSIDFromProgIDLite(const std::string& name, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    // A leading brace marks a class id in text form, which is parsed directly without touching the
    // registry.
    if (!name.empty() && name[0] == '{')
        return GuidFromString(name, clsid) ? S_OK : CO_E_CLASSSTRING;
    // A backslash separates registry keys, so a name containing one would lead the lookup to some
    // other key.
    if (name.empty() || name.size() > 255 || name.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    std::string text;
    // For the name "Sample.Control" this reads the default value of Sample.Control\CLSID under the
    // classes root, which must itself be a class id in text form. A missing key and unreadable
    // text give the same error.
    if (!ReadDefault(std::string(kClassesRoot) + "\\" + name + "\\CLSID", &text) || !GuidFromString(text, clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT InprocServerOf(REFCLSID clsid, std::string* path)
{
    // An empty path counts as not registered, so dlopen is not given one. On Linux it would open
    // the main program instead of failing.
    if (!ReadDefault(std::string(kClassesRoot) + "\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32", path) ||
        path->empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT CreateInstanceLite(const std::string& progIdOrClsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgIDLite(progIdOrClsid, &clsid);
    if (FAILED(hr))
        return hr;
    std::string path;
    hr = InprocServerOf(clsid, &path);
    if (FAILED(hr))
        return hr;
    PFN_GETCLASSOBJECT getClassObject = nullptr;
    {
        // Held over both the lookup and the load, so two threads asking for the same path do not
        // both open it and add an entry.
        std::lock_guard<std::mutex> guard(ServersLock());
        auto it = Servers().find(path);
        if (it == Servers().end()) {
            void* module = dlopen(path.c_str(), kOpenFlags);
            if (!module)
                return CO_E_DLLNOTFOUND;
            auto get = reinterpret_cast<PFN_GETCLASSOBJECT>(dlsym(module, "DllGetClassObject"));
            auto unload = reinterpret_cast<PFN_PLAIN>(dlsym(module, "DllCanUnloadNow"));
            // A module lacking either export is closed again and not recorded, so the next request
            // tries it afresh.
            if (!get || !unload) {
                dlclose(module);
                return CO_E_ERRORINDLL;
            }
            it = Servers().emplace(path, tagLOADEDSERVER{module, get, unload}).first;
        }
        // The pointer is copied out so that the server runs without the lock; it may itself create
        // objects through this function. The copy stays callable even if the entry is dropped
        // meanwhile, because RTLD_NODELETE keeps the code mapped.
        getClassObject = it->second.pfnGetClassObject;
    }
    IClassFactory* factory = nullptr;
    hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A server that reports success but hands back no factory is turned into E_FAIL.
    if (FAILED(hr) || !factory)
        return FAILED(hr) ? hr : E_FAIL;
    hr = factory->CreateInstance(nullptr, iid, object);
    // The factory is needed for this one object only; the created object holds its own reference,
    // which passes to the caller.
    factory->Release();
    return hr;
}

int FreeUnusedLibrariesLite()
{
    std::lock_guard<std::mutex> guard(ServersLock());
    int closed = 0;
    for (auto it = Servers().begin(); it != Servers().end();) {
        // The module itself decides: S_OK means it can go, and any other answer keeps it. The
        // question is asked under the lock, so the export must not call back into this table.
        if (it->second.pfnCanUnloadNow() == S_OK) {
            dlclose(it->second.hModule);
            // erase returns the following entry, so the loop advances only in the other branch.
            it = Servers().erase(it);
            ++closed;
        } else {
            ++it;
        }
    }
    return closed;
}

int LoadedServerCount()
{
    std::lock_guard<std::mutex> guard(ServersLock());
    return static_cast<int>(Servers().size());
}

// Runs an export that takes no arguments, such as DllRegisterServer, without entering the module
// in the table of loaded servers.
HRESULT CallRegistrationExport(const std::string& path, const char* exportName)
{
    void* module = dlopen(path.c_str(), kOpenFlags);
    if (!module)
        return CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<PFN_PLAIN>(dlsym(module, exportName));
    // A missing export gives the same error as a server without its class object export.
    HRESULT hr = fn ? fn() : CO_E_ERRORINDLL;
    // A module a host already uses stays loaded: dlopen counted it once more.
    dlclose(module);
    return hr;
}

// ---- site --------------------------------------------------------------------

CAxSiteLite::CAxSiteLite(const tagFONTDESCLITE& ambientFont) : m_font(ambientFont) {}

HRESULT CAxSiteLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The counts of the site and the sinks are their own, unlike a connection point's, which belongs
// to its control.
ULONG CAxSiteLite::AddRef() { return ++m_nRef; }

ULONG CAxSiteLite::Release()
{
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CAxSiteLite::GetTypeInfoCount(UINT* count)
{
    // Zero tells callers there is no type information to ask for, in step with GetTypeInfo below.
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT CAxSiteLite::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CAxSiteLite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    // Ambient properties are asked for by fixed ids, so the site has no names to look up.
    return DISP_E_UNKNOWNNAME;
}

HRESULT CAxSiteLite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*)
{
    // Everything here is read-only, and a get without a place for the answer is refused too.
    if (!(flags & DISPATCH_PROPERTYGET) || !result)
        return DISP_E_MEMBERNOTFOUND;
    if (id == DISPID_AMBIENT_FONT) {
        // Each request makes a new font object, whose reference goes to the caller inside result.
        // Clearing the variant releases it.
        IDispatch* font = CreateFontDisp(m_font);
        // result is initialised, not cleared, so it must not hold a value that still needs
        // freeing.
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = font;
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// ---- sinks -------------------------------------------------------------------

std::string VariantText(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "Empty";
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_DISPATCH: return "{object}";
    case VT_ERROR: return "Error " + std::to_string(v.scode);
    case VT_BSTR: {
        std::string out = "\"";
        // Quotes and backslashes are escaped and a newline becomes the two characters \n, so the
        // text stays on one line with a clear end. The value say "hi" comes out as "say \"hi\"".
        for (char c : BstrToUtf8(v.bstrVal)) {
            if (c == '\n')
                out += "\\n";
            else if (c == '"' || c == '\\')
                (out += '\\') += c;
            else
                out += c;
        }
        return out + "\"";
    }
    // Other types are converted to a string by the variant rules; what cannot be converted shows
    // as a question mark.
    default: {
        VARIANT text;
        VariantInit(&text);
        if (FAILED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR)))
            return "?";
        std::string s = BstrToUtf8(text.bstrVal);
        VariantClear(&text);
        return s;
    }
    }
}

CEventSinkLite::CEventSinkLite(const tagINTERFACEDESCLITE* source, Handler handler)
    : m_pSource(source), m_handler(std::move(handler))
{
}

HRESULT CEventSinkLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Answering the source interface's own id lets Advise succeed at its first query. Without a
    // source description the sink still connects, through the IDispatch query that Advise tries
    // next.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (m_pSource && iid == m_pSource->iid)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CEventSinkLite::AddRef() { return ++m_nRef; }

ULONG CEventSinkLite::Release()
{
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CEventSinkLite::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT CEventSinkLite::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CEventSinkLite::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!m_pSource)
        return DISP_E_UNKNOWNNAME;
    return TableGetIDsOfNames(*m_pSource, names, count, ids);
}

HRESULT CEventSinkLite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    // Stands in for null params, so the loop and the handler always have a valid record.
    static const DISPPARAMS kNone{nullptr, nullptr, 0, 0};
    const DISPPARAMS& p = params ? *params : kNone;
    const tagMEMBERDESCLITE* m = m_pSource ? FindMember(*m_pSource, id) : nullptr;
    // An id missing from the table, or a sink without one, is shown by number: event 7 without
    // arguments gives "#7()".
    std::string line = m ? m->pszName : "#" + std::to_string(id);
    line += "(";
    for (UINT i = 0; i < p.cArgs; ++i) {
        if (i)
            line += ", ";
        // DISPPARAMS stores the last argument first, so reading from the end restores the declared
        // order. For an event Moved raised with 3 and 4, rgvarg[0] is 4 and the line reads
        // "Moved(3, 4)".
        line += VariantText(p.rgvarg[p.cArgs - 1 - i]);
    }
    line += ")";
    // The handler gets the raw arguments still in reversed order. They belong to the caller, which
    // may clear them after Invoke returns, as FireEvent does, so a handler must copy what it wants
    // to keep.
    if (m_handler)
        m_handler(id, line, p);
    return S_OK;
}

CNotifySinkLite::CNotifySinkLite(std::function<void(DISPID)> handler) : m_handler(std::move(handler)) {}

HRESULT CNotifySinkLite::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyNotifySink) {
        *object = static_cast<IPropertyNotifySink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CNotifySinkLite::AddRef() { return ++m_nRef; }

ULONG CNotifySinkLite::Release()
{
    ULONG n = --m_nRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CNotifySinkLite::OnChanged(DISPID id)
{
    if (m_handler)
        m_handler(id);
    return S_OK;
}

HRESULT CNotifySinkLite::OnRequestEdit(DISPID)
{
    // S_OK permits the change: this sink only watches and never vetoes an edit.
    return S_OK;
}

// Connects the sink and returns its cookie, or 0 when the control is null, has no such connection
// point or refuses the sink.
DWORD AdviseSink(IUnknown* control, REFIID iid, IUnknown* sink)
{
    IConnectionPointContainer* container = nullptr;
    if (!control || FAILED(control->QueryInterface(IID_IConnectionPointContainer,
                                                   reinterpret_cast<void**>(&container))))
        return 0;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(container->FindConnectionPoint(iid, &point))) {
        if (FAILED(point->Advise(sink, &cookie)))
            cookie = 0;
        // Only the references used on the way are dropped; the connection keeps the sink alive
        // until it is unadvised or the control goes away.
        point->Release();
    }
    container->Release();
    return cookie;
}

// iid must be the one given to AdviseSink, since each point numbers its own connections: the first
// event sink and the first notification sink of a control both have cookie 1. An unknown cookie
// changes nothing and is not reported.
void UnadviseSink(IUnknown* control, REFIID iid, DWORD cookie)
{
    IConnectionPointContainer* container = nullptr;
    if (!control || FAILED(control->QueryInterface(IID_IConnectionPointContainer,
                                                   reinterpret_cast<void**>(&container))))
        return;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(iid, &point))) {
        point->Unadvise(cookie);
        point->Release();
    }
    container->Release();
}

} // namespace win
