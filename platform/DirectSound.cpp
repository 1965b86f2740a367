/*
 * Reports the wave backend's capture devices to a callback one by one, until the list ends or the
 * callback returns FALSE.
 */
#include "DirectSound.h"

#include "WaveBackend.h"

#include <cstring>

namespace win {

HRESULT DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context)
{
    if (!callback)
        return DS_OK;
    for (const tagWAVEINDEVICEINFO& device : GetWaveBackend()->InDevices()) {
        // Lives for one pass of the loop, so a callback that wants to keep the GUID must copy it.
        GUID guid{};
        std::memcpy(&guid.Data1, device.id.data(), 4);
        std::memcpy(&guid.Data2, device.id.data() + 4, 2);
        std::memcpy(&guid.Data3, device.id.data() + 6, 2);
        std::memcpy(guid.Data4, device.id.data() + 8, 8);
        const bool primary = device.strModule.empty();
        if (!callback(primary ? nullptr : &guid, device.strDescription.c_str(), device.strModule.c_str(), context))
            break;
    }
    return DS_OK;
}

} // namespace win
