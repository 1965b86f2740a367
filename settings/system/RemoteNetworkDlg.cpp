/*
 * Shows the record's remote network settings in controls and writes them back on OK. OnInitDialog
 * makes the controls, fills the combos and then loads the values, an order that matters because a
 * combo index means nothing before its entries exist. The notify and server check boxes and the
 * server address go into the record as soon as they change, and OnOkButton relies on those two
 * flags to decide which fields to store. The block list lives in the list control until OK, when
 * the record's entries are rebuilt from its rows.
 */
#include "RemoteNetworkDlg.h"

#include "CmsServerListDlg.h"
#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "Vinchar.h"
#include "text/TextCut.h"

#include <QPainter>

#include <cstring>
#include <string>
#include <tuple>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;
// Entry 0 stands for code 0 and entry 1 for code 2. LoadValues does the reverse, and FillLists
// must add the two texts in this order.
constexpr int kMethodCodes[2] = {0, 2};  // list entry -> the record's method code
constexpr int kMinutesPerDay = 24 * 60;

// Captions and the texts they show. The check-time units and the server-list
// button have texts of their own: the shared 426, 427 and 569 read "Term",
// "days" and "Event action..." in the disk-warning popup.
constexpr std::pair<int, int> kCaptions[] = {{9904, 531}, {9907, 539}, {9914, 424},  {9915, 425}, {9916, 1921},
                                             {9917, 1922}, {9921, 423}, {9923, 701}, {9926, 787}};
constexpr int kTextServerListButton = 1923;

std::string FieldText(const char* field, std::size_t size)
{
    // The length is bounded by the field's size, so a field filled to its last byte without a
    // terminator is not read past its end.
    return std::string(field, strnlen(field, size));
}

} // namespace

CRemoteNetworkDlg::CRemoteNetworkDlg(QWidget* parent) : CControlPopup(parent) {}

CRemoteNetworkDlg::~CRemoteNetworkDlg() = default;

CSkinListCtrl* CRemoteNetworkDlg::List() const
{
    return qobject_cast<CSkinListCtrl*>(Control(kList));
}

win::BOOL CRemoteNetworkDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    CreateControls();
    // The entries must be in place before LoadValues selects among them.
    FillLists();
    LoadValues();
    return win::TRUE;
}

void CRemoteNetworkDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    if (HasControls())
        return;
    Keep(kFrame, skinfactory::MakePanel(this, kFrame, kSet, 47));
    // OK and Cancel exist whatever the skin holds: without them the dialog
    // could not be closed, as it swallows Enter and Escape.
    const win::RECT cancelRect = skinfactory::ItemRect(kCancel, kSet);
    // A rectangle whose right edge is 0 counts as absent, and a fixed place is used instead:
    // Cancel from 260 to 350, OK from 164 to 254.
    const win::RECT okRect = skinfactory::ItemRect(kOk, kSet);
    Keep(kCancel, skinfactory::MakeCommonButtonAt(this, kCancel, kSet, 351,
                                                  cancelRect.right ? cancelRect : win::RECT{260, 609, 350, 641}));
    Keep(kOk, skinfactory::MakeCommonButtonAt(this, kOk, kSet, 350, okRect.right ? okRect : win::RECT{164, 609, 254, 641}));
    for (const auto& [id, text] : kCaptions)
        Keep(id, skinfactory::MakeLabel(this, id, kSet, text));
    Keep(kNotifyUse, skinfactory::MakeCheck(this, kNotifyUse, kSet, 49, 0));
    Keep(kServerUse, skinfactory::MakeCheck(this, kServerUse, kSet, 376, 0));
    Keep(kBlockUse, skinfactory::MakeCheck(this, kBlockUse, kSet, 786, 0));
    for (int id : {kMethod, kCheckHour, kCheckMinute, kSpeed})
        Keep(id, skinfactory::MakeCombo(this, id, kSet));
    Keep(kNotifyIp, skinfactory::MakeEdit(this, kNotifyIp, kSet, ES_AUTOHSCROLL));
    Keep(kServerIp, skinfactory::MakeEdit(this, kServerIp, kSet, ES_AUTOHSCROLL));
    Keep(kMainCode, skinfactory::MakeEdit(this, kMainCode, kSet, 0));
    Keep(kAddress, skinfactory::MakeEdit(this, kAddress, kSet, 0));
    // Each text is cut to its field as it is typed, and the user told.
    const std::tuple<int, int, int> limits[] = {{kNotifyIp, kNotifyIpMax, kTextTooLong},
                                                {kServerIp, kServerIpMax, kTextCutTo},
                                                {kMainCode, kMainCodeMax, kTextCutTo},
                                                {kAddress, kAddressMax, kTextCutTo}};
    // The limits count bytes, not characters. An edit that was not made is passed over.
    for (const auto& [id, bytes, text] : limits)
        if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
            edit->SetFieldLimit(bytes, text);
    Keep(kAdd, skinfactory::MakeButton(this, kAdd, kSet, 136, EFaceSource::Common));
    Keep(kDelete, skinfactory::MakeButton(this, kDelete, kSet, 138, EFaceSource::Common));
    Keep(kModify, skinfactory::MakeButton(this, kModify, kSet, 320, EFaceSource::Common));
    // Single selection lets the one selected row be the target of Delete and Modify. It stays
    // visible when the focus moves to the address edit, where its text is changed.
    CSkinListCtrl* list = skinfactory::MakeList(this, kList, kSet,
                                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    if (list) {
        list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        list->InsertColumn(0, Vinchar_GetText(539, kSet), LVCFMT_CENTER, 250);
    }
    Keep(kList, list);
    // The server list's label and button exist only when the CMS setting is 1, so other code must
    // not count on them.
    if (theApp.m_nCmsUse == 1) {
        Keep(kServerListLabel, skinfactory::MakeLabel(this, kServerListLabel, kSet, 788));
        Keep(kServerList, skinfactory::MakeButton(this, kServerList, kSet, kTextServerListButton, EFaceSource::Common));
    }
}

void CRemoteNetworkDlg::FillLists()
{
    if (auto* method = qobject_cast<CSkinCombo*>(Control(kMethod)))
        for (int text : {553, 555})
            method->AddString(Vinchar_GetText(text, kSet));
    // The speed is stored as its index in this list, so the order of kSpeeds fixes the meaning of
    // stored values.
    if (auto* speed = qobject_cast<CSkinCombo*>(Control(kSpeed)))
        for (const char* text : kSpeeds)
            speed->AddString(text);
    // Index equals hour here and minute below, which lets the check time be split and joined by
    // plain arithmetic.
    if (auto* hour = qobject_cast<CSkinCombo*>(Control(kCheckHour)))
        for (int h = 0; h < 24; ++h)
            hour->AddString(std::to_string(h).c_str());
    if (auto* minute = qobject_cast<CSkinCombo*>(Control(kCheckMinute)))
        for (int m = 0; m < 60; ++m)
            minute->AddString(std::to_string(m).c_str());
}

void CRemoteNetworkDlg::Enable(int id, bool on)
{
    // A combo is switched through its own call, any other widget through Qt; an id without a
    // control is ignored.
    QWidget* w = Control(id);
    if (auto* combo = qobject_cast<CSkinCombo*>(w))
        combo->EnableCombo(on ? win::TRUE : win::FALSE);
    else if (w)
        w->setEnabled(on);
}

bool CRemoteNetworkDlg::Checked(int id) const
{
    // A missing box reads as unchecked. Callers that store the result therefore test for the
    // control first, or a missing box would clear the stored flag.
    const auto* box = qobject_cast<CSkinButton*>(Control(id));
    return box && box->GetCheck() == BST_CHECKED;
}

