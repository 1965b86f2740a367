/*
 * Gives setup pages their shared frame: a private store filled at initialisation, a close button,
 * a title and a painted background. The window flag is raised in OnInitDialog and dropped in
 * OnDestroy, and the main menu reads it to decide whether a page still needs its modal run. Where
 * the title goes depends on the application's layout setting.
 */
#include "SettingPage.h"

#include "SettingApp.h"
#include "SettingFrameDlg.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <QPainter>

CSettingPage::CSettingPage(QWidget* parent) : CSkinWindow(parent, IDD_SETTING_PAGE) {}

CSettingPage::~CSettingPage() = default;

win::BOOL CSettingPage::OnInitDialog()
{
    CSkinWindow::OnInitDialog();
    m_bHasWindow = true;
    m_store.SetFile(theApp.m_strSettingsFile.c_str(), theApp.m_bAllUsers);
    theApp.CopySettings(m_store);
    return win::TRUE;
}

void CSettingPage::CreateControls()
{
    const QImage* skin = Vinchar_GetBitmap(VINCHAR_SET_PAGES);

    // Existing controls are kept, so a repeated call creates no duplicates; DestroyControls nulls
    // the pointers to allow a rebuild.
    if (!m_pCloseButton && Vinchar_HasItem(IDC_SKIN_CANCEL, VINCHAR_SET_PAGES)) {
        win::RECT rect{};
        Vinchar_GetItemRect(IDC_SKIN_CANCEL, &rect, VINCHAR_SET_PAGES);
        m_pCloseButton = new CSkinButton;
        m_pCloseButton->Create("", rect, this, IDC_SKIN_CANCEL);
        m_pCloseButton->SetBitmaps(skin, Vinchar_GetItemImageRect(IDC_SKIN_CANCEL, 1, VINCHAR_SET_PAGES),
                                   Vinchar_GetItemImageRect(IDC_SKIN_CANCEL, 0, VINCHAR_SET_PAGES));
    }

    constexpr int kTitle = 1205;
    if (theApp.m_nFramedLayout == 0 && !m_pTitleLabel)
        m_pTitleLabel = skinfactory::MakeTitleLabel(this, kTitle, VINCHAR_SET_PAGES);
}

void CSettingPage::DestroyControls()
{
    delete m_pCloseButton;
    m_pCloseButton = nullptr;
    delete m_pTitleLabel;
    m_pTitleLabel = nullptr;
}

void CSettingPage::OnDestroy()
{
    m_bHasWindow = false;
    CSkinWindow::OnDestroy();
}

void CSettingPage::ReportSaveFailure()
{
    SkinMessageBox(kTextSettingsNotSaved, win::MB_OK | win::MB_ICONEXCLAMATION, nullptr, this);
}

void CSettingPage::SetPageTitle(int textId)
{
    const char* text = Vinchar_GetText(textId, VINCHAR_SET_MAIN);
    if (theApp.m_nFramedLayout == 0) {
        // The label is made in CreateControls; a title set before that is dropped.
        if (m_pTitleLabel)
            m_pTitleLabel->SetText(text, win::TRUE);
    } else if (auto* frame = dynamic_cast<CSettingFrameDlg*>(theApp.m_pMainWnd)) {
        // If the main window is null or of another type, the cast yields null and the title is
        // ignored.
        frame->SetTitle(text);
    }
}

void CSettingPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Vinchar_DrawBackground(1101, &painter, 0, VINCHAR_SET_PAGES);
}
