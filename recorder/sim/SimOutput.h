#pragma once

// How the parts of one recorder session send: one socket, many senders (the
// session's reader, its playback thread and its live thread).

#include "wire/TcpSocket.h"

#include <atomic>
#include <memory>

class CSimOutput {
public:
    explicit CSimOutput(std::shared_ptr<felvorn::CTcpSocket> pSocket) : m_pSocket(std::move(pSocket)) {}

    bool Send(felvorn::EMsg type, win::DWORD dwRequest, std::span<const win::BYTE> payload);
    template <typename T>
    bool SendMsg(felvorn::EMsg type, win::DWORD dwRequest, const T& msg)
    {
        felvorn::CWireWriter writer;
        felvorn::Encode(writer, msg);
        return Send(type, dwRequest, writer.Data());
    }
    bool Ack(win::DWORD dwRequest, int nResult, std::span<const win::BYTE> extra = {});
    bool Status(felvorn::EStream stream, int nCode, int nCamera = -1);

    // False once a send failed: the peer is gone or stopped reading.
    bool Alive() const { return m_bAlive; }
    void Shutdown();

    // Frames sent so far (live and search); the stall fault counts them.
    std::atomic<int> m_nFrames{0};

private:
    std::shared_ptr<felvorn::CTcpSocket> m_pSocket;
    std::atomic<bool> m_bAlive{true};
};
