#pragma once

// The view as the control panel sees it: the window it sends its messages
// (WM_PANEL_*) to, and whether a clip is shown.

#include "WinTypes.h"

class IPanelViewTarget {
public:
    virtual ~IPanelViewTarget() = default;
    // Handles the message before returning its result.
    virtual win::LRESULT SendPanelMessage(win::UINT message, win::WPARAM wParam) = 0;
    // Queues the message for the view's window thread and returns at once.
    virtual void PostPanelMessage(win::UINT message, win::WPARAM wParam) = 0;
    // A clip was opened and its first picture shown.
    virtual bool IsClipShown() const = 0;
};
