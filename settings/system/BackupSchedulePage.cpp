/*
 * Edits a list of scheduled backups and two general options, and registers the backup program to
 * start at logon. OnInitDialog loads the records from the store and keeps pointers to them; m_edit
 * is a separate working copy that the controls change. OnAdd and OnModify check m_edit and copy it
 * into the schedule, and OnDelete closes the gap it leaves, with list rows and array entries
 * sharing the same index. Apply and OK save first and touch the Run key only after the save
 * succeeded.
 */
#include "BackupSchedulePage.h"

#include "ChannelSelectDlg.h"
#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Paths.h"
#include "Registry.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSetPage = VINCHAR_SET_PAGES;
constexpr int kMaxEntries = MAX_BACKUP_ENTRY;
constexpr int kTextAllCameras = 686;
constexpr int kTextTooLong = 767;
constexpr int kMsgFull = 549;
constexpr int kMsgNoDay = 550;
constexpr int kMsgNoCamera = 551;
constexpr int kMsgNoPath = 552;
constexpr int kDigits = 7;
constexpr const char* kBrowseTitle = "Select a backup folder ";
// The leading blank and trailing slash let DayText join names without further separators.
constexpr const char* kDayNames[7] = {" SUN/", " MON/", " TUE/", " WED/", " THU/", " FRI/", " SAT/"};
// Texts and widths run parallel and follow the order of the cells in SetRow: days, time, cameras,
// path, folder size.
constexpr int kColumnTexts[5] = {545, 546, 547, 548, 687};
constexpr int kColumnWidths[5] = {250, 100, 200, 220, 100};

const char* Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

} // namespace

CBackupSchedulePage::CBackupSchedulePage(QWidget* parent) : CSettingPage(parent) {}

CBackupSchedulePage::~CBackupSchedulePage() = default;

// The result bounds the loops over nCameras, so a count outside 1 to 32 is replaced by 16 instead
// of being used as an index limit.
int CBackupSchedulePage::ChannelCount() const
{
    const int count = theApp.m_nChannelCount;
    return count > 0 && count <= 32 ? count : 16;
}

// Uses find, since operator[] would insert a null entry for an unknown id and make the map look
// filled to CreateControls.
CSkinButton* CBackupSchedulePage::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Monday and Wednesday give " MON/ WED/". An empty result means that no day is set, which
// CheckEditEntry relies on.
std::string CBackupSchedulePage::DayText(const tagBACKUPENTRY& entry)
{
    std::string text;
    for (int d = 0; d < 7; ++d)
        if (entry.nWeekdays[d])
            text += kDayNames[d];
    return text;
}

// For the list, method 0 shows the text for all cameras whatever the flags hold. Otherwise the set
// flags are listed counting from 1, so flags 0 and 2 give "1, 3, "; the edit field passes forList
// false and keeps showing the chosen cameras even under method 0.
std::string CBackupSchedulePage::CameraText(const tagBACKUPENTRY& entry, bool forList) const
{
    if (forList && entry.nMethod == 0)
        return Text(kTextAllCameras);
    std::string text;
    for (int c = 0; c < ChannelCount(); ++c)
        if (entry.nCameras[c])
            text += std::to_string(c + 1) + ", ";
    return text;
}

std::string CBackupSchedulePage::BackupCommand()
{
    std::string folder;
    GetModuleDirString(folder);
    // Follows the form of the folder: one with a slash gets a slash, so C:\DVR gives
    // "C:\DVR\Backup.exe" /A with the quotes included.
    const std::string separator = folder.find('/') != std::string::npos ? "/" : "\\";
    // Quoted: a folder with a blank must not start another program.
    return "\"" + folder + separator + "Backup.exe\" /A";
}

// The order matters: the records are loaded before their pointers are fetched, and the controls
// exist before ShowEntry and FillList fill them.
win::BOOL CBackupSchedulePage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    m_nEntryCount = m_store.LoadBackup(theApp.m_nChannelCount);
    // The count is used as an index limit for the entries array, so a negative result of the load
    // becomes 0 and one that is too large becomes kMaxEntries.
    if (m_nEntryCount < 0 || m_nEntryCount > kMaxEntries)
        m_nEntryCount = m_nEntryCount < 0 ? 0 : kMaxEntries;
    m_store.LoadBackupGeneral();
    m_pEntries = m_store.GetBackup();
    m_pGeneral = m_store.GetBackupGeneral();
    Vinchar_PlaceWindow(1101, this, kSetPage);
    CreateControls();
    ShowEntry(0);
    FillList();
    if (m_pGeneral) {
        if (CSkinButton* b = Button(kStartup))
            b->SetCheck(m_pGeneral->nStartup ? BST_CHECKED : BST_UNCHECKED);
        if (CSkinButton* b = Button(kOverwrite))
            b->SetCheck(m_pGeneral->nOverwrite ? BST_CHECKED : BST_UNCHECKED);
    }
    return win::TRUE;
}

