#include "SimServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// How long the listener is left alone when the process has no descriptor
// left: long enough that waiting costs nothing, short enough that a log-in
// waits little once one is free again.
constexpr auto kNoDescriptorPause = std::chrono::milliseconds(100);

bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

bool CSimServer::Listen(int nPort)
{
    return m_listener.Listen(nPort);
}

std::size_t CSimServer::PendingCount() const
{
    return static_cast<std::size_t>(std::count_if(m_sessions.begin(), m_sessions.end(),
                                                  [](const auto& s) { return s->Pending() && !s->Finished(); }));
}

void CSimServer::Take(int fd)
{
    // Connections that have not logged in yet are bounded on their own: the
    // one over the bound is closed before anything is read from it.
    if (PendingCount() >= static_cast<std::size_t>(m_recorder.Config().nMaxPending)) {
        ::close(fd);
        if (!m_bPendingFull)
            m_recorder.Print("PENDING full");
        m_bPendingFull = true;
        return;
    }
    m_bPendingFull = false;
    auto session = std::make_unique<CSimSession>(m_recorder, fd);
    session->Start();
    m_sessions.push_back(std::move(session));
}

void CSimServer::Serve(const std::atomic<bool>& bStop, int nIdleLimit)
{
    auto lastActive = Clock::now();
    bool bNoDescriptors = false;
    while (!bStop) {
        errno = 0;
        const int fd = m_listener.Accept(200);
        if (fd >= 0) {
            bNoDescriptors = false;
            Take(fd);
        } else if (OutOfDescriptors(errno)) {
            // The connection stays queued and the listener stays readable, so
            // polling it again at once would only spin: it is left alone for
            // a moment, while the sessions free their descriptors.
            if (!bNoDescriptors)
                m_recorder.Print("ACCEPT paused: no descriptors left");
            bNoDescriptors = true;
            for (auto until = Clock::now() + kNoDescriptorPause; !bStop && Clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
