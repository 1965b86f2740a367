#pragma once

// This program's registered top-level windows: their titles, classes and
// handlers, the queue of the thread each belongs to, and the listener that
// makes them reachable from other programs while any exists.

#include "MessageQueue.h"
#include "Windows.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win::internal {

class CWindowListener;

struct tagLOCALWINDOW {
    HWND hwnd = 0;
    std::string strTitle;
    std::string strClass;
    std::shared_ptr<const CWindowHandler> pHandler;
    std::shared_ptr<CMessageQueue> pQueue;
    // Tells registrations apart: a handle may be handed out again once its
    // window is gone, and what was queued for the old window is not the new
    // one's.
    std::uint64_t uSerial = 0;
};

class CWindowTable {
public:
    static CWindowTable& Instance();
    ~CWindowTable();

    // Registers a window of the calling thread; 0 on failure.
    HWND Register(const std::string& title, const std::string& className, CWindowHandler handler);
    bool Unregister(HWND hwnd);
    bool SetTitle(HWND hwnd, const std::string& title);

    bool Lookup(HWND hwnd, tagLOCALWINDOW& window) const;
    std::vector<tagLOCALWINDOW> Snapshot() const;

    // Runs the window's handler for a queued message, on the window's own
    // thread; delivered is false when the window is gone.
    LRESULT Deliver(tagQUEUEDMSG& msg, bool& delivered);

    // Hands a message that came from another program to the window's thread.
    bool Route(tagQUEUEDMSG&& msg, bool bSent);

    void OnThreadExit(const CMessageQueue* queue);

private:
    CWindowTable() = default;
    HWND RegisterLocked(const std::string& title, const std::string& className, CWindowHandler handler,
        const std::shared_ptr<CMessageQueue>& queue, std::unique_ptr<CWindowListener>& stopping);

    mutable std::mutex m_mutex;
    std::map<HWND, tagLOCALWINDOW> m_mapWindows;
    std::uint64_t m_uLastSerial = 0;
    std::unique_ptr<CWindowListener> m_pListener;
    std::string m_strSocketName;
};

} // namespace win::internal
