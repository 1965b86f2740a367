#include "BackupSchedulePage.h"

#include "Vinchar.h"

CBackupSchedulePage::CBackupSchedulePage(QWidget* parent) : CSettingPage(parent) {}

CBackupSchedulePage::~CBackupSchedulePage() = default;

win::BOOL CBackupSchedulePage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CBackupSchedulePage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CBackupSchedulePage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
