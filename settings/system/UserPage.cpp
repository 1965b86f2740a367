/*
 * Runs the users page around one working record, m_edit, and a user array, m_pUsers, which belongs
 * to the store or, in remote mode, to the page. Choosing a row copies a user into m_edit, the
 * controls change that copy, and Add or Modify checks it before putting it into the array. Row i
 * of the list always stands for m_pUsers[i], so the array and the list are changed together. Edits
 * are also noted in m_changes, which is logged after a successful save outside remote mode.
 * Nothing reaches the registry or the user file before OnApply.
 */
#include "UserPage.h"

#include "ChannelSelectDlg.h"
#include "ControlDefs.h"
#include "ControlFactory.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "SkinText.h"
#include "UserFile.h"
#include "UserList.h"
#include "UserModel.h"
#include "Vinchar.h"
#include "scrambler/RegString.h"

#include <QLineEdit>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSetPage = VINCHAR_SET_PAGES;
constexpr int kTextAllChannels = 565;
constexpr int kTextYes = 214;
constexpr int kTextNo = 215;
constexpr int kNumberDigits = 7;
constexpr int kTextTooLong = 767;

// Headers of the eleven columns, in column order.
constexpr int kColumnTexts[usermodel::kColumns] = {204, 205, 451, 206, 209, 357, 207, 208, 210, 595, 696};

const char* Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// The decimal number at the start of a text; 0 when there is none.
int LeadingNumber(const std::string& text)
{
    long long value = 0;
    std::size_t i = 0;
    // Reading stops at the first character that is no digit: "12ab" gives 12, "-5" gives 0.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1'000'000'000)
        value = value * 10 + (text[i++] - '0');
    return static_cast<int>(value);
}

void SetName(char (&field)[USER_NAME_SIZE], const std::string& text)
{
    // The field is zeroed first and at most its size less one byte is copied, so a shorter text
    // leaves nothing of the old one behind and a terminator always remains. CheckEditRecord uses
    // this for the password field too.
    std::memset(field, 0, sizeof(field));
    const std::string cut = usermodel::CutToBytes(text, sizeof(field) - 1);
    std::memcpy(field, cut.data(), cut.size());
}

} // namespace

CUserPage::CUserPage(QWidget* parent) : CSettingPage(parent) {}

CUserPage::~CUserPage() = default;

int CUserPage::ChannelCount() const
{
    const int count = theApp.m_nChannelCount;
    // A count outside 1 to 32 falls back to 16, which keeps the presets, the channel text and the
    // picker within the record's 32 channel flags.
    return count > 0 && count <= 32 ? count : 16;
}

CSkinButton* CUserPage::GetButton(int id) const
{
    const auto it = m_buttons.find(id);
    // A null result means that the control was not made. Callers test for it and treat the control
    // as absent.
    return it == m_buttons.end() ? nullptr : it->second;
}

CSkinEdit* CUserPage::GetEdit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

win::BOOL CUserPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, kSetPage);
    int message = 0;
    if (theApp.m_nStartMode == START_MODE_REMOTE) {
        // The pointer is set before anything can fail, so a locked page still has a valid, empty
        // list to show.
        m_pUsers = m_ownUsers;
        m_nUserCount = 0;
        const int channels = theApp.m_nRemoteChannels.load();
        // Only 16 and 32 are accepted; with another count the file is not even read and the page
        // stays locked.
        if (channels != 16 && channels != 32) {
            m_bLocked = true;
            message = kTextChannelsUnknown;
        } else if (!ReadUserFile(theApp.m_strUserFilePath, channels)) {
            m_bLocked = true;
            message = kTextFileUnreadable;
        }
    } else {
        m_nUserCount = m_store.LoadUsers(theApp.m_nChannelCount);
        if (m_nUserCount < 0)
            m_nUserCount = 0;
        m_pUsers = m_store.GetUsers();
        // The baseline has to be set before the first edit, since later changes are logged against
        // the list as it was loaded. Remote mode logs nothing and sets none.
        SetBaseline();
        CheckAdministrator();
        if (m_bLocked)
            message = kTextAdminOnly;
    }
    CreateControls();
    InitList();
    // The first user goes into the editor, matching the row FillList selects. ShowEditRecord(0)
    // leaves the name and password boxes disabled for it.
    m_edit = m_nUserCount > 0 ? m_pUsers[0] : USERINFO{};
    m_nKeptOption = m_edit.nValue5;
    ShowEditRecord(0);
    FillList();
    if (m_nUserCount == 0 && !m_bLocked) {
        // Nothing to select: the page starts with a new user.
        m_edit = usermodel::NewUserDefaults(ChannelCount());
        // This has to come after FillList, which ends by disabling Add, Modify and Delete.
        SetButtons(1);
        ShowEditRecord(1);
    }
    if (message)
        SkinMessageBox(message, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, this);
    return win::TRUE;
}