void CRemoteNetworkDlg::LoadValues()
{
    tagSYSTEMSETUP* s = m_pRecord;
    if (!s)
        return;
    auto check = [this](int id, int value) {
        if (auto* box = qobject_cast<CSkinButton*>(Control(id)))
            box->SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
    };
    auto show = [this](int id, const std::string& text) {
        if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
            edit->SetWindowText(text.c_str());
    };
    auto select = [this](int id, int index) {
        if (auto* combo = qobject_cast<CSkinCombo*>(Control(id)))
            combo->SetCurSel(index);
    };
    show(kMainCode, FieldText(s->szMainCode, sizeof s->szMainCode));
    select(kSpeed, s->nModemSpeed);
    // The box must be set before OnNotifyUseClicked runs below, as that method copies the box's
    // state into the record; an unset box would switch the stored flag off.
    check(kNotifyUse, s->nNotifyUse);
    if (Control(kMethod)) {
        // Codes 0 and 2 become entries 0 and 1; any other code has no entry and is passed as -1.
        select(kMethod, s->nNotifyMethod == 0 ? 0 : s->nNotifyMethod == 2 ? 1 : -1);
        OnNotifyUseClicked();
    }
    show(kNotifyIp, FieldText(s->szNotifyIp, sizeof s->szNotifyIp));
    check(kServerUse, s->nServerUse);
    for (int id : {kServerIp, kCheckHour, kCheckMinute})
        Enable(id, s->nServerUse != 0);
    show(kServerIp, FieldText(s->szServerIp, sizeof s->szServerIp));
    // The check time is in minutes since midnight: 605 selects hour 10 and minute 5.
    select(kCheckHour, s->nServerIpCheckTime / 60);
    select(kCheckMinute, s->nServerIpCheckTime % 60);
    // Set first, because OnBlockListUseClicked takes the state from the box when there is one.
    check(kBlockUse, s->nPreventIpUse);
    OnBlockListUseClicked();
    if (CSkinListCtrl* list = List()) {
        // The stored count is held to the table's bounds before it is used as an index limit.
        const int count = std::clamp(s->nPreventIpCount, 0, MAX_PREVENT_IP);
        for (int i = 0; i < count; ++i) {
            const auto& entry = s->pszPreventIp[static_cast<std::size_t>(i)];
            // An empty entry still gets a row, so row numbers and entry numbers agree.
            list->InsertItem(i, entry ? FieldText(entry->data(), entry->size()).c_str() : "");
        }
    }
    // Needed again here: the check made through OnBlockListUseClicked ran before these rows were
    // added.
    UpdateAddButton();
}

void CRemoteNetworkDlg::OnNotifyUseClicked()
{
    // The record is written only if the box exists; without it the stored flag decides what is
    // enabled.
    if (m_pRecord && Control(kNotifyUse))
        m_pRecord->nNotifyUse = Checked(kNotifyUse) ? 1 : 0;
    const bool on = m_pRecord && m_pRecord->nNotifyUse != 0;
    Enable(kMethod, on);
    Enable(kNotifyIp, on);
}

void CRemoteNetworkDlg::OnServerUseClicked()
{
    if (m_pRecord && Control(kServerUse))
        m_pRecord->nServerUse = Checked(kServerUse) ? 1 : 0;
    // Taken from the record after the update, so a missing box falls back on the stored flag, and
    // no record means off.
    const bool on = m_pRecord && m_pRecord->nServerUse != 0;
    for (int id : {kServerIp, kCheckHour, kCheckMinute})
        Enable(id, on);
}

void CRemoteNetworkDlg::OnServerIpChanged()
{
    const auto* edit = qobject_cast<CSkinEdit*>(Control(kServerIp));
    if (!edit || !m_pRecord)
        return;
    const std::string text = edit->GetWindowText();
    // The copy is given room for kServerIpMax bytes and a terminator, though the field itself may
    // be larger.
    CopyToField(m_pRecord->szServerIp, kServerIpMax + 1, text);
    // Clears the rest of the field so that nothing older stays behind the address. The field must
    // have at least kServerIpMax + 1 bytes, or this unsigned length would wrap round.
    std::memset(m_pRecord->szServerIp + kServerIpMax + 1, 0, sizeof m_pRecord->szServerIp - kServerIpMax - 1);
}

