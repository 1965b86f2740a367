#include "SettingFrameDlg.h"

#include "CompanionPrograms.h"
#include "PageTable.h"
#include "RemoteSetupSession.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SettingPage.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "StatusWnd.h"
#include "Vinchar.h"
#include "Windows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kMainWindow = 1101;
constexpr int kPlacement = 1501;
constexpr int kTitle = 1503;
constexpr int kExit = 2010;

constexpr int kTextSiteRefused = 581;
constexpr int kTextConnecting = 582;
constexpr int kTextDisabled = 588;

// Page slots in member order: kinds 1, 5, 3, 4, 2, 6, 12.
constexpr std::array<int, 7> kSlotKinds{1, 5, 3, 4, 2, 6, 12};

// The button of a section: 1..6 are 2002..2007, 7 is 2011.
int SectionButton(int section)
{
    if (section >= 1 && section <= 6)
        return 2001 + section;
    return section == 7 ? 2011 : 0;
}

int ButtonSection(int id)
{
    if (id >= 2002 && id <= 2007)
        return id - 2001;
    return id == 2011 ? 7 : 0;
}

} // namespace

CSettingFrameDlg::CSettingFrameDlg(QWidget* parent) : CSkinWindow(parent, IDD_MAIN_FRAME)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CSettingFrameDlg::~CSettingFrameDlg()
{
    ReleaseWorker();
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
    DestroyPage(m_pCurrentPage);
    DestroyPage(m_pPreviousPage);
    for (CSettingPage*& page : m_pPages) {
        delete page;
        page = nullptr;
    }
}

win::BOOL CSettingFrameDlg::OnInitDialog()
{
    CSkinWindow::OnInitDialog();
    setWindowTitle(QStringLiteral("DVR Setting"));
    if (!m_hWnd) {
        QPointer<CSettingFrameDlg> self(this);
        m_hWnd = win::RegisterTopLevelWindow("DVR Setting", "#32770",
            [self](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                if (msg == win::WM_CLOSE && self)
                    QMetaObject::invokeMethod(self, "close", Qt::QueuedConnection);
                return 0;
            });
    }

    CSettingStore store;
    store.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    theApp.CopySettings(store);

    // Item 1501 holds left, top, width and height.
    win::RECT place{};
    Vinchar_GetItemRect(kPlacement, &place, VINCHAR_SET_MAIN);
    setGeometry(place.left, place.top, place.right, place.bottom);

    const int start = theApp.m_nFramedLayout;
    if (start < 1 || start > 6)
        return win::FALSE;
    m_bInitialised = true;

    m_nCurrentSection = start;
    CreateControls();
    SelectSection(start);

    const int mode = theApp.m_nStartMode;
    if ((mode == START_MODE_REMOTE || mode == START_MODE_EMBEDDED) && theApp.m_hNotifyWnd) {
        win::PostMessageA(theApp.m_hNotifyWnd, WM_SETUP_HWND, 0, static_cast<win::LPARAM>(m_hWnd));
        if (CSkinButton* cameras = GetButton(2002))
            cameras->setEnabled(false);
    }
    if (mode == START_MODE_REMOTE) {
        ShowStatus(1, kTextConnecting);
        StartSetupWorker(win::FALSE);
    } else if (mode == START_MODE_EMBEDDED) {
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

CSkinButton* CSettingFrameDlg::GetButton(int id) const
{
    for (std::size_t i = 0; i < kButtonIds.size(); ++i)
        if (kButtonIds[i] == id)
            return m_pButtons[i];
    return nullptr;
}

void CSettingFrameDlg::CreateControls()
{
    const QImage* skin = Vinchar_GetBitmap(VINCHAR_SET_MAIN);
    for (std::size_t i = 0; i < kButtonIds.size(); ++i) {
        const int id = kButtonIds[i];
        if (m_pButtons[i] || !Vinchar_HasItem(id, VINCHAR_SET_MAIN))
            continue;
        win::RECT rect{};
        Vinchar_GetItemRect(id, &rect, VINCHAR_SET_MAIN);
        auto* button = new CSkinButton;
        if (id == kExit)
            button->Create("", rect, this, static_cast<win::UINT>(id));
        else
            button->CreateRadio("", rect, this, static_cast<win::UINT>(id), 1);
        button->SetBitmaps(skin, Vinchar_GetItemImageRect(id, 1, VINCHAR_SET_MAIN),
                           Vinchar_GetItemImageRect(id, 0, VINCHAR_SET_MAIN));
        m_pButtons[i] = button;
    }
    if (!m_pTitleLabel && Vinchar_HasItem(kTitle, VINCHAR_SET_MAIN)) {
        win::RECT rect{};
        Vinchar_GetItemRect(kTitle, &rect, VINCHAR_SET_MAIN);
        m_pTitleLabel = new CSkinLabel;
        m_pTitleLabel->Create("", &rect, this, kTitle, win::FALSE, CSkinLabel::BACK_TRANSPARENT, 2);
        win::COLORREF text = 0;
        Vinchar_GetItemColors(kTitle, &text, nullptr, VINCHAR_SET_MAIN);
        m_pTitleLabel->SetTextColor(text, win::FALSE);
        if (Vinchar_HasItemFont(kTitle, VINCHAR_SET_MAIN)) {
            win::LOGFONTA lf{};
            Vinchar_GetItemFont(kTitle, &lf, VINCHAR_SET_MAIN);
            m_pTitleLabel->SetLogFont(&lf, win::FALSE);
        } else {
            m_pTitleFont = GetFont();
            m_pTitleLabel->SetFont(m_pTitleFont, win::FALSE);
        }
    }
}

void CSettingFrameDlg::DestroyControls()
{
    for (CSkinButton*& button : m_pButtons) {
        delete button;
        button = nullptr;
    }
    delete m_pTitleLabel;
    m_pTitleLabel = nullptr;
}

void CSettingFrameDlg::OnDestroy()
{
    if (m_nStartTimer) {
        killTimer(m_nStartTimer);
        m_nStartTimer = 0;
    }
    CSkinWindow::OnDestroy();
    if (m_pStatusWnd)
        m_pStatusWnd->hide();
    if (m_hWnd) {
        win::UnregisterWindow(m_hWnd);
        m_hWnd = 0;
    }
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
    CSkinWindow::showEvent(event);
    // Shown again after a restore or a hide, the page keeps what was edited:
    // only the first showing opens the start page.
    if (!m_bInitialised || m_bStartPageOpened)
        return;
    if (theApp.m_nStartMode == START_MODE_REMOTE) {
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
            killTimer(m_nStartTimer);
            m_nStartTimer = 0;
            m_bStartPageOpened = true;
            ShowPage(m_nCurrentSection);
        }
        return;
    }
    CSkinWindow::timerEvent(event);
}

void CSettingFrameDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (theApp.m_nCameraSection == 2) {
        const QPoint at = event->position().toPoint();
        m_hoverTip.TrackMouse(at.x(), at.y());
    }
    CSkinWindow::mouseMoveEvent(event);
}

