/*
 * Keeps one settings page open inside a window painted from the skin, and swaps it when another
 * section button is clicked. The start page opens by one of three routes: at once in the embedded
 * mode, on a timer tick after the download in the remote mode, and at the first show event
 * otherwise. m_bStartPageOpened is set on each route, so later show events leave the page alone.
 * The window owns the current and the previous page, and both are released through DestroyPage.
 */
#include "SettingFrameDlg.h"

#include "SettingApp.h"
#include "SettingMessages.h"
#include "SettingPage.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "Vinchar.h"
#include "Windows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {

// Skin items for the background, the window's place and the title label.
constexpr int kMainWindow = 1101;
constexpr int kPlacement = 1501;
constexpr int kTitle = 1503;

// The buttons the remote-setup session turns off and on again.
constexpr std::array<int, 8> kSessionButtons{2002, 2003, 2004, 2005, 2006, 2007, 2011, 2010};

// The button of a section: 1..6 are 2002..2007, 7 is 2011.
int SectionButton(int section)
{
    // Section 3 gives 2004. Section 7 breaks the run because 2010 is the exit button; 0 means
    // there is no such section.
    if (section >= 1 && section <= 6)
        return 2001 + section;
    return section == 7 ? 2011 : 0;
}

// The inverse of SectionButton: 2004 gives 3, and 0 marks an id that is not a section button.
int ButtonSection(int id)
{
    if (id >= 2002 && id <= 2007)
        return id - 2001;
    return id == 2011 ? 7 : 0;
}

} // namespace

CSettingFrameDlg::CSettingFrameDlg(QWidget* parent)
    : CSettingMainDlg(parent, IDD_MAIN_FRAME, ESetupLayout::Framed, kButtonIds, kSessionButtons)
{
    // paintEvent draws the background itself, so Qt need not erase the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a mouse button is held, and the hover tip
    // would not follow the pointer.
    setMouseTracking(true);
}

CSettingFrameDlg::~CSettingFrameDlg()
{
    // Covers a window that ends without OnExit; after OnExit both pointers are null and nothing
    // happens.
    DestroyPage(m_pCurrentPage);
    DestroyPage(m_pPreviousPage);
}

win::BOOL CSettingFrameDlg::OnInitDialog()
{
    CSettingMainDlg::OnInitDialog();

    CSettingStore store;
    store.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    theApp.CopySettings(store);

    // Item 1501 holds left, top, width and height.
    win::RECT place{};
    Vinchar_GetItemRect(kPlacement, &place, VINCHAR_SET_MAIN);
    setGeometry(place.left, place.top, place.right, place.bottom);

    // The layout number doubles as the start section. Section 7 has a button but is not accepted
    // as a start, and on this early return m_bInitialised stays false, which keeps showEvent from
    // opening a page.
    const int start = theApp.m_nFramedLayout;
    if (start < 1 || start > 6)
        return win::FALSE;
    m_bInitialised = true;

    m_nCurrentSection = start;
    CreateControls();
    // Needs the buttons that CreateControls has just made; without them GetButton has nothing to
    // check.
    SelectSection(start);

    const int mode = theApp.m_nStartMode;
    if ((mode == START_MODE_REMOTE || mode == START_MODE_EMBEDDED) && theApp.m_hNotifyWnd) {
        // Posted, so this window does not wait for the receiver; the handle travels in the last
        // parameter.
        win::PostMessageA(theApp.m_hNotifyWnd, WM_SETUP_HWND, 0, static_cast<win::LPARAM>(GetSafeHwnd()));
        if (CSkinButton* cameras = GetButton(2002))
            cameras->setEnabled(false);
    }
    if (mode == START_MODE_REMOTE) {
        ShowStatus(1, kTextConnecting);
        // No page is opened here: it would show the settings before the download has brought them.
        // The start timer opens it later.
        StartSetupWorker(win::FALSE);
    } else if (mode == START_MODE_EMBEDDED) {
        // Sent rather than posted, so the receiver has handled the notice before the page is
        // built.
        if (theApp.m_hNotifyWnd)
            win::SendMessageA(theApp.m_hNotifyWnd, WM_SETUP_NOTIFY, SETUP_NOTIFY_STARTED, 0);
        ShowPage(start);
        m_bStartPageOpened = true;
    }

    m_hoverTip.SetDelay(1000);
    m_hoverTip.Create(this);
    m_hoverTip.SetBkColor(win::RGB(255, 255, 231));
    m_hoverTip.SetFontHeight(20);
    CHoverTipItem item;
    item.m_rect = win::RECT{345, 0, 985, 105};
    item.m_strText = "  Go to 'General' section and then 'close'";
    m_hoverTip.AddItem(item);
    return win::TRUE;
}

void CSettingFrameDlg::CreateControls()
{
    CreateButtons(true);
    // The test keeps a repeated call from making a second label over the first.
    if (!m_pTitleLabel)
        m_pTitleLabel = skinfactory::MakeTitleLabel(this, kTitle, VINCHAR_SET_MAIN);
}

