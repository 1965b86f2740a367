/*
 * Lists the parse rules of one section and writes them back as a whole. SetRuleSection has to come
 * before the dialog opens, because OnInitDialog takes the caption, the columns and the rows from
 * what it stored. The rules live in m_rows and the list control shows them under the same indexes,
 * so adding and deleting change both together. Edited rules stay in m_rows until OnOK picks the
 * storable ones and sends them to the library.
 */
#include "ParseRuleListDlg.h"

#include "ParseRuleEditDlg.h"

#include <QPointer>

namespace {

enum {
    IDC_CANCEL = 13033,
    IDC_OK = 13034,
    IDC_FRAME = 13035,
    IDC_ADD = 13036,
    IDC_MODIFY = 13037,
    IDC_DELETE = 13038,
    IDC_LIST = 13039,
};

} // namespace

CParseRuleListDlg::CParseRuleListDlg(QWidget* parent) : CTextPopup(parent, 420, 261) { SetFrameworkKeys(true); }

CParseRuleListDlg::~CParseRuleListDlg() = default;

// The library object is not owned here. With a null pointer the list opens empty and OK closes
// without writing; a null title gives an empty caption.
void CParseRuleListDlg::SetRuleSection(CRovennaExt* rovenna, int device, int type, const char* title)
{
    m_pRovenna = rovenna;
    m_nDevice = device;
    m_nType = type;
    m_strTitle = title ? title : "";
}

void CParseRuleListDlg::CreateControls()
{
    CControlSet& c = m_controls;
    c.Button(IDC_CANCEL, 351);
    c.Button(IDC_OK, 350);
    c.Button(IDC_ADD, 614);
    c.Button(IDC_MODIFY, 616);
    c.Button(IDC_DELETE, 615);
    c.Panel(IDC_FRAME, 541);
    c.List(IDC_LIST);
}

win::BOOL CParseRuleListDlg::OnInitDialog()
{
    CTextPopup::OnInitDialog();
    if (CSkinPanel* frame = m_controls.Get<CSkinPanel>(IDC_FRAME))
        frame->SetCaption(10, 10, m_strTitle.c_str());
    if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST)) {
        // Widths are shared out in eighths after 4 pixels are set aside. A list 404 pixels wide
        // gives a unit of 50, so the replace columns of 1, 3, 1 and 3 units become 50, 150, 50 and
        // 150.
        const int unit = (list->width() - 4) / 8;
        int column = 0;
        for (const tagRULECOLUMN& col : RuleColumns(m_nType))
            list->InsertColumn(column++, Vinchar_GetText(col.nTextId, VINCHAR_SET_MAIN), LVCFMT_LEFT, col.nUnits * unit);
    }
    // The columns have to exist by now, since ShowRow sets a text in each of them.
    ReadRows();
    if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST)) {
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINEHOT | LVS_EX_INFOTIP | LVS_EX_FLATSB);
        list->SetTextColor(0x00000000);  // black
    }
    UpdateAdd();
    return win::TRUE;
}

void CParseRuleListDlg::ReadRows()
{
    if (!m_pRovenna)
        return;
    const tagROVENNASECTION* section = m_pRovenna->GetSectionData(m_nDevice, m_nType);
    if (!section)
        return;
    // Both the count and the vector's size bound the loop, so a count larger than the entries
    // present cannot read past the end.
    for (int i = 0; i < section->nCount && i < static_cast<int>(section->entries.size()); ++i) {
        const tagROVENNAENTRY& entry = section->entries[static_cast<std::size_t>(i)];
        const tagROVENNAENTRY* replacement = nullptr;
        if (m_nType == RULE_REPLACE) {
            // Entry i belongs with replacement i, so reading ends at the first entry that has no
            // partner.
            if (i >= static_cast<int>(section->replacements.size()))
                break;
            replacement = &section->replacements[static_cast<std::size_t>(i)];
        }
        auto row = std::make_unique<tagROW>();
        row->rule = DecodeRule(m_nType, entry, replacement);
        if (m_nType == RULE_EVENT) {
            row->event = std::make_unique<POSEVENTINFO>();
            // Without the use flag or a stored record the row keeps a default event, which the
            // edit dialog can still fill.
            if (row->rule.nComparison == 1 && entry.bHasEvent)
                *row->event = entry.event;
            // The record has its own heap block, so this pointer stays good while m_rows grows and
            // moves its elements.
            row->rule.pEvent = row->event.get();
        }
        m_rows.push_back(std::move(row));
        AddListRow(static_cast<int>(m_rows.size()) - 1);
    }
}

void CParseRuleListDlg::AddListRow(int index)
{
    if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST)) {
        list->InsertItem(index, "");
        ShowRow(index);
    }
}

void CParseRuleListDlg::ShowRow(int index)
{
    CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST);
    if (!list)
        return;
    const std::vector<std::string> texts = RuleRowTexts(m_nType, m_rows[static_cast<std::size_t>(index)]->rule);
    for (std::size_t column = 0; column < texts.size(); ++column)
        list->SetItemText(index, static_cast<int>(column), texts[column].c_str());
}