win::BOOL CSettingFrameDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSkinWindow::OnCommand(id, code);
    if (id == kExit) {
        OnExit();
        return win::TRUE;
    }
    const int section = ButtonSection(id);
    if (!section)
        return CSkinWindow::OnCommand(id, code);
    if (section == m_nCurrentSection)
        return win::TRUE;
    m_nCurrentSection = section;
    if (id == 2002 && theApp.m_nStartMode == START_MODE_EMBEDDED)
        return win::TRUE;  // the camera section only marks itself here
    CSkinButton* button = GetButton(id);
    if (button)
        button->setEnabled(false);
    ShowWaitCursor();
    ShowPage(Vinchar_GetItem(id, VINCHAR_SET_MAIN));
    if (button)
        button->setEnabled(true);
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

void CSettingFrameDlg::ShowPage(int item)
{
    if (Vinchar_IsItemEnabled(item) < 1) {
        SkinMessageBox(kTextDisabled, win::MB_OK, nullptr, this);
        return;
    }
    if (m_pCurrentPage) {
        m_pPreviousPage = m_pCurrentPage;
        m_pCurrentPage = nullptr;
    }
    const int kind = Vinchar_GetPageKind(item);
    const auto known = std::find(kSlotKinds.begin(), kSlotKinds.end(), kind);
    if (known == kSlotKinds.end())
        return;
    CSettingPage*& slot = m_pPages[static_cast<std::size_t>(known - kSlotKinds.begin())];
    if (!slot)
        slot = CreatePageOfKind(kind);
    if (!slot)
        return;
    m_pCurrentPage = slot;
    m_pCurrentPage->SetSection(item);
    if (m_pCurrentPage->HasWindow())
        return;
    m_pCurrentPage->CreateModeless(this);
    DestroyPage(m_pPreviousPage);
    m_pPages.fill(nullptr);
}

