#pragma once

// The recording-disk page (page kind 1): the disks and folders the recorder
// records to. Its change log records what is saved.

#include "SettingPage.h"
#include "settinglog/SettingLog.h"

class CRecordDiskPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 1;
    static constexpr int kTitleText = 256;

    explicit CRecordDiskPage(QWidget* parent = nullptr);
    ~CRecordDiskPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;

private:
    CSettingLog m_log;  // change-log records of kind 202
};
