// The shared object's four exports. The module stays loaded while a dial or
// a hang-up of its remote-access layer is still running.

#include "AxServer.h"
#include "JorvelCtrl.h"
#include "JorvelTypes.h"
#include "Ras.h"

namespace {

// Pairs each class description with the function that creates its object.
const win::tagSERVERCLASSLITE kServerClasses[] = {
    {&jorvel::JorvelClass(), &jorvel::CreateJorvelCtrl},
    {&jorvel::JorvelPropPageClass(), &jorvel::CreateJorvelPropPage},
};
// The 2 is the length of kServerClasses and must grow with it.
const win::tagSERVERDESCLITE kServer{&jorvel::JorvelLibrary(), kServerClasses, 2};

} // namespace

extern "C" __attribute__((visibility("default"))) win::HRESULT DllRegisterServer()
{
    // The function's own address identifies the module it lies in, so the path registered is that
    // of this shared object and not of the host program.
    return win::ServerRegister(kServer, win::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" __attribute__((visibility("default"))) win::HRESULT DllUnregisterServer()
{
    return win::ServerUnregister(kServer);
}

extern "C" __attribute__((visibility("default"))) win::HRESULT DllGetClassObject(const win::CLSID& clsid,
                                                                                 const win::IID& iid, void** object)
{
    return win::ServerGetClassObject(kServer, clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) win::HRESULT DllCanUnloadNow()
{
    // Asked before the server's own count: S_FALSE keeps the module loaded even when no object is
    // left.
    if (win::RasLiveConnectionCount() > 0)
        return win::S_FALSE;
    return win::ServerCanUnloadNow();
}
