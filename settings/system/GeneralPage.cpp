#include "GeneralPage.h"

#include "Vinchar.h"

CGeneralPage::CGeneralPage(QWidget* parent) : CSettingPage(parent) {}

CGeneralPage::~CGeneralPage() = default;

win::BOOL CGeneralPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CGeneralPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CGeneralPage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
