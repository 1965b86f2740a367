// Section 4 of the text-capture page: the item-search entries of one device,
// added, modified and deleted in the page's list and handed to the database
// library when the section is left, the device switched, or on OK and Apply.

#include "TextCapturePage.h"

#include "ItemSearchMapDlg.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinListCtrl.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <QPointer>

using namespace textcapture;

namespace {

// Control numbers of this section; ItemSearchSectionIds must list each of them to have it shown
// and hidden with the section.
enum {
    IDC_IS_FRAME = 13040,
    IDC_IS_FRAME2 = 13041,
    IDC_IS_LIST = 13042,
    IDC_IS_NEW = 13043,
    IDC_IS_EDIT = 13044,
    IDC_IS_DELETE = 13045,
    IDC_IS_DEVICE = 13059,
    IDC_IS_DEVICE_CAPTION = 13063,
};

constexpr int kTextNoSelection = 1992;

} // namespace

const std::vector<int>& ItemSearchSectionIds()
{
    static const std::vector<int> ids = {IDC_IS_FRAME, IDC_IS_FRAME2, IDC_IS_LIST,   IDC_IS_NEW,
                                         IDC_IS_EDIT,  IDC_IS_DELETE, IDC_IS_DEVICE, IDC_IS_DEVICE_CAPTION};
    return ids;
}

void CTextCapturePage::CreateItemSearchControls()
{
    CControlSet& c = m_controls;
    c.Panel(IDC_IS_FRAME, 0);
    c.Panel(IDC_IS_FRAME2, 611);
    if (CSkinListCtrl* list = c.List(IDC_IS_LIST)) {
        list->SetExtendedStyle(0x31);
        list->InsertColumn(0, Vinchar_GetText(776, VINCHAR_SET_MAIN), LVCFMT_LEFT, 517);
    }
    c.Button(IDC_IS_NEW, 614);
    c.Button(IDC_IS_EDIT, 320);
    c.Button(IDC_IS_DELETE, 615);
    c.Combo(IDC_IS_DEVICE);
    c.Label(IDC_IS_DEVICE_CAPTION, 608);
    // The panels go behind the list and buttons that lie on them.
    for (int id : {int(IDC_IS_FRAME), int(IDC_IS_FRAME2)})
        if (QWidget* frame = c.Find(id))
            frame->lower();
}

// The device combo is the only control here with a selection notification; everything else reacts
// to clicks. False leaves the notification unhandled.
bool CTextCapturePage::OnItemSearchCommand(int id, int code)
{
    if (code == CBN_SELCHANGE && id == IDC_IS_DEVICE) {
        OnItemSearchDeviceChanged();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_IS_NEW: OnNewItemSearch(); return true;
    case IDC_IS_EDIT: OnEditItemSearch(); return true;
    case IDC_IS_DELETE: OnDeleteItemSearch(); return true;
    default: return false;
    }
}

// The list is loaded through the same handler as a switch by the user, so entries still held for
// another device are stored first.
void CTextCapturePage::EnterItemSearchSection()
{
    FillDeviceList(m_controls.Get<CSkinCombo>(IDC_IS_DEVICE), TEXT_SECTION_ITEMSEARCH);
    OnItemSearchDeviceChanged();
}

void CTextCapturePage::OnItemSearchDeviceChanged()
{
    CSkinCombo* list = m_controls.Get<CSkinCombo>(IDC_IS_DEVICE);
    if (!list || list->GetCurSel() < 0)
        return;
    const int device = static_cast<int>(list->GetItemData(list->GetCurSel()));
    // Must run before LoadItemSearch, which replaces the entries and m_nItemSearchDevice.
    // Afterwards the old device's entries would be gone, and StoreItemSearch would refuse its
    // number.
    if (device != m_controller.GetCurrentDevice())
        StoreItemSearch(m_controller.GetCurrentDevice());
    LoadItemSearch(device);
    m_controller.SetCurrentDevice(device);
    LoadParsingOrder();
}