// After a login, only an administrator of the recorder manages its users.
void CUserPage::CheckAdministrator()
{
    // Reads the loaded list, so it must run after LoadUsers. It does nothing in other start modes
    // or when no user name is set.
    if (theApp.m_nStartMode != START_MODE_MANUAL || theApp.m_strUser.empty())
        return;
    for (int i = 0; i < m_nUserCount; ++i)
        if (std::strncmp(m_pUsers[i].szName, theApp.m_strUser.c_str(), sizeof(m_pUsers[i].szName)) == 0) {
            // The first user with the login name decides; User and Guest both lock the page.
            m_bLocked = m_pUsers[i].nLevel != USER_LEVEL_ADMIN;
            return;
        }
}

void CUserPage::CreateControls()
{
    CSettingPage::CreateControls();
    using skinfactory::EFaceSource;
    // Frames first, so that the controls they hold lie above them.
    if (m_panels.empty()) {
        const int ids[4] = {7001, 7002, 7003, 7004};
        const int texts[4] = {186, 190, 203, 194};
        for (int i = 0; i < 4; ++i)
            if (CSkinPanel* panel = skinfactory::MakePanel(this, ids[i], kSetPage, texts[i]))
                m_panels[ids[i]] = panel;
    }
    // Only controls that were really made are stored. The loops over m_buttons rely on this, as
    // they use the pointers without a null test.
    auto keep = [this](int id, CSkinButton* button) {
        if (button)
            m_buttons[id] = button;
    };
    // Each group of controls is built only while its map is empty, so calling this again doesn't
    // make a second set.
    if (m_buttons.empty()) {
        keep(1202, skinfactory::MakeButton(this, 1202, kSetPage));
        keep(1203, skinfactory::MakeButton(this, 1203, kSetPage));
        keep(kApply, skinfactory::MakeButton(this, kApply, kSetPage));
        keep(kDefault, skinfactory::MakeCheck(this, kDefault, kSetPage, 450, 0));
        // The texts run parallel to kRightIds: entry r labels the box of nRights[r]. The ids are
        // not in ascending order, so both arrays must be changed together.
        const int rightTexts[7] = {195, 196, 695, 197, 198, 199, 356};
        for (int r = 0; r < 7; ++r)
            keep(kRightIds[r], skinfactory::MakeCheck(this, kRightIds[r], kSetPage, rightTexts[r], 0));
        keep(kOption, skinfactory::MakeCheck(this, kOption, kSetPage, 594, 0));
        keep(kLevelAdmin, skinfactory::MakeRadio(this, kLevelAdmin, kSetPage, 191, 1));
        keep(kLevelUser, skinfactory::MakeRadio(this, kLevelUser, kSetPage, 192, 1));
        keep(kLevelGuest, skinfactory::MakeRadio(this, kLevelGuest, kSetPage, 193, 1));
        keep(kSelectChannels, skinfactory::MakeButton(this, kSelectChannels, kSetPage, 362, EFaceSource::Common));
        keep(kAdd, skinfactory::MakeButton(this, kAdd, kSetPage, 225, EFaceSource::Common));
        keep(kModify, skinfactory::MakeButton(this, kModify, kSetPage, 320, EFaceSource::Common));
        keep(kDelete, skinfactory::MakeButton(this, kDelete, kSetPage, 226, EFaceSource::Common));
    }
    if (m_labels.empty()) {
        const int ids[6] = {7005, 7006, 7007, 7008, 7028, 7032};
        const int texts[6] = {187, 188, 189, 161, 456, 456};
        for (int i = 0; i < 6; ++i)
            if (CSkinLabel* label = skinfactory::MakeLabel(this, ids[i], kSetPage, texts[i]))
                m_labels[ids[i]] = label;
    }
    if (m_edits.empty()) {
        const struct {
            int id;
            win::DWORD style;
        } edits[] = {{kName, ES_AUTOHSCROLL},  {kPassword, ES_PASSWORD | ES_AUTOHSCROLL},
                     {kConfirm, ES_PASSWORD | ES_AUTOHSCROLL}, {kChannels, ES_READONLY | ES_AUTOHSCROLL},
                     {kRightValue, ES_NUMBER}, {kOptionValue, ES_NUMBER}};
        for (const auto& e : edits)
            if (CSkinEdit* edit = skinfactory::MakeEdit(this, e.id, kSetPage, e.style))
                m_edits[e.id] = edit;
        if (CSkinEdit* right = GetEdit(kRightValue))
            right->SetNumberRange(0, INT_MAX);
        if (CSkinEdit* option = GetEdit(kOptionValue))
            option->SetFieldLimit(kNumberDigits, kTextTooLong);
    }
    if (!m_pList) {
        m_pList = skinfactory::MakeList(this, kList, kSetPage,
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT |
                                            LVS_SINGLESEL | LVS_SHOWSELALWAYS);
        if (m_pList)
            m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    }
    SetPageTitle(kTitleText);
}

