#pragma once

// The base of the text-capture page's popups: controls from skin set 0 by
// id, the background colour of skin item 13032 (when it has exactly one
// value), a fixed size, and the controls deleted with the window.

#include "ControlSet.h"
#include "SkinDialog.h"

class CTextPopup : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kBackgroundItem = 13032;

    CTextPopup(QWidget* parent, int width, int height);
    ~CTextPopup() override;

    win::BOOL OnInitDialog() override;
    void DestroyControls() override;
    CControlSet& Controls() { return m_controls; }
    win::COLORREF GetBackColor() const { return m_crBack; }

protected:
    void paintEvent(QPaintEvent* event) override;

    CControlSet m_controls;
    win::COLORREF m_crBack;
};
