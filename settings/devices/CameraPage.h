#pragma once

// The camera page (page kind 3): video inputs, picture, motion and masks,
// recording, PTZ and camera sources.

#include "SettingPage.h"

class CCameraPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 3;
    static constexpr int kTitleText = 74;

    explicit CCameraPage(QWidget* parent = nullptr);
    ~CCameraPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
};
