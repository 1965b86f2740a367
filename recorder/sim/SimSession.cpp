/*
 * Serves one accepted connection on a thread of its own. Run first takes the peer through LogIn,
 * then reads one message at a time and passes it to Handle, until the link ends, a message is
 * refused, the peer stays silent too long or a configured fault drops it. The search and live
 * objects are made when a request needs them and share m_output with the direct answers. Setup
 * requests also depend on the sealer that LogIn creates. Teardown ends by setting m_bFinished,
 * which lets the server destroy the session.
 */
#include "SimSession.h"

#include "NetCodes.h"
#include "internal/AtomicFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace felvorn;
using namespace win;
using Clock = std::chrono::steady_clock;

namespace {

// Passed as both timeouts of a log-in read, so the hello and the auth message each get the limit
// afresh.
constexpr int kLoginTimeoutMs = 5000;
// The library pings every two seconds; a peer silent for much longer is gone.
constexpr int kIdleTimeoutMs = 30000;

// Two lower-case digits per byte, high half first: 0x3f becomes "3f" and 0x05 keeps its leading
// zero as "05".
std::string Hex(std::span<const BYTE> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

// m_output is built from m_pSocket, so the socket has to stay declared before it in the class. The
// recorder and its configuration are held by reference and must outlive the session.
CSimSession::CSimSession(CSimRecorder& recorder, int fd)
    : m_recorder(recorder), m_config(recorder.Config()), m_pSocket(std::make_shared<CTcpSocket>(fd)),
      m_output(m_pSocket)
{
}

// Waits for Run to return, since destroying a std::thread that is still joinable terminates the
// process. The joinable test covers a session that was never started.
CSimSession::~CSimSession()
{
    Shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

// The thread works on this very object, so the session must stay where it is until the join. The
// server keeps it behind a unique_ptr for that.
void CSimSession::Start()
{
    m_thread = std::thread([this] { Run(); });
}

// May be called more than once and from different threads: by the server when it stops, by the
// destructor, and by Run itself at its end. Run's loops look at m_output.Alive() between reads.
void CSimSession::Shutdown()
{
    m_output.Shutdown();
}

void CSimSession::Run()
{
    // Blocks through the whole exchange, which is why the server counts the session as pending
    // until the next line, whether the log-in succeeded or not.
    const bool bLoggedIn = LogIn();
    m_bPending = false;
    if (bLoggedIn) {
        // Runs before the first read of the loop, so requests of the client wait until the flood
        // is over.
        if (m_config.faults.nStatusFlood > 0)
            FloodStatus(m_config.faults.nStatusFlood);
        // Taken after the flood, so nDropAfterMs does not include the time the flood needed.
        const auto loggedIn = Clock::now();
        // A drop after a kind of message goes to the session that gets one
        // first; the others to the first session that logs in.
        const std::string& dropMsg = m_config.faults.strDropAfterMsg;
        // The order of the test matters: TakeDrop uses up a drop, so it is not called here when
        // the drop is meant for a kind of message.
        const bool bDrop = dropMsg.empty() && m_recorder.TakeDrop();
        tagWIREHEADER header;
        std::vector<BYTE> payload;
        auto lastHeard = Clock::now();
        while (m_output.Alive()) {
            const int dropFrames = m_config.faults.nDropAfterFrames;
            // A positive frame count decides alone, otherwise the time does. With 0 frames and
            // 1000 ms, the first check after 1000 ms ends the session, about 200 ms late at worst
            // while the peer is silent.
            if (bDrop &&
                (dropFrames > 0 ? m_output.m_nFrames >= dropFrames
                                : Clock::now() - loggedIn > std::chrono::milliseconds(m_config.faults.nDropAfterMs))) {
                m_recorder.Print("DROP " + m_user.strName);
                break;
            }
            // The short first timeout brings the loop back to the drop and Alive tests even when
            // nothing arrives.
            const ERecv rc = m_pSocket->ReadMessage(header, payload, 200, 10000);
            if (rc == ERecv::Closed)
                break;
            if (rc == ERecv::Timeout) {
                // Measured from the last message, not from the last timeout, so the 200 ms waits
                // add up until the limit is passed.
                if (Clock::now() - lastHeard > std::chrono::milliseconds(kIdleTimeoutMs))
                    break;
                continue;
            }
            // Any message counts as a sign of life, a ping included.
            lastHeard = Clock::now();
            // False means the message did not decode, has an unexpected type or body, or could not
            // be answered. A request that is merely not permitted is answered and returns true.
            if (!Handle(header, payload)) {
                m_recorder.Print(std::string("BAD ") + MsgName(header.type));
                break;
            }
            // Tested after Handle, so the message has already been acted on when the link drops.
            // TakeDrop stands last, so a message of another kind does not use the drop up.
            if (!dropMsg.empty() && dropMsg == MsgName(header.type) && m_recorder.TakeDrop()) {
                m_recorder.Print("DROP " + m_user.strName);
                break;
            }
        }
    }
    // Streams stop before the link goes, so nothing sends into a closed socket.
    m_output.Shutdown();
    m_pSearch.reset();
    m_pLive.reset();
    m_pSocket->Close();
    // Set only after TakeSession succeeded, so each slot taken is given back once. This also
    // covers a log-in whose final Welcome could not be sent.
    if (m_strSessionUser) {
        m_recorder.ReleaseSession();
        m_recorder.Print("LOGOUT " + *m_strSessionUser);
    }
    // Must stay last: once it is true the server may destroy the session, and its join then waits
    // only for this thread to return.
    m_bFinished = true;
}

// The order is Hello, Challenge, Auth, Welcome. A refusal sends a Welcome with its reason, while a
// late, wrong or undecodable message ends the log-in without one. True is returned only when the
// accepting Welcome has been sent.
bool CSimSession::LogIn()
{
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    tagMSGHELLO hello;
    if (m_pSocket->ReadMessage(header, payload, kLoginTimeoutMs, kLoginTimeoutMs) != ERecv::Ok ||
        header.type != EMsg::Hello || !Decode(payload, hello))
        return false;
    // A name request takes the place of the log-in. False ends the connection after it, without a
    // session slot having been taken.
    if (hello.purpose == EPurpose::IpServer) {
        ServeIpServer(hello);
        return false;
    }
    // Reads and discards until the peer closes or the session is shut down; the one-second timeout
    // is there so that Alive is tested again. The connection counts as pending all this time.
    if (m_config.faults.bSilence) {
        // Says nothing at all: the library must give up by itself.
        while (m_pSocket->ReadMessage(header, payload, 1000, 1000) != ERecv::Closed && m_output.Alive()) {
        }
        return false;
    }
    tagMSGWELCOME welcome;
    // A configured value of 0 accepts whatever the hello carries; otherwise both must be equal.
    // With 5 configured, a hello with 4 is refused before a challenge is sent.
    if (m_config.wSecurity != 0 && hello.wSecurity != m_config.wSecurity) {
        m_recorder.Print("LOGIN " + hello.strUser + " security");
        welcome.wResult = STATEDEFINE_NET_LOGINFAIL;
        m_output.SendMsg(EMsg::Welcome, 0, welcome);
        return false;
    }
    const auto user = m_recorder.FindUser(hello.strUser);
    // An unknown user goes through the same steps, so the answer tells
    // nobody which names exist.
    std::string password;
    if (user)
        password = user->strPassword;
    else {
        // The random block in hex stands in for the password, so the check below has something to
        // compute with. The test of user there refuses the log-in in any case.
        LoginBlock unknown{};
        CLoginCrypto::RandomBytes(unknown);
        password = Hex(unknown);
    }
    tagMSGCHALLENGE challenge;
    // Drawn anew for each log-in, so an answer recorded from an earlier one does not match.
    CLoginCrypto::RandomBytes(challenge.serverNonce);
    if (!m_output.SendMsg(EMsg::Challenge, 0, challenge))
        return false;
    tagMSGAUTH auth;
    if (m_pSocket->ReadMessage(header, payload, kLoginTimeoutMs, kLoginTimeoutMs) != ERecv::Ok ||
        header.type != EMsg::Auth || !Decode(payload, auth))
        return false;
    // Computed from the values of the hello as received, so both sides must agree on the nonces,
    // the security value and the user name as well as the password.
    const LoginBlock expected =
        CLoginCrypto::ClientMac(password, challenge.serverNonce, hello.clientNonce, hello.wSecurity, hello.strUser);
    // An unknown name, the configured fault and a wrong password share one result code and one
    // printed line, so the client cannot tell them apart by these.
    if (!user || m_config.faults.bLoginFail || !CLoginCrypto::Equal(expected, auth.mac)) {
        m_recorder.Print("LOGIN " + hello.strUser + " refused");
        welcome.wResult = STATEDEFINE_NET_LOGINFAIL;
        m_output.SendMsg(EMsg::Welcome, 0, welcome);
        return false;
    }
    // Comes after the password check, so only a user who proved the password learns of the missing
    // authority.
    if (m_config.faults.bNoAuthority) {
        m_recorder.Print("LOGIN " + hello.strUser + " no authority");
        welcome.wResult = STATEDEFINE_NET_NOAUTHORITY;
        m_output.SendMsg(EMsg::Welcome, 0, welcome);
        return false;
    }
    // The slot is taken by a log-in that succeeded, never by a peer that has
    // only said hello: those cannot keep the users out.
    if (!m_recorder.TakeSession()) {
        m_recorder.Print("LOGIN " + hello.strUser + " busy");
        welcome.wResult = STATEDEFINE_NET_UNKNOWNERROR;
        m_output.SendMsg(EMsg::Welcome, 0, welcome);
        return false;
    }
    // Recorded right after the slot is taken, because Run releases the slot by this value alone.
    m_strSessionUser = hello.strUser;
    // A copy, so rights and channels stay as they were at log-in even if a new user file is taken
    // during the session.
    m_user = *user;
    welcome.wResult = STATEDEFINE_NET_CONNECTED;
    welcome.proof = CLoginCrypto::ServerProof(password, challenge.serverNonce, hello.clientNonce);
    welcome.nBoardType = m_config.nBoardType;
    welcome.nNetworkVersion = m_config.nNetworkVersion;
    welcome.byCameraCount = static_cast<BYTE>(m_config.nCameraCount);
    welcome.dwUnusedCameras = m_config.dwUnused;
    // Marks the cameras past the count as unused: with 4 cameras, (1 << 4) - 1 is 0xF and its
    // complement sets bits 4 to 31. A full count must skip this, since shifting a 32-bit value by
    // 32 is undefined.
    if (m_config.nCameraCount < NET_CAMERA_COUNT)
        welcome.dwUnusedCameras |= ~((1u << m_config.nCameraCount) - 1);
    welcome.byLevel = static_cast<BYTE>(m_user.nLevel);
    welcome.byRights = m_user.byRights;
    for (int c = 0; c < NET_CAMERA_COUNT; ++c)
        welcome.cameraNames[c] = m_config.cameras[c].strName;
    // Created before the Welcome goes out, so it exists by the time the first setup request
    // arrives. SetupGet and SetupPut use it without testing for it.
    m_sealer.emplace(CLoginCrypto::SessionKey(password, challenge.serverNonce, hello.clientNonce), true);
    m_recorder.Print("LOGIN " + m_user.strName + " ok");
    return m_output.SendMsg(EMsg::Welcome, 0, welcome);
}

// Encodes the status once and sends copies of it straight through the socket, past m_output. No
// request has been handled yet, so there is no search or live object that could send in between.
void CSimSession::FloodStatus(int nCount)
{
    tagMSGSTATUS status;
    status.stream = EStream::Live;
    status.wCode = static_cast<WORD>(m_config.faults.nStatusFloodCode);
    status.nCamera = -1;
    CWireWriter writer;
    Encode(writer, status);
    const std::vector<BYTE> one = BuildMessage(EMsg::Status, 0, writer.Data());
    // Sent in batches: one call per message would time the loop, not the client.
    constexpr int kBatch = 4096;
    // A line is printed when the total crosses a multiple of this: going from 999424 to 1003520
    // raises the quotient from 0 to 1 and prints 1000000. A batch is far smaller, so no multiple
    // is skipped.
    constexpr int kFloodMark = 1000000;
    std::vector<BYTE> batch;
    batch.reserve(one.size() * kBatch);
    int sent = 0;
    while (sent < nCount && m_output.Alive()) {
        // The last batch takes the rest: 10000 messages go out as 4096, 4096 and 1808.
        const int n = std::min(kBatch, nCount - sent);
        batch.clear();
        for (int i = 0; i < n; ++i)
            batch.insert(batch.end(), one.begin(), one.end());
        // A batch that fails is not added to sent, so the final line counts only batches that went
        // out whole.
        if (!m_pSocket->SendAll(batch, 5000))
            break;
        // How far the client has taken it, for a test that waits for a
        // flood of some size.
        if ((sent + n) / kFloodMark != sent / kFloodMark)
            m_recorder.Print("FLOODING " + std::to_string((sent + n) / kFloodMark * kFloodMark));
        sent += n;
    }
    m_recorder.Print("FLOOD " + std::to_string(sent));
}

// Answers a single request. A registration is printed and acknowledged but not stored, so a lookup
// finds only the names in the configuration. A message of another type gets no answer.
void CSimSession::ServeIpServer(const tagMSGHELLO&)
{
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    tagMSGNAME name;
    if (m_pSocket->ReadMessage(header, payload, kLoginTimeoutMs, kLoginTimeoutMs) != ERecv::Ok ||
        !Decode(payload, name))
        return;
    if (header.type == EMsg::IpsRegister) {
        m_recorder.Print("REGISTER " + name.strName + " " + m_pSocket->PeerAddress());
        m_output.Ack(header.dwRequest, 1);
        return;
    }
    if (header.type != EMsg::IpsLookup)
        return;
    for (const auto& [known, address] : m_config.ipNames) {
        if (known == name.strName) {
            // The first entry with the name wins. Its address travels as plain characters whose
            // length is that of the data, with no terminator.
            m_output.Ack(header.dwRequest, 1,
                         std::span<const BYTE>(reinterpret_cast<const BYTE*>(address.data()), address.size()));
            return;
        }
    }
    // Reached when no entry matched: the client gets a refusal instead of having to wait for a
    // timeout.
    m_output.Ack(header.dwRequest, 0);
}

CSimLive& CSimSession::Live()
{
    if (!m_pLive)
        m_pLive = std::make_unique<CSimLive>(m_recorder, m_output);
    return *m_pLive;
}

// Sent with request number 0, so the answer is identified by its code and camera, not by the
// request that caused it.
bool CSimSession::SendTools(int nCode, BYTE byCamera, std::span<const BYTE> data)
{
    tagMSGTOOLS tools;
    tools.wCode = static_cast<WORD>(nCode);
    tools.byCamera = byCamera;
    tools.data = data;
    return m_output.SendMsg(EMsg::Tools, 0, tools);
}

// An index outside 0 to 6 means that no right is needed: -1 lets everyone through, while 2 looks
// at byRights[2].
bool CSimSession::HasRight(int nRight) const
{
    return nRight < 0 || nRight >= 7 || m_user.byRights[nRight] != 0;
}

// Runs on the session's thread, one message at a time. False makes Run end the connection, so it
// is kept for messages that break the protocol or answers that cannot be sent.
bool CSimSession::Handle(const tagWIREHEADER& header, const std::vector<BYTE>& payload)
{
    const DWORD req = header.dwRequest;
    switch (header.type) {
    case EMsg::Ping:
        return m_output.Send(EMsg::Pong, 0, {});
    case EMsg::Pong:
        return true;

    // ---- Search ----
    case EMsg::SearchStart: {
        if (!payload.empty())
            return false;
        if (!HasRight(m_config.nRightSearch)) {
            m_output.Status(EStream::Search, STATEDEFINE_NET_NOAUTHORITY);
            return true;
        }
        // A repeated start keeps the existing search object and only sends the statuses again.
        if (!m_pSearch)
            m_pSearch = std::make_unique<CSimSearch>(m_recorder, m_output);
        m_output.Status(EStream::Search, STATEDEFINE_NET_CONNECTED);
        // The unused cameras are reported between the connected and the ready status, so the
        // client knows them by the time it is told to go on.
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            if (!m_config.CameraInUse(c))
                m_output.Status(EStream::Search, STATEDEFINE_NET_NOTUSED, c);
        m_output.Status(EStream::Search, STATEDEFINE_NET_READY);
        return true;
    }
    case EMsg::SearchStop:
        // Only playback stops. The search object stays, so later search requests are still served
        // without a new start.
        if (m_pSearch)
            m_pSearch->StopPlayback();
        return payload.empty();
    case EMsg::DateTableReq:
    case EMsg::TimeTableReq:
    case EMsg::MinuteTableReq: {
        tagMSGTABLEREQ msg;
        if (!Decode(payload, msg))
            return false;
        // Without a search object the request is dropped unanswered, but the link stays up.
        if (m_pSearch)
            m_pSearch->Table(header.type, msg);
        return true;
    }
    case EMsg::Move:
        // The message type to decode follows from the parameter of the handler named here, so a
        // new request needs only its case and a matching method.
        return SearchRequest(req, payload, &CSimSearch::Move);
    case EMsg::Play:
        return SearchRequest(req, payload, &CSimSearch::Play);
    case EMsg::Step:
        return SearchRequest(req, payload, &CSimSearch::Step);
    case EMsg::MovePos:
        return SearchRequest(req, payload, &CSimSearch::MovePos);
    case EMsg::MotionSearch:
        return SearchNotice(payload, &CSimSearch::MotionSearch);
    case EMsg::PosFields:
        return SearchNotice(payload, &CSimSearch::PosFields);
    case EMsg::TextSearch:
        return SearchNotice(payload, &CSimSearch::TextSearch);

    // ---- Live ----
    case EMsg::LiveStart:
    case EMsg::LiveStop: {
        tagMSGCAMERA msg;
        if (!Decode(payload, msg))
            return false;
        const int camera = msg.byCamera;
        // Uses m_pLive directly, not Live(), so that a stop does not create a live object just to
        // stop nothing.
        if (header.type == EMsg::LiveStop) {
            if (m_pLive)
                m_pLive->StopCamera(camera);
            return true;
        }
        // Rights come before the configuration: a user without the channel is told "no authority"
        // even for a camera that is not in use.
        if (!HasRight(m_config.nRightLive) || !m_user.byChannels[camera]) {
            m_output.Status(EStream::Live, STATEDEFINE_NET_NOAUTHORITY, camera);
            return true;
        }
        if (!m_config.CameraInUse(camera)) {
            m_output.Status(EStream::Live, STATEDEFINE_NET_NOTUSED, camera);
            return true;
        }
        Live().StartCamera(camera);
        return true;
    }
    case EMsg::StreamSpeed: {
        tagMSGSTREAMSPEED msg;
        if (!Decode(payload, msg))
            return false;
        m_recorder.Print("SPEED " + std::to_string(msg.byRateStep) + " " + std::to_string(msg.bySizeStep));
        Live().SetSpeed(msg.byRateStep, msg.bySizeStep);
        return true;
    }
    case EMsg::CameraMask: {
        tagMSGCAMERAMASK msg;
        if (!Decode(payload, msg))
            return false;
        m_recorder.Print("MASK " + std::string(msg.mask.chCamera, CAMERA_MASK_SIZE));
        Live().SetMask(msg.mask);
        return true;
    }
    case EMsg::Ptz: {
        tagMSGPTZ msg;
        if (!Decode(payload, msg))
            return false;
        // Commands 1 to 18 are accepted; 0 or 19 is acknowledged with 0, as is a missing right,
        // and the session goes on.
        const bool ok = HasRight(m_config.nRightPtz) && msg.nCommand >= 1 && msg.nCommand <= 18;
        if (ok)
            m_recorder.Print("PTZ " + std::to_string(msg.byCamera) + " " + std::to_string(msg.nCommand) + " " +
                             std::to_string(msg.nArgument) + " " + std::to_string(msg.nLast));
        return m_output.Ack(req, ok ? 1 : 0);
    }
    case EMsg::ImageInfo: {
        tagMSGIMAGEINFO msg;
        if (!Decode(payload, msg))
            return false;
        _tagCOLORHEADER color = m_recorder.GetColor(msg.byCamera);
        // Without the right, or when nothing is to be set, the answer carries the colours in
        // force, so the client sees what really applies.
        if (msg.bSet && HasRight(m_config.nRightPtz))
            color = m_recorder.SetColor(msg.byCamera, msg.color);
        std::array<BYTE, COLORHEADER_SIZE> bytes{};
        StoreColorHeader(color, bytes);
        return SendTools(STATEDEFINE_TOOLS_IMAGEINFO, msg.byCamera, bytes);
    }
    case EMsg::Relay: {
        tagMSGRELAY msg;
        if (!Decode(payload, msg))
            return false;
        // A negative relay number only asks for the states; otherwise the relay is set first. Both
        // ways end in the same answer.
        const RelayStates states =
            msg.nRelay >= 0 ? m_recorder.SetRelay(msg.nRelay, msg.nState) : m_recorder.GetRelays();
        if (msg.nRelay >= 0)
            m_recorder.Print("RELAY " + std::to_string(msg.nRelay) + " " + std::to_string(msg.nState ? 1 : 0));
        std::array<BYTE, RELAY_STATES_SIZE> bytes{};
        StoreRelayStates(states, bytes);
        return SendTools(STATEDEFINE_TOOLS_RELAYINFO, msg.byCamera, bytes);
    }
    case EMsg::SoundMode: {
        tagMSGSOUNDMODE msg;
        if (!Decode(payload, msg))
            return false;
        const int camera = msg.byCamera;
        const bool ok = m_config.CameraInUse(camera);
        if (ok) {
            Live().SetSound(camera, msg.byMode);
            m_recorder.Print("SOUND " + std::to_string(camera) + " " + std::to_string(msg.byMode));
        }
        return m_output.Ack(req, ok ? 1 : 0);
    }
    case EMsg::Speak: {
        tagMSGSPEAK msg;
        if (!Decode(payload, msg))
            return false;
        // Prints once when the running total enters a new block of 16000 bytes: from 15000, a
        // message of 2000 leads to 17000 and the quotient goes from 0 to 1. The total covers all
        // cameras.
        const std::size_t before = m_nSpeakBytes / 16000;
        m_nSpeakBytes += msg.pcm.size();
        if (m_nSpeakBytes / 16000 != before)
            m_recorder.Print("SPEAK " + std::to_string(msg.byCamera) + " " + std::to_string(m_nSpeakBytes));
        return true;
    }

    // ---- Setup ----
    case EMsg::SetupCheck:
        if (!payload.empty())
            return false;
        // First of two steps: the result is remembered, and SetupStart opens the setup only if it
        // is true. A start without a check before it is refused.
        m_bSetupPermitted = HasRight(m_config.nRightSetup);
        return m_output.Status(EStream::Setup,
                               m_bSetupPermitted ? STATEDEFINE_SETUP_PERMITTED : STATEDEFINE_NET_NOAUTHORITY);
    case EMsg::SetupStart:
        if (!payload.empty())
            return false;
        m_bSetupOpen = m_bSetupPermitted;
        m_output.Ack(req, m_bSetupOpen ? 1 : 0);
        if (m_bSetupOpen)
            m_output.Status(EStream::Setup, STATEDEFINE_NET_CONNECTED);
        return true;
    case EMsg::SetupStop:
        // Clears the permission too, so the next setup session has to begin with SetupCheck again.
        m_bSetupOpen = false;
        m_bSetupPermitted = false;
        return payload.empty();
    case EMsg::SetupGet: {
        tagMSGSETUPKIND msg;
        if (!Decode(payload, msg))
            return false;
        SetupGet(req, msg.byKind);
        return true;
    }
    case EMsg::SetupPut: {
        tagMSGSEALED msg;
        if (!Decode(payload, msg))
            return false;
        SetupPut(req, msg);
        return true;
    }
    default:
        return false;
    }
}

// The acknowledgement goes first, and the sealed file and a status follow only if it was 1. It is
// 0 while setup is closed, for an unknown kind, or when the settings file cannot be read or
// exceeds WIRE_MAX_SETUP_FILE.
void CSimSession::SetupGet(DWORD dwRequest, BYTE byKind)
{
    std::string bytes;
    bool ok = m_bSetupOpen && (byKind == SETUP_GET_SETTINGS || byKind == SETUP_GET_USERS);
    if (ok && byKind == SETUP_GET_SETTINGS)
        ok = win::internal::ReadWholeFile(m_recorder.SettingsPath(), bytes) && bytes.size() <= WIRE_MAX_SETUP_FILE;
    if (ok && byKind == SETUP_GET_USERS)
        bytes = m_recorder.BuildUserFile();
    m_output.Ack(dwRequest, ok ? 1 : 0);
    if (!ok)
        return;
    const auto sealed = m_sealer->Seal(byKind, {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    tagMSGSEALED file;
    file.byKind = byKind;
    file.sealed = sealed;
    m_output.SendMsg(EMsg::SetupFile, 0, file);
    m_recorder.Print(std::string("DOWNLOAD ") + (byKind == SETUP_GET_SETTINGS ? "settings " : "users ") +
                     std::to_string(bytes.size()));
    // The users' closing status also tells the client whether the recorder has 16 or 32 channels.
    const int done = m_recorder.Has16Channels() ? STATEDEFINE_SETUP_DONE16 : STATEDEFINE_SETUP_DONE32;
    m_output.Status(EStream::Setup, byKind == SETUP_GET_SETTINGS ? STATEDEFINE_SETUP_DATA1 : done);
}

// Nothing is stored unless setup is open, the kind is known and the sealed data opens. The
// acknowledgement waits for the outcome of the storing, so a 1 means the file was taken.
void CSimSession::SetupPut(DWORD dwRequest, const tagMSGSEALED& msg)
{
    std::vector<BYTE> plain;
    bool ok = m_bSetupOpen && (msg.byKind == SETUP_PUT_SETTINGS || msg.byKind == SETUP_PUT_USERS) &&
              m_sealer->Open(msg.byKind, msg.sealed, plain);
    // Looks into plain without copying, so it has to be made after Open has filled the vector, and
    // plain must not change while it is used.
    const std::string_view bytes(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (ok && msg.byKind == SETUP_PUT_SETTINGS)
        ok = win::internal::WriteFileAtomic(m_recorder.SettingsPath(), bytes, 0600);
    if (ok && msg.byKind == SETUP_PUT_USERS)
        ok = m_recorder.TakeUserFile(bytes);
    m_output.Ack(dwRequest, ok ? 1 : 0);
    m_recorder.Print(std::string("UPLOAD ") + (msg.byKind == SETUP_PUT_SETTINGS ? "settings " : "users ") +
                     (ok ? std::to_string(plain.size()) : std::string("refused")));
    if (ok)
        m_output.Status(EStream::Setup,
                        m_recorder.Has16Channels() ? STATEDEFINE_SETUP_DONE16 : STATEDEFINE_SETUP_DONE32);
}
