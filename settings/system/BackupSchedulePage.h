#pragma once

// The backup schedule page (page kind 5): the scheduled backups that the
// backup program runs.

#include "SettingPage.h"

class CBackupSchedulePage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 5;
    static constexpr int kTitleText = 229;

    explicit CBackupSchedulePage(QWidget* parent = nullptr);
    ~CBackupSchedulePage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
};