void CParseRuleListDlg::UpdateAdd()
{
    // A line break is one rule at most.
    if (m_nType == RULE_LINE_BREAK)
        m_controls.Enable(IDC_ADD, m_rows.empty());
}

int CParseRuleListDlg::SelectedRow() const
{
    const CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST);
    const int row = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
    // The index is checked against m_rows as well, so callers may use any result except -1
    // directly as a row index.
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

bool CParseRuleListDlg::EditRow(tagROW& row)
{
    QPointer<CParseRuleListDlg> self(this);
    CParseRuleEditDlg edit(this);
    // Gives the edit dialog this row's own record; for a row new from OnAdd the pointer is still
    // null up to here.
    row.rule.pEvent = row.event.get();
    edit.SetRule(m_nType, row.rule);
    const bool ok = edit.DoModal() == win::IDOK;
    // The dialog may have been destroyed while the modal loop ran, and m_rows with it, so the row
    // must not be touched then.
    if (!self)
        return false;
    if (ok) {
        row.rule = edit.GetRule();
        // The rule was replaced as a whole, so its pointer is tied to the row's record again.
        row.rule.pEvent = row.event.get();
    }
    return ok;
}

void CParseRuleListDlg::OnAdd()
{
    auto row = std::make_unique<tagROW>();
    if (m_nType == RULE_EVENT)
        row->event = std::make_unique<POSEVENTINFO>();
    // A new row joins m_rows only after OK; otherwise the local pointer frees it and the list
    // stays as it was.
    if (!EditRow(*row))
        return;
    m_rows.push_back(std::move(row));
    AddListRow(static_cast<int>(m_rows.size()) - 1);
    UpdateAdd();
}

void CParseRuleListDlg::OnModify()
{
    const int index = SelectedRow();
    if (index >= 0 && EditRow(*m_rows[static_cast<std::size_t>(index)]))
        ShowRow(index);
}

void CParseRuleListDlg::OnDelete()
{
    const int index = SelectedRow();
    if (index < 0)
        return;
    // Erasing the same index on both sides keeps the later rows matched with their list items.
    m_rows.erase(m_rows.begin() + index);
    if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_LIST))
        list->DeleteItem(index);
    UpdateAdd();
}

win::BOOL CParseRuleListDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CTextPopup::OnCommand(id, code);
    switch (id) {
    case IDC_ADD: OnAdd(); return win::TRUE;
    case IDC_MODIFY: OnModify(); return win::TRUE;
    case IDC_DELETE: OnDelete(); return win::TRUE;
    case IDC_OK: OnOK(); return win::TRUE;
    case IDC_CANCEL: OnCancel(); return win::TRUE;
    default: return CTextPopup::OnCommand(id, code);
    }
}

win::BOOL CParseRuleListDlg::OnNotify(int id, int code, void* payload)
{
    if (id == IDC_LIST && code == NM_DBLCLK) {
        // A double-click with no row selected does nothing, because OnModify checks the selection
        // itself.
        OnModify();
        return win::TRUE;
    }
    return CTextPopup::OnNotify(id, code, payload);
}

void CParseRuleListDlg::OnOK()
{
    if (m_pRovenna) {
        // The storable rows are gathered first because the section's length is set before any row
        // is written, and the indexes must have no gaps. Of three event rows whose second has no
        // keyword, two are stored: the length is 2 and the third row goes to index 1.
        std::vector<const tagROW*> stored;
        for (const auto& row : m_rows) {
            if (IsStorableRule(m_nType, row->rule))
                stored.push_back(row.get());
        }
        m_pRovenna->SetSectionLength(m_nDevice, m_nType, static_cast<int>(stored.size()));
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const tagPARSERULE& r = stored[i]->rule;
            const int index = static_cast<int>(i);
            // The replacement's form travels in the upper four bits, where DecodeRule looks for
            // it: form 1 is written as 0x10.
            if (m_nType == RULE_REPLACE)
                m_pRovenna->SetReplaceData(m_nDevice, m_nType, index, RuleByteA(m_nType, r), r.strKeyword.c_str(),
                                           static_cast<win::BYTE>(r.nPosition << 4), r.strReplacement.c_str());
            else if (m_nType == RULE_EVENT)
                m_pRovenna->SetSectionData(m_nDevice, m_nType, index, RuleByteA(m_nType, r), RuleByteB(m_nType, r),
                                           r.strKeyword.c_str(), 0, 0, stored[i]->event.get());
            else
                m_pRovenna->SetSectionData(m_nDevice, m_nType, index, RuleByteA(m_nType, r), RuleByteB(m_nType, r),
                                           r.strKeyword.c_str(), r.nOffset, r.nLength, nullptr);
        }
    }
    EndDialog(win::IDOK);
}

void CParseRuleListDlg::OnDestroy()
{
    CTextPopup::OnDestroy();
    // ReadRows appends to m_rows, so rows left here would show up twice if the dialog were opened
    // again.
    m_rows.clear();
}
