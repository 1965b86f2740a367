#pragma once

// The relay hour table: one row per relay output, one column per hour, each
// cell on (green) or off (grey), painted with the mouse. The popup works on a
// copy of the page's rows and copies it back on OK; Enter (the framework's
// default OK) closes without copying, Escape cancels.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <array>
#include <map>
#include <vector>

class CTimeTableCtrl;

class CRelayScheduleDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 4115;
    static constexpr int kTable = 4116;
    static constexpr int kFrame = 4117;
    static constexpr int kPaintOn = 4118;
    static constexpr int kPaintOff = 4119;
    static constexpr int kCancel = 4120;
    static constexpr int kOk = 4121;
    static constexpr win::COLORREF kOn = 0x0000FF00;   // RGB(0, 255, 0)
    static constexpr win::COLORREF kOff = 0x00DBDBDB;  // RGB(219, 219, 219)

    // Where the window's parts end for a relay total; other totals take the
    // row of the next larger total (16 beyond it).
    struct Layout {
        int total, height, gridBottom, frameBottom, paintTop, paintBottom, closeTop, closeBottom;
    };
    static Layout LayoutFor(int relayTotal);

    explicit CRelayScheduleDlg(QWidget* parent = nullptr);
    ~CRelayScheduleDlg() override;

    void SetSystemRecord(tagSYSTEMSETUP* record) { m_pRecord = record; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnOK() override;
    bool SwallowsEnterAndEscape() const override { return false; }

    CTimeTableCtrl* GetTable() const;
    bool IsPaintingOn() const { return m_bPaintOn; }
    const std::vector<std::array<int, 24>>& WorkingRows() const { return m_rows; }

protected:

private:
    void CopyRows();
    void ShowRows();
    // The two paint buttons act as one choice.
    void ChoosePaint(bool on);

    tagSYSTEMSETUP* m_pRecord = nullptr;
    int m_nRelays = 0;
    bool m_bPaintOn = true;
    std::vector<std::array<int, 24>> m_rows;
};
