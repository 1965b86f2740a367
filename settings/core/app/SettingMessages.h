#pragma once

// Messages from the settings program to the recorder main program's window
// named by /H. Their numbers and parameters are fixed by that program.

#include "WinTypes.h"

// wParam 0: a second instance was refused (sent by it before it quits);
// wParam 1: the main window has started in the embedded mode. SendMessage.
inline constexpr win::UINT WM_SETUP_NOTIFY = 1226;
// lParam: the main window's handle; remote and embedded modes. PostMessage.
inline constexpr win::UINT WM_SETUP_HWND = 1536;
// wParam bit 0: the settings file changed, bit 1: the user list changed;
// embedded mode, on exit. PostMessage.
inline constexpr win::UINT WM_SETUP_CLOSED = 2046;
// After the settings file was uploaded in the remote mode. PostMessage.
inline constexpr win::UINT WM_SETUP_UPLOADED = 1030;

inline constexpr win::WPARAM SETUP_NOTIFY_REFUSED = 0;
inline constexpr win::WPARAM SETUP_NOTIFY_STARTED = 1;
inline constexpr win::WPARAM SETUP_CLOSED_SETTINGS = 1;
inline constexpr win::WPARAM SETUP_CLOSED_USERS = 2;
