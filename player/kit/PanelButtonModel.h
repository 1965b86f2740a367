#pragma once

// The mouse state machine of the panel's bitmap buttons, apart from any
// widget so that it can be driven event by event. A push button shows its
// down picture while pressed and tells its owner when a press that started
// inside ends inside; a toggle button also keeps a latched flag that every
// press flips, and shows its down picture while latched.
//
// The widget feeds the events in and tells the owner when a call says so.
// A release is two calls: ButtonUp says whether to tell the owner; the
// widget tells it and then calls FinishButtonUp, so that a toggle's picture
// after a click follows its latched flag whatever the owner did meanwhile.

class CPanelButtonModel {
public:
    enum class EImage { Normal, Down, Hover, Disabled };

    explicit CPanelButtonModel(bool bToggle) : m_bToggle(bToggle) {}

    // Enable: stores the flag, ends any capture, shows the normal picture
    // when enabled and the disabled one otherwise. Mouse events are ignored
    // while disabled (a button is disabled until its pictures are set).
    void SetEnabled(bool bEnabled);
    bool IsEnabled() const { return m_bEnabled; }

    void ButtonDown();
    bool ButtonUp();
    void FinishButtonUp();
    bool DoubleClick();
    // The pointer moved; inside is StrictlyInside at its position.
    void Move(bool bInside);

    // Toggle buttons: the state the owner sets and reads; the down picture
    // shows while it is set (the latched flag is not touched).
    void SetPressedState(bool bPressed);
    bool IsPressedState() const { return m_bPressedState; }
    bool IsLatched() const { return m_bLatched; }

    EImage GetImage() const { return m_image; }
    bool IsPressed() const { return m_bPressed; }
    bool IsCaptured() const { return m_bPressCapture || m_bHoverCapture; }

    // A point counts as inside only strictly within the client area: the
    // first row and column are outside.
    static bool StrictlyInside(int x, int y, int width, int height)
    {
        return x > 0 && x < width && y > 0 && y < height;
    }

private:
    EImage Resting() const { return m_bToggle && m_bLatched ? EImage::Down : EImage::Normal; }

    bool m_bToggle;
    bool m_bEnabled = false;
    bool m_bPressed = false;
    bool m_bPressCapture = false;
    bool m_bHoverCapture = false;
    bool m_bLatched = false;
    bool m_bPressedState = false;
    EImage m_image = EImage::Normal;
};
