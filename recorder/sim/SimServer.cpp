#include "SimServer.h"

#include <chrono>

using Clock = std::chrono::steady_clock;

bool CSimServer::Listen(int nPort)
{
    return m_listener.Listen(nPort);
}

void CSimServer::Serve(const std::atomic<bool>& bStop, int nIdleLimit)
{
    auto lastActive = Clock::now();
    while (!bStop) {
        const int fd = m_listener.Accept(200);
        if (fd >= 0) {
            auto session = std::make_unique<CSimSession>(m_recorder, fd);
            session->Start();
            m_sessions.push_back(std::move(session));
        }
        m_sessions.remove_if([](const std::unique_ptr<CSimSession>& s) { return s->Finished(); });
        if (!m_sessions.empty())
            lastActive = Clock::now();
        else if (nIdleLimit > 0 && Clock::now() - lastActive > std::chrono::seconds(nIdleLimit)) {
            m_recorder.Print("IDLE");
            break;
        }
    }
    m_listener.Close();
    for (auto& session : m_sessions)
        session->Shutdown();
    m_sessions.clear();
}
