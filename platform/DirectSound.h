#pragma once

// The sound-capture device enumeration in the shape of DirectSound's: the
// callback is called once per capture device of the wave backend, in the
// system's order, the primary device first with a null GUID and an empty
// module name; it returns TRUE to go on.

#include "WinTypes.h"

namespace win {

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using HRESULT = LONG;
inline constexpr HRESULT DS_OK = 0;

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

// DS_OK; the callback runs synchronously on the caller's thread.
HRESULT DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);

} // namespace win
