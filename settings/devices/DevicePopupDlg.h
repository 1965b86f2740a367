#pragma once

// What the camera page's small popups (audio input, PTZ setup, holidays)
// share: a background of one colour, the skin's background item's value or
// else the default page colour, and the buttons, drop-down lists and other
// controls they make, kept by id and deleted together.

#include "PopupColors.h"
#include "SkinDialog.h"

#include <map>
#include <vector>

class CSkinButton;
class CSkinCombo;

class CDevicePopupDlg : public CSkinDialog {
    Q_OBJECT
public:
    explicit CDevicePopupDlg(QWidget* parent = nullptr);
    ~CDevicePopupDlg() override;

    CSkinButton* GetButton(int id) const;
    CSkinCombo* GetCombo(int id) const;
    win::COLORREF GetBackColor() const { return m_crBack; }

protected:
    // The background item's colour, when the skin gives it exactly one value.
    void ReadBackColor(int item, int set);
    // Deletes the kept buttons, lists and other controls.
    void DestroyKeptControls();
    void paintEvent(QPaintEvent* event) override;

    std::map<int, CSkinButton*> m_buttons;
    std::map<int, CSkinCombo*> m_combos;
    std::vector<QWidget*> m_others;

private:
    win::COLORREF m_crBack = kDefaultPopupBack;
};
