#pragma once

// Accepts connections on 127.0.0.1 and runs one session per connection until
// asked to stop, or until no connection has been open for the idle limit.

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
    CSimRecorder& m_recorder;
    felvorn::CTcpListener m_listener;
    std::list<std::unique_ptr<CSimSession>> m_sessions;
};
