/*
 * Plays a scripted modem on the master side of a pseudo-terminal from one worker thread, started
 * at the end of construction and joined before the master is closed. The loop in Run cuts incoming
 * bytes into commands, logs them and queues answers, which it writes itself once they fall due.
 * Script, logs and queue are shared with the test thread under m_lock, and m_changed wakes the
 * waiting methods. A changed script reply affects commands read afterwards; an answer already
 * queued keeps its text and time.
 */
#include "PtyModem.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Steady time, so a change of the system clock cannot bring a queued reply forward or hold it
// back.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CPtyModem::CPtyModem()
{
    m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0)
        return;
    if (::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0) {
        ::close(m_nMaster);
        m_nMaster = -1;
        return;
    }
    char name[128];
    if (::ptsname_r(m_nMaster, name, sizeof name) != 0) {
        ::close(m_nMaster);
        m_nMaster = -1;
        return;
    }
    m_strSlave = name;
    ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    // Started last, so the thread finds the master ready. The early returns above leave no thread,
    // which is why the destructor asks joinable first.
    m_thread = std::thread([this] { Run(); });
}

CPtyModem::~CPtyModem()
{
    // Run sees the flag within about one 10 ms poll. The master is closed after the join, so the
    // loop cannot use a closed descriptor.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_nMaster >= 0)
        ::close(m_nMaster);
}

void CPtyModem::SetResetReply(const std::string& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strResetReply = reply;
}

void CPtyModem::SetDialReply(const std::string& reply, int delayMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strDialReply = reply;
    m_nDialDelay = delayMs;
}

void CPtyModem::SendLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Schedule(line, 0);
}

std::vector<std::string> CPtyModem::Commands() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

std::vector<std::string> CPtyModem::Dialled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dialled;
}

std::string CPtyModem::Received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strReceived;
}

// The predicate is tested before any wait, so earlier hang-ups count too. The count runs over the
// object's life: for a second session pass 2.
bool CPtyModem::WaitForHangUps(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_nHangUps >= count; });
}

bool CPtyModem::WaitForDial(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !m_dialled.empty(); });
}

// The caller must hold m_lock, which is not recursive. "OK" is queued as "\r\nOK\r\n".
void CPtyModem::Schedule(const std::string& line, int delayMs)
{
    if (!line.empty())
        m_pending.push_back({NowMs() + delayMs, "\r\n" + line + "\r\n"});
}

void CPtyModem::Run()
{
    std::string line;
    bool slaveOpen = false;
    while (!m_bStop) {
        // Due replies first (the test thread may add one at any time).
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const long long now = NowMs();
            // The whole queue is looked through, so a reply due in 500 ms does not hold back a
            // later line with no delay.
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->dueMs <= now) {
                    (void)!::write(m_nMaster, it->bytes.data(), it->bytes.size());
                    it = m_pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        pollfd p{m_nMaster, POLLIN, 0};
        int n = ::poll(&p, 1, 10);
        if (n <= 0)
            continue;
        char buffer[256];
        ssize_t got = ::read(m_nMaster, buffer, sizeof buffer);
        if (got < 0 && errno == EIO) {
            // No slave open: after a session that is the dialler's hang-up.
            if (slaveOpen) {
                // The read fails like this on every turn while no slave is open; clearing the flag
                // counts each session once. The half-read command and unsent replies go too, so
                // the next session starts fresh.
                slaveOpen = false;
                line.clear();
                std::lock_guard<std::mutex> guard(m_lock);
                m_pending.clear();
                ++m_nHangUps;
                m_changed.notify_all();
            }
            ::usleep(5000);
            continue;
        }
        if (got <= 0)
            continue;
        slaveOpen = true;
        std::lock_guard<std::mutex> guard(m_lock);
        m_strReceived.append(buffer, static_cast<size_t>(got));
        // line outlives the buffer, so a command split over two reads is still joined.
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c != '\r' && c != '\n') {
                line.push_back(c);
                continue;
            }
            if (line.empty())
                continue;
            m_commands.push_back(line);
            if (line == "ATZ") {
                Schedule(m_strResetReply, 0);
            } else if (line.rfind("ATDT", 0) == 0) {
                // "ATDT123" is logged as "123".
                m_dialled.push_back(line.substr(4));
                Schedule(m_strDialReply, m_nDialDelay);
            } else {
                Schedule("OK", 0);
            }
            line.clear();
            m_changed.notify_all();
        }
    }
}

} // namespace testsupport
