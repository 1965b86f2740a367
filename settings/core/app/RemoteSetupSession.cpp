/*
 * Transfers the settings and users files to or from a recorder through the network library, by
 * polling. The library's callback stores its latest code, and Run wakes after a pause, looks at
 * that code and asks for the next step. A download requests the settings and then the users; an
 * upload hands over to SendChanged. Steps that touch the window are queued with Post rather than
 * called directly. ReleaseSetupWorker ends the worker by clearing the keep-running flag that Run
 * checks around its pauses.
 */
#include "RemoteSetupSession.h"

#include "NetSDK.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SettingUtility.h"
#include "System.h"
#include "Windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace {

constexpr int kTextRequesting = 583;
constexpr int kTextSending = 585;

// A session ends as failed after this many polls without any code.
constexpr int kSilentPolls = 30;

enum : int {
    KIND_GET_SETTINGS = 0,
    KIND_GET_USERS = 1,
    KIND_PUT_SETTINGS = 2,
    KIND_PUT_USERS = 3,
};

} // namespace

CRemoteSetupSession::CRemoteSetupSession(ESetupLayout layout, QObject* window, tagSETUPWINDOWSTEPS steps)
    : m_layout(layout), m_pWindow(window), m_steps(std::move(steps))
{
}

// Static, so that it can be registered as a plain function pointer; the session itself arrives as
// pOwner.
void CRemoteSetupSession::SetupCallback(void* pOwner, int nSite, int nCode, const win::BYTE*, int)
{
    if (pOwner)
        static_cast<CRemoteSetupSession*>(pOwner)->OnSetupCode(nSite, nCode);
}

void CRemoteSetupSession::OnSetupCode(int nSite, int nCode)
{
    // Only the latest site and code are kept: Run acts on whatever stands here when its pause
    // ends.
    m_nCallbackSite = nSite;
    m_nSetupCode = nCode;
}

void CRemoteSetupSession::Post(std::function<void(const tagSETUPWINDOWSTEPS&)> step)
{
    // Queued on the application object, which outlives every window; the
    // window is looked at on its own thread, when the step runs.
    std::shared_ptr<CRemoteSetupSession> self = shared_from_this();
    // The captured shared pointer keeps the session alive until the step has run, even if its
    // other owners let go. The session must therefore itself be held by a shared pointer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, step = std::move(step)] {
            if (self->m_pWindow)
                step(self->m_steps);
        },
        Qt::QueuedConnection);
}

void CRemoteSetupSession::WaitPolling(win::DWORD milliseconds)
{
    const win::DWORD start = win::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32. Clearing the keep-running flag ends the wait early.
    while (m_bKeepRunning && win::GetTickCount() - start < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        win::Sleep(1);
    }
}