void CTextCapturePage::LoadItemSearch(int device)
{
    m_itemSearch.Load(m_pradon, device);
    // Records whose entries m_itemSearch now holds; StoreItemSearch compares against it. It is set
    // before the check for the list control, so the two agree even without one.
    m_nItemSearchDevice = device;
    CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_IS_LIST);
    if (!list)
        return;
    list->DeleteAllItems();
    // Row numbers and entry numbers run in parallel. Edit and Delete use the selected row directly
    // as the index into m_itemSearch, so the list must not be sorted or filtered on its own.
    for (int row = 0; row < m_itemSearch.Count(); ++row)
        InsertListRow(list, m_itemSearch.Entry(row).strItemName.c_str(), m_itemSearch.Data(row));
}

void CTextCapturePage::StoreItemSearch(int device)
{
    // Only the device whose entries the list holds: storing the list under
    // another device would overwrite that device's entries with these.
    if (device < 0 || device != m_nItemSearchDevice)
        return;
    m_itemSearch.Store(m_pradon, device);
}

// Lets the dialog fill an empty record and adds it only on OK. Nothing reaches the database
// library yet; that happens in StoreItemSearch.
void CTextCapturePage::OnNewItemSearch()
{
    CSkinCombo* devices = m_controls.Get<CSkinCombo>(IDC_IS_DEVICE);
    if (!devices || devices->GetCurSel() < 0)
        return;
    const int device = static_cast<int>(devices->GetItemData(devices->GetCurSel()));
    _tagITEMSEARCHINFO record;
    // The dialog is given pointers to the record and to this list, so both must stay in place
    // until DoModal returns.
    const std::vector<tagITEMSEARCHREF> refs = m_itemSearch.Refs();
    // The modal dialog runs its own event loop, during which the page may be destroyed. The
    // QPointer then turns null, and the check after DoModal keeps the code from touching members
    // that no longer exist.
    QPointer<CTextCapturePage> self(this);
    CItemSearchMapDlg dialog;
    dialog.SetDevice(device, 0);
    dialog.SetLibraries(&m_pradon, &m_rovenna);
    dialog.SetEntry(&record, &refs, 0);
    if (dialog.DoModal() != win::IDOK || !self)
        return;
    // Add returns the data value to attach to the new row, so the model is extended before the
    // list.
    const int data = m_itemSearch.Add(record);
    if (CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_IS_LIST)) {
        InsertListRow(list, record.strItemName.c_str(), data);
        list->EnsureVisible(list->GetItemCount() - 1, win::FALSE);
    }
}

void CTextCapturePage::OnEditItemSearch()
{
    CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_IS_LIST);
    // Gives the first selected row, or -1 when there is none. A missing list is treated the same
    // way and leads to the message below.
    const int row = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || row >= m_itemSearch.Count()) {
        SkinMessageBox(kTextNoSelection, win::MB_OK, nullptr, this);
        return;
    }
    CSkinCombo* devices = m_controls.Get<CSkinCombo>(IDC_IS_DEVICE);
    // Without a selected device the dialog gets device 0.
    const int device =
        devices && devices->GetCurSel() >= 0 ? static_cast<int>(devices->GetItemData(devices->GetCurSel())) : 0;
    // A copy, so that Cancel leaves the stored entry as it was.
    _tagITEMSEARCHINFO record = m_itemSearch.Entry(row);
    const std::vector<tagITEMSEARCHREF> refs = m_itemSearch.Refs();
    QPointer<CTextCapturePage> self(this);
    CItemSearchMapDlg dialog;
    dialog.SetDevice(device, 1);
    dialog.SetLibraries(&m_pradon, &m_rovenna);
    // Passes the entry's own data value along with the references, which include this entry too; a
    // new entry passes 0 instead.
    dialog.SetEntry(&record, &refs, m_itemSearch.Data(row));
    if (dialog.DoModal() != win::IDOK || !self)
        return;
    // The row text and the entry are changed under the same index, so the name shown stays that of
    // the record.
    list->SetItemText(row, 0, record.strItemName.c_str());
    m_itemSearch.Replace(row, record);
}

void CTextCapturePage::OnDeleteItemSearch()
{
    CSkinListCtrl* list = m_controls.Get<CSkinListCtrl>(IDC_IS_LIST);
    const int row = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || row >= m_itemSearch.Count()) {
        SkinMessageBox(kTextNoSelection, win::MB_OK, nullptr, this);
        return;
    }
    // Both sides drop the same index. If only one did, the following rows would be off by one:
    // after deleting row 1, row 2 moves up to 1 and must find its entry there.
    list->DeleteItem(row);
    m_itemSearch.Delete(row);
}
