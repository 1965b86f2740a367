#pragma once

// The recorder's remote-network options: its site code and line speed, the
// notification of a remote station, the periodic check of a server, and the
// addresses it refuses. The check boxes of the notification and the server
// check, and the server address, reach the record as they change (so they
// outlive Cancel); the rest is written on OK. With central monitoring in use
// a button opens the monitoring server list on the same record.

#include "ControlPopup.h"
#include "SystemSetup.h"

#include <map>
#include <string>

class CSkinListCtrl;

class CRemoteNetworkDlg : public CControlPopup {
    Q_OBJECT
public:
    static constexpr int kBackground = 9900;
    static constexpr int kCancel = 9901;
    static constexpr int kOk = 9902;
    static constexpr int kFrame = 9903;
    static constexpr int kMethod = 9908;
    static constexpr int kNotifyIp = 9911;
    static constexpr int kNotifyUse = 9912;
    static constexpr int kServerUse = 9913;
    static constexpr int kServerIp = 9918;
    static constexpr int kCheckHour = 9919;
    static constexpr int kCheckMinute = 9920;
    static constexpr int kMainCode = 9922;
    static constexpr int kSpeed = 9924;
    static constexpr int kBlockUse = 9925;
    static constexpr int kAddress = 9927;
    static constexpr int kAdd = 9928;
    static constexpr int kDelete = 9929;
    static constexpr int kModify = 9930;
    static constexpr int kList = 9931;
    static constexpr int kServerListLabel = 9932;
    static constexpr int kServerList = 9933;
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 651;
    static constexpr int kNotifyIpMax = 50;
    static constexpr int kServerIpMax = 98;
    static constexpr int kMainCodeMax = 19;
    static constexpr int kAddressMax = 24;
    static constexpr int kTextTooLong = 761;
    static constexpr int kTextCutTo = 767;
    static constexpr const char* kSpeeds[8] = {"MAX",      "56 Kbps",   "128 Kbps",  "256 Kbps",
                                               "512 Kbps", "1.54 Mbps", "3.36 Mbps", "5.60 Mbps"};

    explicit CRemoteNetworkDlg(QWidget* parent = nullptr);
    ~CRemoteNetworkDlg() override;

    void SetSystemRecord(tagSYSTEMSETUP* record) { m_pRecord = record; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;

    void OnOkButton();
    void OnNotifyUseClicked();
    void OnServerUseClicked();
    void OnServerIpChanged();
    void OnBlockListUseClicked();
    void OnAddAddress();
    void OnDeleteAddress();
    void OnModifyAddress();
    void OnAddressListClick(int item);
    void OnServerListButton();

    CSkinListCtrl* List() const;

protected:

private:
    void FillLists();
    void LoadValues();
    void Enable(int id, bool on);
    bool Checked(int id) const;
    void UpdateAddButton();

    tagSYSTEMSETUP* m_pRecord = nullptr;
};