void CRemoteSetupSession::Run(win::BOOL upload)
{
    m_bUpload = upload;
    auto sdk = std::make_unique<CNetSDK>();
    Post([](const tagSETUPWINDOWSTEPS& s) { s.enableExit(false); });
    // -1 stands for no code yet. It is set before the callback is registered, so a code from an
    // earlier run cannot pass for an answer.
    m_nSetupCode = -1;

    bool succeeded = false;
    int started = 0;
    // A code stays in place until the next one replaces it, so several polls may see the same one.
    // These flags keep a request from being repeated; those set from a call's result stay false
    // when the call fails, and the next poll tries again.
    bool loginChecked = false;
    bool restarted = false;
    bool settingsRequested = false;
    bool usersRequested = false;
    bool sent = false;
    int silentPolls = 0;

    sdk->Initialize(this);
    const int site = sdk->AddSiteInfo(theApp.m_strSiteAddress.c_str(), theApp.m_strSiteAddress.c_str(),
                                      theApp.m_strUser.c_str(), theApp.m_strPassword.c_str(), 0, theApp.m_nPort1,
                                      theApp.m_nPort2, theApp.m_nPort3, theApp.m_nPort4);
    m_nSiteIndex = site;
    if (site < 0) {
        // The polling is skipped and succeeded stays false, so the failure step and the re-enabled
        // exit still follow at the end.
        Post([](const tagSETUPWINDOWSTEPS& s) { s.siteRefused(); });
    } else {
        // Registered before StartSetup so that codes arriving during the start are received.
        sdk->SetSetupProc(&CRemoteSetupSession::SetupCallback);
        started = sdk->StartSetup(site, theApp.m_strUser.c_str(), theApp.m_strPassword.c_str());
        WaitPumping(3000);
        m_bWorkerActive = win::TRUE;
        if (started) {
            const bool standard = m_layout == ESetupLayout::Standard;
            for (;;) {
                if (!m_bKeepRunning) {
                    // Stopped by the window: nothing more is asked of the recorder.
                    succeeded = true;
                    break;
                }
                WaitPolling(standard ? 2000 : 1500);
                if (!m_bKeepRunning) {
                    succeeded = true;
                    break;
                }
                // Copied once, so that the whole chain of comparisons sees one value even if the
                // callback stores another meanwhile.
                int code = m_nSetupCode;
                if (code >= 110) {
                    Post([](const tagSETUPWINDOWSTEPS& s) { s.enableExit(true); });
                    if (code == STATEDEFINE_SETUP_LOGIN) {
                        if (!loginChecked)
                            loginChecked = sdk->CheckSetupLogin(m_nCallbackSite, nullptr, nullptr) != 0;
                    } else if (code == STATEDEFINE_SETUP_PERMITTED) {
                        if (!restarted)
                            restarted = sdk->StartSetup(m_nCallbackSite, theApp.m_strUser.c_str(),
                                                        theApp.m_strPassword.c_str()) != 0;
                    } else if (code == STATEDEFINE_NET_CONNECTED) {
                        if (!upload) {
                            if (!settingsRequested) {
                                // Only the settings are requested here; the users file follows
                                // when the first data code arrives.
                                settingsRequested =
                                    sdk->RequestSetupData(site, KIND_GET_SETTINGS, theApp.m_strSettingsPath.c_str()) != 0;
                                Post([](const tagSETUPWINDOWSTEPS& s) { s.setText(kTextRequesting); });
                            }
                        } else if (!sent) {
                            // Set before sending, so SendChanged runs at most once in a session.
                            // It stays true even when nothing had changed and nothing was sent.
                            sent = true;
                            const EStep step = SendChanged(*sdk, started);
                            // Next keeps the loop polling; the other two results settle the
                            // session at once.
                            if (step != EStep::Next) {
                                succeeded = step == EStep::Succeeded;
                                break;
                            }
                        }
                    } else if (code == STATEDEFINE_NET_READY) {
                        // While a started session is open this code just means waiting on. The
                        // continue also passes over the checks further down.
                        if (!standard || started)
                            continue;
                        succeeded = upload && sent;
                        break;
                    } else {
                        // Disconnected, refused or any other error. An upload
                        // counts as done only when everything it had to send
                        // was accepted by the recorder.
                        succeeded = upload && sent;
                        break;
                    }
                }
                // Read again because a send above can take many seconds, in which the callback may
                // have stored a newer code.
                code = m_nSetupCode;
                if (code == STATEDEFINE_SETUP_DATA1) {
                    if (!upload && !usersRequested)
                        usersRequested =
                            sdk->RequestSetupData(site, KIND_GET_USERS, theApp.m_strUserFilePath.c_str()) != 0;
                } else if (code == STATEDEFINE_SETUP_DONE16 || code == STATEDEFINE_SETUP_DONE32) {
                    // A download is complete at this point; an upload counts only if it got as far
                    // as SendChanged. The channel count is taken over from the code only on
                    // success.
                    succeeded = !upload || sent;
                    if (succeeded)
                        theApp.m_nRemoteChannels = code == STATEDEFINE_SETUP_DONE16 ? 16 : 32;
                    break;
                } else if (code == -1) {
                    // With pauses of 2000 ms, 30 silent polls make about 60 s in the standard
                    // layout; with 1500 ms about 45 s in the framed one. succeeded is still false,
                    // so the session ends as failed.
                    if (++silentPolls >= kSilentPolls)
                        break;
                }
                // SendChanged clears started once it has sent something, which ends a standard
                // upload in the same pass, without waiting for a final code. A download never
                // clears it and so does not end here.
                if (standard && !started) {
                    succeeded = !upload || sent;
                    break;
                }
            }
        }
    }

    // A refused site has no session to stop. The library is shut down and destroyed before a
    // result is posted to the window.
    if (site >= 0)
        sdk->StopSetup(site);
    sdk->Uninitialize();
    sdk.reset();
    m_bWorkerActive = win::FALSE;
    if (succeeded) {
        Post([](const tagSETUPWINDOWSTEPS& s) { s.finish(); });
        m_bSessionResult = win::TRUE;
        if (!upload)
            m_bDownloaded = win::TRUE;
    } else {
        // Both calls travel in one queued step, so the exit is enabled right after the failure is
        // shown, with no other queued step between them.
        Post([](const tagSETUPWINDOWSTEPS& s) {
            s.failed();
            s.enableExit(true);
        });
        m_bSessionResult = win::FALSE;
    }
}

