#pragma once

// The socket through which other programs reach this program's windows: one
// thread that accepts connections on run/windows/<pid>-<nonce>.sock, reads one
// request per connection, hands sent and posted messages to the window's
// thread, and writes the reply when the handler has run. It never waits for a
// window's thread, so a hung window cannot stall the others or the answers
// to "is this window alive".

#include "MessageQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace win::internal {

class CWindowListener {
public:
    // Hands a message to its window's queue; false when there is no such window.
    using RouteFn = std::function<bool(tagQUEUEDMSG&& msg, bool bSent)>;
    using ExistsFn = std::function<bool(HWND hwnd)>;

    CWindowListener(RouteFn route, ExistsFn exists);
    ~CWindowListener();  // stops the thread and removes the socket
    CWindowListener(const CWindowListener&) = delete;
    CWindowListener& operator=(const CWindowListener&) = delete;

    bool Start(const std::string& socketPath);

    // Limits on what a peer can make us hold.
    static constexpr int MAX_CONNECTIONS = 64;
    static constexpr int REQUEST_TIMEOUT_MS = 10000;

private:
    struct tagREPLYBOX;
    struct tagCONNECTION;

    void Run();

    RouteFn m_fnRoute;
    ExistsFn m_fnExists;
    std::string m_strPath;
    int m_nListenFd = -1;
    std::shared_ptr<tagREPLYBOX> m_pReplies;
    std::thread m_thread;
};

} // namespace win::internal
