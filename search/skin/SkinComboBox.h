#pragma once

// A drop-down list drawn by hand: always 24 pixels high whatever its window
// height, its text at (5, 4), a button of 17 pixels at its right edge with
// bitmap faces from the skin or a drawn triangle, a blue-grey face while
// disabled. The list opens and closes as a combo box's does.

#include "WinTypes.h"

#include <QComboBox>
#include <QImage>

class CSkinComboBox : public QComboBox {
public:
    static constexpr int kHeight = 24;
    static constexpr int kButtonWidth = 17;

    explicit CSkinComboBox(QWidget* parent = nullptr);

    // Bitmap faces of the button; a null normal face keeps the drawn button
    // (0). The pressed face defaults to the normal one. 1 otherwise.
    int SetButtonBitmaps(const QImage& normal, const QImage& pressed = QImage(), const QImage& mask = QImage());
    // 0 for a width outside 0..3; else the border is set and repainted, 1.
    int SetBorder(win::COLORREF colour, int width);

    int FaceMode() const { return m_nFaceMode; }
    bool IsPressed() const { return m_bPressed; }
    // The button as last painted.
    QRect ButtonRect() const { return m_button; }
    win::COLORREF BackColour() const;

    static constexpr win::COLORREF kDisabledBack = 0xCBA8A0; // RGB(160, 168, 203)

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    win::COLORREF m_crBorder = 0x000000;
    int m_nBorder = 1;
    win::COLORREF m_crBack = 0xFFFFFF;
    win::COLORREF m_crButton = 0xD9D9D9;        // RGB(217, 217, 217)
    win::COLORREF m_crButtonPressed = 0xFFFFFF; // white
    int m_nFaceMode = 1;
    QImage m_normal;
    QImage m_pressed;
    QImage m_mask;
    bool m_bPressed = false;
    QRect m_button;
};
