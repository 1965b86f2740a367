#include "SettingMainDlg.h"

#include "CompanionPrograms.h"
#include "PageTable.h"
#include "Paths.h"
#include "SettingApp.h"
#include "SettingPage.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinMessageBox.h"
#include "StatusWnd.h"
#include "Vinchar.h"
#include "Windows.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kTextSiteRefused = 581;
constexpr int kTextFailed = 584;
constexpr int kTextDisabled = 588;
constexpr int kTextDropChanges = 1961;

// The kinds of the page slots.
constexpr std::array<int, 7> kPageKinds{PAGE_KIND_RECORD_DISK, PAGE_KIND_BACKUP_SCHEDULE, PAGE_KIND_CAMERA,
                                        PAGE_KIND_SENSOR,      PAGE_KIND_GENERAL,         PAGE_KIND_USERS,
                                        PAGE_KIND_TEXT_CAPTURE};

} // namespace

CSettingMainDlg::CSettingMainDlg(QWidget* parent, int templateId, ESetupLayout layout,
                                 std::span<const int> buttonIds, std::span<const int> sessionButtons)
    : CSkinWindow(parent, templateId), m_layout(layout), m_buttonIds(buttonIds), m_sessionButtons(sessionButtons),
      m_pButtons(buttonIds.size(), nullptr)
{
}

CSettingMainDlg::~CSettingMainDlg()
{
    ReleaseWorker();
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
    DeletePages();
}

win::BOOL CSettingMainDlg::OnInitDialog()
{
    CSkinWindow::OnInitDialog();
    setWindowTitle(QStringLiteral("DVR Setting"));
    if (!m_hWnd) {
        // Registered so that the recorder can address the window it is given.
        QPointer<CSettingMainDlg> self(this);
        m_hWnd = win::RegisterTopLevelWindow("DVR Setting", "#32770",
            [self](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                if (msg == win::WM_CLOSE && self)
                    QMetaObject::invokeMethod(self, "close", Qt::QueuedConnection);
                return 0;
            });
    }
    return win::TRUE;
}

void CSettingMainDlg::OnDestroy()
{
    CSkinWindow::OnDestroy();
    if (m_pStatusWnd)
        m_pStatusWnd->hide();
    // Also when another program closed the window, without the exit button.
    RemoveWorkingCopies();
    if (m_hWnd) {
        win::UnregisterWindow(m_hWnd);
        m_hWnd = 0;
    }
}

CSkinButton* CSettingMainDlg::GetButton(int id) const
{
    for (std::size_t i = 0; i < m_buttonIds.size(); ++i)
        if (m_buttonIds[i] == id)
            return m_pButtons[i];
    return nullptr;
}

void CSettingMainDlg::CreateButtons(bool sections)
{
    const QImage* skin = Vinchar_GetBitmap(VINCHAR_SET_MAIN);
    for (std::size_t i = 0; i < m_buttonIds.size(); ++i) {
        const int id = m_buttonIds[i];
        if (m_pButtons[i] || !Vinchar_HasItem(id, VINCHAR_SET_MAIN))
            continue;
        win::RECT rect{};
        Vinchar_GetItemRect(id, &rect, VINCHAR_SET_MAIN);
        auto* button = new CSkinButton;
        if (sections && id != kExitButton)
            button->CreateRadio("", rect, this, static_cast<win::UINT>(id), 1);
        else
            button->Create("", rect, this, static_cast<win::UINT>(id));
        button->SetBitmaps(skin, Vinchar_GetItemImageRect(id, 1, VINCHAR_SET_MAIN),
                           Vinchar_GetItemImageRect(id, 0, VINCHAR_SET_MAIN));
        m_pButtons[i] = button;
    }
}

void CSettingMainDlg::DestroyButtons()
{
    for (CSkinButton*& button : m_pButtons) {
        delete button;
        button = nullptr;
    }
}

void CSettingMainDlg::OnSectionButton(int id)
{
    CSkinButton* button = GetButton(id);
    if (button)
        button->setEnabled(false);
    ShowWaitCursor();
    OpenSection(Vinchar_GetItem(id, VINCHAR_SET_MAIN));
    if (button)
        button->setEnabled(true);
}

bool CSettingMainDlg::CheckItemEnabled(int item)
{
    if (Vinchar_IsItemEnabled(item) >= 1)
        return true;
    SkinMessageBox(kTextDisabled, win::MB_OK, nullptr, this);
    return false;
}

CSettingPage* CSettingMainDlg::PageOfKind(int kind)
{
    const auto known = std::find(kPageKinds.begin(), kPageKinds.end(), kind);
    if (known == kPageKinds.end())
        return nullptr;
    CSettingPage*& slot = m_pPages[static_cast<std::size_t>(known - kPageKinds.begin())];
    if (!slot)
        slot = CreatePageOfKind(kind);
    return slot;
}

void CSettingMainDlg::ForgetPages()
{
    m_pPages.fill(nullptr);
}

void CSettingMainDlg::DeletePages()
{
    for (CSettingPage*& page : m_pPages) {
        delete page;
        page = nullptr;
    }
}

