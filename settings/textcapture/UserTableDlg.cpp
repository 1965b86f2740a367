/*
 * Runs a grid editor in which the model holds the rows and the grid is a redrawn view of them.
 * Edits go from grid to model through TakeGrid, the model applies its rules, and ShowModel writes
 * the result back. Creating and testing are handed to free functions whose returned skin text id
 * is shown in a message box. The device and the data library must be set before OnInitDialog, or
 * no stored rows are loaded.
 */
#include "UserTableDlg.h"

#include "ComErrorBox.h"
#include "GridCtrl.h"
#include "Gdi.h"
#include "PradonExt.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <QPainter>

using namespace textcapture;

namespace {

// The same ids are given to the buttons in CreateControls and matched in OnCommand, so a new
// button needs an entry in both.
enum {
    IDC_CLOSE = 13233,
    IDC_ADD = 13234,
    IDC_DELETE = 13235,
    IDC_CREATE = 13236,
    IDC_TEST = 13237,
};
constexpr int kHeaderTexts[5] = {845, 846, 847, 848, 849};

} // namespace

const CDialogUnits& CUserTableDlg::Units()
{
    // The constructor calls this for its base-class arguments, before any member exists, so the
    // units cannot be an ordinary member.
    static const CDialogUnits units(CDialogUnits::TemplateFont(kTemplatePoints));
    return units;
}

CUserTableDlg::CUserTableDlg(QWidget* parent)
    : CTextPopup(parent, Units().MapSize(kTemplateWidth, kTemplateHeight).width() + 2 * kBorder,
                 Units().MapSize(kTemplateWidth, kTemplateHeight).height() + 2 * kBorder)
{
    SetFrameworkKeys(true);
    // Not a skinned dialog's font: the template's own, for the buttons the
    // skin gives no font and for the grid's headers.
    SetWindowFont(CDialogUnits::TemplateFont(kTemplatePoints));
}

