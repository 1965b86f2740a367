/*
 * Edits the automatic logon settings: whether it is on, the administrator account, its password
 * and a delay. OnInitDialog builds the controls, fills them from the record and then, for all
 * users, applies that mode's locks on top. Changes stay in the controls until OnOK copies them
 * into the record. Account and password are enabled together, following the check box once it is
 * clicked.
 */
#include "AutoLogonDlg.h"

#include "Accounts.h"
#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "Vinchar.h"
#include "text/TextCut.h"

#include <QPainter>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;
constexpr int kNameBytes = 256;
constexpr win::DWORD kUserNameChars = 128;

// Clear-text passwords do not linger in freed memory.
void Wipe(std::string& text)
{
    // explicit_bzero is used because a compiler may drop a plain memset of memory that is not read
    // again. It has to come before clear(), which would leave a size of 0 to wipe.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace

CAutoLogonDlg::CAutoLogonDlg(QWidget* parent) : CControlPopup(parent) {}

CAutoLogonDlg::~CAutoLogonDlg() = default;

// Lists accounts with administrator privilege, leaving out the built-in administrator by name.
// Unless allUsers is 1, only the current user's own account can pass, so the list has at most that
// name and is empty if the user is no administrator.
std::vector<std::string> CAutoLogonDlg::LogonAccounts(int allUsers)
{
    std::vector<std::string> names;
    char current[kUserNameChars] = {};
    win::DWORD currentSize = kUserNameChars;
    const bool haveCurrent = win::GetUserNameA(current, &currentSize) != win::FALSE;
    // Without the current name no account could match, so the enumeration is skipped.
    if (allUsers != 1 && !haveCurrent)
        return names;
    win::DWORD resume = 0;
    win::NET_API_STATUS status = 0;
    do {
        win::LPBYTE buffer = nullptr;
        win::DWORD read = 0;
        win::DWORD total = 0;
        status = win::NetUserEnum(nullptr, 1, win::FILTER_NORMAL_ACCOUNT, &buffer, win::MAX_PREFERRED_LENGTH, &read,
                                  &total, &resume);
        // A real error ends the loop but keeps the names gathered so far. ERROR_MORE_DATA is no
        // error here: resume lets the next call continue where this one stopped.
        if (status != win::NERR_Success && status != static_cast<win::NET_API_STATUS>(win::ERROR_MORE_DATA))
            break;
        const auto* info = reinterpret_cast<const win::USER_INFO_1*>(buffer);
        for (win::DWORD i = 0; info && i < read; ++i) {
            char name[kNameBytes] = {};
            if (theApp.WideToAnsi(name, sizeof(name), info[i].usri1_name, -1) < 0)
                continue;
            if (info[i].usri1_priv != win::USER_PRIV_ADMIN || std::strcmp(name, kBuiltInAdministrator) == 0)
                continue;
            if (allUsers == 1 || std::strcmp(name, current) == 0)
                names.emplace_back(name);
        }
        // NetUserEnum allocates a buffer on each pass; the names were copied into strings, so it
        // can go now.
        win::NetApiBufferFree(buffer);
    } while (status == static_cast<win::NET_API_STATUS>(win::ERROR_MORE_DATA));
    return names;
}

win::BOOL CAutoLogonDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    CreateControls();
    ShowValues();
    // Must follow ShowValues, because it overrides the check and enabled states set there.
    if (theApp.m_bAllUsers == 1)
        ApplyAllUsersState();
    return win::TRUE;
}

void CAutoLogonDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    // A second call would otherwise create every control again under the same ids.
    if (HasControls())
        return;
    Keep(4105, skinfactory::MakePanel(this, 4105, kSet, 808));
    Keep(4106, skinfactory::MakePanel(this, 4106, kSet, 809));
    Keep(kCancel, skinfactory::MakeButton(this, kCancel, kSet, 351, EFaceSource::Common));
    Keep(kOk, skinfactory::MakeButton(this, kOk, kSet, 350, EFaceSource::Common));
    Keep(kLogon, skinfactory::MakeCheck(this, kLogon, kSet, 819, 0));
    Keep(4109, skinfactory::MakeLabel(this, 4109, kSet, 811));
    Keep(4110, skinfactory::MakeLabel(this, 4110, kSet, 812));
    Keep(4111, skinfactory::MakeLabel(this, 4111, kSet, 813));
    CSkinCombo* account = skinfactory::MakeCombo(this, kAccount, kSet);
    Keep(kAccount, account);
    if (account) {
        for (const std::string& name : LogonAccounts(theApp.m_bAllUsers))
            account->AddString(name.c_str());
        account->SetCurSel(0);
    }
    CSkinEdit* password = skinfactory::MakeEdit(this, kPassword, kSet, ES_PASSWORD | ES_AUTOHSCROLL);
    // Matches the limit in OnOK, which copies into a field of kTextMax + 1 bytes, the extra one
    // for the NUL.
    if (password)
        password->SetFieldLimit(kTextMax);
    Keep(kPassword, password);
    // A delay: never negative, and within the record's int.
    CSkinEdit* delay = skinfactory::MakeEdit(this, kDelay, kSet, ES_AUTOHSCROLL);
    if (delay)
        delay->SetNumberRange(0, INT_MAX);
    Keep(kDelay, delay);
}

