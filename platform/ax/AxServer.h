#pragma once

// The server module of one or more controls: its class factories, its count
// of live objects for DllCanUnloadNow, and self-registration.
//
// Registration writes the layout of an in-process control under
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes (what HKEY_CLASSES_ROOT shows
// machine-wide), through the registry layer's atomic writes:
//   TypeLib\{libid}\<major>.<minor>            @ = library help string
//     ...\<lcid hex>\win32                     @ = the shared object's path
//     ...\FLAGS                                @ = "2" for a control library, else "0"
//     ...\HELPDIR                              @ = the shared object's folder
//   Interface\{iid}                            @ = interface name
//     ...\ProxyStubClsid32                     @ = the automation marshaller
//     ...\TypeLib                              @ = {libid}, "Version" = "<major>.<minor>"
//   CLSID\{clsid}                              @ = type name
//     ...\InprocServer32                       @ = the shared object's path,
//                                                "ThreadingModel" = "Apartment"
//     ...\ProgID                               @ = ProgID
//     ...\Control                              (controls only)
//     ...\MiscStatus                           @ = OLEMISC in decimal (controls only)
//     ...\TypeLib                              @ = {libid}
//     ...\Version                              @ = "<major>.<minor>" of the library
//   <ProgID>                                   @ = type name
//     ...\CLSID                                @ = {clsid}
// Values that already hold what registration would write are not written
// again. The type library goes first (SELFREG_E_TYPELIB when it fails), then
// each class (SELFREG_E_CLASS).

#include "TypeInfo.h"

#include <string>

namespace win {

using PFN_CREATEOBJECT = IUnknown* (*)();

struct tagSERVERCLASSLITE {
    const tagCOCLASSDESCLITE* pClass;
    PFN_CREATEOBJECT pfnCreate;  // a new object with one reference
};

struct tagSERVERDESCLITE {
    const tagTYPELIBDESCLITE* pLibrary;
    const tagSERVERCLASSLITE* pClasses;
    int nClasses;
};

inline constexpr char kClassesRoot[] = "SOFTWARE\\Classes";

HRESULT ServerGetClassObject(const tagSERVERDESCLITE& server, REFCLSID clsid, REFIID iid, void** object);
HRESULT ServerCanUnloadNow();
HRESULT ServerRegister(const tagSERVERDESCLITE& server, const std::string& modulePath);
HRESULT ServerUnregister(const tagSERVERDESCLITE& server);

// The path of the shared object that holds an address (dladdr); empty when unknown.
std::string ModulePathOf(const void* address);

} // namespace win

// The four exports of a server module, and nothing else visible: the module
// is linked with a version script that hides every other symbol.
#define AX_SERVER_EXPORTS(serverDesc)                                                              \
    extern "C" __attribute__((visibility("default"))) win::HRESULT DllRegisterServer()             \
    {                                                                                              \
        return win::ServerRegister(serverDesc, win::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer))); \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) win::HRESULT DllUnregisterServer()           \
    {                                                                                              \
        return win::ServerUnregister(serverDesc);                                                  \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) win::HRESULT DllGetClassObject(              \
        const win::CLSID& clsid, const win::IID& iid, void** object)                               \
    {                                                                                              \
        return win::ServerGetClassObject(serverDesc, clsid, iid, object);                          \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) win::HRESULT DllCanUnloadNow()               \
    {                                                                                              \
        return win::ServerCanUnloadNow();                                                          \
    }