void CRemoteNetworkDlg::OnBlockListUseClicked()
{
    // Unlike the notify and server flags, this one is not stored here; OnOkButton does that.
    const bool on = Control(kBlockUse) ? Checked(kBlockUse) : m_pRecord && m_pRecord->nPreventIpUse != 0;
    for (int id : {kAdd, kAddress, kList})
        Enable(id, on);
    // These two need a selected row, so they stay off until OnAddressListClick finds one, even
    // when the list is in use.
    Enable(kDelete, false);
    Enable(kModify, false);
    // Comes after the loop, which may just have enabled Add for a full list.
    UpdateAddButton();
}

void CRemoteNetworkDlg::UpdateAddButton()
{
    // The record keeps no more than MAX_PREVENT_IP addresses.
    const CSkinListCtrl* list = List();
    // This only ever disables. Whoever wants Add available must enable it first and call this
    // afterwards.
    if (list && list->GetItemCount() >= MAX_PREVENT_IP)
        Enable(kAdd, false);
}

void CRemoteNetworkDlg::OnAddressListClick(int item)
{
    CSkinListCtrl* list = List();
    if (!list)
        return;
    // A click on the list's empty part leaves no row selected.
    if (item < 0)
        ClearSelection(list);
    // The selection, not the clicked item, decides from here on.
    const int row = SelectedRow(List());
    if (auto* edit = qobject_cast<CSkinEdit*>(Control(kAddress)))
        edit->SetWindowText(row >= 0 ? list->GetItemText(row, 0).c_str() : "");
    // Add is offered with no row selected, Delete and Modify only with one, so the address edit
    // serves either a new entry or the chosen one.
    Enable(kAdd, row < 0);
    Enable(kDelete, row >= 0);
    Enable(kModify, row >= 0);
    UpdateAddButton();
}

void CRemoteNetworkDlg::OnAddAddress()
{
    CSkinListCtrl* list = List();
    // The limit is checked here too, so it holds however this method is reached.
    if (!list || list->GetItemCount() >= MAX_PREVENT_IP)
        return;
    auto* edit = qobject_cast<CSkinEdit*>(Control(kAddress));
    // Cut to the same byte limit the edit has, so the row holds no more than kAddressMax bytes.
    const std::string text = edit ? std::string(CutToBytes(edit->GetWindowText(), kAddressMax)) : std::string();
    list->InsertItem(list->GetItemCount(), text.c_str());
    if (edit)
        edit->SetWindowText("");
    UpdateAddButton();
}

void CRemoteNetworkDlg::OnDeleteAddress()
{
    CSkinListCtrl* list = List();
    const int row = SelectedRow(List());
    if (!list || row < 0)
        return;
    // Later rows move up by one. The record is not touched, as OnOkButton rebuilds its entries
    // from the rows that remain.
    list->DeleteItem(row);
    ClearSelection(list);
}

void CRemoteNetworkDlg::OnModifyAddress()
{
    CSkinListCtrl* list = List();
    const int row = SelectedRow(List());
    if (!list || row < 0)
        return;
    const auto* edit = qobject_cast<CSkinEdit*>(Control(kAddress));
    const std::string text = edit ? std::string(CutToBytes(edit->GetWindowText(), kAddressMax)) : std::string();
    // Only the list row changes; the record gets the new text on OK.
    list->SetItemText(row, 0, text.c_str());
}

void CRemoteNetworkDlg::OnServerListButton()
{
    CCmsServerListDlg dialog;
    // The server list works on the same record as this dialog, which has to outlive the modal
    // call.
    dialog.SetSystemRecord(m_pRecord);
    dialog.DoModal();
}