void CUserPage::DestroyControls()
{
    CSettingPage::DestroyControls();
    skinfactory::DeleteKept(m_buttons, m_edits, m_labels, m_panels);
    delete m_pList;
    // Resetting the pointer keeps the null tests elsewhere valid and lets CreateControls make a
    // new list.
    m_pList = nullptr;
}

void CUserPage::SetEditText(int id, const std::string& text)
{
    if (CSkinEdit* edit = GetEdit(id))
        edit->SetWindowText(text.c_str());
}

std::string CUserPage::EditText(int id) const
{
    CSkinEdit* edit = GetEdit(id);
    return edit ? edit->GetWindowText() : std::string();
}

void CUserPage::SetCheck(int id, bool on)
{
    if (CSkinButton* button = GetButton(id))
        button->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

bool CUserPage::IsChecked(int id) const
{
    CSkinButton* button = GetButton(id);
    // A missing button reads as unchecked.
    return button && button->GetCheck() == BST_CHECKED;
}

void CUserPage::Enable(int id, bool on)
{
    // The control is looked up by its id in the window and not in the maps, and a missing one is
    // skipped.
    if (QWidget* control = GetDlgItem(this, id))
        control->setEnabled(on);
}

void CUserPage::Focus(int id)
{
    if (CSkinEdit* edit = GetEdit(id)) {
        edit->setFocus();
        // The edit control wraps an inner line edit, which gets the focus as well.
        if (edit->LineEdit())
            edit->LineEdit()->setFocus();
    }
}

int CUserPage::SelectedRow() const
{
    // The result is -1 when nothing is selected or there is no list, so callers must test it
    // before using it as an index.
    return m_pList ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CUserPage::InitList()
{
    if (m_pList)
        for (int c = 0; c < usermodel::kColumns; ++c)
            m_pList->InsertColumn(c, Text(kColumnTexts[c]), LVCFMT_CENTER, 100);
    SetButtons(m_nUserCount == 0 ? 1 : 2);
}

void CUserPage::WriteRow(int row, const USERINFO& user)
{
    if (!m_pList)
        return;
    // The order matters: RowCells indexes these texts with nLevel. The row itself must already
    // exist, so callers insert it first.
    const std::string levels[3] = {Text(211), Text(212), Text(213)};
    const auto cells = usermodel::RowCells(user, Text(kTextYes), Text(kTextNo), levels);
    for (int c = 0; c < usermodel::kColumns; ++c)
        m_pList->SetItemText(row, c, cells[static_cast<std::size_t>(c)].c_str());
}

void CUserPage::FillList()
{
    if (m_pList) {
        m_pList->DeleteAllItems();
        for (int i = 0; i < m_nUserCount; ++i) {
            m_pList->InsertItem(i, "");
            WriteRow(i, m_pUsers[i]);
        }
        if (m_nUserCount > 0)
            m_pList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // All three buttons go off here although row 0 may be selected. Callers that want another
    // state must call SetButtons after this.
    SetButtons(3);
}

void CUserPage::SetButtons(int state)
{
    // The lock overrides the state, so no caller has to test it before choosing one.
    const bool locked = m_bLocked;
    Enable(kAdd, !locked && state == 1);
    Enable(kModify, !locked && state == 2);
    Enable(kDelete, !locked && state == 2);
}

void CUserPage::EnableRights(int level)
{
    const bool admin = level == USER_LEVEL_ADMIN;
    const bool guest = level == USER_LEVEL_GUEST;
    // This follows the presets: rights 0 and 5 are open to Admin only, rights 1, 4 and 6 to all
    // but Guest, and the option to all but Admin. Rights 2 and 3 are not touched here and stay as
    // they were.
    Enable(kRightIds[0], admin);
    Enable(kRightIds[5], admin);
    Enable(kRightIds[4], !guest);
    Enable(kRightIds[1], !guest);
    Enable(kRightIds[6], !guest);
    Enable(kOption, !admin);
}

void CUserPage::ShowChannels()
{
    SetEditText(kChannels, usermodel::ChannelText(m_edit, ChannelCount(), Text(kTextAllChannels)));
}

void CUserPage::ShowEditRecord(int enable)
{
    // The texts come from a copy, because the change handler of the name box writes into m_edit
    // while the boxes are being filled.
    const USERINFO shown = m_edit;
    SetEditText(kName, std::string(shown.szName, strnlen(shown.szName, sizeof(shown.szName))));
    const std::string password(shown.szPassword, strnlen(shown.szPassword, sizeof(shown.szPassword)));
    SetEditText(kPassword, password);
    SetEditText(kConfirm, password);
    // `enable` counts only as zero or not. Callers often pass the row number, so the user in row 0
    // gets disabled name and password boxes while row 3 gets enabled ones.
    for (int id : {kName, kPassword, kConfirm})
        Enable(id, enable != 0);
    SetCheck(kDefault, m_edit.nDefault != 0);
    // The mark can be set but not taken from the user who has it; it moves when another user is
    // marked and stored.
    Enable(kDefault, m_edit.nDefault == 0);
    SetCheck(kLevelAdmin, m_edit.nLevel == USER_LEVEL_ADMIN);
    SetCheck(kLevelUser, m_edit.nLevel == USER_LEVEL_USER);
    SetCheck(kLevelGuest, m_edit.nLevel == USER_LEVEL_GUEST);
    EnableRights(m_edit.nLevel);
    for (int r = 0; r < 7; ++r)
        SetCheck(kRightIds[r], m_edit.nRights[r] == 1);
    Enable(kRightValue, m_edit.nRights[3] == 1);
    ShowChannels();
    SetEditText(kRightValue, std::to_string(m_edit.nValue4));
    Enable(kSelectChannels, m_edit.nLevel != USER_LEVEL_ADMIN);
    SetCheck(kOption, m_edit.nValue5 != 0);
    Enable(kOptionValue, m_edit.nValue5 != 0);
    SetEditText(kOptionValue, std::to_string(m_edit.nValue5));
    // This must stay last, since the calls above switch controls on by the record's values.
    // Buttons 1202 and 1203 remain usable on a locked page; 1203 opens the on-screen keyboard.
    if (m_bLocked) {
        for (auto& [id, button] : m_buttons)
            if (id != 1202 && id != 1203)
                button->setEnabled(false);
        for (auto& [id, edit] : m_edits)
            edit->setEnabled(false);
    }
}

win::BOOL CUserPage::OnCommand(int id, int code)
{
    if (code == EN_CHANGE) {
        switch (id) {
        case kName: OnNameChange(); return win::TRUE;
        case kRightValue: OnRightValueChange(); return win::TRUE;
        case kOptionValue: OnOptionValueChange(); return win::TRUE;
        default: return CSettingPage::OnCommand(id, code);
        }
    }
    if (code != BN_CLICKED)
        return CSettingPage::OnCommand(id, code);
    for (int r = 0; r < 7; ++r)
        if (id == kRightIds[r]) {
            // A click changes only the working record; the list gets it with Add or Modify.
            m_edit.nRights[r] = IsChecked(id) ? 1 : 0;
            if (r == 3)
                Enable(kRightValue, m_edit.nRights[3] == 1);
            return win::TRUE;
        }
    switch (id) {
    case kDefault: m_edit.nDefault = IsChecked(kDefault) ? 1 : 0; return win::TRUE;
    case kOption: OnOptionCheck(); return win::TRUE;
    case kLevelAdmin:
    case kLevelUser:
    case kLevelGuest:
        // The level is the distance from the first radio id, so 7022 - 7020 gives 2. The three ids
        // must stay consecutive and in the order of the levels.
        if (IsChecked(id))
            OnLevel(id - kLevelAdmin);
        return win::TRUE;
    case kSelectChannels: OnSelectChannels(); return win::TRUE;
    case kAdd: OnAdd(); return win::TRUE;
    case kModify: OnModify(); return win::TRUE;
    case kDelete: OnDelete(); return win::TRUE;
    case kApply: OnApply(); return win::TRUE;
    case 1203: ShowOnScreenKeyboard(262, 568, win::FALSE); return win::TRUE;
    default: return CSettingPage::OnCommand(id, code);
    }
}

win::BOOL CUserPage::OnNotify(int id, int code, void* payload)
{
    if (id == kList && code == NM_CLICK) {
        const auto* record = static_cast<const tagNMLISTVIEW*>(payload);
        // Without a record the selected row stands in for the clicked one.
        OnListClick(record ? record->iItem : SelectedRow());
        return win::TRUE;
    }
    return CSettingPage::OnNotify(id, code, payload);
}

void CUserPage::OnListClick(int item)
{
    if (m_bLocked)
        return;
    // A click on the list's empty part leaves no row selected.
    if (item < 0 && m_pList)
        for (int r = 0; r < m_pList->GetItemCount(); ++r)
            m_pList->SetItemState(r, 0, LVIS_SELECTED);
    // The selection is read again after the clearing above, so a click on the empty part gives -1
    // and leads to the new-user branch.
    const int row = SelectedRow();
    if (row >= 0 && row < m_nUserCount) {
        m_edit = m_pUsers[row];
        // Remembered apart from m_edit, so that the option can get its loaded value back after the
        // box was unticked or a preset applied.
        m_nKeptOption = m_edit.nValue5;
        // An administrator in the first row can be neither modified nor deleted, so all three
        // buttons go off.
        SetButtons(row == 0 && m_edit.nLevel == USER_LEVEL_ADMIN ? 3 : 2);
        ShowEditRecord(row);
    } else {
        m_edit = usermodel::NewUserDefaults(ChannelCount());
        SetButtons(1);
        ShowEditRecord(1);
    }
}

void CUserPage::OnLevel(int level)
{
    // The preset overwrites rights, channels and option at once, so the old values are kept for
    // those parts that have no control on this page.
    const USERINFO before = m_edit;
    usermodel::ApplyLevelPreset(m_edit, level, ChannelCount(), m_nKeptOption);
    // A preset value is kept only where the skin shows it.
    for (int r = 0; r < 7; ++r)
        if (!GetButton(kRightIds[r]))
            m_edit.nRights[r] = before.nRights[r];
    if (!GetEdit(kChannels))
        std::memcpy(m_edit.nChannels, before.nChannels, sizeof(m_edit.nChannels));
    if (!GetEdit(kOptionValue))
        m_edit.nValue5 = before.nValue5;
    EnableRights(level);
    for (int r = 0; r < 7; ++r)
        SetCheck(kRightIds[r], m_edit.nRights[r] == 1);
    // Every preset sets right 3 to 1, so its value box is opened for each level.
    Enable(kRightValue, true);
    Enable(kSelectChannels, level != USER_LEVEL_ADMIN);
    ShowChannels();
    SetCheck(kOption, m_edit.nValue5 != 0);
    Enable(kOptionValue, m_edit.nValue5 != 0);
    SetEditText(kOptionValue, std::to_string(m_edit.nValue5));
}

void CUserPage::OnOptionCheck()
{
    if (IsChecked(kOption)) {
        Enable(kOptionValue, true);
        // m_edit.nValue5 is not set here; it changes only through the option box's change message,
        // handled by OnOptionValueChange. If the loaded value was 0, ticking the box shows 0.
        SetEditText(kOptionValue, std::to_string(m_nKeptOption));
    } else {
        Enable(kOptionValue, false);
        SetEditText(kOptionValue, "0");
    }
}

void CUserPage::OnNameChange()
{
    // A longer text is cut to the field here without a message; CheckEditRecord looks at the box
    // itself and refuses it.
    SetName(m_edit.szName, EditText(kName));
}

void CUserPage::OnRightValueChange()
{
    m_edit.nValue4 = LeadingNumber(EditText(kRightValue));
}

void CUserPage::OnOptionValueChange()
{
    m_edit.nValue5 = LeadingNumber(EditText(kOptionValue));
}

void CUserPage::OnSelectChannels()
{
    int selected = 0;
    CChannelSelectDlg picker;
    picker.SetChannelCount(ChannelCount());
    // The picker is handed m_edit's own flag array, so the channel text is rebuilt from the record
    // once the dialog has closed.
    picker.SetResult(&selected, m_edit.nChannels);
    picker.DoModal();
    ShowChannels();
}

bool CUserPage::CheckEditRecord(int self)
{
    // The box's whole text: the record holds only what fits its 29 bytes.
    const std::string name = GetEdit(kName) ? EditText(kName) : std::string(m_edit.szName);
    // Skipping `self` lets a user keep the present name on Modify; -1 matches no index, so a new
    // name is compared with every user.
    const int nameProblem = usermodel::CheckName(name.c_str(), m_pUsers, m_nUserCount, self);
    if (nameProblem) {
        SkinMessageBox(nameProblem, win::MB_OK, nullptr, this);
        // A refused name is cleared for a fresh entry; when none was given there is nothing to
        // clear.
        if (nameProblem != usermodel::TEXT_NO_NAME)
            SetEditText(kName, "");
        Focus(kName);
        return false;
    }
    // The comma rule and the store test below concern the registry list only; the user file of
    // remote mode is not held to them.
    const bool registry = theApp.m_nStartMode != START_MODE_REMOTE;
    if (registry && std::strchr(m_edit.szName, ',')) {
        SkinMessageBox(usermodel::TEXT_NAME_COMMA, win::MB_OK, nullptr, this);
        Focus(kName);
        return false;
    }
    // If the skin lacks either box, the password already in the record stays as it is.
    if (GetEdit(kPassword) && GetEdit(kConfirm)) {
        const std::string password = EditText(kPassword);
        const std::string confirmation = EditText(kConfirm);
        const int problem = usermodel::CheckPassword(password, confirmation);
        if (problem) {
            SkinMessageBox(problem, win::MB_OK, nullptr, this);
            if (problem == usermodel::TEXT_NO_PASSWORD) {
                // The focus goes to the box that is still empty, the password first if both are.
                Focus(password.empty() ? kPassword : kConfirm);
            } else {
                SetEditText(kPassword, "");
                SetEditText(kConfirm, "");
                Focus(kPassword);
            }
            return false;
        }
        // The password is tried on a copy, so m_edit keeps its old one when the registry list
        // can't hold the new one.
        USERINFO candidate = m_edit;
        SetName(candidate.szPassword, confirmation);
        if (registry && !userlist::CanStoreUser(candidate, CRegString::DefaultKey())) {
            SkinMessageBox(usermodel::TEXT_PASSWORD_STORE, win::MB_OK, nullptr, this);
            SetEditText(kPassword, "");
            SetEditText(kConfirm, "");
            Focus(kPassword);
            return false;
        }
        m_edit = candidate;
    }
    return true;
}

void CUserPage::OnAdd()
{
    if (m_bLocked)
        return;
    // The limit is tested before the record is checked, so a full list is reported even if the
    // name is wrong too.
    if ((m_pList ? m_pList->GetItemCount() : m_nUserCount) >= usermodel::kMaxRows) {
        SkinMessageBox(usermodel::TEXT_FULL, win::MB_OK, nullptr, this);
        return;
    }
    if (!CheckEditRecord(-1))
        return;
    // At most one user carries the default mark, so a new default user first takes it from all
    // others, in the array and in their rows.
    if (m_edit.nDefault) {
        for (int i = 0; i < m_nUserCount; ++i) {
            m_pUsers[i].nDefault = 0;
            WriteRow(i, m_pUsers[i]);
        }
    }
    if (m_pList) {
        // The new row's number is the count before it grows, which is also the array index used
        // below. Counting up earlier would put row and user out of step.
        m_pList->InsertItem(m_nUserCount, "");
        WriteRow(m_nUserCount, m_edit);
    }
    m_pUsers[m_nUserCount++] = m_edit;
    m_changes.RecordAdd(m_edit);
    m_edit = usermodel::NewUserDefaults(ChannelCount());
    SetButtons(1);
    // The name and password boxes stay disabled after an add. A click on the empty part of the
    // list opens them for the next user.
    ShowEditRecord(0);
}

void CUserPage::OnModify()
{
    const int row = SelectedRow();
    if (m_bLocked || row < 0 || row >= m_nUserCount)
        return;
    if (!CheckEditRecord(row))
        return;
    if (m_edit.nDefault == 1 && m_pUsers[row].nDefault == 0) {
        // The loop also clears the row being modified, which does no harm because the whole record
        // is written over it below.
        for (int i = 0; i < m_nUserCount; ++i) {
            m_pUsers[i].nDefault = 0;
            WriteRow(i, m_pUsers[i]);
        }
    } else if (m_edit.nDefault == 0 && m_pUsers[row].nDefault == 1) {
        // Taking the mark from the default user is refused and nothing of the edit is stored, as
        // the list would otherwise be left without a default.
        return;
    }
    WriteRow(row, m_edit);
    // Must come before the assignment below, which overwrites the old record that is passed here.
    m_changes.RecordModify(m_pUsers[row], m_edit);
    m_pUsers[row] = m_edit;
    ShowEditRecord(row);
}

void CUserPage::OnDelete()
{
    const int row = SelectedRow();
    if (m_bLocked || row < 0 || row >= m_nUserCount)
        return;
    // A copy is needed, because moving the later users up overwrites this slot.
    const USERINFO victim = m_pUsers[row];
    if (victim.nDefault != 0) {
        SkinMessageBox(usermodel::TEXT_DELETE_DEFAULT, win::MB_OK, nullptr, this);
        return;
    }
    const std::string name(victim.szName, strnlen(victim.szName, sizeof(victim.szName)));
    const std::string question = FormatSkinText(usermodel::TEXT_CONFIRM_DELETE, name.c_str());
    if (ShowMessageBox(this, question.c_str(), win::MB_YESNO) != win::IDYES)
        return;
    m_changes.RecordDelete(victim);
    // Later users move up one place to keep array and rows aligned. Deleting row 1 of 4 copies 2
    // to 1 and 3 to 2, then the freed slot 3 is zeroed.
    for (int i = row; i + 1 < m_nUserCount; ++i)
        m_pUsers[i] = m_pUsers[i + 1];
    m_pUsers[--m_nUserCount] = USERINFO{};
    FillList();
    if (m_nUserCount > 0) {
        m_edit = m_pUsers[0];
        m_nKeptOption = m_edit.nValue5;
        ShowEditRecord(0);
        // Same rule as in OnListClick for the first row, and set after FillList because that
        // switches the buttons off.
        SetButtons(m_pUsers[0].nLevel == USER_LEVEL_ADMIN ? 3 : 2);
    } else {
        // The last user went: the page prepares a new one.
        m_edit = usermodel::NewUserDefaults(ChannelCount());
        SetButtons(1);
        ShowEditRecord(1);
    }
}

int CUserPage::ReadUserFile(const std::string& path, int channels)
{
    int count = 0;
    // On failure the count and the list pointer are left alone, and OnInitDialog locks the page on
    // the 0 returned.
    if (ReadUserFileAt(path, channels, m_ownUsers, count) != EUserFileRead::Ok)
        return 0;
    // Slots past the count are zeroed, so no record of an earlier read is left in them.
    for (int i = count; i < MAX_USER; ++i)
        m_ownUsers[i] = USERINFO{};
    m_nUserCount = count;
    m_pUsers = m_ownUsers;
    return 1;
}

int CUserPage::WriteUserFile(const std::string& path, int channels)
{
    return WriteUserFileAt(path, m_pUsers, m_nUserCount, channels) ? 1 : 0;
}

void CUserPage::LogUserChanges()
{
    m_changes.Log(m_log, theApp.m_strUser);
}

void CUserPage::SetBaseline()
{
    m_changes.SetBaseline(m_pUsers, m_nUserCount);
}

bool CUserPage::OnApply()
{
    if (m_bLocked)
        return true;  // nothing of a list the page could not read is ever written
    ShowWaitCursor();
    if (theApp.m_nStartMode == START_MODE_REMOTE) {
        // The count is loaded afresh and passed on to the writer, as the file depends on the
        // channel count.
        const int channels = theApp.m_nRemoteChannels.load();
        if (!WriteUserFile(theApp.m_strUserFilePath, channels)) {
            SkinMessageBox(kTextSaveFailed, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, this);
            return false;
        }
        theApp.m_bUsersChanged = win::TRUE;
        return true;
    }
    // Only the count is passed, because m_pUsers points to the store's own array and the edits are
    // already in it.
    if (!m_store.SaveUsers(m_nUserCount, theApp.m_nChannelCount)) {
        SkinMessageBox(kTextSaveFailed, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, this);
        return false;
    }
    theApp.m_bUsersChanged = win::TRUE;
    // The order matters: the changes are logged, then emptied, then the saved list becomes the
    // baseline, so a second Apply doesn't log them again. A failed save returns earlier and keeps
    // them for the next try.
    LogUserChanges();
    m_changes.Clear();
    SetBaseline();
    return true;
}

void CUserPage::OnOK()
{
    // A locked page closes here as well, since OnApply returns true for it without saving.
    if (OnApply())
        EndDialog(win::IDOK);
}