// Each group is built only while its map is empty or its pointer null, so a repeated call adds no
// second set of controls. DestroyControls brings the page back to that state.
void CBackupSchedulePage::CreateControls()
{
    CSettingPage::CreateControls();
    using skinfactory::EFaceSource;
    if (m_panels.empty()) {
        const int ids[3] = {8001, 8002, 8032};
        const int texts[3] = {232, 240, 689};
        for (int i = 0; i < 3; ++i)
            if (CSkinPanel* panel = skinfactory::MakePanel(this, ids[i], kSetPage, texts[i]))
                m_panels[ids[i]] = panel;
    }
    if (m_buttons.empty()) {
        // A control that could not be made is not stored, so a lookup through Button gives null
        // just as for an unknown id.
        auto keep = [this](int id, CSkinButton* button) {
            if (button)
                m_buttons[id] = button;
        };
        keep(1202, skinfactory::MakeButton(this, 1202, kSetPage));
        keep(1203, skinfactory::MakeButton(this, 1203, kSetPage));
        keep(kApply, skinfactory::MakeButton(this, kApply, kSetPage));
        // The day boxes need consecutive ids and texts from Sunday on: Wednesday is d = 3, id 8006
        // and text 244. OnCommand subtracts kFirstDay to get the weekday index back.
        for (int d = 0; d < 7; ++d)
            keep(kFirstDay + d, skinfactory::MakeCheck(this, kFirstDay + d, kSetPage, 241 + d, 0));
        keep(kStartup, skinfactory::MakeCheck(this, kStartup, kSetPage, 432, 0));
        keep(kOverwrite, skinfactory::MakeCheck(this, kOverwrite, kSetPage, 540, 0));
        keep(kChooseCameras, skinfactory::MakeButton(this, kChooseCameras, kSetPage, 362, EFaceSource::Common));
        keep(kBrowse, skinfactory::MakeButton(this, kBrowse, kSetPage, 330, EFaceSource::Common));
        keep(kAdd, skinfactory::MakeButton(this, kAdd, kSetPage, 225, EFaceSource::Common));
        keep(kModify, skinfactory::MakeButton(this, kModify, kSetPage, 320, EFaceSource::Common));
        keep(kDelete, skinfactory::MakeButton(this, kDelete, kSetPage, 226, EFaceSource::Common));
        keep(kMethodSelected, skinfactory::MakeRadio(this, kMethodSelected, kSetPage, 685, 1));
        keep(kMethodAll, skinfactory::MakeRadio(this, kMethodAll, kSetPage, 686, 1));
    }
    if (m_edits.empty()) {
        // Cameras and path are read-only because their text comes from the channel dialog and the
        // folder dialog; typing would change the display without changing m_edit.
        const struct {
            int id;
            win::DWORD style;
        } edits[] = {{kCameras, ES_READONLY | ES_AUTOHSCROLL},
                     {kPath, ES_READONLY | ES_AUTOHSCROLL},
                     {kFolderSize, ES_NUMBER}};
        for (const auto& e : edits)
            if (CSkinEdit* edit = skinfactory::MakeEdit(this, e.id, kSetPage, e.style))
                m_edits[e.id] = edit;
        // Seven digits give at most 9999999, which the atoi in OnCommand can return as an int.
        if (m_edits.count(kFolderSize))
            m_edits[kFolderSize]->SetFieldLimit(kDigits, kTextTooLong);
    }
    if (m_labels.empty()) {
        const int ids[8] = {8016, 8017, 8019, 8025, 8026, 8033, 8029, 8030};
        const int texts[8] = {234, 235, 493, 498, 499, 684, 687, 688};
        for (int i = 0; i < 8; ++i)
            if (CSkinLabel* label = skinfactory::MakeLabel(this, ids[i], kSetPage, texts[i]))
                m_labels[ids[i]] = label;
    }
    if (!m_pList) {
        // Single selection matters to OnNotify and OnDelete, which take the first selected row as
        // the one meant.
        m_pList = skinfactory::MakeList(this, kList, kSetPage,
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT |
                                            LVS_SINGLESEL);
        if (m_pList) {
            m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
            for (int c = 0; c < 5; ++c)
                m_pList->InsertColumn(c, Text(kColumnTexts[c]), LVCFMT_CENTER, kColumnWidths[c]);
        }
    }
    // Hours are added in order from 0, and ShowControls and OnCommand use the item index as the
    // hour itself. The minutes work the same way.
    if (!m_pHour && (m_pHour = skinfactory::MakeCombo(this, kHour, kSetPage)))
        for (int h = 0; h < 24; ++h)
            m_pHour->AddString(std::to_string(h).c_str());
    if (!m_pMinute && (m_pMinute = skinfactory::MakeCombo(this, kMinute, kSetPage)))
        for (int m = 0; m < 60; ++m)
            m_pMinute->AddString(std::to_string(m).c_str());
    SetPageTitle(kTitleText);
}

