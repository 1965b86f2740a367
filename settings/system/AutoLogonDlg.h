#pragma once

// The Windows logon account of the recorder PC: whether the computer logs on
// by itself at start-up, with which administrator account and password, and
// the start delay (Auto_DTime). OK (button 4104) writes them into the page's
// record; the general page's registry step then writes the Winlogon values.
// Enter ends the dialog through the framework's default OK without storing
// anything, and Escape cancels; only a stored OK confirms the logon.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <map>
#include <string>
#include <vector>

class CAutoLogonDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 4102;
    static constexpr int kCancel = 4103;
    static constexpr int kOk = 4104;
    static constexpr int kLogon = 4108;
    static constexpr int kAccount = 4112;
    static constexpr int kPassword = 4113;
    static constexpr int kDelay = 4114;
    static constexpr int kWidth = 410;
    static constexpr int kHeight = 240;
    static constexpr int kTextMax = 49;
    // The built-in administrator is never offered for automatic logon.
    static constexpr const char* kBuiltInAdministrator = "Administrator";

    explicit CAutoLogonDlg(QWidget* parent = nullptr);
    ~CAutoLogonDlg() override;

    void SetSystemRecord(tagSYSTEMSETUP* record) { m_pRecord = record; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;
    bool SwallowsEnterAndEscape() const override { return false; }

    void ShowValues();
    void ApplyAllUsersState();
    void OnLogonCheck();
    // True once button 4104 wrote the values into the record.
    bool IsStored() const { return m_bStored; }


    // The accounts offered for automatic logon: the administrator accounts
    // of the computer other than the built-in one, or with allUsers not 1
    // only the current user when that is such an account.
    static std::vector<std::string> LogonAccounts(int allUsers);

protected:

private:
    void EnableChoice(bool on);

    tagSYSTEMSETUP* m_pRecord = nullptr;
    bool m_bStored = false;
};
