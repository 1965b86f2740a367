#include "SensorPage.h"

#include "Vinchar.h"

CSensorPage::CSensorPage(QWidget* parent) : CSettingPage(parent) {}

CSensorPage::~CSensorPage() = default;

win::BOOL CSensorPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CSensorPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CSensorPage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
