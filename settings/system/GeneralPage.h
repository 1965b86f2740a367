#pragma once

// The general page (page kind 2): automatic start and logon, shutdown, log
// storage, relay schedules, disk warnings. Its change log records what is
// saved.

#include "SettingPage.h"
#include "settinglog/SettingLog.h"

class CGeneralPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 2;
    static constexpr int kTitleText = 43;

    explicit CGeneralPage(QWidget* parent = nullptr);
    ~CGeneralPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;

private:
    CSettingLog m_log;  // change-log records of kind 203
};
