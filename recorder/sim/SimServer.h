#pragma once

// Accepts connections on 127.0.0.1 and runs one session per connection until
// asked to stop, or until no connection has been open for the idle limit.
// Connections still logging in are bounded apart from the logged-in sessions,
// and while the process has no descriptor left the listener rests instead of
// being polled again and again.

#include "SimRecorder.h"
#include "SimSession.h"
#include "wire/TcpSocket.h"

#include <atomic>
#include <list>
#include <memory>

class CSimServer {
public:
    explicit CSimServer(CSimRecorder& recorder) : m_recorder(recorder) {}

    // port 0 picks a free port; false when it cannot listen.
    bool Listen(int nPort);
    int Port() const { return m_listener.Port(); }

    // Serves until pbStop becomes true or the idle limit (seconds, 0 none) passes.
    void Serve(const std::atomic<bool>& bStop, int nIdleLimit);

private:
    // Starts a session on an accepted connection, or closes it when too many
    // connections are still logging in.
    void Take(int fd);
    std::size_t PendingCount() const;

    CSimRecorder& m_recorder;
    felvorn::CTcpListener m_listener;
    std::list<std::unique_ptr<CSimSession>> m_sessions;
    bool m_bPendingFull = false; // the last connection was closed for the bound
};
