#pragma once

// The host side: creating a control by ProgID or CLSID the way a container
// does (registry -> dlopen -> DllGetClassObject -> CreateInstance), unloading
// server modules once they agree, and the small objects a container hands to
// a control: its site (ambient properties), an event sink and a
// property-change sink that report what arrives as text.

#include "FontDisp.h"
#include "TypeInfo.h"

#include <atomic>
#include <functional>
#include <string>

namespace win {

// The CLSID registered for a ProgID, or the CLSID of a braced GUID text.
HRESULT CLSIDFromProgIDLite(const std::string& progIdOrClsid, CLSID* clsid);
// The shared object registered for a CLSID (InprocServer32).
HRESULT InprocServerOf(REFCLSID clsid, std::string* path);

// Creates an object of a registered class; the module stays loaded while
// any of its objects lives.
HRESULT CreateInstanceLite(const std::string& progIdOrClsid, REFIID iid, void** object);

// Calls DllCanUnloadNow of every loaded server module and closes those that
// answer S_OK (closed modules stay mapped; a later creation finds them again).
// Returns the number closed.
int FreeUnusedLibrariesLite();
// The number of server modules loaded now.
int LoadedServerCount();

// Loads a shared object and calls one of its registration exports
// ("DllRegisterServer" or "DllUnregisterServer"); the module is closed again.
HRESULT CallRegistrationExport(const std::string& path, const char* exportName);

// The container's site: ambient properties through IDispatch. The ambient
// font is a font object of the site's description.
class CAxSiteLite final : public IDispatch {
public:
    explicit CAxSiteLite(const tagFONTDESCLITE& ambientFont);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    ~CAxSiteLite() = default;
    tagFONTDESCLITE m_font;
    std::atomic<ULONG> m_nRef{1};
};

// An event sink that reports each event as one line: "Name(arg, arg)" with the
// names of the source interface's table (or "#DISPID" when it has none).
// Texts are quoted; a handler may call back into the control.
class CEventSinkLite final : public IDispatch {
public:
    using Handler = std::function<void(DISPID id, const std::string& line, const DISPPARAMS& params)>;
    CEventSinkLite(const tagINTERFACEDESCLITE* source, Handler handler);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    ~CEventSinkLite() = default;
    const tagINTERFACEDESCLITE* m_pSource;
    Handler m_handler;
    std::atomic<ULONG> m_nRef{1};
};

// A property-change sink that reports each OnChanged with its DISPID.
class CNotifySinkLite final : public IPropertyNotifySink {
public:
    explicit CNotifySinkLite(std::function<void(DISPID id)> handler);
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT OnChanged(DISPID id) override;
    HRESULT OnRequestEdit(DISPID id) override;

private:
    ~CNotifySinkLite() = default;
    std::function<void(DISPID)> m_handler;
    std::atomic<ULONG> m_nRef{1};
};

// The text of a value as the host prints it: 5, "text", 12/31/2004, True,
// {font}, Empty.
std::string VariantText(const VARIANT& v);

// Advises a sink on a control's connection point; 0 when it could not.
DWORD AdviseSink(IUnknown* control, REFIID iid, IUnknown* sink);
void UnadviseSink(IUnknown* control, REFIID iid, DWORD cookie);

} // namespace win
