#pragma once

// The text-capture page (page kind 12): POS and ATM text devices, their parse
// rules and the text database. Only the main windows open it.

#include "SettingPage.h"

class CTextCapturePage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 12;
    static constexpr int kTitleText = 607;

    explicit CTextCapturePage(QWidget* parent = nullptr);
    ~CTextCapturePage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
};
