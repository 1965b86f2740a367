#pragma once

// The user-table editor: a device's user tables as rows of a grid (kind,
// element name, field name, type, length), saved by creating the tables in
// the device's database and then storing the definition, and tested by
// opening them. The rows' rules are CUserTableModel's; the grid shows them.

#include "DialogUnits.h"
#include "TextPopup.h"
#include "UserTableModel.h"

class CGridCtrl;
class CPradonExt;
class CRovennaExt;

class CUserTableDlg : public CTextPopup {
    Q_OBJECT
public:
    // The dialog template: 305 x 208 dialog units of a 10-point font, the
    // grid at 7, 7 and 219 x 194.
    static constexpr int kTemplateWidth = 305;
    static constexpr int kTemplateHeight = 208;
    static constexpr int kGridX = 7, kGridY = 7, kGridWidth = 219, kGridHeight = 194;
    static constexpr int kTemplatePoints = 10;
    // The popup's one-pixel border around the template's client area.
    static constexpr int kBorder = 1;
    // The template's units in pixels.
    static const CDialogUnits& Units();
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

protected:
    void paintEvent(QPaintEvent* event) override;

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