void CSettingFrameDlg::DestroyControls()
{
    DestroyButtons();
    delete m_pTitleLabel;
    // Cleared so that SetTitle skips the missing label and CreateControls can build a new one.
    m_pTitleLabel = nullptr;
}

void CSettingFrameDlg::OnDestroy()
{
    // A tick arriving after this point could otherwise open a page in a window that is closing. 0
    // means no timer runs.
    if (m_nStartTimer) {
        killTimer(m_nStartTimer);
        m_nStartTimer = 0;
    }
    CSettingMainDlg::OnDestroy();
}

void CSettingFrameDlg::SetTitle(const char* text)
{
    if (m_pTitleLabel)
        m_pTitleLabel->SetText(text, win::TRUE);
}

void CSettingFrameDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Vinchar_DrawBackground(kMainWindow, &painter, 0, VINCHAR_SET_MAIN);
}

void CSettingFrameDlg::showEvent(QShowEvent* event)
{
    CSettingMainDlg::showEvent(event);
    // Shown again after a restore or a hide, the page keeps what was edited:
    // only the first showing opens the start page.
    if (!m_bInitialised || m_bStartPageOpened)
        return;
    if (theApp.m_nStartMode == START_MODE_REMOTE) {
        // A window shown again during the download keeps its running timer instead of starting a
        // second one.
        if (!m_nStartTimer)
            m_nStartTimer = startTimer(100);
    } else {
        m_bStartPageOpened = true;
        ShowPage(m_nCurrentSection);
    }
}

void CSettingFrameDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nStartTimer) {
        if (m_bDownloadFinished) {
            // The timer is stopped and the flag set before the page is built, so an event handled
            // meanwhile cannot open it twice.
            killTimer(m_nStartTimer);
            m_nStartTimer = 0;
            m_bStartPageOpened = true;
            ShowPage(m_nCurrentSection);
        }
        return;
    }
    CSettingMainDlg::timerEvent(event);
}

void CSettingFrameDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (theApp.m_nCameraSection == 2) {
        const QPoint at = event->position().toPoint();
        m_hoverTip.TrackMouse(at.x(), at.y());
    }
    CSettingMainDlg::mouseMoveEvent(event);
}

win::BOOL CSettingFrameDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSettingMainDlg::OnCommand(id, code);
    if (id == kExitButton) {
        OnExit();
        return win::TRUE;
    }
    const int section = ButtonSection(id);
    if (!section)
        return CSettingMainDlg::OnCommand(id, code);
    // A click on the section already open must not rebuild its page, which would drop the edits
    // made in it.
    if (section == m_nCurrentSection)
        return win::TRUE;
    m_nCurrentSection = section;
    if (id == 2002 && theApp.m_nStartMode == START_MODE_EMBEDDED)
        return win::TRUE;  // the camera section only marks itself here
    OnSectionButton(id);
    return win::TRUE;
}

void CSettingFrameDlg::SelectSection(int section)
{
    if (CSkinButton* button = GetButton(SectionButton(section)))
        button->SetCheck(BST_CHECKED);
}

void CSettingFrameDlg::DestroyPage(CSettingPage*& page)
{
    if (!page)
        return;
    page->DestroyWindow();
    delete page;
    page = nullptr;
}

// A disabled item leaves the present page untouched. If page A is open and a section without a
// page is chosen, A moves to m_pPreviousPage and stays on screen; the next page that does open
// then destroys it.
void CSettingFrameDlg::ShowPage(int item)
{
    if (!CheckItemEnabled(item))
        return;
    if (m_pCurrentPage) {
        m_pPreviousPage = m_pCurrentPage;
        m_pCurrentPage = nullptr;
    }
    CSettingPage* page = PageOfKind(Vinchar_GetPageKind(item));
    if (!page)
        return;
    m_pCurrentPage = page;
    m_pCurrentPage->SetSection(item);
    if (m_pCurrentPage->HasWindow())
        return;
    m_pCurrentPage->CreateModeless(this);
    DestroyPage(m_pPreviousPage);
    ForgetPages();
}

void CSettingFrameDlg::OnExit()
{
    DestroyPage(m_pCurrentPage);
    // A section without a page leaves the page before it open as the previous
    // one until another page replaces it; at exit it goes too.
    DestroyPage(m_pPreviousPage);
    CSettingMainDlg::OnExit();
}

// OnExit has already destroyed the page when editing goes on, so a new one is made for the section
// last chosen.
void CSettingFrameDlg::ResumeEditing()
{
    CSettingMainDlg::ResumeEditing();
    if (!m_pCurrentPage)
        ShowPage(m_nCurrentSection);
}

void CSettingFrameDlg::EnableControls(int how)
{
    CSettingMainDlg::EnableControls(how);
    // Read by the start timer, which opens the start page at its next tick, within about 100 ms.
    // Later calls set it again without effect, since that timer is gone.
    if (how == 1 && theApp.m_nStartMode == START_MODE_REMOTE)
        m_bDownloadFinished = win::TRUE;
}
