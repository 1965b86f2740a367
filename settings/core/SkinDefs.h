#pragma once

// Window, control and notification constants of the skinned windows. The
// values are Windows' own, because window code keeps its id and code switches.

#include "WinTypes.h"

// Notification codes carried by CSkinWindowBase::OnCommand.
inline constexpr int BN_CLICKED = 0;
inline constexpr int BN_DOUBLECLICKED = 5;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;
inline constexpr int EN_UPDATE = 0x0400;
inline constexpr int EN_MAXTEXT = 0x0501;

// WM_NOTIFY code of the skinned controls' actions (push buttons, the time
// table, the numeric spin edit).
inline constexpr int NM_SKINACTION = -552;

// The record a skinned push button passes with NM_SKINACTION. Receivers read
// only nAction; the first four words are reserved (we put the button's id and
// the pointer position there).
struct tagBUTTONACTION {
    win::INT nReserved1;  // control id
    win::INT nReserved2;  // pointer x, button coordinates
    win::INT nReserved3;  // pointer y, button coordinates
    win::INT nReserved4;  // 0
    win::INT nAction;     // BUTTONACTION_*
};
static_assert(sizeof(tagBUTTONACTION) == 20);

inline constexpr int BUTTONACTION_PRESSED = 1;
inline constexpr int BUTTONACTION_RELEASED = 2;
inline constexpr int BUTTONACTION_MOVED = 3;

// Posted by a radio button that becomes checked to its siblings: lParam is
// the group value.
inline constexpr win::UINT WM_RADIO_UNCHECK = 0x0500;

// Check states (BM_GETCHECK / BM_SETCHECK).
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// Scroll codes of OnHScroll / OnVScroll.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_ENDSCROLL = 8;

// Window styles the controls read.
inline constexpr win::DWORD WS_CHILD = 0x40000000;
inline constexpr win::DWORD WS_VISIBLE = 0x10000000;
inline constexpr win::DWORD WS_BORDER = 0x00800000;
inline constexpr win::DWORD WS_VSCROLL = 0x00200000;
inline constexpr win::DWORD WS_HSCROLL = 0x00100000;
inline constexpr win::DWORD WS_TABSTOP = 0x00010000;
inline constexpr win::DWORD WS_CLIPSIBLINGS = 0x04000000;

// Button styles: the kind of a skinned button comes from these bits.
inline constexpr win::DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr win::DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr win::DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr win::DWORD BS_OWNERDRAW = 0x000B;

// Edit styles.
inline constexpr win::DWORD ES_LEFT = 0x0000;
inline constexpr win::DWORD ES_CENTER = 0x0001;
inline constexpr win::DWORD ES_RIGHT = 0x0002;
inline constexpr win::DWORD ES_MULTILINE = 0x0004;
inline constexpr win::DWORD ES_UPPERCASE = 0x0008;
inline constexpr win::DWORD ES_LOWERCASE = 0x0010;
inline constexpr win::DWORD ES_PASSWORD = 0x0020;
inline constexpr win::DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr win::DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr win::DWORD ES_READONLY = 0x0800;
inline constexpr win::DWORD ES_WANTRETURN = 0x1000;
inline constexpr win::DWORD ES_NUMBER = 0x2000;

// Control ids every skinned window shares.
inline constexpr int IDC_SKIN_CANCEL = 1201;  // closes through OnCancel
inline constexpr int IDC_SKIN_OK = 1202;      // confirms through OnOK

// Dialog templates: each gives the window its default font.
inline constexpr int IDD_MAIN_MENU = 102;     // "MS Sans Serif" 8
inline constexpr int IDD_SETTING_PAGE = 129;  // "Arial" 12
inline constexpr int IDD_SKIN_DIALOG = 132;   // "System" 10
inline constexpr int IDD_MAIN_FRAME = 136;    // "System" 10
