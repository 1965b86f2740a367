#include "UserPage.h"

#include "Vinchar.h"

CUserPage::CUserPage(QWidget* parent) : CSettingPage(parent) {}

CUserPage::~CUserPage() = default;

win::BOOL CUserPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CUserPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CUserPage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
