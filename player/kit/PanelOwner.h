#pragma once

// What the panel's widgets tell the window that owns them, as Windows
// controls send messages to their parent: push buttons send
// WM_PANEL_BUTTON, toggle buttons WM_PANEL_TOGGLE, each with the sending
// button; sliders send WM_HSCROLL with a trackbar code and the position.
// Every report is sent: the widget waits until the owner has handled it.

#include "WinTypes.h"

class CPanelButton;
class CPanelSlider;

inline constexpr win::UINT WM_PANEL_BUTTON = 1244;
inline constexpr win::UINT WM_PANEL_TOGGLE = 1245;

// Trackbar notification codes (the low word of WM_HSCROLL's wParam).
inline constexpr int TB_LINEUP = 0;
inline constexpr int TB_LINEDOWN = 1;
inline constexpr int TB_PAGEUP = 2;
inline constexpr int TB_PAGEDOWN = 3;
inline constexpr int TB_THUMBPOSITION = 4;
inline constexpr int TB_THUMBTRACK = 5;
inline constexpr int TB_TOP = 6;
inline constexpr int TB_BOTTOM = 7;
inline constexpr int TB_ENDTRACK = 8;

class IPanelOwner {
public:
    virtual ~IPanelOwner() = default;
    // WM_PANEL_BUTTON or WM_PANEL_TOGGLE from a button (wParam the button, lParam 0).
    virtual win::LRESULT OnPanelButtonMessage(win::UINT message, CPanelButton* button) = 0;
    // WM_HSCROLL from a slider.
    virtual void OnPanelHScroll(CPanelSlider* slider, int code, int position) = 0;
};
