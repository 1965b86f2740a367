/*
 * Builds each message into wire form and sends it on the session's one socket. The first failed
 * send clears the alive flag for good, and later sends return false without touching the socket.
 */
#include "SimOutput.h"

using namespace felvorn;
using namespace win;

bool CSimOutput::Send(EMsg type, DWORD dwRequest, std::span<const BYTE> payload)
{
    if (!m_bAlive)
        return false;
    if (!m_pSocket->SendAll(BuildMessage(type, dwRequest, payload), 5000)) {
        m_bAlive = false;
        return false;
    }
    return true;
}

bool CSimOutput::Ack(DWORD dwRequest, int nResult, std::span<const BYTE> extra)
{
    tagMSGACK ack;
    ack.nResult = nResult;
    ack.extra = extra;
    return SendMsg(EMsg::Ack, dwRequest, ack);
}

bool CSimOutput::Status(EStream stream, int nCode, int nCamera)
{
    tagMSGSTATUS status;
    status.stream = stream;
    status.wCode = static_cast<WORD>(nCode);
    status.nCamera = static_cast<SHORT>(nCamera);
    return SendMsg(EMsg::Status, 0, status);
}

void CSimOutput::Shutdown()
{
    // Cleared first, so senders that have not yet begun give up.
    m_bAlive = false;
    m_pSocket->Shutdown();
}
