/*
 * Answers the get and set messages from one atomic value shared by all threads.
 */
#include "AppBar.h"

#include <atomic>

namespace win {

namespace {

std::atomic<UINT> g_uState{ABS_ALWAYSONTOP};

} // namespace

UINT_PTR SHAppBarMessage(DWORD dwMessage, APPBARDATA* pData)
{
    switch (dwMessage) {
    case ABM_GETSTATE:
        return g_uState.load();
    case ABM_SETSTATE:
        if (!pData)
            return 0;
        // Other bits are dropped: 7 is held as 3.
        g_uState.store(static_cast<UINT>(pData->lParam) & (ABS_AUTOHIDE | ABS_ALWAYSONTOP));
        return TRUE;
    default:
        return 0;
    }
}

} // namespace win