// Sends the users file and then the settings file, each only if changed. A refused request gives
// Failed; Succeeded is returned when the framed layout had only users to send; otherwise Next
// leaves the ending to Run. Clearing started is how Run learns that the standard layout is
// finished.
CRemoteSetupSession::EStep CRemoteSetupSession::SendChanged(CNetSDK& sdk, int& started)
{
    const int site = m_nSiteIndex;
    // Both flags are read up front, so a change made during the long pauses does not alter what
    // this pass sends.
    const bool usersChanged = theApp.m_bUsersChanged;
    const bool settingsChanged = theApp.m_bSettingsChanged;
    if (usersChanged) {
        Post([](const tagSETUPWINDOWSTEPS& s) { s.setText(kTextSending); });
        if (!sdk.RequestSetupData(site, KIND_PUT_USERS, theApp.m_strUserFilePath.c_str()))
            return EStep::Failed;
        win::Sleep(3000);
        started = 0;
        // The framed layout used to end here and lose changed settings; it
        // sends them too, as the standard layout does.
        if (m_layout == ESetupLayout::Framed && !settingsChanged)
            return EStep::Succeeded;
    }
    if (settingsChanged) {
        Post([](const tagSETUPWINDOWSTEPS& s) { s.setText(kTextSending); });
        if (!sdk.RequestSetupData(site, KIND_PUT_SETTINGS, theApp.m_strSettingsPath.c_str()))
            return EStep::Failed;
        if (theApp.m_hNotifyWnd)
            win::PostMessageA(theApp.m_hNotifyWnd, WM_SETUP_UPLOADED, 0, 0);
        if (m_layout == ESetupLayout::Standard) {
            // Unlike WaitPolling, this pause ignores the keep-running flag. Sending both files
            // sleeps 3 + 8 = 11 s, which the 20 s wait in ReleaseSetupWorker has to cover together
            // with the library calls.
            win::Sleep(8000);
            started = 0;
        }
    }
    return EStep::Next;
}

// The pointer is taken by reference and is null afterwards on every path, so a second call does
// nothing.
void ReleaseSetupWorker(QThread*& worker, CRemoteSetupSession* session)
{
    if (!worker)
        return;
    // For a thread that was never started, wait returns true at once and the object is deleted
    // below.
    if (!worker->isFinished()) {
        if (session)
            session->SetKeepRunning(win::FALSE);
        // The worker never waits for the window's thread, and a stopped worker
        // ends within a library call and a fixed pause after a send.
        if (!worker->wait(QDeadlineTimer(20000))) {
            // Deleting a QThread that still runs aborts the program. After the timeout the thread
            // is therefore taken from its parent, which would otherwise delete it, and left to
            // delete itself when it finishes.
            QThread* running = worker;
            running->setParent(nullptr);
            QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
            worker = nullptr;
            return;
        }
    }
    delete worker;
    worker = nullptr;
}
