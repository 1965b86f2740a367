#pragma once

// Constants of the later skinned controls (combo, list, slider, spin, progress
// bar). The values are Windows' own: window code keeps its code switches and
// the style words the skin-driven creators pass.

#include "WinTypes.h"

// Static styles.
inline constexpr win::DWORD SS_CENTER = 0x0001;
inline constexpr win::DWORD SS_NOTIFY = 0x0100;
inline constexpr win::DWORD WS_GROUP = 0x00020000;

// Combo box styles and notifications (OnCommand codes).
inline constexpr win::DWORD CBS_DROPDOWN = 0x0002;
inline constexpr win::DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr win::DWORD CBS_SORT = 0x0100;
inline constexpr win::DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int CBN_CLOSEUP = 8;
inline constexpr int CB_ERR = -1;

// Scroll bars (GetScrollPos / GetScrollLimit).
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// List-view styles, extended styles, states and notifications.
inline constexpr win::DWORD LVS_ICON = 0x0000;
inline constexpr win::DWORD LVS_REPORT = 0x0001;
inline constexpr win::DWORD LVS_TYPEMASK = 0x0003;
inline constexpr win::DWORD LVS_SINGLESEL = 0x0004;
inline constexpr win::DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr win::DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr win::DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr win::DWORD LVS_NOSORTHEADER = 0x8000;
inline constexpr win::DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr win::DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr win::DWORD LVS_EX_HEADERDRAGDROP = 0x0010;  // kept; the columns do not move
inline constexpr win::DWORD LVS_EX_FULLROWSELECT = 0x0020;
// The skinned bars stand in for the list's own, so flat bars change nothing
// drawn; the style is kept for whoever asks.
inline constexpr win::DWORD LVS_EX_FLATSB = 0x0100;
inline constexpr win::DWORD LVS_EX_INFOTIP = 0x0400;      // a cut item text shows whole as a tip
inline constexpr win::DWORD LVS_EX_UNDERLINEHOT = 0x0800; // the item under the mouse is underlined
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr win::UINT LVIS_FOCUSED = 0x0001;
inline constexpr win::UINT LVIS_SELECTED = 0x0002;
inline constexpr win::UINT LVIS_STATEIMAGEMASK = 0xF000;
inline constexpr win::UINT LVIF_STATE = 0x0008;
inline constexpr int LVNI_ALL = 0x0000;
inline constexpr int LVNI_FOCUSED = 0x0001;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_CUSTOMDRAW = -12;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;

// The check box state images of LVS_EX_CHECKBOXES: (1 << 12) unchecked,
// (2 << 12) checked.
inline constexpr win::UINT INDEXTOSTATEIMAGEMASK(win::UINT i) { return i << 12; }

// The payload of the list's WM_NOTIFY codes (the NMHDR's id and code travel
// as OnNotify's arguments). Valid only during the call.
struct tagNMLISTVIEW {
    int iItem;          // -1 for a header click
    int iSubItem;       // the column of LVN_COLUMNCLICK and clicks
    win::UINT uNewState;
    win::UINT uOldState;
    win::UINT uChanged;  // LVIF_STATE
    win::POINT ptAction;  // list client coordinates of a click
    win::LPARAM lParam;   // the item's data
};

// Progress bar styles of the common control, and the gradient bar's own bits.
inline constexpr win::DWORD PBS_SMOOTH = 0x0001;
inline constexpr win::DWORD PBS_VERTICAL = 0x0004;
inline constexpr win::DWORD GPS_TEXTMASK = 0x0300;
inline constexpr win::DWORD GPS_PERCENT = 0x0100;
inline constexpr win::DWORD GPS_POSITION = 0x0200;
inline constexpr win::DWORD GPS_TEXTONBAR = 0x1000;
inline constexpr win::DWORD GPS_STRETCH = 0x2000;
inline constexpr win::DWORD GPS_REVERSE = 0x4000;
inline constexpr win::DWORD GPS_SNAKE = 0x8000;
inline constexpr win::COLORREF CLR_DEFAULT = 0xFF000000;

// Mouse key states of WM_MOUSEMOVE.
inline constexpr win::UINT MK_LBUTTON = 0x0001;
inline constexpr win::UINT MK_RBUTTON = 0x0002;
inline constexpr win::UINT MK_SHIFT = 0x0004;
inline constexpr win::UINT MK_CONTROL = 0x0008;
inline constexpr win::UINT MK_MBUTTON = 0x0010;

// The control id of the list's companion windows (bars, corner, lines).
inline constexpr int IDC_STATIC_PIECE = 0xFFFF;

// Frame colour of the skinned list pieces, slider, scroll bars and spin
// pictures.
inline constexpr win::COLORREF SKIN_FRAME_COLOR = win::RGB(76, 85, 118);
