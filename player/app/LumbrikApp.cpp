/*
 * Lets one player run at a time, using the existence of a named mutex as the sign, and builds and
 * tears down the main frame around that.
 */
#include "LumbrikApp.h"

#include "LumbrikView.h"
#include "Mutex.h"
#include "PanelSkin.h"
#include "PlayerMessageBox.h"

CLumbrikApp::CLumbrikApp() = default;

CLumbrikApp::~CLumbrikApp()
{
    ExitInstance();
}

bool CLumbrikApp::InitInstance(const std::vector<std::string>& args, std::vector<std::string> skinFolders,
                               tagENGINEPARTS parts)
{
    m_hMutex = win::CreateMutexA(nullptr, win::FALSE, MUTEX_NAME);
    if (!m_hMutex) {
        ShowPlayerMessage(nullptr, QString::fromLatin1(MSG_PROGRAM_ERROR));
        return false;
    }
    // CreateMutexA also returns a valid handle when the name exists, so the last error tells the
    // two cases apart and must be read before another call changes it.
    if (win::GetLastError() == static_cast<win::DWORD>(win::ERROR_ALREADY_EXISTS)) {
        ShowPlayerMessage(nullptr, QString::fromLatin1(MSG_RUNNING));
        win::CloseHandle(m_hMutex);
        m_hMutex = 0;
        return false;
    }

    m_pFrame = std::make_unique<CMainFrame>();
    if (!m_pFrame->Create(skinFolders.empty() ? CPanelSkin::DefaultFolders() : skinFolders, std::move(parts))) {
        m_pFrame.reset();
        return false;
    }
    m_pFrame->GetView()->OnInitialUpdate(args);
    m_pFrame->show();
    return true;
}

void CLumbrikApp::ExitInstance()
{
    // Both members are cleared once released, so the destructor may run this again after an
    // explicit call.
    if (m_pFrame) {
        m_pFrame->GetView()->StopPlayback();
        m_pFrame.reset();
    }
    if (m_hMutex) {
        win::CloseHandle(m_hMutex);
        m_hMutex = 0;
    }
}
