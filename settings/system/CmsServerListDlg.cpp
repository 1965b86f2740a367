/*
 * Edits a table of address and port rows in a popup and copies it back into the system record when
 * the OK button is pressed. OnInitDialog builds the controls, then fills the list from the record;
 * from there the list is the working copy, and Add, Modify and Delete change its rows without
 * touching the record. ShowSelection ties the two edits and the three buttons to the selected row.
 * StoreList rewrites the servers and their count together. The record pointer must be set before
 * the dialog opens, since FillList does nothing without it.
 */
#include "CmsServerListDlg.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "Vinchar.h"
#include "text/TextCut.h"

#include <QPainter>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;
constexpr int kMaxPort = 65535;

std::string EditText(QWidget* control)
{
    const auto* edit = qobject_cast<CSkinEdit*>(control);
    return edit ? std::string(CutToBytes(edit->GetWindowText(), CCmsServerListDlg::kTextMax)) : std::string();
}

void SetEditText(QWidget* control, const std::string& text)
{
    if (auto* edit = qobject_cast<CSkinEdit*>(control))
        edit->SetWindowText(text.c_str());
}

} // namespace

CCmsServerListDlg::CCmsServerListDlg(QWidget* parent) : CControlPopup(parent) {}

CCmsServerListDlg::~CCmsServerListDlg() = default;

CSkinListCtrl* CCmsServerListDlg::List() const
{
    return qobject_cast<CSkinListCtrl*>(Control(kList));
}

// Parses by hand: skips blanks, takes one sign, then reads digits up to the first other character.
// " 80x" gives 80, "-5" gives -5 and "abc" gives 0. A result outside the port range is still
// returned, so ReadEdits checks the range itself.
int CCmsServerListDlg::PortOf(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // The running value is held at INT_MAX + 1 (2147483648), so a long digit string can't overflow
    // it. One above INT_MAX is needed for the negative side: negated it is exactly INT_MIN, while
    // a positive one is cut to INT_MAX by the clamp below.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

win::BOOL CCmsServerListDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    CreateControls();
    FillList();
    return win::TRUE;
}

void CCmsServerListDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    // A second call would make new widgets and overwrite the ids in the map, losing the pointers
    // DestroyControls needs.
    if (HasControls())
        return;
    Keep(kFrame, skinfactory::MakePanel(this, kFrame, kSet, 789));
    Keep(4069, skinfactory::MakeLabel(this, 4069, kSet, 791));
    Keep(4070, skinfactory::MakeLabel(this, 4070, kSet, 792));
    Keep(kCancel, skinfactory::MakeButton(this, kCancel, kSet, 351, EFaceSource::Common));
    Keep(kOk, skinfactory::MakeButton(this, kOk, kSet, 350, EFaceSource::Common));
    Keep(kAdd, skinfactory::MakeButton(this, kAdd, kSet, 136, EFaceSource::Common));
    Keep(kModify, skinfactory::MakeButton(this, kModify, kSet, 320, EFaceSource::Common));
    Keep(kDelete, skinfactory::MakeButton(this, kDelete, kSet, 138, EFaceSource::Common));
    Keep(kAddress, skinfactory::MakeEdit(this, kAddress, kSet, ES_AUTOHSCROLL));
    Keep(kPort, skinfactory::MakeEdit(this, kPort, kSet, ES_AUTOHSCROLL));
    if (auto* address = qobject_cast<CSkinEdit*>(Control(kAddress)))
        address->SetFieldLimit(kTextMax);
    CSkinListCtrl* list = skinfactory::MakeList(this, kList, kSet,
                                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    if (list) {
        list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        list->InsertColumn(0, Vinchar_GetText(kTextAddressColumn, VINCHAR_SET_MAIN), LVCFMT_CENTER, 150);
        list->InsertColumn(1, Vinchar_GetText(kTextPortColumn, VINCHAR_SET_MAIN), LVCFMT_CENTER, 100);
    }
    Keep(kList, list);
}

void CCmsServerListDlg::FillList()
{
    CSkinListCtrl* list = List();
    if (!list || !m_pRecord)
        return;
    // The stored count and the array may disagree, so the smaller one bounds the loop: a count of
    // 5 with 3 entries shows 3 rows, and a negative count shows none.
    const int count = std::min(m_pRecord->nCmsServerCount, static_cast<int>(m_pRecord->cmsServers.size()));
    for (int i = 0; i < count; ++i) {
        const tagCMSSERVER& server = m_pRecord->cmsServers[static_cast<std::size_t>(i)];
        // strnlen stops at the field's size, so an address that fills the field with no
        // terminating zero is still read within bounds.
        list->InsertItem(i, std::string(server.szAddress, strnlen(server.szAddress, sizeof server.szAddress)).c_str());
        list->SetItemText(i, 1, std::to_string(server.nPort).c_str());
    }
    if (count > 0)
        list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Selecting a row in code is not a click, and OnNotify answers clicks, so the edits and
    // buttons are brought in line here.
    ShowSelection();
}