void CRemoteNetworkDlg::OnOkButton()
{
    tagSYSTEMSETUP* s = m_pRecord;
    // Without a record there is nothing to store, yet the dialog must still close.
    if (!s) {
        EndDialog(win::IDOK);
        return;
    }
    auto text = [this](int id) {
        const auto* edit = qobject_cast<CSkinEdit*>(Control(id));
        return edit ? edit->GetWindowText() : std::string();
    };
    auto selected = [this](int id) {
        const auto* combo = qobject_cast<CSkinCombo*>(Control(id));
        return combo ? combo->GetCurSel() : -1;
    };
    if (Control(kMainCode))
        CopyToField(s->szMainCode, sizeof s->szMainCode, text(kMainCode));
    // No selection keeps what was stored, or 0 when that was out of range:
    // the recorder has no speed or check time of -1.
    if (Control(kSpeed)) {
        const int speed = selected(kSpeed);
        if (speed >= 0)
            s->nModemSpeed = speed;
        else if (s->nModemSpeed < 0 || s->nModemSpeed >= static_cast<int>(std::size(kSpeeds)))
            s->nModemSpeed = 0;
    }
    // The flag is already current, since each click on the box stored it. When it is off, the
    // stored method and address are left alone.
    if (s->nNotifyUse) {
        const int method = selected(kMethod);
        // Entry 1 is stored as code 2; with no selection the earlier code stays.
        if (method >= 0 && method < 2)
            s->nNotifyMethod = kMethodCodes[method];
        if (Control(kNotifyIp))
            CopyToField(s->szNotifyIp, sizeof s->szNotifyIp, CutToBytes(text(kNotifyIp), kNotifyIpMax));
    }
    if (s->nServerUse) {
        if (Control(kServerIp)) {
            // The whole field is zeroed first, since the copy may use only its first kServerIpMax
            // + 1 bytes.
            std::memset(s->szServerIp, 0, sizeof s->szServerIp);
            CopyToField(s->szServerIp, kServerIpMax + 1, text(kServerIp));
        }
        const int hour = selected(kCheckHour);
        const int minute = selected(kCheckMinute);
        // Both parts are needed: hour 10 and minute 5 give 605. If either is missing, the stored
        // time stays, provided it lies between 0 and 1439.
        if (hour >= 0 && minute >= 0)
            s->nServerIpCheckTime = hour * 60 + minute;
        else if (s->nServerIpCheckTime < 0 || s->nServerIpCheckTime >= kMinutesPerDay)
            s->nServerIpCheckTime = 0;
    }
    if (const CSkinListCtrl* list = List()) {
        const int rows = std::min(list->GetItemCount(), MAX_PREVENT_IP);
        // Every entry is emptied first, so a shorter list leaves no old addresses: with 5 stored
        // and 3 rows now, entries 3 and 4 end up empty. Without a list control the stored
        // addresses and count are kept.
        for (auto& entry : s->pszPreventIp)
            entry.reset();
        for (int r = 0; r < rows; ++r) {
            auto& entry = s->pszPreventIp[static_cast<std::size_t>(r)];
            // The entry must hold a buffer before its data and size can be used for the copy.
            entry.emplace();
            CopyToField(entry->data(), entry->size(), list->GetItemText(r, 0));
        }
        s->nPreventIpCount = rows;
    }
    if (Control(kBlockUse))
        s->nPreventIpUse = Checked(kBlockUse) ? 1 : 0;
    EndDialog(win::IDOK);
}

win::BOOL CRemoteNetworkDlg::OnCommand(int id, int code)
{
    // Every edit change ends here and does not reach the base class. Only the server address acts
    // on it; the other edits are read on OK or by the address buttons.
    if (code == EN_CHANGE) {
        if (id == kServerIp)
            OnServerIpChanged();
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kOk: OnOkButton(); return win::TRUE;
    case kCancel: OnCancel(); return win::TRUE;
    case kNotifyUse: OnNotifyUseClicked(); return win::TRUE;
    case kServerUse: OnServerUseClicked(); return win::TRUE;
    case kBlockUse: OnBlockListUseClicked(); return win::TRUE;
    case kAdd: OnAddAddress(); return win::TRUE;
    case kDelete: OnDeleteAddress(); return win::TRUE;
    case kModify: OnModifyAddress(); return win::TRUE;
    case kServerList: OnServerListButton(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

win::BOOL CRemoteNetworkDlg::OnNotify(int id, int code, void* payload)
{
    if (id == kList && code == NM_CLICK) {
        const auto* record = static_cast<const tagNMLISTVIEW*>(payload);
        // The clicked item may be -1 for the list's empty part, which clears the selection.
        // Without a payload the current selection is used instead.
        OnAddressListClick(record ? record->iItem : SelectedRow(List()));
        return win::TRUE;
    }
    return CControlPopup::OnNotify(id, code, payload);
}

