/*
 * Tracks the picture, the pressed and latched flags, and two captures that tell a held press from
 * a hover. ButtonDown takes the press capture, ButtonUp drops it, and Move uses it to choose
 * between Down and Hover.
 */
#include "PanelButtonModel.h"

void CPanelButtonModel::SetEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
    m_bPressCapture = false;
    m_bHoverCapture = false;
    m_image = bEnabled ? EImage::Normal : EImage::Disabled;
}

void CPanelButtonModel::ButtonDown()
{
    if (!m_bEnabled)
        return;
    m_bPressed = true;
    if (m_bToggle)
        m_bLatched = !m_bLatched;
    m_image = EImage::Down;
    m_bPressCapture = true;
}

bool CPanelButtonModel::ButtonUp()
{
    if (!m_bEnabled)
        return false;
    if (m_bPressCapture) {
        m_bPressCapture = false;
        m_bHoverCapture = false;
    }
    if (!m_bToggle)
        m_image = EImage::Normal;
    // Move clears this flag when the pointer leaves and sets it again if it returns during the
    // press, so a release outside yields false.
    return m_bPressed;
}

void CPanelButtonModel::FinishButtonUp()
{
    if (!m_bEnabled)
        return;
    if (m_bToggle)
        m_image = Resting();
    m_bPressed = false;
    m_bHoverCapture = false;
}

bool CPanelButtonModel::DoubleClick()
{
    if (!m_bEnabled)
        return false;
    // Sets rather than flips: starting latched, the first press unlatches and the double click
    // latches again.
    if (m_bToggle)
        m_bLatched = true;
    m_image = EImage::Down;
    return true;
}

void CPanelButtonModel::Move(bool bInside)
{
    if (!m_bEnabled)
        return;
    if (!m_bPressCapture && !m_bHoverCapture)
        m_bHoverCapture = true;
    if (bInside) {
        if (m_bPressCapture) {
            m_bPressed = true;
            m_image = EImage::Down;
        } else {
            m_image = m_bToggle && m_bLatched ? EImage::Down : EImage::Hover;
        }
        return;
    }
    m_bPressed = false;
    m_image = Resting();
    // A press capture outlives leaving, so dragging back in shows Down again.
    if (m_bHoverCapture && !m_bPressCapture)
        m_bHoverCapture = false;
}

void CPanelButtonModel::SetPressedState(bool bPressed)
{
    m_bPressedState = bPressed;
    m_image = bPressed ? EImage::Down : EImage::Normal;
}