void CCmsServerListDlg::ShowSelection()
{
    const int row = SelectedRow(List());
    auto enable = [this](int id, bool on) {
        if (QWidget* w = Control(id))
            w->setEnabled(on);
    };
    if (row >= 0) {
        SetEditText(Control(kAddress), List()->GetItemText(row, 0));
        SetEditText(Control(kPort), List()->GetItemText(row, 1));
    } else {
        SetEditText(Control(kAddress), "");
        SetEditText(Control(kPort), "");
    }
    // Add and the other two exclude each other: adding needs no row selected, which the user gets
    // by clicking the list's empty part.
    enable(kAdd, row < 0);
    enable(kModify, row >= 0);
    enable(kDelete, row >= 0);
}

void CCmsServerListDlg::OnServerListClick(int item)
{
    CSkinListCtrl* list = List();
    if (!list)
        return;
    // A click on the list's empty part leaves no row selected.
    if (item < 0)
        ClearSelection(list);
    ShowSelection();
}

bool CCmsServerListDlg::ReadEdits(std::string& address, std::string& port) const
{
    address = EditText(Control(kAddress));
    port = EditText(Control(kPort));
    if (address.empty() || port.empty())
        return false;
    // A port no server can listen on is ignored like an empty one.
    const int number = PortOf(port);
    // 0, -1 and 65536 are refused here. Both strings are already filled by then, so a caller must
    // use them only after a true result.
    return number >= 1 && number <= kMaxPort;
}

void CCmsServerListDlg::OnAddServer()
{
    CSkinListCtrl* list = List();
    std::string address, port;
    if (!list || !ReadEdits(address, port))
        return;
    // The settings file keeps no more servers than this.
    if (list->GetItemCount() >= MAX_CMS_SERVER)
        return;
    const int row = list->InsertItem(list->GetItemCount(), address.c_str());
    list->SetItemText(row, 1, port.c_str());
    SetEditText(Control(kAddress), "");
    SetEditText(Control(kPort), "");
}

void CCmsServerListDlg::OnModifyServer()
{
    CSkinListCtrl* list = List();
    const int row = SelectedRow(List());
    std::string address, port;
    if (!list || row < 0 || !ReadEdits(address, port))
        return;
    list->SetItemText(row, 0, address.c_str());
    list->SetItemText(row, 1, port.c_str());
}

void CCmsServerListDlg::OnDeleteServer()
{
    CSkinListCtrl* list = List();
    const int row = SelectedRow(List());
    if (!list || row < 0)
        return;
    list->DeleteItem(row);
    // With nothing selected, another press of Delete finds row -1 and returns instead of removing
    // the next server.
    ClearSelection(list);
    if (list->GetItemCount() == 0)
        ShowSelection();
}

void CCmsServerListDlg::StoreList()
{
    if (!m_pRecord)
        return;
    const CSkinListCtrl* list = List();
    const int rows = list ? std::min(list->GetItemCount(), MAX_CMS_SERVER) : 0;
    m_pRecord->cmsServers.assign(static_cast<std::size_t>(rows), tagCMSSERVER{});
    for (int r = 0; r < rows; ++r) {
        tagCMSSERVER& server = m_pRecord->cmsServers[static_cast<std::size_t>(r)];
        // The size passed is 25: the 24 bytes ReadEdits lets through and one for the terminator.
        CopyToField(server.szAddress, kTextMax + 1, list->GetItemText(r, 0));
        server.nPort = PortOf(list->GetItemText(r, 1));
    }
    m_pRecord->nCmsServerCount = rows;
}

void CCmsServerListDlg::OnOkButton()
{
    StoreList();
    EndDialog(win::IDOK);
}

win::BOOL CCmsServerListDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kOk: OnOkButton(); return win::TRUE;
    case kCancel: OnCancel(); return win::TRUE;
    case kAdd: OnAddServer(); return win::TRUE;
    case kModify: OnModifyServer(); return win::TRUE;
    case kDelete: OnDeleteServer(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

win::BOOL CCmsServerListDlg::OnNotify(int id, int code, void* payload)
{
    if (id == kList && code == NM_CLICK) {
        const auto* record = static_cast<const tagNMLISTVIEW*>(payload);
        // A click without a record falls back to the row the list has selected; an iItem of -1
        // goes on to OnServerListClick as a click on empty space.
        OnServerListClick(record ? record->iItem : SelectedRow(List()));
        return win::TRUE;
    }
    return CControlPopup::OnNotify(id, code, payload);
}