void CSettingFrameDlg::OnExit()
{
    DestroyPage(m_pCurrentPage);
    // A section without a page leaves the page before it open as the previous
    // one until another page replaces it; at exit it goes too.
    DestroyPage(m_pPreviousPage);
    ShowWaitCursor();
    const int mode = theApp.m_nStartMode;
    if (mode == START_MODE_REMOTE) {
        if (m_pSession && m_pSession->IsWorkerActive()) {
            m_pSession->SetKeepRunning(win::FALSE);
            theApp.WaitForThread(m_pWorker, 3000);
            SendClose();
            return;
        }
        if (!theApp.m_bSettingsChanged && !theApp.m_bUsersChanged) {
            SendClose();
            return;
        }
        m_bUpload = win::TRUE;
        ShowStatus(1, kTextConnecting);
        StartSetupWorker(win::TRUE);
        while (!theApp.WaitForThread(m_pWorker, 3000)) {
            // The download failed and the upload still runs: the window stays.
            if (!m_pSession->HasDownloaded())
                return;
        }
        // A failed upload keeps the window, its status text and the edited
        // copies: closing now would drop the changes without a word. Exit
        // tries again.
        if (!GetSessionResult())
            return;
        SendClose();
        return;
    }
    if (mode == START_MODE_EMBEDDED)
        NotifyEmbeddedExit();
    if (mode == START_MODE_RECORDER) {
        theApp.PumpMessages(2500);
        LaunchCompanion(0);
    }
    SendClose();
}

void CSettingFrameDlg::LaunchCompanion(int)
{
    LaunchRecorderProgram(this, true);
}

void CSettingFrameDlg::ShowStatus(int show, int textId)
{
    if (!m_pStatusWnd) {
        m_pStatusWnd = std::make_unique<CStatusWnd>(nullptr);
        m_pStatusWnd->CreateModeless(nullptr);
    }
    if (show)
        m_pStatusWnd->show();
    else
        m_pStatusWnd->hide();
    EnableControls(2);
    m_pStatusWnd->SetText(Vinchar_GetText(textId, VINCHAR_SET_MAIN));
    if (show)
        m_pStatusWnd->repaint();
}

void CSettingFrameDlg::FinishSession()
{
    if (m_pStatusWnd) {
        win::Sleep(100);
        m_pStatusWnd->EndDialog(win::IDOK);
    }
    EnableControls(1);
}

void CSettingFrameDlg::EnableControls(int how)
{
    if (theApp.m_nStartMode != START_MODE_REMOTE)
        return;
    for (int id : {2002, 2003, 2004, 2005, 2006, 2007, 2011, 2010})
        if (CSkinButton* button = GetButton(id))
            button->setEnabled(how == 1 || id == kExit);
    if (how == 1)
        m_bDownloadFinished = win::TRUE;
}

win::BOOL CSettingFrameDlg::StartSetupWorker(win::BOOL upload)
{
    ReleaseWorker();
    if (!m_pSession) {
        tagSETUPWINDOWSTEPS steps;
        steps.setText = [this](int textId) {
            if (m_pStatusWnd)
                m_pStatusWnd->SetText(Vinchar_GetText(textId, VINCHAR_SET_MAIN));
        };
        steps.finish = [this] { FinishSession(); };
        steps.enableExit = [this](bool enable) {
            if (CSkinButton* exit = GetButton(kExit))
                exit->setEnabled(enable);
        };
        steps.siteRefused = [this] { SkinMessageBox(kTextSiteRefused, win::MB_OK, nullptr, this); };
        m_pSession = std::make_shared<CRemoteSetupSession>(ESetupLayout::Framed, this, std::move(steps));
    }
    m_bUpload = upload;
    std::shared_ptr<CRemoteSetupSession> session = m_pSession;
    m_pWorker = QThread::create([session, upload] { SetupThread(session, upload); });
    m_pWorker->start(QThread::NormalPriority);
    return win::TRUE;
}

int CSettingFrameDlg::SetupThread(std::shared_ptr<CRemoteSetupSession> session, win::BOOL upload)
{
    session->Run(upload);
    return 0;
}

win::BOOL CSettingFrameDlg::GetSessionResult() const
{
    return m_pSession ? m_pSession->GetSessionResult() : win::FALSE;
}

void CSettingFrameDlg::ReleaseWorker()
{
    ReleaseSetupWorker(m_pWorker, m_pSession.get());
}

void CSettingFrameDlg::SendClose()
{
    // WM_CLOSE of a dialog: its cancel path, whether shown or not.
    OnCancel();
}
