/*
 * Carries framed messages over TCP with socket calls that do not block and deadlines on the steady
 * clock, so a change of the wall clock neither stretches nor cuts a wait. SendAll and RecvExact
 * repeat short, interrupted and would-block calls until all bytes are through or time is up. Both
 * look at m_bShut between short polls, which is how a Shutdown from another thread ends them. The
 * listener hands out bare descriptors, which CTcpSocket's constructor can take over.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace felvorn {

using namespace win;

namespace {

using Clock = std::chrono::steady_clock;

// Gives poll a time-out that is never negative, since poll takes a negative one as waiting for
// ever. Part milliseconds are dropped, so 0.9 ms left counts as expired. The cap of 1,000,000
// keeps the cast to int in range.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

// Turns off Nagle's algorithm, so a small message does not wait for earlier bytes to be
// acknowledged. A failure costs only delay, so the result is not looked at.
void SetNoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

} // namespace

// Takes over the descriptor, which the destructor then closes. A negative one gives a socket that
// is not open.
CTcpSocket::CTcpSocket(int fd) : m_nFd(fd)
{
    if (m_nFd >= 0)
        SetNoDelay(m_nFd);
}

CTcpSocket::~CTcpSocket()
{
    Close();
}

bool CTcpSocket::Connect(const std::string& host, int port, int timeoutMs)
{
    Close();
    // Without this reset a socket that was shut down once would refuse each send and read on its
    // new connection.
    m_bShut = false;
    if (port <= 0 || port > 65535 || host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result) != 0 || !result)
        return false;
    // One deadline serves all addresses of the host: with 3000 ms and 2000 spent on the first, the
    // second gets 1000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool connected = false;
    for (addrinfo* ai = result; ai && !connected; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            rc = ::poll(&pfd, 1, RemainingMs(deadline)) == 1 ? 0 : -1;
            if (rc == 0) {
                // Writable says only that the attempt has ended. A refused connection ends the
                // wait too, and SO_ERROR tells the two apart.
                int error = 0;
                socklen_t len = sizeof(error);
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
                    rc = -1;
            }
        }
        if (rc == 0) {
            m_nFd = fd;
            SetNoDelay(fd);
            connected = true;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(result);
    return connected;
}

bool CTcpSocket::SendAll(std::span<const BYTE> bytes, int timeoutMs)
{
    // Held for the whole message, so the pieces of two senders' messages cannot mix in the stream.
    std::lock_guard lock(m_sendMutex);
    if (m_nFd < 0 || m_bShut)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a broken link an error return here; otherwise SIGPIPE could end the
        // process.
        const ssize_t n = ::send(m_nFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // Of 10,000 bytes the kernel may take 4,000; the next round then sends 6,000 from
            // offset 4,000.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The wait is cut into slices of at most 200 ms so that m_bShut is looked at again.
            // With no time left, or once shut, control falls through to the failure below.
            const int left = RemainingMs(deadline);
            if (left > 0 && !m_bShut) {
                // An interrupted wait is simply tried again with the send.
                pollfd pfd{m_nFd, POLLOUT, 0};
                ::poll(&pfd, 1, std::min(left, 200));
                continue;
            }
        }
        // A peer that does not read within the time-out, or a broken link:
        // the connection is of no further use.
        m_bShut = true;
        ::shutdown(m_nFd, SHUT_RDWR);
        return false;
    }
    return true;
}

ERecv CTcpSocket::RecvExact(BYTE* buffer, std::size_t size, int firstByteMs, int restMs)
{
    std::size_t done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(firstByteMs);
    while (done < size) {
        if (m_bShut)
            return ERecv::Closed;
        const int left = RemainingMs(deadline);
        // Timeout promises that no byte was taken, so the caller may simply read again. After a
        // part has been taken, a new read would start in mid-message, hence Closed.
        if (left == 0)
            return done == 0 ? ERecv::Timeout : ERecv::Closed;
        // What has come already is taken at once; the wait is only for what
        // has not: a busy stream then costs one call a piece, not two.
        ssize_t n = ::recv(m_nFd, buffer + done, size - done, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{m_nFd, POLLIN, 0};
            const int rc = ::poll(&pfd, 1, std::min(left, 250));
            if (rc < 0 && errno != EINTR)
                return ERecv::Closed;
            if (rc <= 0)
                continue;
            n = ::recv(m_nFd, buffer + done, size - done, MSG_DONTWAIT);
        }
        if (n == 0)
            return ERecv::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return ERecv::Closed;
        }
        // The first piece switches to the shorter or longer restMs, counted once from here. Later
        // pieces do not renew it, so a trickling peer cannot hold the reader.
        if (done == 0)
            deadline = Clock::now() + std::chrono::milliseconds(restMs);
        done += static_cast<std::size_t>(n);
    }
    return ERecv::Ok;
}

ERecv CTcpSocket::ReadMessage(tagWIREHEADER& header, std::vector<BYTE>& payload, int firstByteMs, int restMs)
{
    if (m_nFd < 0)
        return ERecv::Closed;
    BYTE head[WIRE_HEADER_SIZE];
    const ERecv first = RecvExact(head, sizeof(head), firstByteMs, restMs);
    if (first != ERecv::Ok)
        return first;
    if (!LoadWireHeader(std::span<const BYTE, WIRE_HEADER_SIZE>(head), header))
        return ERecv::Closed;
    // LoadWireHeader has already held dwLength to WIRE_MAX_PAYLOAD, which bounds this allocation.
    payload.resize(header.dwLength);
    if (header.dwLength == 0)
        return ERecv::Ok;
    const ERecv rest = RecvExact(payload.data(), payload.size(), restMs, restMs);
    // A Timeout must not get out here: the header is already consumed, and the next call would
    // read payload bytes as a header.
    return rest == ERecv::Ok ? ERecv::Ok : ERecv::Closed;
}

void CTcpSocket::Shutdown()
{
    std::lock_guard lock(m_fdMutex);
    m_bShut = true;
    if (const int fd = m_nFd; fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void CTcpSocket::Close()
{
    std::lock_guard lock(m_fdMutex);
    // The exchange lets one call alone get the descriptor, so a repeated Close does nothing.
    if (const int fd = m_nFd.exchange(-1); fd >= 0)
        ::close(fd);
}

std::string CTcpSocket::PeerAddress() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (m_nFd < 0 || ::getpeername(m_nFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    return text;
}

CTcpListener::~CTcpListener()
{
    Close();
}

bool CTcpListener::Listen(int port)
{
    Close();
    m_nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nFd < 0)
        return false;
    // Lets a restarted listener bind its port while old connections still linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(m_nFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system's longest queue: many clients connecting at once (a test
    // or a whole monitoring room) must not wait for retransmitted SYNs.
    if (::bind(m_nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_nFd, SOMAXCONN) != 0) {
        Close();
        return false;
    }
    socklen_t len = sizeof(addr);
    ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // For port 0 the kernel chose the number at bind, so it is read back from the socket.
    m_nPort = ntohs(addr.sin_port);
    return true;
}

int CTcpListener::Accept(int timeoutMs)
{
    if (m_nFd < 0)
        return -1;
    pollfd pfd{m_nFd, POLLIN, 0};
    // A time-out and a failed or interrupted poll all give -1. A descriptor that is returned
    // belongs to the caller.
    if (::poll(&pfd, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC);
}

void CTcpListener::Close()
{
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}

} // namespace felvorn
