/*
 * Puts a single question to an IP server and turns the reply into true or false. The lookup and
 * the registration both go through Ask, which splits the server address, connects, sends a hello
 * and the request, and reads one reply. The socket is local to that call, and no state is kept
 * between calls.
 */
#include "IpServerClient.h"

#include "wire/LoginCrypto.h"
#include "wire/TcpSocket.h"

#include <cstdlib>

using namespace win;
using namespace felvorn;

bool SplitServerAddress(const std::string& strServer, std::string& host, int& port)
{
    const auto colon = strServer.rfind(':');
    host = strServer.substr(0, colon);
    port = 3000;
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(strServer.c_str() + colon + 1, &end, 10);
        // Text after the digits, a zero and an empty port all fail here: "host:80x" stops at the
        // x, and "host:" gives 0.
        if (*end || value <= 0 || value > 65535)
            return false;
        port = static_cast<int>(value);
    }
    return !host.empty();
}

namespace {

bool Ask(const std::string& strServer, EMsg type, const std::string& strText, WORD wSecurity, int nTimeoutMs,
         std::string* pAnswer)
{
    std::string host;
    int port = 0;
    if (!SplitServerAddress(strServer, host, port))
        return false;
    CTcpSocket socket;
    if (!socket.Connect(host, port, nTimeoutMs))
        return false;
    tagMSGHELLO hello;
    hello.wSecurity = wSecurity;
    hello.purpose = EPurpose::IpServer;
    CLoginCrypto::RandomBytes(hello.clientNonce);
    tagMSGNAME name;
    name.strName = strText;
    if (!socket.SendAll(MakeMessage(EMsg::Hello, 0, hello), nTimeoutMs) ||
        !socket.SendAll(MakeMessage(type, 1, name), nTimeoutMs))
        return false;
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    // The hello went out as request 0 and the question as 1, so only an Ack carrying 1 answers it;
    // whatever else arrives first fails the call.
    if (socket.ReadMessage(header, payload, nTimeoutMs, nTimeoutMs) != ERecv::Ok || header.type != EMsg::Ack ||
        header.dwRequest != 1)
        return false;
    tagMSGACK ack;
    if (!Decode(payload, ack) || ack.nResult == 0)
        return false;
    if (pAnswer) {
        if (ack.extra.empty() || ack.extra.size() > WIRE_MAX_ADDRESS)
            return false;
        *pAnswer = ToString(ack.extra);
        // The answer string is already overwritten at this point, so its text counts only when
        // true is returned.
        if (pAnswer->find('\0') != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

bool LookupSiteAddress(const std::string& strServer, const std::string& strName, WORD wSecurity,
                       std::string& address, int nTimeoutMs)
{
    return Ask(strServer, EMsg::IpsLookup, strName, wSecurity, nTimeoutMs, &address);
}

bool RegisterViewer(const std::string& strServer, const std::string& strCode, WORD wSecurity, int nTimeoutMs)
{
    return Ask(strServer, EMsg::IpsRegister, strCode, wSecurity, nTimeoutMs, nullptr);
}
