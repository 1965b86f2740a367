#pragma once

// One remote-setup session of a main window in the remote mode: a worker
// thread that fetches the recorder's settings file and user list through
// the network library into the local copies, or sends back the copies whose
// change flag is set. It polls the newest setup code the library reported,
// as the recorder expects a client to.
//
// The state is shared between the window, the worker and the library's
// callback thread, and lives as long as the longest of them: a window closed
// while its worker runs leaves the worker a valid session. The worker never
// touches a window; every visible step is posted to the window and dropped
// when the window is gone.

#include "WinTypes.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class CNetSDK;
class QObject;

enum class ESetupLayout { Standard, Framed };

// What the worker asks of its window (run on the window's thread).
struct tagSETUPWINDOWSTEPS {
    std::function<void(int textId)> setText;      // the status window's text
    std::function<void()> finish;                 // FinishSession
    std::function<void(bool enable)> enableExit;  // exit button 2010
    std::function<void()> siteRefused;            // message box, skin text 581
    // The session failed: skin text 584; the progress picture stops.
    std::function<void()> failed;
};

class CRemoteSetupSession : public std::enable_shared_from_this<CRemoteSetupSession> {
public:
    CRemoteSetupSession(ESetupLayout layout, QObject* window, tagSETUPWINDOWSTEPS steps);

    // The worker: one download (upload FALSE) or upload session; returns
    // when it has ended. Runs on the worker thread.
    void Run(win::BOOL upload);

    // The library's setup callback; the owner is the session.
    static void SetupCallback(void* pOwner, int nSite, int nCode, const win::BYTE* pData, int nLength);
    void OnSetupCode(int nSite, int nCode);

    void SetKeepRunning(win::BOOL keep) { m_bKeepRunning = keep; }
    win::BOOL IsWorkerActive() const { return m_bWorkerActive; }
    void SetWorkerActive(win::BOOL active) { m_bWorkerActive = active; }
    win::BOOL GetSessionResult() const { return m_bSessionResult; }
    // TRUE once a download session of this window has succeeded.
    win::BOOL HasDownloaded() const { return m_bDownloaded; }
    int GetSiteIndex() const { return m_nSiteIndex; }
    int GetLastSetupCode() const { return m_nSetupCode; }

private:
    // Outcome of the transfer step of one poll.
    enum class EStep { Next, Succeeded, Failed };

    EStep SendChanged(CNetSDK& sdk, int& started);
    // The worker's own waits dispatch its thread's messages and end early
    // once the window asked the worker to stop.
    void WaitPolling(win::DWORD milliseconds);
    void Post(std::function<void(const tagSETUPWINDOWSTEPS&)> step);

    const ESetupLayout m_layout;
    QPointer<QObject> m_pWindow;
    const tagSETUPWINDOWSTEPS m_steps;

    std::atomic<int> m_nSiteIndex{-1};
    std::atomic<win::BOOL> m_bUpload{win::FALSE};
    std::atomic<int> m_nSetupCode{-1};
    std::atomic<int> m_nCallbackSite{0};
    std::atomic<win::BOOL> m_bKeepRunning{win::TRUE};
    std::atomic<win::BOOL> m_bWorkerActive{win::FALSE};
    std::atomic<win::BOOL> m_bSessionResult{win::FALSE};
    std::atomic<win::BOOL> m_bDownloaded{win::FALSE};
};

class QThread;

// Stops a window's setup worker: asks the session to stop, waits up to 20 s,
// and frees the thread; one that still runs then frees itself when it ends.
void ReleaseSetupWorker(QThread*& worker, CRemoteSetupSession* session);
