#pragma once

// A text device's name and parse options. The options go to the device
// library on OK, in a fixed order; the name goes back into the caller's
// 50-byte buffer (at most 49 bytes, cut on a character) for the page to
// store. Cancel writes nothing.

#include "TextPopup.h"

class CRovennaExt;

class CParseOptionsDlg : public CTextPopup {
    Q_OBJECT
public:
    static constexpr int kNameBufferSize = 50;
    static constexpr int kCountDigits = 7;

    explicit CParseOptionsDlg(QWidget* parent = nullptr);

    void SetNameBuffer(char* buffer) { m_pName = buffer; }
    void SetRovennaExt(CRovennaExt* rovenna) { m_pRovenna = rovenna; }
    void SetDeviceIndex(int device) { m_nDevice = device; }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOK() override;

private:
    char* m_pName = nullptr;
    CRovennaExt* m_pRovenna = nullptr;
    int m_nDevice = 0;
    bool m_bLoading = false;
};
