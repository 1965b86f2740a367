#pragma once

// The user-table editor: a device's user tables as rows of a grid (kind,
// element name, field name, type, length), saved by creating the tables in
// the device's database and then storing the definition, and tested by
// opening them. The rows' rules are CUserTableModel's; the grid shows them.

#include "TextPopup.h"
#include "UserTableModel.h"

class CGridCtrl;
class CPradonExt;
class CRovennaExt;

class CUserTableDlg : public CTextPopup {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 400;
    static constexpr win::COLORREF kCellColour = 0xE0FFFF;  // RGB(255, 255, 224)

    explicit CUserTableDlg(QWidget* parent = nullptr);

    void SetDevice(int dev) { m_nDevice = dev; }
    void SetLibraries(CPradonExt* data, CRovennaExt* device)
    {
        m_pPradon = data;
        m_pRovenna = device;
    }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;

    void LoadElements();
    bool CheckLastRow();
    void OnAddRow();
    void OnDeleteRow();
    void OnCreateTables();
    void OnTestTables();

    CGridCtrl* Grid() const { return m_pGrid; }
    const textcapture::CUserTableModel& Model() const { return m_model; }

private:
    void ShowModel();
    void TakeGrid();
    void OnKindPicked(int row, int column);

    textcapture::CUserTableModel m_model;
    CGridCtrl* m_pGrid = nullptr;
    CPradonExt* m_pPradon = nullptr;
    CRovennaExt* m_pRovenna = nullptr;
    int m_nDevice = 0;
    bool m_bShowing = false;
};
