#pragma once

// The disk-warning action popup: whether the recorder reacts to a disk
// warning with a pop-up message, an event action, or both. OK writes the two
// switches of the general page's system record; what the event-action editor
// changes stays even after a Cancel, as the editor edits its record in place.

#include "SkinDialog.h"
#include "SystemSetup.h"

#include <optional>

class CSkinButton;
class CSkinPanel;

class CDiskWarnActionDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kBackground = 4057;
    static constexpr int kOk = 4058;
    static constexpr int kCancel = 4059;
    static constexpr int kFrame = 4060;
    static constexpr int kPopup = 4061;
    static constexpr int kEvent = 4062;
    static constexpr int kEventAction = 4063;
    static constexpr int kWidth = 345;
    static constexpr int kHeight = 159;

    explicit CDiskWarnActionDlg(QWidget* parent = nullptr);
    ~CDiskWarnActionDlg() override;

    // The two switches and the event action beside them; null switches are
    // ignored.
    void SetRecord(int* popup, int* event, std::optional<tagEVENTACTION>* action);
    void SetMailEnabled(int enabled) { m_nMailEnabled = enabled; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;

    win::COLORREF GetBackColor() const { return m_crBack; }
    CSkinButton* GetButton(int id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Opens the event-action editor on the record (made empty when absent).
    void OnEventAction();

private:
    win::COLORREF m_crBack;
    CSkinButton* m_pButtons[5] = {};  // 4058, 4059, 4061, 4062, 4063
    CSkinPanel* m_pFrame = nullptr;
    int* m_pPopup = nullptr;
    int* m_pEvent = nullptr;
    std::optional<tagEVENTACTION>* m_pAction = nullptr;
    int m_nMailEnabled = 0;
};
