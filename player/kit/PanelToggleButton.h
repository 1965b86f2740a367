#pragma once

// A bitmap toggle button of the player's panel: every press flips its
// latched flag and it shows the down picture while latched; it sends its
// owner WM_PANEL_TOGGLE. The owner sets the pressed state it keeps for the
// button with SetPressed and reads it with IsPressed.

#include "PanelButton.h"

class CPanelToggleButton : public CPanelButton {
    Q_OBJECT
public:
    explicit CPanelToggleButton(QWidget* parent = nullptr) : CPanelButton(true, parent) {}

    // Shows the down picture and sets the pressed state, or shows the normal
    // picture and clears it; the latched flag is not touched.
    void SetPressed(bool bPressed);
    bool IsPressed() const { return m_model.IsPressedState(); }
    bool IsLatched() const { return m_model.IsLatched(); }

protected:
    win::UINT NotifyMessage() const override { return WM_PANEL_TOGGLE; }
};
