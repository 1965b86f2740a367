#pragma once

// A TCP connection for one reader thread and any number of senders. Reads and
// sends wait with poll and a time-out, so no thread blocks for ever; another
// thread wakes a blocked reader with Shutdown.

#include "WireProtocol.h"

#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace felvorn {

enum class ERecv { Ok, Timeout, Closed };

class CTcpSocket {
public:
    CTcpSocket() = default;
    explicit CTcpSocket(int fd);
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // Connects to host:port (a name or a dotted address) within timeoutMs.
    bool Connect(const std::string& host, int port, int timeoutMs);
    bool IsOpen() const { return m_nFd >= 0; }

    // Sends all bytes within timeoutMs; senders take turns. False (and the
    // connection is shut down) when the peer stops reading or the link fails.
    bool SendAll(std::span<const win::BYTE> bytes, int timeoutMs);

    // Reads one message. The first byte may take up to firstByteMs (Timeout
    // when nothing came); the rest of the message must follow within restMs.
    // A bad header, an over-long payload or a broken link gives Closed.
    ERecv ReadMessage(tagWIREHEADER& header, std::vector<win::BYTE>& payload, int firstByteMs, int restMs);

    // Wakes a reader and fails every later send; safe from any thread.
    void Shutdown();
    // Closes the descriptor; only once no other thread uses the socket.
    void Close();

    // The peer's address as dotted text.
    std::string PeerAddress() const;

private:
    ERecv RecvExact(win::BYTE* buffer, std::size_t size, int firstByteMs, int restMs);

    // Shutdown may come from another thread while the owner closes: the
    // descriptor is only shut down or closed under m_fdMutex, so a shutdown
    // never reaches a closed (or already reused) descriptor.
    std::atomic<int> m_nFd{-1};
    std::mutex m_fdMutex;
    std::mutex m_sendMutex;
    std::atomic<bool> m_bShut{false};
};

// A listening socket on 127.0.0.1.
class CTcpListener {
public:
    CTcpListener() = default;
    ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // port 0 picks a free one; Port() tells which.
    bool Listen(int port);
    int Port() const { return m_nPort; }
    // A connected descriptor, or -1 when none came within timeoutMs.
    int Accept(int timeoutMs);
    void Close();

private:
    int m_nFd = -1;
    int m_nPort = 0;
};

} // namespace felvorn
