#pragma once

// The clip player's message and command numbers.

#include "WinTypes.h"

// To the window titled "Calvorn", when the player closes (wParam 1, lParam 1).
inline constexpr win::UINT WM_PLAYER_CLOSED = 2025;
// Accepted by the player's frame and ignored.
inline constexpr win::UINT WM_PLAYER_IGNORED = 2024;
inline constexpr const char PLAYER_PEER_TITLE[] = "Calvorn";

// From the control panel to the view (all sent, except WM_PANEL_EXIT, which
// is posted). The parameter is in wParam.
inline constexpr win::UINT WM_PANEL_OPEN = 6025;        // OpenWithDialog
inline constexpr win::UINT WM_PANEL_PLAY = 6026;        // 1 play, else pause
inline constexpr win::UINT WM_PANEL_REOPEN = 6027;      // ReopenClip; 0 when the clip does not open
inline constexpr win::UINT WM_PANEL_PREVIOUS = 6028;    // StepPrevious
inline constexpr win::UINT WM_PANEL_NEXT = 6029;        // StepNext
inline constexpr win::UINT WM_PANEL_SOUND = 6030;       // SetSound(value)
inline constexpr win::UINT WM_PANEL_MENU = 6031;        // ToggleMenuAndCaption
inline constexpr win::UINT WM_PANEL_EXIT = 6032;        // ExitPlayer
inline constexpr win::UINT WM_PANEL_VOLUME = 6035;      // volume 0..5
inline constexpr win::UINT WM_PANEL_SIZE1 = 6036;       // ResizeWindow(1)
inline constexpr win::UINT WM_PANEL_SIZE2 = 6037;       // ResizeWindow(2)
inline constexpr win::UINT WM_PANEL_SIZE3 = 6038;       // ResizeWindow(3)
inline constexpr win::UINT WM_PANEL_FASTFORWARD = 6039; // StartFastForward
inline constexpr win::UINT WM_PANEL_FASTBACKWARD = 6040; // StartFastBackward
inline constexpr win::UINT WM_PANEL_FASTSTEP = 6041;    // fast step 0..5
inline constexpr win::UINT WM_PANEL_PAUSE = 6042;       // Pause

// Menu 128.
inline constexpr int ID_FILE_OPEN_CLIP = 32782;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_PLAY_PLAY = 32777;
inline constexpr int ID_PLAY_PAUSE = 32778;
inline constexpr int ID_PLAY_STOP = 32780;
inline constexpr int ID_PLAY_PREVIOUS = 32785;
inline constexpr int ID_PLAY_NEXT = 32786;
inline constexpr int ID_PLAY_FASTPLAY = 32796;
inline constexpr int ID_PLAY_FASTBACKPLAY = 32797;
inline constexpr int ID_PLAY_SOUND = 32793;
inline constexpr int ID_SIZE_1X = 32787;
inline constexpr int ID_SIZE_2X = 32788;
inline constexpr int ID_SIZE_3X = 32789;

// Resources.
inline constexpr int IDR_MAINFRAME = 128;  // the document template and menu
inline constexpr int IDD_PANEL = 102;      // the panel's dialog template
inline constexpr int ID_PANEL_BAR = 103;   // the panel's bar id in the frame
