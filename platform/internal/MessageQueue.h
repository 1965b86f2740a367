#pragma once

// The message queue of a thread that owns windows (or waits in a send).
//
// Messages sent to a window of another thread wait in the "sent" list, posted
// ones in the "posted" list. The owning thread handles them from its Qt event
// loop (a queued call on a context object living on that thread), sent ones
// first. A thread that is itself blocked in SendMessageA handles the sent
// list while it waits, as Windows dispatches nonqueued messages during a
// send, so two threads or programs sending to each other cannot deadlock.
// The eventfd wakes such a waiting thread.

#include "WinTypes.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;

namespace win::internal {

struct tagQUEUEDMSG {
    HWND hwnd = 0;
    UINT uMsg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // WM_COPYDATA carries its own copy of the bytes; the handler gets a
    // COPYDATASTRUCT pointing at it.
    bool bCopyData = false;
    ULONG_PTR dwData = 0;
    std::string strData;
    // Sent messages only: called on the owning thread once the handler has
    // run (bDelivered true) or when the window or its thread is gone.
    std::function<void(bool bDelivered, LRESULT lResult)> fnDone;
    // The registration of hwnd the message is for: a window registered later
    // under the same handle does not get it.
    std::uint64_t uWindowSerial = 0;
};

class CMessageQueue {
public:
    // The calling thread's queue, created on first use and closed when the
    // thread ends.
    static std::shared_ptr<CMessageQueue> ForCurrentThread();

    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // False (the message is dropped, fnDone not called) once the thread has ended.
    bool EnqueueSent(tagQUEUEDMSG msg);
    bool EnqueuePosted(tagQUEUEDMSG msg);

    // Handles every waiting sent message; on the owning thread only.
    void DispatchSent();

    // Wakes the owning thread out of a wait on WakeFd().
    void Wake();
    int WakeFd() const { return m_nWakeFd; }
    void ClearWake();

    DWORD ThreadId() const { return m_dwThreadId; }
    bool IsCurrentThread() const;

    // Set once a window was registered on this thread: its windows go away
    // with the thread.
    void MarkOwnsWindows();

private:
    CMessageQueue();
    friend struct tagQUEUEHOLDER;

    void Close();
    void ScheduleDrainLocked();
    void Drain();
    static void Deliver(tagQUEUEDMSG& msg);

    std::weak_ptr<CMessageQueue> m_pSelf;
    mutable std::mutex m_mutex;
    std::deque<tagQUEUEDMSG> m_sent;
    std::deque<tagQUEUEDMSG> m_posted;
    bool m_bDrainScheduled = false;
    bool m_bClosed = false;
    bool m_bOwnsWindows = false;
    QObject* m_pContext = nullptr;
    int m_nWakeFd = -1;
    DWORD m_dwThreadId = 0;
};

} // namespace win::internal