void CAutoLogonDlg::DestroyControls()
{
    // The text is cleared while the edit still exists; after the base call there would be no
    // control left to empty.
    if (auto* password = qobject_cast<CSkinEdit*>(Control(kPassword)))
        password->SetWindowText("");
    CControlPopup::DestroyControls();
}

void CAutoLogonDlg::EnableChoice(bool on)
{
    if (auto* account = qobject_cast<CSkinCombo*>(Control(kAccount)))
        account->EnableCombo(on ? win::TRUE : win::FALSE);
    if (QWidget* password = Control(kPassword))
        password->setEnabled(on);
}

void CAutoLogonDlg::ShowValues()
{
    if (!m_pRecord)
        return;
    auto* box = qobject_cast<CSkinButton*>(Control(kLogon));
    // In this case the record's account and password are not loaded into the controls; only the
    // delay below is still shown.
    if (theApp.m_bAllUsers != 0 && m_pRecord->nServiceUse != 0) {
        if (box)
            box->SetCheck(BST_UNCHECKED);
        EnableChoice(false);
    } else {
        const bool on = m_pRecord->nServiceLogon == 1;
        if (box)
            box->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
        EnableChoice(on);
        if (auto* account = qobject_cast<CSkinCombo*>(Control(kAccount))) {
            // strnlen stops at the end of the field, so an id that fills it without a NUL is not
            // read past.
            const std::string id(m_pRecord->szServiceId, strnlen(m_pRecord->szServiceId, sizeof m_pRecord->szServiceId));
            // Byte for byte: the list's own search ignores case.
            int found = -1;
            // With "Ops" and "ops" listed and "ops" stored, found becomes 1. If the stored account
            // is no longer listed it stays -1, which selects nothing.
            for (int i = 0; i < account->GetCount() && found < 0; ++i)
                if (account->GetLBText(i) == id)
                    found = i;
            account->SetCurSel(found);
        }
        if (auto* password = qobject_cast<CSkinEdit*>(Control(kPassword))) {
            std::string text(m_pRecord->szServicePassword,
                             strnlen(m_pRecord->szServicePassword, sizeof m_pRecord->szServicePassword));
            password->SetWindowText(text.c_str());
            Wipe(text);
        }
    }
    if (auto* delay = qobject_cast<CSkinEdit*>(Control(kDelay)))
        delay->SetWindowText(std::to_string(m_pRecord->nAutoDTime).c_str());
}

// With nServiceUse at 1 the check box itself is locked and the password emptied. Otherwise the box
// can be clicked, and account and password stay disabled until OnLogonCheck enables them.
void CAutoLogonDlg::ApplyAllUsersState()
{
    if (!m_pRecord || theApp.m_bAllUsers != 1)
        return;
    auto* box = qobject_cast<CSkinButton*>(Control(kLogon));
    if (m_pRecord->nServiceUse == 1) {
        if (box) {
            box->SetCheck(BST_UNCHECKED);
            box->setEnabled(false);
        }
        if (auto* account = qobject_cast<CSkinCombo*>(Control(kAccount)))
            account->SetCurSel(0);
        if (auto* password = qobject_cast<CSkinEdit*>(Control(kPassword)))
            password->SetWindowText("");
        EnableChoice(false);
        return;
    }
    if (box)
        box->setEnabled(true);
    EnableChoice(false);
}

// Unticking discards the typed password but keeps the selected account. A missing box counts as
// unticked.
void CAutoLogonDlg::OnLogonCheck()
{
    const auto* box = qobject_cast<CSkinButton*>(Control(kLogon));
    const bool on = box && box->GetCheck() == BST_CHECKED;
    if (!on)
        if (auto* password = qobject_cast<CSkinEdit*>(Control(kPassword)))
            password->SetWindowText("");
    EnableChoice(on);
}

win::BOOL CAutoLogonDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kOk: OnOK(); return win::TRUE;
    case kCancel: OnCancel(); return win::TRUE;
    case kLogon: OnLogonCheck(); return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

void CAutoLogonDlg::OnOK()
{
    // A failed number check returns before anything is written, so the dialog stays open and the
    // record is unchanged.
    if (!CheckNumberFields(this))
        return;
    if (m_pRecord) {
        if (const auto* box = qobject_cast<CSkinButton*>(Control(kLogon)))
            m_pRecord->nServiceLogon = box->GetCheck() == BST_CHECKED ? 1 : 0;
        if (const auto* account = qobject_cast<CSkinCombo*>(Control(kAccount))) {
            const int selected = account->GetCurSel();
            // With no selection an empty id is stored, replacing the earlier one.
            CopyToField(m_pRecord->szServiceId, kTextMax + 1, selected >= 0 ? account->GetLBText(selected) : "");
        }
        if (const auto* password = qobject_cast<CSkinEdit*>(Control(kPassword))) {
            std::string text = password->GetWindowText();
            CopyToField(m_pRecord->szServicePassword, kTextMax + 1, text);
            Wipe(text);
        }
        long long delay = 0;
        // If the edit yields no number the earlier delay stays. The cast fits because
        // CreateControls limits the field to 0 through INT_MAX.
        if (const auto* edit = qobject_cast<CSkinEdit*>(Control(kDelay)); edit && edit->GetNumber(delay))
            m_pRecord->nAutoDTime = static_cast<int>(delay);
        // Set only when a record was written; without one the dialog still closes with IDOK.
        m_bStored = true;
    }
    EndDialog(win::IDOK);
}