void CBackupSchedulePage::DestroyControls()
{
    CSettingPage::DestroyControls();
    skinfactory::DeleteKept(m_buttons, m_edits, m_labels, m_panels);
    // Clearing the pointers after the delete prevents a second delete and lets CreateControls
    // build these controls again.
    delete m_pHour;
    m_pHour = nullptr;
    delete m_pMinute;
    m_pMinute = nullptr;
    delete m_pList;
    m_pList = nullptr;
}

// Takes a copy, so what the user changes stays out of the schedule until OnAdd or OnModify stores
// it. With no entries, or an index outside the array, the fields show a blank entry.
void CBackupSchedulePage::ShowEntry(int index)
{
    if (m_nEntryCount > 0 && m_pEntries && index >= 0 && index < kMaxEntries) {
        m_edit = m_pEntries->entries[index];
    } else {
        m_edit = tagBACKUPENTRY{};
    }
    ShowControls();
}

void CBackupSchedulePage::ShowControls()
{
    for (int d = 0; d < 7; ++d)
        if (CSkinButton* b = Button(kFirstDay + d))
            b->SetCheck(m_edit.nWeekdays[d] ? BST_CHECKED : BST_UNCHECKED);
    if (m_pHour)
        m_pHour->SetCurSel(m_edit.nHour);
    if (m_pMinute)
        m_pMinute->SetCurSel(m_edit.nMinute);
    if (CSkinEdit* e = m_edits.count(kCameras) ? m_edits[kCameras] : nullptr)
        e->SetWindowText(CameraText(m_edit, false).c_str());
    // strnlen bounds the read at the array size, so a path that fills szPath without a terminating
    // zero does not run on into the next fields.
    if (CSkinEdit* e = m_edits.count(kPath) ? m_edits[kPath] : nullptr)
        e->SetWindowText(std::string(m_edit.szPath, strnlen(m_edit.szPath, sizeof(m_edit.szPath))).c_str());
    if (CSkinEdit* e = m_edits.count(kFolderSize) ? m_edits[kFolderSize] : nullptr)
        e->SetWindowText(std::to_string(m_edit.nFolderSize).c_str());
    // Zero means all cameras and any other value means chosen cameras; the camera button is usable
    // only in the second case.
    const int method = m_edit.nMethod;
    // Folder browsing is disabled in remote mode, the mode in which RegisterBackupProgram leaves
    // the registry alone too.
    if (CSkinButton* b = Button(kBrowse))
        b->setEnabled(theApp.m_nStartMode != START_MODE_REMOTE);
    if (CSkinButton* b = Button(kMethodSelected))
        b->SetCheck(method != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (CSkinButton* b = Button(kMethodAll))
        b->SetCheck(method != 0 ? BST_UNCHECKED : BST_CHECKED);
    if (CSkinButton* b = Button(kChooseCameras))
        b->setEnabled(method != 0);
}

// Overwrites the cells of a row that must already exist, which is why OnAdd and FillList insert an
// empty row first. An hour of 7 and a minute of 5 appear as "07 : 05".
void CBackupSchedulePage::SetRow(int row, const tagBACKUPENTRY& entry)
{
    if (!m_pList)
        return;
    char time[32];
    std::snprintf(time, sizeof(time), "%02d : %02d", entry.nHour, entry.nMinute);
    const std::string cells[5] = {DayText(entry), time, CameraText(entry, true),
                                  std::string(entry.szPath, strnlen(entry.szPath, sizeof(entry.szPath))),
                                  std::to_string(entry.nFolderSize)};
    for (int c = 0; c < 5; ++c)
        m_pList->SetItemText(row, c, cells[c].c_str());
}

// Rebuilds the rows from the schedule, then selects the first row and shows entry 0, so that the
// highlighted row and the edit fields agree.
void CBackupSchedulePage::FillList()
{
    if (m_pList) {
        m_pList->DeleteAllItems();
        for (int i = 0; i < m_nEntryCount; ++i) {
            m_pList->InsertItem(i, "");
            SetRow(i, m_pEntries->entries[i]);
        }
        if (m_nEntryCount > 0)
            m_pList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ShowEntry(0);
    if (CSkinButton* b = Button(kDelete))
        b->setEnabled(m_nEntryCount > 0);
}

win::BOOL CBackupSchedulePage::OnCommand(int id, int code)
{
    // Handled before the click test below because it arrives with another code. atoi turns an
    // emptied field into 0.
    if (id == kFolderSize && code == EN_CHANGE) {
        const std::string text = m_edits.count(kFolderSize) ? m_edits[kFolderSize]->GetWindowText() : std::string();
        m_edit.nFolderSize = std::atoi(text.c_str());
        return win::TRUE;
    }
    if (code == CBN_SELCHANGE && (id == kHour || id == kMinute)) {
        CSkinCombo* combo = id == kHour ? m_pHour : m_pMinute;
        const int sel = combo ? combo->GetCurSel() : -1;
        // Without a selection the index is negative, and the former hour or minute is kept.
        if (sel >= 0)
            (id == kHour ? m_edit.nHour : m_edit.nMinute) = sel;
        return win::TRUE;
    }
    // From here on the ids are meant as button clicks; other notifications go to the base class.
    if (code != BN_CLICKED)
        return CSettingPage::OnCommand(id, code);
    if (id >= kFirstDay && id < kFirstDay + 7) {
        m_edit.nWeekdays[id - kFirstDay] = Button(id) && Button(id)->GetCheck() == BST_CHECKED ? 1 : 0;
        return win::TRUE;
    }
    switch (id) {
    case kStartup:
    case kOverwrite:
        // The two options go straight into the general record, not through m_edit, so they need no
        // Add or Modify, just a save.
        if (m_pGeneral)
            (id == kStartup ? m_pGeneral->nStartup : m_pGeneral->nOverwrite) =
                Button(id) && Button(id)->GetCheck() == BST_CHECKED ? 1 : 0;
        return win::TRUE;
    case kMethodSelected:
        m_edit.nMethod = 1;
        if (Button(kChooseCameras) && Button(kMethodSelected)->GetCheck() == BST_CHECKED)
            Button(kChooseCameras)->setEnabled(true);
        return win::TRUE;
    case kMethodAll:
        // The camera flags stay as they are, so going back to chosen cameras brings the earlier
        // choice back.
        m_edit.nMethod = 0;
        if (Button(kChooseCameras) && Button(kMethodAll)->GetCheck() == BST_CHECKED)
            Button(kChooseCameras)->setEnabled(false);
        return win::TRUE;
    case kChooseCameras: {
        CChannelSelectDlg picker;
        picker.SetChannelCount(ChannelCount());
        // The dialog writes through these pointers when its OK button is pressed. After a cancel
        // they hold the old values, so refreshing the text below needs no test of the result.
        picker.SetResult(&m_edit.nCameraCount, m_edit.nCameras);
        picker.DoModal();
        if (m_edits.count(kCameras))
            m_edits[kCameras]->SetWindowText(CameraText(m_edit, false).c_str());
        return win::TRUE;
    }
    case kBrowse: {
        const std::string folder = BrowseForDriveFolder(
            this, kBrowseTitle, std::string(m_edit.szPath, strnlen(m_edit.szPath, sizeof(m_edit.szPath))));
        // The length must stay below the array size to leave room for the terminating zero, which
        // the memset provides. An empty or longer folder leaves the old path in place.
        if (!folder.empty() && folder.size() < sizeof(m_edit.szPath)) {
            std::memset(m_edit.szPath, 0, sizeof(m_edit.szPath));
            std::memcpy(m_edit.szPath, folder.data(), folder.size());
            if (m_edits.count(kPath))
                m_edits[kPath]->SetWindowText(folder.c_str());
        }
        return win::TRUE;
    }
    case kAdd: OnAdd(); return win::TRUE;
    case kModify: OnModify(); return win::TRUE;
    case kDelete: OnDelete(); return win::TRUE;
    case kApply: OnApply(); return win::TRUE;
    case 1203: ShowOnScreenKeyboard(262, 568, win::FALSE); return win::TRUE;
    default: return CSettingPage::OnCommand(id, code);
    }
}

win::BOOL CBackupSchedulePage::OnNotify(int id, int code, void* payload)
{
    if (id == kList && code == NM_CLICK) {
        const auto* record = static_cast<const tagNMLISTVIEW*>(payload);
        // A click beside the rows reports a negative item. Deselecting every row makes the lookup
        // below find none, so the fields are emptied for a new entry.
        if (record && record->iItem < 0 && m_pList)
            for (int r = 0; r < m_pList->GetItemCount(); ++r)
                m_pList->SetItemState(r, 0, LVIS_SELECTED);
        const int row = m_pList ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
        if (row >= 0) {
            ShowEntry(row);
            m_nCurrent = row;
        } else {
            m_edit = tagBACKUPENTRY{};
            ShowControls();
        }
        return win::TRUE;
    }
    return CSettingPage::OnNotify(id, code, payload);
}

// Reports just the first thing missing, in the order day, camera, path. The list form of the
// camera text is used on purpose: under method 0 it is the text for all cameras, so no single
// camera has to be chosen.
bool CBackupSchedulePage::CheckEditEntry()
{
    int message = 0;
    if (DayText(m_edit).empty())
        message = kMsgNoDay;
    else if (CameraText(m_edit, true).empty())
        message = kMsgNoCamera;
    else if (m_edit.szPath[0] == '\0')
        message = kMsgNoPath;
    if (message)
        SkinMessageBox(message, win::MB_OK, nullptr, this);
    return message == 0;
}

// Leaves nLastPos untouched: OnModify thereby keeps the position of an existing entry, while OnAdd
// sets it to 0.
void CBackupSchedulePage::StoreInto(tagBACKUPENTRY& entry) const
{
    for (int d = 0; d < 7; ++d)
        entry.nWeekdays[d] = m_edit.nWeekdays[d] ? 1 : 0;
    entry.nHour = m_edit.nHour;
    entry.nMinute = m_edit.nMinute;
    for (int c = 0; c < ChannelCount(); ++c)
        entry.nCameras[c] = m_edit.nCameras[c];
    std::memcpy(entry.szPath, m_edit.szPath, sizeof(entry.szPath));
    entry.nFolderSize = m_edit.nFolderSize;
    entry.nMethod = m_edit.nMethod;
}

void CBackupSchedulePage::OnAdd()
{
    if (!m_pEntries)
        return;
    if (m_nEntryCount >= kMaxEntries) {
        SkinMessageBox(kMsgFull, win::MB_OK, nullptr, this);
        return;
    }
    if (!CheckEditEntry())
        return;
    tagBACKUPENTRY& entry = m_pEntries->entries[m_nEntryCount];
    // The slot is emptied first because StoreInto writes camera flags only up to ChannelCount;
    // higher ones would otherwise keep old contents.
    entry = tagBACKUPENTRY{};
    StoreInto(entry);
    entry.nLastPos = 0;
    if (m_pList) {
        m_pList->InsertItem(m_nEntryCount, "");
        SetRow(m_nEntryCount, entry);
    }
    // Raised after the row is in place, since the old count is both the array index and the row
    // number of the new entry.
    ++m_nEntryCount;
    if (CSkinButton* b = Button(kDelete))
        b->setEnabled(true);
}

void CBackupSchedulePage::OnModify()
{
    // m_nCurrent is the row last clicked, or 0 after a deletion. The range test covers an empty
    // list, where 0 is not a valid entry either.
    if (!m_pEntries || m_nCurrent < 0 || m_nCurrent >= m_nEntryCount)
        return;
    if (!CheckEditEntry())
        return;
    tagBACKUPENTRY& entry = m_pEntries->entries[m_nCurrent];
    StoreInto(entry);
    SetRow(m_nCurrent, entry);
}

// The overall position is cleared when no entry is left or when the method of each one is 1; a
// single entry with method 0 keeps it. OnDelete calls this even if no row was selected.
void CBackupSchedulePage::ResetLastPositionIfNeeded()
{
    bool allSelected = true;
    for (int i = 0; i < m_nEntryCount; ++i)
        allSelected = allSelected && m_pEntries->entries[i].nMethod == 1;
    if (m_pGeneral && (m_nEntryCount == 0 || allSelected))
        m_pGeneral->nLastPosTotal = 0;
}

void CBackupSchedulePage::OnDelete()
{
    if (!m_pEntries)
        return;
    const int row = m_pList ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row >= 0 && row < m_nEntryCount) {
        // Moves the later entries down by one to keep the array without gaps. Deleting row 1 of 4
        // moves entries 2 and 3 to 1 and 2, empties slot 3 and leaves a count of 3.
        for (int i = row; i + 1 < m_nEntryCount; ++i)
            m_pEntries->entries[i] = m_pEntries->entries[i + 1];
        m_pEntries->entries[m_nEntryCount - 1] = tagBACKUPENTRY{};
        --m_nEntryCount;
        if (m_pList) {
            m_pList->DeleteItem(row);
            if (m_nEntryCount > 0)
                m_pList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        // The selection jumps to the first row, so the fields and m_nCurrent must follow it;
        // otherwise Modify would change a different entry than the one highlighted.
        ShowEntry(0);
        m_nCurrent = 0;
        if (m_nEntryCount == 0)
            if (CSkinButton* b = Button(kDelete))
                b->setEnabled(false);
    }
    ResetLastPositionIfNeeded();
}

bool CBackupSchedulePage::SaveSchedule()
{
    // The schedule and its general values reach the file together or not
    // at all.
    CSettingStore::CSaveScope save(m_store, "SaveBackup");
    m_store.SaveBackup(theApp.m_nChannelCount, m_nEntryCount);
    m_store.SaveBackupGeneral();
    // Both writes above belong to the scope and count only once Commit succeeds, so the settings
    // are marked as changed after it and not before.
    if (!save.Commit()) {
        ReportSaveFailure();
        return false;
    }
    theApp.m_bSettingsChanged = win::TRUE;
    return true;
}

void CBackupSchedulePage::OnApply()
{
    ShowWaitCursor();
    if (SaveSchedule())
        RegisterBackupProgram(m_pGeneral ? m_pGeneral->nStartup : 0);
}

void CBackupSchedulePage::OnOK()
{
    // A failed save keeps the page open so that the entries are not lost. A failed registration
    // does not: it shows its message and the page still closes.
    if (!SaveSchedule())
        return;
    RegisterBackupProgram(m_pGeneral ? m_pGeneral->nStartup : 0);
    EndDialog(win::IDOK);
}

bool CBackupSchedulePage::RegisterBackupProgram(int startup)
{
    // In remote mode the registry of this computer is left alone, and that counts as success.
    if (theApp.m_nStartMode == START_MODE_REMOTE)
        return true;
    const win::HKEY root = theApp.m_bAllUsers == 1 ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
    win::HKEY key = 0;
    bool ok = win::RegCreateKeyExA(root, kRunKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE, win::KEY_WRITE, nullptr,
                                   &key, nullptr) == win::ERROR_SUCCESS;
    if (ok) {
        if (startup) {
            const std::string command = BackupCommand();
            // The length includes the terminating zero that REG_SZ data needs.
            ok = win::RegSetValueExA(key, kRunValue, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(command.c_str()),
                                     static_cast<win::DWORD>(command.size() + 1)) == win::ERROR_SUCCESS;
        } else {
            const win::LONG result = win::RegDeleteValueA(key, kRunValue);
            // Removing an entry that was never set counts as success, so saving with the option
            // off raises no message.
            ok = result == win::ERROR_SUCCESS || result == win::ERROR_FILE_NOT_FOUND;
        }
        win::RegCloseKey(key);
    }
    // One message covers both a key that could not be opened and a value that could not be
    // changed.
    if (!ok)
        SkinMessageBox(kTextRunKeyFailed, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, this);
    return ok;
}
