#include "RecordDiskPage.h"

#include "Vinchar.h"

CRecordDiskPage::CRecordDiskPage(QWidget* parent) : CSettingPage(parent) {}

CRecordDiskPage::~CRecordDiskPage() = default;

win::BOOL CRecordDiskPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    return win::TRUE;
}

void CRecordDiskPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
}

void CRecordDiskPage::DestroyControls()
{
    CSettingPage::DestroyControls();
}