void CUserTableDlg::paintEvent(QPaintEvent* event)
{
    CTextPopup::paintEvent(event);
    QPainter painter(this);
    painter.setPen(gdi::ToQColor(win::RGB(0, 0, 0)));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are reduced
    // by one to keep the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CUserTableDlg::CreateControls()
{
    CControlSet& c = m_controls;
    c.Button(IDC_CLOSE, 228);
    c.Button(IDC_ADD, 741);
    c.Button(IDC_DELETE, 742);
    c.Button(IDC_CREATE, 279);
    c.Button(IDC_TEST, 529);
    m_pGrid = new CGridCtrl(this);
    m_pGrid->setGeometry(Units().Map(kGridX, kGridY, kGridWidth, kGridHeight));
    m_pGrid->SetCellBackground(gdi::ToQColor(kCellColour));
    QStringList headers;
    for (int text : kHeaderTexts)
        headers << gdi::FromAnsi(Vinchar_GetText(text, VINCHAR_SET_MAIN));
    m_pGrid->SetHeaders(headers);
    QFont italic = font();
    italic.setItalic(true);
    m_pGrid->SetHeaderFont(italic);
    connect(m_pGrid, &CGridCtrl::listPicked, this, [this](int row, int column) { OnKindPicked(row, column); });
    // cellChanged also fires for changes made by code. Without the flag, the first cell ShowModel
    // writes would copy the remaining old cells back over the model.
    connect(m_pGrid, &QTableWidget::cellChanged, this, [this](int, int) {
        if (!m_bShowing)
            TakeGrid();
    });
    m_pGrid->show();
    // The controls sit in the client area, inside the border.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->move(child->pos() + QPoint(kBorder, kBorder));
}

win::BOOL CUserTableDlg::OnInitDialog()
{
    // The base call reaches this class's CreateControls, so the grid exists when LoadElements
    // fills it.
    CTextPopup::OnInitDialog();
    LoadElements();
    return win::TRUE;
}

void CUserTableDlg::LoadElements()
{
    // Row 1 is there before any definition is read.
    m_model = CUserTableModel();
    m_model.AddElementRow();
    const int n = m_pPradon ? m_pPradon->GetUserTableElementsCount(m_nDevice) : 0;
    if (n > 0) {
        std::vector<_tagUSERTABLEINFO> roots(static_cast<std::size_t>(n));
        // A read that returns 0 or less leaves the single starting row on screen.
        if (m_pPradon->GetUserTableElements(m_nDevice, roots.data(), n) > 0)
            m_model.Load(roots);
    }
    ShowModel();
}

// Grid row r is the model's row r + 1 (the model counts the header row).
void CUserTableDlg::ShowModel()
{
    if (!m_pGrid)
        return;
    m_bShowing = true;
    m_pGrid->setRowCount(m_model.RowCount() - 1);
    for (int r = 1; r < m_model.RowCount(); ++r) {
        for (int c = 0; c < 5; ++c) {
            m_pGrid->SetCellText(r - 1, c, QString::fromStdString(m_model.Text(r, c)));
            m_pGrid->SetReadOnly(r - 1, c, m_model.ReadOnly(r, c));
        }
        m_pGrid->SetListCell(r - 1, COL_KIND, m_model.Row(r).bKindCombo ? QStringList{kRoot, kSub} : QStringList());
    }
    m_pGrid->resizeColumnsToContents();
    m_bShowing = false;
}

void CUserTableDlg::TakeGrid()
{
    if (!m_pGrid)
        return;
    // Bounded by both counts: with three model rows, header included, grid rows 0 and 1 go to
    // model rows 1 and 2.
    for (int r = 0; r < m_pGrid->rowCount() && r + 1 < m_model.RowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            m_model.SetText(r + 1, c, m_pGrid->CellText(r, c).toStdString());
}

void CUserTableDlg::OnKindPicked(int row, int column)
{
    if (column != COL_KIND)
        return;
    // The model chooses between its root and sub rules by its own kind text, so the picked kind
    // has to be copied over first.
    TakeGrid();
    m_model.OnKindPicked(row + 1);
    ShowModel();
}

bool CUserTableDlg::CheckLastRow()
{
    // The check reads the model, so what is on screen is taken first.
    TakeGrid();
    const std::string message = m_model.CheckLastRow();
    if (message.empty())
        return true;
    ShowMessageBox(this, message.c_str(), win::MB_OK);
    return false;
}

void CUserTableDlg::OnAddRow()
{
    if (!CheckLastRow())
        return;
    m_model.AddElementRow();
    ShowModel();
}

void CUserTableDlg::OnDeleteRow()
{
    // Without a current cell currentRow is -1, and nothing is deleted.
    const int row = m_pGrid ? m_pGrid->currentRow() : -1;
    if (row < 0)
        return;
    // Taken while both sides still line up; after the erase, the deleted row's text would be
    // copied over its successor.
    TakeGrid();
    m_model.DeleteRow(row + 1);
    ShowModel();
}

void CUserTableDlg::OnCreateTables()
{
    if (!CheckLastRow() || !m_pPradon)
        return;
    std::vector<_tagUSERTABLEINFO> roots;
    std::string message;
    if (!m_model.BuildRecords(roots, message)) {
        ShowMessageBox(this, message.c_str(), win::MB_OK);
        return;
    }
    int result = kTextTablesNotCreated;
    {
        // The inner block ends this object's lifetime before the result message is shown.
        const CComErrorBox errors(this);
        tagUSERTABLEUI ui;
        ui.fnAskYesNo = [this](const std::string& question) {
            return ShowMessageBox(this, question.c_str(), win::MB_YESNO) == win::IDYES;
        };
        result = SaveUserTables(*m_pPradon, m_nDevice, roots, ui);
    }
    SkinMessageBox(result, win::MB_OK, nullptr, this);
}

void CUserTableDlg::OnTestTables()
{
    int result = kTextTablesDoNotOpen;
    if (m_pPradon) {
        const CComErrorBox errors(this);
        // The grid's rows are not passed on, so edits that were not yet created play no part in
        // the test.
        result = TestUserTables(*m_pPradon, m_nDevice);
    }
    SkinMessageBox(result, win::MB_OK, nullptr, this);
}

win::BOOL CUserTableDlg::OnCommand(int id, int code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_CLOSE: OnCancel(); return win::TRUE;
        case IDC_ADD: OnAddRow(); return win::TRUE;
        case IDC_DELETE: OnDeleteRow(); return win::TRUE;
        case IDC_CREATE: OnCreateTables(); return win::TRUE;
        case IDC_TEST: OnTestTables(); return win::TRUE;
        default: break;
        }
    }
    return CTextPopup::OnCommand(id, code);
}
