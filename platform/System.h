#pragma once

// System services: the thread's last error, time, ticks and sleeping,
// the administrator check, and processor affinity.

#include "WinTypes.h"

namespace win {

// The last error of the calling thread, as Windows keeps it.
DWORD GetLastError();
void SetLastError(DWORD error);

} // namespace win
