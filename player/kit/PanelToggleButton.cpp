/*
 * Hands the owner's pressed state to the model, then schedules a repaint.
 */
#include "PanelToggleButton.h"

void CPanelToggleButton::SetPressed(bool bPressed)
{
    m_model.SetPressedState(bPressed);
    Show();
}
