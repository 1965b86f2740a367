#pragma once

// The sensor page (page kind 4): sensor inputs and the event actions they
// trigger.

#include "SettingPage.h"

class CSensorPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 4;
    static constexpr int kTitleText = 155;

    explicit CSensorPage(QWidget* parent = nullptr);
    ~CSensorPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
};
