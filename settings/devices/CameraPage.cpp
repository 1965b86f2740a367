#include "CameraPage.h"

#include "Vinchar.h"

CCameraPage::CCameraPage(QWidget* parent) : CSettingPage(parent) {}

CCameraPage::~CCameraPage() = default;

win::BOOL CCameraPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CCameraPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CCameraPage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
