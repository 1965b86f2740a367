#pragma once

// The up-down arrows of the numeric spin edit, painted (look 11: grey faces,
// black triangles) or from the four pictures of control kind 7 (look 12).
// A press on a half steps at once and, held, repeats; each step adds or
// takes the step from the value of its buddy CNumEdit, written only when it
// stays inside the range; the owner is told of every step with
// OnNotify(id, NM_SKINACTION, null), applied or not.

#include "WinTypes.h"
#include "WindowTimers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class CNumEdit;

class CSpin : public QWidget {
    Q_OBJECT
public:
    explicit CSpin(QWidget* parent = nullptr);
    ~CSpin() override;

    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    void SetBuddy(CNumEdit* buddy) { m_pBuddy = buddy; }
    void SetOwner(QWidget* owner) { m_pOwner = owner; }
    void SetStep(float step) { m_fStep = step; }
    void SetRange(float minimum, float maximum);
    void SetColors(win::COLORREF normalFace, win::COLORREF pressedFace, win::COLORREF normalArrow,
                   win::COLORREF pressedArrow);
    // Look 12 with pictures when an up-normal or down-normal part is given,
    // else look 11 (painted).
    void SetBitmaps(const QImage* skin, const win::RECT* upNormal, const win::RECT* upPressed,
                    const win::RECT* downNormal, const win::RECT* downPressed);
    // One step of `delta` (the up arrow gives -1: the value rises).
    void StepValue(int delta);
    // UDN_DELTAPOS from the arrows or the buddy's arrow keys.
    void OnDeltaPos(int delta);

    int GetLook() const { return m_nLook; }
    float GetLastValue() const { return m_fLastValue; }
    int GetPressedHalf() const { return m_nPressedHalf; }

    static constexpr int LOOK_PAINTED = 11;
    static constexpr int LOOK_PICTURES = 12;
    // The arrows repeat while held: after the first delay, then at the
    // interval; held longer, each repeat counts 5 and then 20 steps.
    static constexpr win::UINT TIMER_REPEAT = 1;
    static constexpr win::UINT FIRST_DELAY_MS = 400;
    static constexpr win::UINT REPEAT_MS = 100;

signals:
    void Stepped(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTimer(win::UINT id);
    int HeldDelta() const;

    QPointer<QWidget> m_pOwner;
    int m_nLook = LOOK_PAINTED;
    bool m_bButtonDown = false;
    bool m_bUpPressed = false;
    bool m_bDownPressed = false;
    win::COLORREF m_crPressedArrow = 0;
    win::COLORREF m_crNormalArrow = 0;
    win::COLORREF m_crPressedFace = win::RGB(128, 128, 128);
    win::COLORREF m_crNormalFace = win::RGB(192, 192, 192);
    float m_fLastValue = 0.0f;
    float m_fMax = 100.0f;
    float m_fMin = 0.0f;
    QImage m_imgUpNormal, m_imgUpPressed, m_imgDownNormal, m_imgDownPressed;
    int m_nPressedHalf = 0;  // 0 none, 1 up, 2 down
    float m_fStep = 1.0f;
    win::RECT m_rcClient{};
    int m_nUpDownPos = 0;
    int m_nHeldTicks = 0;
    QPointer<CNumEdit> m_pBuddy;
    std::unique_ptr<CWindowTimers> m_pTimers;
};