void CSettingMainDlg::OnExit()
{
    ShowWaitCursor();
    const int mode = theApp.m_nStartMode;
    if (mode == START_MODE_REMOTE) {
        if (m_pSession && m_pSession->IsWorkerActive()) {
            // Exit pressed again while the upload runs: stopping it would
            // drop the edits that have not reached the recorder.
            if (m_bUpload && HasUnsentChanges() && !ConfirmDroppingChanges())
                return;
            m_bLeaving = win::TRUE;
            m_pSession->SetKeepRunning(win::FALSE);
            theApp.WaitForThread(m_pWorker, 3000);
            RemoveWorkingCopies();
            SendClose();
            return;
        }
        if (!HasUnsentChanges()) {
            RemoveWorkingCopies();
            SendClose();
            return;
        }
        m_bUpload = win::TRUE;
        m_bLeaving = win::FALSE;
        ShowStatus(1, kTextConnecting);
        StartSetupWorker(win::TRUE);
        while (!theApp.WaitForThread(m_pWorker, 3000)) {
            // The download failed and the upload still runs: the window stays.
            if (!m_pSession->HasDownloaded())
                return;
        }
        // An exit pressed while the upload ran has already closed.
        if (m_bLeaving)
            return;
        // A failed upload keeps the edited copies until the user chooses to
        // leave without them: the window goes back to editing, and exit
        // tries again. Asked every time, so that a recorder that never comes
        // back cannot keep the program open.
        if (!GetSessionResult() && !ConfirmDroppingChanges()) {
            ResumeEditing();
            return;
        }
        RemoveWorkingCopies();
        SendClose();
        return;
    }
    if (mode == START_MODE_EMBEDDED)
        NotifyEmbeddedExit();
    if (mode == START_MODE_RECORDER) {
        theApp.PumpMessages(2500);
        LaunchCompanion(0);
    }
    OnLocalExit();
    SendClose();
}

bool CSettingMainDlg::HasUnsentChanges() const
{
    return theApp.m_bSettingsChanged || theApp.m_bUsersChanged;
}

bool CSettingMainDlg::ConfirmDroppingChanges()
{
    return SkinMessageBox(kTextDropChanges, win::MB_YESNO | win::MB_ICONEXCLAMATION | win::MB_DEFBUTTON2, nullptr,
                          this) == win::IDYES;
}

void CSettingMainDlg::RemoveWorkingCopies()
{
    // The user list copy holds every user's password in clear: it must not
    // outlive the session. A crash can still leave it, so the files stay
    // private and the next session replaces them.
    if (theApp.m_nStartMode != START_MODE_REMOTE)
        return;
    for (const std::string& path : {theApp.m_strUserFilePath, theApp.m_strSettingsPath}) {
        if (!path.empty())
            win::DeleteFileA(path.c_str());
    }
}

void CSettingMainDlg::LaunchCompanion(int)
{
    LaunchRecorderProgram(this, m_layout == ESetupLayout::Framed);
}

void CSettingMainDlg::ShowStatus(int show, int textId)
{
    if (!m_pStatusWnd) {
        // Owned by this window, as an owned window is on Windows: always
        // above it, so "Connecting" is seen and the window does not look frozen.
        m_pStatusWnd = std::make_unique<CStatusWnd>(nullptr);
        m_pStatusWnd->CreateModeless(this);
    }
    m_pStatusWnd->SetStopped(false);
    if (show)
        m_pStatusWnd->show();
    else
        m_pStatusWnd->hide();
    EnableControls(2);
    m_pStatusWnd->SetText(Vinchar_GetText(textId, VINCHAR_SET_MAIN));
    if (show)
        m_pStatusWnd->repaint();
}

void CSettingMainDlg::FinishSession()
{
    if (m_pStatusWnd) {
        win::Sleep(100);
        m_pStatusWnd->EndDialog(win::IDOK);
    }
    EnableControls(1);
}

void CSettingMainDlg::EnableControls(int how)
{
    if (theApp.m_nStartMode != START_MODE_REMOTE)
        return;
    for (int id : m_sessionButtons)
        if (CSkinButton* button = GetButton(id))
            button->setEnabled(how == 1 || id == kExitButton);
}

win::BOOL CSettingMainDlg::StartSetupWorker(win::BOOL upload)
{
    ReleaseWorker();
    // What a session that crashed left behind is never taken for this recorder's files.
    if (!upload)
        RemoveWorkingCopies();
    if (!m_pSession) {
        tagSETUPWINDOWSTEPS steps;
        steps.setText = [this](int textId) {
            if (m_pStatusWnd)
                m_pStatusWnd->SetText(Vinchar_GetText(textId, VINCHAR_SET_MAIN));
        };
        steps.finish = [this] { FinishSession(); };
        steps.enableExit = [this](bool enable) {
            if (CSkinButton* exit = GetButton(kExitButton))
                exit->setEnabled(enable);
        };
        steps.siteRefused = [this] { SkinMessageBox(kTextSiteRefused, win::MB_OK, nullptr, this); };
        steps.failed = [this] {
            if (!m_pStatusWnd)
                return;
            m_pStatusWnd->SetText(Vinchar_GetText(kTextFailed, VINCHAR_SET_MAIN));
            m_pStatusWnd->SetStopped(true);
            m_pStatusWnd->show();
        };
        m_pSession = std::make_shared<CRemoteSetupSession>(m_layout, this, std::move(steps));
    }
    m_bUpload = upload;
    std::shared_ptr<CRemoteSetupSession> session = m_pSession;
    m_pWorker = QThread::create([session, upload] { SetupThread(session, upload); });
    m_pWorker->start(QThread::NormalPriority);
    return win::TRUE;
}

int CSettingMainDlg::SetupThread(std::shared_ptr<CRemoteSetupSession> session, win::BOOL upload)
{
    session->Run(upload);
    return 0;
}

win::BOOL CSettingMainDlg::GetSessionResult() const
{
    return m_pSession ? m_pSession->GetSessionResult() : win::FALSE;
}

void CSettingMainDlg::ReleaseWorker()
{
    ReleaseSetupWorker(m_pWorker, m_pSession.get());
}

void CSettingMainDlg::SendClose()
{
    // WM_CLOSE of a dialog: its cancel path, whether shown or not.
    OnCancel();
}
