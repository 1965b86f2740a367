#include "System.h"

namespace win {

namespace {
thread_local DWORD t_dwLastError = 0;
}

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD error)
{
    t_dwLastError = error;
}

} // namespace win
