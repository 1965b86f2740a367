#pragma once

// The central-monitoring servers the recorder reports to: one row per
// server with its address and port. OK replaces the record's server list at
// once; Cancel, Escape and Enter (the framework's default OK) leave it. The
// window has no background drag.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <map>

class CSkinListCtrl;

class CCmsServerListDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 4064;
    static constexpr int kFrame = 4065;
    static constexpr int kList = 4066;
    static constexpr int kCancel = 4067;
    static constexpr int kOk = 4068;
    static constexpr int kAdd = 4071;
    static constexpr int kModify = 4073;
    static constexpr int kDelete = 4074;
    static constexpr int kAddress = 4075;
    static constexpr int kPort = 4076;
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 389;
    static constexpr int kTextMax = 24;
    static constexpr int kTextAddressColumn = 855;
    static constexpr int kTextPortColumn = 856;

    explicit CCmsServerListDlg(QWidget* parent = nullptr);
    ~CCmsServerListDlg() override;

    void SetSystemRecord(tagSYSTEMSETUP* record) { m_pRecord = record; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    bool SwallowsEnterAndEscape() const override { return false; }
    bool DragsOnBackground() const override { return false; }

    void OnAddServer();
    void OnModifyServer();
    void OnDeleteServer();
    void OnServerListClick(int item);
    void OnOkButton();

    CSkinListCtrl* List() const;

    // The port a row's text stands for: its leading decimal number (after
    // blanks, optionally signed), 0 when there is none.
    static int PortOf(const std::string& text);

protected:

private:
    void FillList();
    void ShowSelection();
    void StoreList();
    // The two edits' first 24 characters; false when either is empty or the
    // port is not one a server can listen on.
    bool ReadEdits(std::string& address, std::string& port) const;

    tagSYSTEMSETUP* m_pRecord = nullptr;
};
