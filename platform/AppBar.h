#pragma once

// The taskbar's state calls. A Linux desktop has no taskbar-wide auto-hide
// that a program may switch, so the desktop is never changed: the state is a
// value held for the program, reading back what it last set (always on top
// until then). A program that saves the state, sets auto-hide and restores
// the saved state at its end behaves as it would on a real taskbar, and
// nothing is left changed behind a program that crashes.

#include "WinTypes.h"

namespace win {

inline constexpr DWORD ABM_GETSTATE = 4;
inline constexpr DWORD ABM_SETSTATE = 10;

inline constexpr UINT ABS_AUTOHIDE = 0x01;
inline constexpr UINT ABS_ALWAYSONTOP = 0x02;

struct APPBARDATA {
    DWORD cbSize = 36;
    HWND hWnd = 0;
    UINT uCallbackMessage = 0;
    UINT uEdge = 0;
    RECT rc{};
    LPARAM lParam = 0;
};

// ABM_GETSTATE: the ABS_* bits held. ABM_SETSTATE: holds lParam's ABS_* bits,
// TRUE. Every other message: 0, nothing done.
UINT_PTR SHAppBarMessage(DWORD dwMessage, APPBARDATA* pData);

} // namespace win
