#include "TextCapturePage.h"

#include "Vinchar.h"

CTextCapturePage::CTextCapturePage(QWidget* parent) : CSettingPage(parent) {}

CTextCapturePage::~CTextCapturePage() = default;

win::BOOL CTextCapturePage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CTextCapturePage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CTextCapturePage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
