#pragma once

// The speed and display panels: plain models of their rules, and thin
// skinned windows over them that share one place on the main window's face.

#include "WindowTimers.h"
#include "window/LiveSkinControls.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Frame-rate step 0..9 (wraps) and picture-size step 0..3 (clamped); a
// release sends only what differs from what was sent last.
class CSpeedModel {
public:
    void StepRate(int delta) { m_nRate = ((m_nRate + delta) % 10 + 10) % 10; }
    // R+ makes the picture larger (a smaller size step), R- smaller.
    void StepSize(int delta) { m_nSize = std::clamp(m_nSize + delta, 0, 3); }
    int Rate() const { return m_nRate; }
    int Size() const { return m_nSize; }
    std::string RateText() const { return m_nRate == 0 ? "*" : std::to_string(m_nRate * 10); }
    std::string SizeText() const;
    // True when the value should go out now (and it is then taken as sent).
    bool ReleaseRate();
    bool ReleaseSize();

private:
    int m_nRate = 0;
    int m_nSize = 0;
    int m_nLastRate = 255;
    int m_nLastSize = 255;
};

// Pane captions, the camera-switching interval (1000..30000 ms in steps of
// 1000) and the event mute.
class CDisplayModel {
public:
    void SetCaptionBits(int bits) { m_nCaption = bits & 0xFFFF; }
    int CaptionBits() const { return m_nCaption; }
    int SetCaptionBit(int bit, bool on);
    void SetSwitching(int ms) { m_nSwitching = ms; }
    int Switching() const { return m_nSwitching; }
    // False when the interval is at its bound and nothing changes.
    bool Faster();
    bool Slower();
    void SetMute(bool on) { m_bMute = on; }
    bool Mute() const { return m_bMute; }

private:
    int m_nCaption = 0;
    int m_nSwitching = 1000;
    bool m_bMute = false;
};

// Brightness, contrast, saturation and hue of the selected camera: pending
// (shown as "*") until the camera's values arrive.
class CColorModel {
public:
    // A new position makes the values pending.
    void SetPosition(int position);
    int Position() const { return m_nPosition; }
    void SetEnabled(bool on) { m_bEnabled = on; }
    bool Enabled() const { return m_bEnabled; }
    bool Pending() const { return m_bPending; }
    void ShowValues(int b, int co, int s, int h);
    // Steps value i (0 B, 1 CO, 2 S, 3 H) by delta, clamped to 0..255; false
    // when the panel shows "*" and nothing changes.
    bool Step(int index, int delta);
    int Value(int index) const { return m_values[index]; }
    std::string Text(int index) const;

private:
    int m_nPosition = 0;
    bool m_bPending = true;
    bool m_bEnabled = true;
    int m_values[4] = {};
};

// The PTZ panel's rules: which command code each control sends and the
// on/off states of the pattern and tour buttons.
class CPtzModel {
public:
    // The command code of a button held for as long as it moves the camera
    // (directions, zoom, focus); 0 for any other control.
    static int HoldCode(int id);
    // P1, P2, the third pattern and Tour: the code, with its own state
    // flipped into *argument; 0 for any other control.
    int Flip(int id, int* argument);
    void SetPosition(int position) { m_nPosition = position < 0 || position >= 36 ? 0 : position; }
    int Position() const { return m_nPosition; }

private:
    int m_nPosition = 0;
    int m_states[4] = {};
};

// The preset keypad's number: at most three digits, 1-based on the keypad.
class CKeypadModel {
public:
    void Digit(int d);
    // The preset index to send (number - 1), or -1 when nothing is typed.
    // The number starts again while the label keeps showing it.
    int Move();
    const std::string& Text() const { return m_strText; }
    int Number() const { return m_nNumber; }

private:
    int m_nNumber = 0;
    std::string m_strText;
};

// What a panel asks of its main window.
struct tagPANELHOST {
    std::function<void(int rate, int size)> speed;
    std::function<void(int bits)> captions;
    std::function<void(int ms)> switching;
    std::function<void(bool on)> mute;
    std::function<void(int b, int co, int s, int h)> colors;
    std::function<void()> queryColors;
    std::function<void(int code, int argument, int last)> ptz;
};

class CLivePanel : public QWidget {
    Q_OBJECT
public:
    CLivePanel(QWidget* parent, int backgroundItem);
    CLiveSkinButton* Button(int id) const;
    CLiveSkinLabel* Label(int item) const;

protected:
    CLiveSkinButton* AddButton(int id, const char* caption, ELiveButtonKind kind, int item, int tip);
    CLiveSkinLabel* AddLabel(int item);
    void paintEvent(QPaintEvent* event) override;

    int m_nBackground;
    QPoint m_origin;
    std::map<int, CLiveSkinButton*> m_buttons;
    std::map<int, CLiveSkinLabel*> m_labels;
};

class CSpeedPanel : public CLivePanel {
    Q_OBJECT
public:
    CSpeedPanel(QWidget* parent, tagPANELHOST host);
    const CSpeedModel& Model() const { return m_model; }
    void OnTimer(win::UINT id);

private:
    void Step(int id);
    void Press(int id);
    void Release(int id);
    void ShowSteps();

    tagPANELHOST m_host;
    CSpeedModel m_model;
    std::unique_ptr<CWindowTimers> m_pTimers;
};

class CDisplayPanel : public CLivePanel {
    Q_OBJECT
public:
    CDisplayPanel(QWidget* parent, tagPANELHOST host);
    const CDisplayModel& Model() const { return m_model; }
    void SetCaptionBits(int bits);
    void SetSwitching(int ms) { m_model.SetSwitching(ms); }
    void SetMute(bool on);

private:
    void OnCommand(int id);

    tagPANELHOST m_host;
    CDisplayModel m_model;
};

class CColorPanel : public CLivePanel {
    Q_OBJECT
public:
    CColorPanel(QWidget* parent, tagPANELHOST host);
    const CColorModel& Model() const { return m_model; }
    void SetPosition(int position, bool enabled);
    void Enable(bool enabled);
    void ShowValues(int b, int co, int s, int h);
    void OnTimer(win::UINT id);

private:
    void Step(int id);
    void Refresh();

    tagPANELHOST m_host;
    CColorModel m_model;
    std::unique_ptr<CWindowTimers> m_pTimers;
};

// The preset keypad: a small popup of its own over the main window, at its
// skin item shifted by the main window's client origin.
class CPresetPanel : public CLivePanel {
    Q_OBJECT
public:
    CPresetPanel(QWidget* owner, tagPANELHOST host);
    const CKeypadModel& Model() const { return m_model; }
    // x, y: the main window's client origin on the screen.
    void MoveTo(int x, int y);

private:
    void OnCommand(int id);

    tagPANELHOST m_host;
    CKeypadModel m_model;
};

class CPtzPanel : public CLivePanel {
    Q_OBJECT
public:
    // owner: the main window, which also owns the keypad.
    CPtzPanel(QWidget* owner, tagPANELHOST host);
    const CPtzModel& Model() const { return m_model; }
    CPresetPanel* Keypad() const { return m_pKeypad; }
    void SetPosition(int position, bool enabled);
    void Enable(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }
    // Releases Preset, closes the keypad and hides the panel.
    void HidePanel();
    // Releases Preset and closes the keypad; the panel stays as it is.
    void ReleasePreset();

private:
    void Send(int code, int argument);
    void OnCommand(int id);

    tagPANELHOST m_host;
    CPtzModel m_model;
    bool m_bEnabled = true;
    CPresetPanel* m_pKeypad = nullptr;
};
