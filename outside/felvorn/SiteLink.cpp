/*
 * Keeps one site's connection to its recorder and turns what arrives into client callbacks.
 * RunLink waits until a session wants the link, logs in and runs ReadLoop; Handle checks each
 * message and queues it in m_lanes, and the RunDelivery threads take the items and call the
 * client. Live frames go to a lane chosen by camera, and what needs the site's overall order goes
 * to the ordered lane. What the client asked for is kept under m_mutex, so that OnUp can send it
 * again after each log-in. SignalStop has to come before Join.
 */
#include "SiteLink.h"

#include "IpServerClient.h"
#include "Paths.h"
#include "internal/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sched.h>

using namespace win;
using namespace felvorn;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kLoginTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 5000;
constexpr int kMessageRestMs = 10000;
// Pinging after 2 seconds without sending gives a living but idle recorder several chances to
// answer before 10 seconds of silence end the link.
constexpr auto kPingAfter = milliseconds(2000);
constexpr auto kDeadAfter = milliseconds(10000);
constexpr int kSetupPutTimeoutMs = 15000;
// While the callbacks keep up, live pictures wait for them: past
// kLivePauseBytes the reading (and the recorder's sending with it) pauses
// until the queue is half that. Callbacks that take no picture for a whole
// kLiveStall (a box open in the window) no longer hold the link; slow ones on
// a busy machine still do, as long as they keep taking. The reading goes on and
// live pictures are dropped (until the next key frame) while
// kLiveBacklogBytes wait. Search pictures always stop the reading instead.
constexpr std::size_t kLivePauseBytes = 4u << 20;
constexpr auto kLiveStall = milliseconds(250);
constexpr std::size_t kLiveBacklogBytes = 32u << 20;
// While a lane has nothing to deliver, the reading goes on up to this: the
// cameras' pictures come in turn, so a lane behind the others for a moment
// would otherwise leave them idle (a processor unused) until it catches up.
constexpr std::size_t kLiveHungryBytes = 2 * kLivePauseBytes;
constexpr std::size_t kMaxBacklogBytes = 128u << 20;
// What a queued message costs besides its payload: its queue entry and the
// allocations behind it, rounded up. Small messages (states above all) count
// against the same bound as pictures, so a flood of them stops the reading
// instead of growing the queue.
constexpr std::size_t kQueuedMessageCost = 256;

// One map key for a stream and camera: stream value 2 with camera 5 gives 133. The factor leaves
// room for cameras 0 to 63, so the keys of two streams cannot meet.
int StreamKey(EStream stream, int camera)
{
    return static_cast<int>(stream) * 64 + camera;
}

// The pointer leads into the caller's struct, so the struct has to live until the callback
// returns.
const BYTE* InfoOf(const tagFRAME_TIME& time)
{
    return reinterpret_cast<const BYTE*>(&time);
}

constexpr int kTimeLength = static_cast<int>(FRAME_TIME_SIZE);

constexpr int kOrdered = CDeliveryLanes<int>::ORDERED;

} // namespace

int CSiteLink::LaneCount()
{
    // As many lanes as processors this process may run on: more would only
    // take turns on them. A site uses only the lanes of its live cameras.
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        processors = CPU_COUNT(&set);
    if (processors <= 0)
        processors = static_cast<int>(std::thread::hardware_concurrency());
    // The upper bound also keeps every lane number within 0..31, which the bit mask
    // m_uLanesStarted depends on.
    return std::clamp(processors, 1, NET_CAMERA_COUNT);
}

// The line states number one more than the lanes: the last belongs to the ordered lane. Both
// vectors take their size from m_lanes, so m_lanes has to be declared ahead of them in the class.
CSiteLink::CSiteLink(int nSite, tagSITECONFIG config, std::shared_ptr<CNetCore> pCore)
    : m_nSite(nSite), m_pCore(std::move(pCore)), m_config(std::move(config)), m_lanes(LaneCount()),
      m_vLineStates(static_cast<std::size_t>(m_lanes.LaneCount()) + 1),
      m_vLaneThreads(static_cast<std::size_t>(m_lanes.LaneCount()))
{
    // Names start as empty strings, not null pointers, because CameraName and OnUp dereference
    // them before anything is known.
    for (auto& name : m_names)
        name = std::make_shared<const std::string>();
}

CSiteLink::~CSiteLink()
{
    // Each running thread holds a reference to the link, so the last reference may be let go by
    // one of those threads as it ends. Join then finds its own thread and detaches it.
    SignalStop();
    Join();
}

void CSiteLink::Start()
{
    // shared_from_this needs an owning shared_ptr, so this cannot be done in the constructor. The
    // reference in each thread keeps the link alive until that thread's function ends.
    auto self = shared_from_this();
    m_linkThread = std::thread([self] { self->RunLink(); });
    std::lock_guard lock(m_threadsMutex);
    m_orderedThread = std::thread([self] { self->RunDelivery(kOrdered); });
}

void CSiteLink::SignalStop()
{
    {
        // The microphone goes first: its callback holds this object by raw pointer and must not
        // outlive it.
        std::lock_guard lock(m_speakMutex);
        m_pSpeak.reset();
    }
    // The flag is raised under the mutex the connection thread waits with,
    // so that a thread between testing it and going to sleep cannot miss the
    // wake-up; the delivery threads wait in the lanes, stopped on their own.
    std::shared_ptr<CTcpSocket> socket;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        // The socket is copied so that it can be shut down outside the mutex. Without the shutdown
        // the connection thread would sit in a read or a log-in step until its time limit.
        socket = m_pSocket;
    }
    m_lanes.Stop();
    if (socket)
        socket->Shutdown();
    m_cvLink.notify_all();
    m_cvPending.notify_all();
}

void CSiteLink::Join()
{
    // Once stopped no lane thread starts any more (Enqueue asks under the
    // same mutex), so the threads taken here are all there will be.
    std::vector<std::thread> threads;
    // Moving the threads out makes a second Join harmless: the members left behind are no longer
    // joinable. The destructor counts on this after an explicit Join.
    threads.push_back(std::move(m_linkThread));
    {
        // The mutex is held only while the threads are taken. Joining under it could hang, because
        // the connection thread may be waiting for the same mutex in Enqueue.
        std::lock_guard lock(m_threadsMutex);
        threads.push_back(std::move(m_orderedThread));
        for (std::thread& lane : m_vLaneThreads)
            threads.push_back(std::move(lane));
    }
    const auto self = std::this_thread::get_id();
    for (std::thread& thread : threads) {
        if (!thread.joinable())
            continue;
        // Uninitialize from inside one of this site's callbacks: the thread
        // ends by itself once the callback returns (it holds the link).
        if (thread.get_id() == self)
            thread.detach();
        else
            thread.join();
    }
}

// ---- Sessions -------------------------------------------------------------------

void CSiteLink::StartSearch()
{
    bool bUp;
    {
        // The wish is recorded and m_bUp read under one lock, and OnUp does the reverse under the
        // same lock. So either OnUp sees m_bSearch and sends the start, or the link is already up
        // and it is sent below.
        std::lock_guard lock(m_mutex);
        m_bSearch = true;
        // Lets RunLink try again after a refused log-in. Clearing the next flag as well means the
        // new session is told about a failure that older sessions have already heard of.
        m_bRefused = false;
        m_bFailureReported = false;
        bUp = m_bUp;
    }
    m_cvLink.notify_all();
    if (bUp)
        Send(EMsg::SearchStart, {});
}

void CSiteLink::StopSearch()
{
    {
        std::lock_guard lock(m_mutex);
        m_bSearch = false;
    }
    // The recorder is told first and the queue emptied second, so that pictures arriving while the
    // message goes out are removed too. With the link down nothing is sent.
    Send(EMsg::SearchStop, {});
    // What the recorder sent for the search before it stopped is not
    // delivered any more.
    m_lanes.EraseOrderedIf([](const tagDELIVERY& item) { return item.stream == EStream::Search; });
}

void CSiteLink::LiveChanged()
{
    const DWORD cameras = m_pCore->StartedCameras(m_nSite);
    DWORD start = 0, stop = 0;
    {
        std::lock_guard lock(m_mutex);
        const DWORD added = cameras & ~m_dwLiveCameras;
        m_dwLiveCameras = cameras;
        // Only an added camera renews a refused log-in; stopping one must not set off another
        // attempt.
        if (added) {
            m_bRefused = false;
            m_bFailureReported = false;
        }
        // With cameras 1 and 2 wanted (binary 0110) and 0 and 1 sent (0011), start becomes 0100
        // and stop 0001, while camera 1 runs on untouched. With the link down nothing is worked
        // out, since OnUp starts the whole mask.
        if (m_bUp) {
            start = cameras & ~m_dwLiveSent;
            stop = m_dwLiveSent & ~cameras;
            // Recorded before the messages go out, so that a second call meanwhile does not send
            // the same changes again.
            m_dwLiveSent = cameras;
        }
    }
    m_cvLink.notify_all();
    for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
        tagMSGCAMERA msg;
        msg.byCamera = static_cast<BYTE>(c);
        if (start & (1u << c))
            SendMsg(EMsg::LiveStart, msg);
        if (stop & (1u << c))
            SendMsg(EMsg::LiveStop, msg);
    }
}

void CSiteLink::SetSearchOverlay(bool bOn)
{
    // DeliverFrame reads this for each search frame, so the change also applies to frames already
    // queued.
    m_bSearchOverlay = bOn;
}

void CSiteLink::SetLiveTimeOut(bool bOn, int nTenths)
{
    std::lock_guard lock(m_mutex);
    // Zero or negative tenths switch the limit off; with a limit of 0 ms ReadLoop would drop the
    // link at the first moment without a message.
    m_bLiveTimeOut = bOn && nTenths > 0;
    m_nLiveTimeOutTenths = nTenths;
}

// ---- Requests -------------------------------------------------------------------

bool CSiteLink::Send(EMsg type, std::span<const BYTE> payload)
{
    // The socket is copied under the mutex and used after it is released: SendAll may block for up
    // to 5 seconds, and the reading thread needs m_mutex for each message. The shared pointer
    // keeps the socket alive if OnDown drops it meanwhile.
    std::shared_ptr<CTcpSocket> socket;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bUp || !m_pSocket)
            return false;
        socket = m_pSocket;
        m_tpLastSent = Clock::now();
    }
    // Request number 0 marks a message whose answer nobody waits for. False means that the link
    // was down or the sending failed.
    return socket->SendAll(BuildMessage(type, 0, payload), kSendTimeoutMs);
}

int CSiteLink::Request(EMsg type, std::span<const BYTE> payload, int nTimeoutMs, std::vector<BYTE>* pExtra)
{
    // Blocks the caller until Handle, on the connection thread, stores the answer. It must not be
    // called from that thread, which would wait for itself until the time runs out. A result of 0
    // covers a link that is down, a failed send, a time-out and a refusal by the recorder.
    std::shared_ptr<CTcpSocket> socket;
    DWORD id;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bUp || !m_pSocket)
            return 0;
        socket = m_pSocket;
        id = m_dwNextRequest++;
        // Number 0 is skipped when the counter wraps, because Send uses it: after 4294967295 comes
        // 1.
        if (m_dwNextRequest == 0)
            m_dwNextRequest = 1;
        // The entry has to exist before the message leaves. The Ack may arrive before SendAll
        // returns, and Handle discards an Ack without an entry.
        m_mapPending[id] = {};
        m_tpLastSent = Clock::now();
    }
    if (!socket->SendAll(BuildMessage(type, id, payload), kSendTimeoutMs)) {
        std::lock_guard lock(m_mutex);
        m_mapPending.erase(id);
        return 0;
    }
    std::unique_lock lock(m_mutex);
    const auto deadline = Clock::now() + milliseconds(nTimeoutMs);
    // The condition is tested before the first sleep, so an answer that came between sending and
    // locking is not missed. A stop or a lost link ends the wait early.
    m_cvPending.wait_until(lock, deadline, [&] {
        const auto it = m_mapPending.find(id);
        return m_bStop || !m_bUp || it == m_mapPending.end() || it->second.bDone;
    });
    const auto it = m_mapPending.find(id);
    int result = 0;
    if (it != m_mapPending.end()) {
        // An answer that did arrive counts even if the link has gone down since.
        if (it->second.bDone) {
            result = it->second.nResult;
            if (pExtra)
                *pExtra = std::move(it->second.extra);
        }
        // Erased in every case, so an Ack that comes after the time-out finds nothing to fill.
        m_mapPending.erase(it);
    }
    return result;
}

int CSiteLink::SetStreamSpeed(int nRateStep, int nSizeStep)
{
    tagMSGSTREAMSPEED speed;
    // Clamped before the cast to a byte, which would wrap: -1 becomes 0 and not 255, and 12
    // becomes 9.
    speed.byRateStep = static_cast<BYTE>(std::clamp(nRateStep, 0, 9));
    speed.bySizeStep = static_cast<BYTE>(std::clamp(nSizeStep, 0, 3));
    {
        std::lock_guard lock(m_mutex);
        m_speed = speed;
    }
    SendMsg(EMsg::StreamSpeed, speed);
    // Succeeds with the link down as well: the value is kept in m_speed and OnUp sends it.
    return 1;
}

int CSiteLink::SetCameraMask(const CameraOnOffMask& mask)
{
    {
        // Kept first and sent second, so that OnUp has the mask for the next link whether or not
        // this sending succeeds.
        std::lock_guard lock(m_mutex);
        m_mask = mask;
    }
    tagMSGCAMERAMASK msg;
    msg.mask = mask;
    SendMsg(EMsg::CameraMask, msg);
    return 1;
}

int CSiteLink::SetSoundMode(int nCamera, int nMode, int nBufferFactor)
{
    tagMSGSOUNDMODE msg;
    msg.byCamera = static_cast<BYTE>(nCamera);
    msg.byMode = static_cast<BYTE>(nMode);
    // The recorder is asked before anything changes here, so a refusal leaves the microphone and
    // the list of sound cameras as they were.
    int result = RequestMsg(EMsg::SoundMode, msg);
    if (!result)
        return 0;
    {
        std::lock_guard lock(m_speakMutex);
        // One microphone: a new camera to speak to takes it over.
        if (m_pSpeak && (m_nSpeakCamera == nCamera || nMode >= 2)) {
            // Also reached when the speaking camera itself goes to mode 0 or 1. Merely listening
            // to another camera leaves the microphone where it is.
            m_pSpeak.reset();
            m_nSpeakCamera = -1;
        }
        if (nMode >= 2) {
            // The callback must not take m_speakMutex, since captures are started and destroyed
            // while that mutex is held.
            auto capture = std::make_unique<CSpeakCapture>(
                [this, nCamera](std::span<const BYTE> pcm) {
                    tagMSGSPEAK speak;
                    speak.byCamera = static_cast<BYTE>(nCamera);
                    speak.pcm = pcm;
                    SendMsg(EMsg::Speak, speak);
                },
                nBufferFactor);
            if (capture->Start()) {
                m_pSpeak = std::move(capture);
                m_nSpeakCamera = nCamera;
            } else {
                // Speaking without a microphone: the recorder goes back to silence.
                result = 0;
            }
        }
    }
    if (!result) {
        // Takes back the mode the recorder has just accepted. Its answer is not looked at: the
        // call returns 0 either way, and the camera is recorded below as silent.
        msg.byMode = 0;
        RequestMsg(EMsg::SoundMode, msg);
        nMode = 0;
    }
    std::lock_guard lock(m_mutex);
    // This mask decides whether the sound callback hears that the link came up or went down. Modes
    // 1 to 3 all set the camera's bit.
    if (nMode == 0)
        m_dwSoundCameras &= ~(1u << nCamera);
    else
        m_dwSoundCameras |= 1u << nCamera;
    return result;
}

// ---- Setup ------------------------------------------------------------------------

int CSiteLink::StartSetup(const char* pszUser, const char* pszPassword)
{
    bool bUp, bPermitted;
    {
        std::lock_guard lock(m_mutex);
        // New credentials replace the site's for later log-ins too, not only for this setup
        // session.
        if (pszUser && *pszUser)
            m_config.strUser = pszUser;
        if (pszPassword && *pszPassword)
            m_config.strPassword = pszPassword;
        m_bSetupWanted = true;
        m_bRefused = false;
        m_bFailureReported = false;
        bUp = m_bUp;
        bPermitted = m_bSetupPermitted;
    }
    m_cvLink.notify_all();
    if (!bUp)
        return 1; // the recorder asks for the setup log-in once the link is up
    // With permission already given the session starts at once and the recorder's answer is
    // returned. Otherwise the 1 below means only that the client is being asked for the log-in,
    // through its setup callback.
    if (bPermitted)
        return Request(EMsg::SetupStart, {}, 5000);
    EnqueueStatus(EStream::Setup, STATEDEFINE_SETUP_LOGIN);
    return 1;
}

int CSiteLink::CheckSetupLogin(const char* pszUser, const char* pszPassword)
{
    bool bUp;
    {
        std::lock_guard lock(m_mutex);
        if (pszUser && *pszUser)
            m_config.strUser = pszUser;
        if (pszPassword && *pszPassword)
            m_config.strPassword = pszPassword;
        m_bRefused = false;
        m_bFailureReported = false;
        bUp = m_bUp;
        // Set under the same lock that read m_bUp, so the check is sent either by OnUp or at the
        // end of this method, not by both. A pending check is also enough to make RunLink open the
        // link.
        if (!bUp)
            m_bCheckPending = true;
    }
    m_cvLink.notify_all();
    if (!bUp)
        return 1;
    return Send(EMsg::SetupCheck, {}) ? 1 : 0;
}

int CSiteLink::RequestSetupData(int nKind, const char* pszPath)
{
    if (nKind < SETUP_GET_SETTINGS || nKind > SETUP_PUT_USERS || !pszPath || !*pszPath)
        return 0;
    tagMSGSETUPKIND kind;
    kind.byKind = static_cast<BYTE>(nKind);
    if (nKind == SETUP_GET_SETTINGS || nKind == SETUP_GET_USERS) {
        {
            std::lock_guard lock(m_mutex);
            // OnSetupFile looks the path up on the connection thread, so it has to be stored
            // before the request goes out. A second fetch of the same kind replaces it.
            m_strSetupPath[nKind] = pszPath;
        }
        return RequestMsg(EMsg::SetupGet, kind, 5000);
    }
    std::string bytes;
    // An unreadable or oversized file is refused here, before the recorder is asked for anything.
    if (!win::internal::ReadWholeFile(win::NativePath(pszPath), bytes) || bytes.size() > WIRE_MAX_SETUP_FILE)
        return 0;
    std::vector<BYTE> sealed;
    {
        // Sealing needs the mutex because OnSetupFile opens files with the same sealer and OnDown
        // discards it. The key belongs to one log-in, so without a link there is nothing to seal
        // with.
        std::lock_guard lock(m_mutex);
        if (!m_sealer || !m_bUp)
            return 0;
        sealed = m_sealer->Seal(kind.byKind, {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    }
    tagMSGSEALED msg;
    msg.byKind = kind.byKind;
    msg.sealed = sealed;
    return RequestMsg(EMsg::SetupPut, msg, kSetupPutTimeoutMs);
}

void CSiteLink::StopSetup()
{
    bool bWasActive;
    {
        std::lock_guard lock(m_mutex);
        // A check that is still pending does not count: it was never sent, so the recorder has
        // nothing to stop.
        bWasActive = m_bSetupWanted || m_bSetupPermitted;
        m_bSetupWanted = false;
        m_bSetupPermitted = false;
        m_bCheckPending = false;
    }
    if (bWasActive)
        Send(EMsg::SetupStop, {});
}

// ---- Log-in results -------------------------------------------------------------------

int CSiteLink::BoardType() const
{
    std::lock_guard lock(m_mutex);
    return m_nBoardType;
}

int CSiteLink::NetworkVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_nNetworkVersion;
}

int CSiteLink::Authority(int nRight) const
{
    std::lock_guard lock(m_mutex);
    // The rights of the last log-in stay readable after the link drops; -1 is left for a site that
    // has not logged in yet or a right out of range.
    if (!m_bHaveRights || nRight < 0 || nRight >= WIRE_RIGHT_COUNT)
        return -1;
    return m_byRights[nRight] ? 1 : 0;
}

const char* CSiteLink::CameraName(int nCamera) const
{
    if (nCamera < 0 || nCamera >= NET_CAMERA_COUNT)
        return "";
    std::lock_guard lock(m_mutex);
    // The pointer outlives the lock because OnUp moves a replaced string to m_vOldNames instead of
    // freeing it.
    return m_names[nCamera]->c_str();
}

std::string CSiteLink::ConfigAddress() const
{
    std::lock_guard lock(m_mutex);
    return m_config.strAddress;
}

void CSiteLink::PosPointer(int* pIndex, char* pszPosition) const
{
    std::lock_guard lock(m_posMutex);
    if (pIndex)
        *pIndex = m_nPosIndex;
    if (pszPosition) {
        // The caller's buffer holds 256 bytes.
        const std::size_t n = std::min(m_strPos.size(), WIRE_MAX_POS_TEXT);
        std::memcpy(pszPosition, m_strPos.data(), n);
        pszPosition[n] = 0;
    }
}

// ---- Connection thread ----------------------------------------------------------------

bool CSiteLink::WantedLocked() const
{
    // The caller holds m_mutex. A refused log-in outweighs every wish, and a sound mode alone does
    // not open the link.
    return !m_bRefused && (m_bSearch || m_dwLiveCameras != 0 || m_bSetupWanted || m_bCheckPending);
}

void CSiteLink::WaitStopFor(milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    // Only a stop cuts the pause short. A session started meanwhile wakes the thread, but the
    // condition sends it back to sleep for the rest.
    m_cvLink.wait_for(lock, delay, [this] { return m_bStop.load(); });
}

bool CSiteLink::ResolveAddress(std::string& host, int& port)
{
    std::string address;
    int method;
    {
        // The settings are copied so that the lookup below runs without the mutex. RunLink
        // resolves before each attempt, so a method-2 site whose address has changed is found at
        // the next reconnect. The port comes from the site's settings in both cases.
        std::lock_guard lock(m_mutex);
        address = m_config.strAddress;
        method = m_config.nMethod;
        port = m_config.nPort;
    }
    if (method != 2) {
        host = address;
        return !host.empty();
    }
    std::string server, code;
    int interval;
    m_pCore->GetIpServer(server, code, interval);
    return !server.empty() && LookupSiteAddress(server, address, m_pCore->Security(), host, kConnectTimeoutMs);
}

CSiteLink::ELogin CSiteLink::LogIn(CTcpSocket& socket, tagMSGWELCOME& welcome, LoginBlock& key)
{
    // Four messages: Hello with the user and a fresh nonce, Challenge with the recorder's nonce,
    // Auth with a MAC computed from the password and both nonces, and Welcome with the result and
    // the recorder's proof. Failed makes RunLink try again later; Refused makes it wait for the
    // client.
    std::string user, password;
    {
        std::lock_guard lock(m_mutex);
        user = m_config.strUser;
        password = m_config.strPassword;
    }
    tagMSGHELLO hello;
    hello.wSecurity = m_pCore->Security();
    hello.purpose = EPurpose::Recorder;
    hello.strUser = user.substr(0, WIRE_MAX_USER);
    if (!CLoginCrypto::RandomBytes(hello.clientNonce))
        return ELogin::Failed;
    if (!socket.SendAll(MakeMessage(EMsg::Hello, 0, hello), kLoginTimeoutMs))
        return ELogin::Failed;

    tagWIREHEADER header;
    std::vector<BYTE> payload;
    tagMSGCHALLENGE challenge;
    if (socket.ReadMessage(header, payload, kLoginTimeoutMs, kLoginTimeoutMs) != ERecv::Ok)
        return ELogin::Failed;
    if (header.type == EMsg::Welcome) {
        // Refused before any challenge (a wrong security code, an unknown user).
        if (Decode(payload, welcome) && welcome.wResult != STATEDEFINE_NET_CONNECTED)
            return ELogin::Refused;
        // A Welcome that reports success at this point would skip the exchange of proofs, so it
        // counts as a failed attempt.
        return ELogin::Failed;
    }
    if (header.type != EMsg::Challenge || !Decode(payload, challenge))
        return ELogin::Failed;

    tagMSGAUTH auth;
    // Uses hello.strUser and not user: the name may have been cut to WIRE_MAX_USER, and both sides
    // have to compute over the same characters.
    auth.mac = CLoginCrypto::ClientMac(password, challenge.serverNonce, hello.clientNonce, hello.wSecurity,
                                       hello.strUser);
    if (!socket.SendAll(MakeMessage(EMsg::Auth, 0, auth), kLoginTimeoutMs))
        return ELogin::Failed;
    if (socket.ReadMessage(header, payload, kLoginTimeoutMs, kLoginTimeoutMs) != ERecv::Ok ||
        header.type != EMsg::Welcome || !Decode(payload, welcome))
        return ELogin::Failed;
    if (welcome.wResult != STATEDEFINE_NET_CONNECTED)
        return ELogin::Refused;
    // The recorder must know the password too.
    const LoginBlock proof = CLoginCrypto::ServerProof(password, challenge.serverNonce, hello.clientNonce);
    if (!CLoginCrypto::Equal(proof, welcome.proof)) {
        // RunLink passes wResult on to the client, so the recorder's "connected" has to be
        // replaced here.
        welcome.wResult = STATEDEFINE_NET_LOGINFAIL;
        return ELogin::Refused;
    }
    // Both nonces enter the key, so each log-in gets its own.
    key = CLoginCrypto::SessionKey(password, challenge.serverNonce, hello.clientNonce);
    return ELogin::Ok;
}

void CSiteLink::RunLink()
{
    // A recorder that cannot be reached is tried again after 1, 2, 4 and then every 5 seconds.
    // After a link that was up the pauses start at half a second.
    auto backoff = milliseconds(1000);
    while (!m_bStop) {
        {
            std::unique_lock lock(m_mutex);
            // Wishes are looked at only between links: a link that is up stays up when its last
            // session stops.
            m_cvLink.wait(lock, [this] { return m_bStop || WantedLocked(); });
        }
        if (m_bStop)
            break;

        std::string host;
        int port = 0;
        auto socket = std::make_shared<CTcpSocket>();
        tagMSGWELCOME welcome;
        LoginBlock key{};
        ELogin login = ELogin::Failed;
        if (ResolveAddress(host, port) && socket->Connect(host, port, kConnectTimeoutMs)) {
            {
                std::lock_guard lock(m_mutex);
                m_pSocket = socket; // so that SignalStop can wake the log-in
            }
            // Tested again now that the socket is published: a SignalStop that ran just before
            // found no socket to shut down, and the log-in would otherwise go through its time
            // limits.
            if (!m_bStop)
                login = LogIn(*socket, welcome, key);
        }
        if (login == ELogin::Ok) {
            OnUp(welcome, key);
            ReadLoop();
            OnDown(true);
            backoff = milliseconds(500);
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_pSocket.reset();
            }
            if (m_bStop)
                break;
            if (login == ELogin::Refused) {
                // No retry until the client starts a session again.
                {
                    std::lock_guard lock(m_mutex);
                    m_bRefused = true;
                }
                // The report comes before the pending check is cleared, because ReportToSessions
                // reads that flag to decide whether the setup callback is told.
                ReportToSessions(welcome.wResult, false);
                {
                    std::lock_guard lock(m_mutex);
                    m_bCheckPending = false;
                }
                // Skips the pause: with m_bRefused set the thread sleeps at the top of the loop
                // until a session start clears it.
                continue;
            }
            OnDown(false);
        }
        WaitStopFor(backoff);
        backoff = std::min(backoff * 2, milliseconds(5000));
    }
    std::lock_guard lock(m_mutex);
    m_bUp = false;
    m_pSocket.reset();
    // Requests still waiting see the stop and return 0.
    m_cvPending.notify_all();
}

void CSiteLink::OnUp(const tagMSGWELCOME& welcome, const LoginBlock& key)
{
    bool bLive, bSearch, bSound, bSetupAsk, bCheck;
    DWORD live;
    std::optional<tagMSGSTREAMSPEED> speed;
    std::optional<CameraOnOffMask> mask;
    {
        // Raising m_bUp and copying the wishes form one locked step. A request made earlier is in
        // the copies and sent below; one made later finds the link up and sends itself.
        std::lock_guard lock(m_mutex);
        m_nBoardType = welcome.nBoardType;
        m_nNetworkVersion = welcome.nNetworkVersion;
        m_byRights = welcome.byRights;
        m_bHaveRights = true;
        for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
            if (*m_names[c] != welcome.cameraNames[c]) {
                // Clients may still hold the old pointer from CameraName, so the string is kept.
                // An unchanged name keeps its pointer.
                m_vOldNames.push_back(m_names[c]);
                m_names[c] = std::make_shared<const std::string>(welcome.cameraNames[c]);
            }
        }
        m_sealer.emplace(key, false);
        m_bUp = true;
        m_bFailureReported = false;
        // Permission was given for the previous link only; the recorder has to grant it again.
        m_bSetupPermitted = false;
        // Without fresh times ReadLoop would measure the silence since the previous link and could
        // give this one up at once.
        m_tpLastSent = m_tpLastReceived = Clock::now();
        // Noted as sent although the messages follow below, so that a LiveChanged call in between
        // sends only its own difference.
        m_dwLiveSent = m_dwLiveCameras;
        live = m_dwLiveCameras;
        bLive = live != 0;
        bSearch = m_bSearch;
        bSound = m_dwSoundCameras != 0;
        bSetupAsk = m_bSetupWanted;
        bCheck = m_bCheckPending;
        m_bCheckPending = false;
        speed = m_speed;
        mask = m_mask;
    }
    // Decoders start afresh: predicted frames of the old link are gone.
    m_mapSearchDecoders.clear();
    // The live and sound decoders belong to the delivery threads, so they are dropped through an
    // ordered item, behind whatever the old link left in the queue. The search decoders are used
    // on this thread alone and need neither the queue nor a lock.
    tagDELIVERY reset;
    reset.kind = EItem::ResetDecoders;
    Enqueue(std::move(reset));

    if (bLive) {
        // Queued before any start message is sent, so the client hears of the connection ahead of
        // the first picture.
        EnqueueStatus(EStream::Live, STATEDEFINE_NET_CONNECTED);
        EnqueueStatus(EStream::Tools, STATEDEFINE_NET_CONNECTED);
    }
    if (bSound)
        EnqueueStatus(EStream::Sound, STATEDEFINE_NET_CONNECTED);
    if (bSetupAsk)
        EnqueueStatus(EStream::Setup, STATEDEFINE_SETUP_LOGIN);

    // The kept settings go out ahead of the camera starts, so they are there before the recorder
    // sends the first live picture.
    if (speed)
        SendMsg(EMsg::StreamSpeed, *speed);
    if (mask) {
        tagMSGCAMERAMASK msg;
        msg.mask = *mask;
        SendMsg(EMsg::CameraMask, msg);
    }
    for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
        if (live & (1u << c)) {
            tagMSGCAMERA msg;
            msg.byCamera = static_cast<BYTE>(c);
            SendMsg(EMsg::LiveStart, msg);
        }
    }
    if (bSearch)
        Send(EMsg::SearchStart, {});
    if (bCheck)
        Send(EMsg::SetupCheck, {});
}

void CSiteLink::ReadLoop()
{
    // Returning means giving the link up; RunLink then calls OnDown.
    std::shared_ptr<CTcpSocket> socket;
    {
        std::lock_guard lock(m_mutex);
        socket = m_pSocket;
    }
    tagWIREHEADER header;
    std::vector<BYTE> payload;
    while (!m_bStop) {
        // Handle moves the buffer away with a message it queues. RunDelivery gives such buffers
        // back to the pool, so a steady stream reuses them.
        if (payload.capacity() == 0)
            payload = m_payloadPool.Take();
        // The short wait lets the silence and ping tests below run about twice a second while
        // nothing arrives.
        const ERecv rc = socket->ReadMessage(header, payload, 500, kMessageRestMs);
        // Taken before Handle, which may pause for a long time until the queue has room. That
        // pause must not count as silence of the recorder.
        const auto now = Clock::now();
        if (rc == ERecv::Closed)
            return;
        if (rc == ERecv::Ok) {
            {
                std::lock_guard lock(m_mutex);
                m_tpLastReceived = now;
            }
            if (!Handle(header, payload))
                return;
        }
        bool bPing = false;
        {
            std::lock_guard lock(m_mutex);
            const auto silent = now - m_tpLastReceived;
            // Any complete message ends the silence, a Pong included.
            if (silent > kDeadAfter)
                return;
            // The client's own limit, in tenths: 30 means 3000 ms. It applies only while cameras
            // are live and cannot stretch the 10 seconds above.
            if (m_bLiveTimeOut && m_dwLiveCameras && silent > milliseconds(100 * m_nLiveTimeOutTenths))
                return;
            bPing = now - m_tpLastSent > kPingAfter;
        }
        if (bPing && !Send(EMsg::Ping, {}))
            return;
    }
}

bool CSiteLink::Handle(const tagWIREHEADER& header, std::vector<BYTE>& payload)
{
    // False drops the link, true goes on. Malformed acknowledgements and states and unexpected
    // types end it, while a data message that does not decode is merely skipped.
    switch (header.type) {
    case EMsg::Ping:
        Send(EMsg::Pong, {});
        return true;
    case EMsg::Pong:
        return true;
    case EMsg::Ack: {
        tagMSGACK ack;
        if (!Decode(payload, ack))
            return false;
        std::lock_guard lock(m_mutex);
        const auto it = m_mapPending.find(header.dwRequest);
        // An answer to a request that has already given up is ignored. The extra bytes are copied
        // because the payload buffer is used again for the next message.
        if (it != m_mapPending.end()) {
            it->second.bDone = true;
            it->second.nResult = ack.nResult;
            it->second.extra.assign(ack.extra.begin(), ack.extra.end());
        }
        // All waiters share one condition variable and each looks for its own number, so waking a
        // single one could wake the wrong one.
        m_cvPending.notify_all();
        return true;
    }
    case EMsg::Status: {
        tagMSGSTATUS status;
        if (!Decode(payload, status) || status.stream == EStream::Link)
            return false;
        int code = status.wCode;
        if (status.stream == EStream::Setup) {
            std::lock_guard lock(m_mutex);
            if (code == STATEDEFINE_SETUP_PERMITTED)
                m_bSetupPermitted = true;
            // OnSetupFile ran earlier on this same thread, so its verdict is known when the
            // closing state arrives. The flag is cleared with it, so that one failure spoils one
            // transfer only.
            if ((code == STATEDEFINE_SETUP_DATA1 || code == STATEDEFINE_SETUP_DONE16 ||
                 code == STATEDEFINE_SETUP_DONE32) &&
                m_bSetupFileFailed) {
                // The file could not be stored: the transfer failed.
                m_bSetupFileFailed = false;
                code = STATEDEFINE_NET_UNKNOWNERROR;
            }
        }
        // Waiting here stops the reading, which holds the recorder back through TCP, instead of
        // letting the queue grow.
        m_lanes.WaitForRoom(kMaxBacklogBytes);
        EnqueueStatus(status.stream, code, status.nCamera);
        return true;
    }
    case EMsg::SetupFile:
        OnSetupFile(payload);
        return true;
    case EMsg::Table:
    case EMsg::Frame:
    case EMsg::Sound:
    case EMsg::Hit:
    case EMsg::Fields:
    case EMsg::Event:
    case EMsg::Tools: {
        // Checked here, before anything is kept; a message that does not
        // fit its room is dropped and the link goes on.
        bool ok = false;
        EStream stream = EStream::Link;
        int camera = -1;
        bool bKey = false;
        tagMSGFRAME frame;
        // These structs serve only the checks and the choice of lane. The payload itself is
        // queued, and DeliverMessage decodes it again.
        switch (header.type) {
        case EMsg::Table: { tagMSGTABLE m; ok = Decode(payload, m); stream = EStream::Search; break; }
        case EMsg::Frame: {
            ok = Decode(payload, frame);
            stream = frame.stream;
            camera = frame.byCamera;
            bKey = frame.byKind == 1;
            break;
        }
        case EMsg::Sound: { tagMSGSOUND m; ok = Decode(payload, m); stream = m.stream; break; }
        case EMsg::Hit: { tagMSGHIT m; ok = Decode(payload, m); stream = EStream::Search; break; }
        case EMsg::Fields: { tagMSGFIELDS m; ok = Decode(payload, m); stream = EStream::Search; break; }
        case EMsg::Event: { tagMSGEVENT m; ok = Decode(payload, m); stream = EStream::Live; break; }
        case EMsg::Tools: { tagMSGTOOLS m; ok = Decode(payload, m); stream = EStream::Tools; break; }
        default: break;
        }
        if (!ok)
            return true;
        if (header.type == EMsg::Frame && stream == EStream::Live) {
            const DWORD bit = 1u << camera;
            const std::size_t queued = m_lanes.QueuedBytes();
            // Up to 4 MB nothing waits. Above that the reading pauses until 2 MB are left; if the
            // callbacks take nothing for 250 ms the stream is marked stalled, and further frames
            // pass without a pause until the queue is back to 4 MB.
            if (queued <= kLivePauseBytes)
                m_bLiveStalled = false;
            else if (!m_bLiveStalled)
                m_bLiveStalled = !m_lanes.WaitForRoomFor(kLivePauseBytes / 2, kLiveStall, kLiveHungryBytes);
            // Past 32 MB the frame is dropped and the camera marked, since its following predicted
            // frames build on the lost one. They are dropped too, even when there is room again,
            // until its next key frame clears the mark. Other cameras go on unaffected.
            if (m_lanes.QueuedBytes() > kLiveBacklogBytes) {
                m_dwLiveNeedKey |= bit;
                return true;
            }
            if (m_dwLiveNeedKey & bit) {
                if (!bKey)
                    return true;
                m_dwLiveNeedKey &= ~bit;
            }
        }
        tagDELIVERY item;
        if (header.type == EMsg::Frame && stream == EStream::Search) {
            item.picture = m_picturePool.Take();
            item.bDecoded = true;
            // Decoded here, ahead of the delivery thread that hands it out.
            item.bPicture =
                DecodePicture(m_mapSearchDecoders, frame, item.picture, item.nWidth, item.nHeight, true);
            // Tested after decoding: the decoder needs the frame, but the client is not to see it.
            if (frame.byFlags & FRAME_FLAG_PRIME)
                return true; // it only brings the decoder up
        }
        m_lanes.WaitForRoom(kMaxBacklogBytes);
        item.kind = EItem::Message;
        item.stream = stream;
        // Only frames name their camera here, because LaneOf spreads by it. The rest carry -1 and
        // keep the site's order.
        item.nCamera = header.type == EMsg::Frame ? camera : -1;
        item.type = header.type;
        // After the move the buffer has no capacity left, which tells ReadLoop to take another
        // from the pool.
        item.payload = std::move(payload);
        payload = {};
        Enqueue(std::move(item));
        return true;
    }
    default:
        // A message this side never expects: the peer does not speak our protocol.
        return false;
    }
}

void CSiteLink::OnSetupFile(std::span<const BYTE> payload)
{
    tagMSGSEALED msg;
    std::vector<BYTE> plain;
    std::string path;
    // Only the two fetch kinds are accepted, which also keeps the index into m_strSetupPath in
    // range. An empty path means that no file of this kind was asked for, and the data is not
    // written.
    bool ok = Decode(payload, msg) && (msg.byKind == SETUP_GET_SETTINGS || msg.byKind == SETUP_GET_USERS);
    {
        std::lock_guard lock(m_mutex);
        ok = ok && m_sealer && m_sealer->Open(msg.byKind, msg.sealed, plain);
        if (ok)
            path = m_strSetupPath[msg.byKind];
    }
    // The user file holds passwords: only its owner may read the copy.
    ok = ok && !path.empty() &&
         win::internal::WriteFileAtomic(win::NativePath(path),
                                        std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()),
                                        0600);
    // Not reported from here: Handle turns the recorder's closing state into an error when it sees
    // the flag.
    if (!ok) {
        std::lock_guard lock(m_mutex);
        m_bSetupFileFailed = true;
    }
}

void CSiteLink::OnDown(bool bWasUp)
{
    bool bReport;
    {
        std::lock_guard lock(m_mutex);
        m_bUp = false;
        if (m_pSocket)
            m_pSocket->Shutdown();
        m_pSocket.reset();
        m_sealer.reset();
        // Their predicate tests m_bUp, which was cleared above under the same lock.
        m_cvPending.notify_all(); // waiting requests give up: the link is down
        // A link that was up is always reported. Failed attempts are reported once: with the
        // recorder switched off the first gives a state and the retries stay silent, until a
        // log-in succeeds or a session start clears the flag.
        bReport = bWasUp || !m_bFailureReported;
        m_bFailureReported = true;
        m_dwLiveSent = 0;
    }
    if (bReport && !m_bStop)
        ReportToSessions(STATEDEFINE_NET_DISCONNECTED, bWasUp);
    // Done after the report, which reads m_bSetupWanted to decide whether the setup callback is
    // told. A check that is still pending survives and keeps the attempts going.
    std::lock_guard lock(m_mutex);
    // A setup session does not survive its link.
    m_bSetupWanted = false;
    m_bSetupPermitted = false;
}

void CSiteLink::ReportToSessions(int nCode, bool bSiteLost)
{
    bool bLive, bSearch, bSound, bSetup;
    {
        // The flags are copied first because Enqueue may take m_threadsMutex and start a thread,
        // which should not happen under m_mutex.
        std::lock_guard lock(m_mutex);
        bLive = m_dwLiveCameras != 0;
        bSearch = m_bSearch;
        bSound = m_dwSoundCameras != 0;
        bSetup = m_bSetupWanted || m_bCheckPending;
    }
    if (bLive) {
        // The loss of a link that was up comes as two live states, the lost site first. A failed
        // attempt gives only the second.
        if (bSiteLost)
            EnqueueStatus(EStream::Live, STATEDEFINE_NET_SITELOST);
        EnqueueStatus(EStream::Live, nCode);
        EnqueueStatus(EStream::Tools, nCode);
    }
    if (bSearch)
        EnqueueStatus(EStream::Search, nCode);
    if (bSound)
        EnqueueStatus(EStream::Sound, nCode);
    if (bSetup)
        EnqueueStatus(EStream::Setup, nCode);
}

// ---- Delivery thread ------------------------------------------------------------------

int CSiteLink::LaneOf(const tagDELIVERY& item) const
{
    // A camera's live pictures and its own states keep their order on its
    // lane; the site's state and every other stream keep theirs among all.
    if (item.stream != EStream::Live || item.nCamera < 0)
        return kOrdered;
    // With 4 lanes camera 9 goes to lane 1. The lane count never changes, so a camera stays on one
    // thread for the life of the link.
    if (item.kind == EItem::Status || (item.kind == EItem::Message && item.type == EMsg::Frame))
        return item.nCamera % m_lanes.LaneCount();
    return kOrdered;
}

void CSiteLink::Enqueue(tagDELIVERY item)
{
    const int lane = LaneOf(item);
    // A lane's thread starts with its first item, so a site without live cameras runs the ordered
    // thread alone. The atomic mask spares the mutex once the lane is running.
    if (lane != kOrdered && !(m_uLanesStarted.load(std::memory_order_acquire) & (1u << lane))) {
        std::lock_guard lock(m_threadsMutex);
        auto& thread = m_vLaneThreads[static_cast<std::size_t>(lane)];
        // Asked again under the mutex: another caller may have started the thread meanwhile. The
        // stop test keeps a lane from starting after Join has collected the threads.
        if (!thread.joinable() && !m_lanes.IsStopped()) {
            auto self = shared_from_this();
            thread = std::thread([self, lane] { self->RunDelivery(lane); });
            m_uLanesStarted.fetch_or(1u << lane, std::memory_order_release);
        }
    }
    // Worked out before the item is moved into the queue, as its buffers are empty afterwards.
    const std::size_t bytes = item.payload.size() + item.picture.size() + kQueuedMessageCost;
    m_lanes.Push(lane, std::move(item), bytes);
}

void CSiteLink::EnqueueStatus(EStream stream, int nCode, int nCamera)
{
    tagDELIVERY item;
    item.kind = EItem::Status;
    item.stream = stream;
    item.nCode = nCode;
    item.nCamera = nCamera;
    Enqueue(std::move(item));
}

void CSiteLink::RunDelivery(int nLane)
{
    // With 4 lanes there are 5 states, and the ordered lane uses index 4. Each thread works on its
    // own state, so the decoders and picture buffers in it need no lock.
    tagLINESTATE& state = m_vLineStates[nLane == kOrdered ? m_vLineStates.size() - 1 : static_cast<std::size_t>(nLane)];
    tagDELIVERY item;
    while (m_lanes.Take(nLane, item)) {
        // Read once for each item: an item met while closing is not delivered, but its buffers
        // still go back and Done is still called before the thread ends.
        const bool bClosing = m_pCore->IsClosing();
        if (!bClosing)
            Deliver(item, state);
        m_picturePool.Give(std::move(item.picture));
        m_payloadPool.Give(std::move(item.payload));
        item = {};
        // Comes after the callback has returned and the buffers are given back. An ordered item
        // must not start while another lane's item is still in hand.
        m_lanes.Done(nLane);
        if (bClosing)
            return;
    }
}

void CSiteLink::Deliver(tagDELIVERY& item, tagLINESTATE& state)
{
    switch (item.kind) {
    case EItem::ResetDecoders:
        // An ordered item: every lane waits meanwhile, so their decoders
        // may be thrown away from here.
        for (tagLINESTATE& line : m_vLineStates) {
            line.mapPictures.clear();
            line.mapSounds.clear();
        }
        return;
    case EItem::Status:
        DeliverStatus(item.stream, item.nCode, item.nCamera);
        return;
    case EItem::Message:
        DeliverMessage(item, state);
        return;
    }
}

void CSiteLink::DeliverStatus(EStream stream, int nCode, int nCamera)
{
    // A copy for this one item, so a callback that is exchanged takes effect with the next item.
    const tagNETCALLBACKS cb = m_pCore->GetCallbacks();
    switch (stream) {
    case EStream::Search:
        CallSearchProcs(cb, m_nSite, {.nCode = nCode, .nCamera = nCamera}, Gate());
        return;
    case EStream::Live: {
        // A camera's state goes to the channels showing it; a site's state
        // to channel -1.
        const std::vector<int> channels = nCamera >= 0 ? m_pCore->ChannelsOf(m_nSite, nCamera, true)
                                                       : std::vector<int>{-1};
        for (int channel : channels) {
            // Asked again for each channel, because the callback for an earlier one may have
            // stopped this one.
            if (channel >= 0 && !m_pCore->GetChannel(channel).bStarted)
                continue;
            CallGeneralProcs(cb, m_nSite, {.nCode = nCode, .nChannel = channel, .nCamera = nCamera}, Gate());
        }
        return;
    }
    case EStream::Tools:
        if (cb.pfnTools)
            Call([&] { cb.pfnTools(cb.pOwner, m_nSite, nCode, -1, nCamera, nullptr, 0); });
        return;
    case EStream::Sound:
        if (cb.pfnSound)
            Call([&] { cb.pfnSound(cb.pOwner, m_nSite, nCode, -1, nullptr, 0); });
        return;
    case EStream::Setup:
        if (cb.pfnSetup)
            Call([&] { cb.pfnSetup(cb.pOwner, m_nSite, nCode, nullptr, 0); });
        return;
    case EStream::Link:
        return;
    }
}

void CSiteLink::DeliverMessage(const tagDELIVERY& item, tagLINESTATE& state)
{
    const tagNETCALLBACKS cb = m_pCore->GetCallbacks();
    switch (item.type) {
    case EMsg::Frame: {
        tagMSGFRAME frame;
        if (Decode(item.payload, frame))
            DeliverFrame(frame, item, state);
        return;
    }
    case EMsg::Sound: {
        tagMSGSOUND sound;
        if (Decode(item.payload, sound))
            DeliverSound(sound, state);
        return;
    }
    case EMsg::Table: {
        tagMSGTABLE table;
        if (!Decode(item.payload, table))
            return;
        CallSearchProcs(cb, m_nSite,
                        {.nCode = table.wCode,
                         .nCamera = table.nCamera,
                         .pInfo = table.data.data(),
                         .nInfoLength = static_cast<int>(table.data.size())},
                        Gate());
        return;
    }
    case EMsg::Hit: {
        tagMSGHIT hit;
        if (!Decode(item.payload, hit))
            return;
        // Only a text hit with data moves the position that PosPointer gives out. It is stored
        // before the callback, so a client that asks from inside it gets this hit, and the lock is
        // released before the client is called.
        if (hit.wCode == STATEDEFINE_DATA_TEXTHIT && !hit.data.empty()) {
            std::lock_guard lock(m_posMutex);
            m_nPosIndex = hit.nPosIndex;
            m_strPos = ToString(hit.position);
        }
        // Hit texts are zero-terminated for the clients that print them.
        std::string text = ToString(hit.data);
        // A hit without data passes null and not a pointer to an empty string. The length below
        // leaves the terminating zero out.
        const BYTE* data = hit.data.empty() ? nullptr : reinterpret_cast<const BYTE*>(text.c_str());
        CallSearchProcs(cb, m_nSite,
                        {.nCode = hit.wCode,
                         .nCamera = hit.byCamera,
                         .pInfo = InfoOf(hit.time),
                         .nInfoLength = kTimeLength,
                         .pPicture = data,
                         .nPictureLength = static_cast<int>(hit.data.size())},
                        Gate());
        return;
    }
    case EMsg::Fields: {
        tagMSGFIELDS fields;
        if (!Decode(item.payload, fields))
            return;
        std::string text = ToString(fields.list);
        CallSearchProcs(cb, m_nSite,
                        {.nCode = STATEDEFINE_DATA_POSTEXT,
                         .nCamera = fields.byCamera,
                         .pPicture = reinterpret_cast<const BYTE*>(text.c_str()),
                         .nPictureLength = static_cast<int>(fields.list.size())},
                        Gate());
        return;
    }
    case EMsg::Event: {
        tagMSGEVENT event;
        if (!Decode(item.payload, event))
            return;
        CallEventProcs(cb, m_nSite,
                       {.nCode = event.wCode,
                        .nIndex = event.nIndex,
                        .nYear = event.wYear,
                        .nMonth = event.byMonth,
                        .nDay = event.byDay,
                        .nHour = event.byHour,
                        .nMinute = event.byMinute,
                        .nSecond = event.bySecond,
                        .dwMask = event.dwMask,
                        .nState = event.nState},
                       Gate());
        return;
    }
    case EMsg::Tools: {
        tagMSGTOOLS tools;
        if (!Decode(item.payload, tools) || !cb.pfnTools)
            return;
        std::vector<int> channels = m_pCore->ChannelsOf(m_nSite, tools.byCamera, false);
        // An answer for a camera that no channel shows still reaches the client, under channel -1.
        if (channels.empty())
            channels.push_back(-1);
        for (int channel : channels)
            Call([&] {
                cb.pfnTools(cb.pOwner, m_nSite, tools.wCode, channel, tools.byCamera, tools.data.data(),
                            static_cast<int>(tools.data.size()));
            });
        return;
    }
    default:
        return;
    }
}

bool CSiteLink::DecodePicture(PictureDecoders& decoders, const tagMSGFRAME& frame, std::vector<BYTE>& picture,
                              int& width, int& height, bool bHandedOn)
{
    auto& decoder = decoders[StreamKey(frame.stream, frame.byCamera)];
    // A change of codec or size, or between raw and coded frames, brings a new decoder, which
    // starts without the earlier frames. Where the codec has none the entry stays null and the
    // frame goes out without a picture.
    if (!decoder || !decoder->Accepts(frame)) {
        decoder = CreatePictureDecoder(frame);
        if (decoder)
            decoder->SetPicturesForAnotherThread(bHandedOn);
    }
    // Cleared so that a failed decode does not leave an earlier frame's size behind.
    width = height = 0;
    if (!decoder || !decoder->Decode(frame, picture, width, height))
        return false;
    // The decoder's word is not taken for the room clients give a picture.
    const int rows = height < 0 ? -height : height;
    // The byte count has to match exactly, whichever way the rows run: 352 x 288 and 352 x -288
    // both need 304128. Clients copy into buffers of NET_MAX_PICTURE_BYTES without a test of their
    // own.
    return width > 0 && rows > 0 && width <= NET_MAX_PICTURE_WIDTH && rows <= NET_MAX_PICTURE_HEIGHT &&
           picture.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 3u;
}

void CSiteLink::DeliverFrame(const tagMSGFRAME& frame, const tagDELIVERY& item, tagLINESTATE& state)
{
    int width = item.nWidth, height = item.nHeight;
    bool bPicture = item.bPicture;
    const std::vector<BYTE>* decoded = &item.picture;
    // Search frames were decoded on the connection thread. Live ones are decoded here, on the
    // camera's lane, once for all channels that show it.
    if (!item.bDecoded) {
        bPicture = DecodePicture(state.mapPictures, frame, state.picture, width, height, false);
        decoded = &state.picture;
    }
    // Placed after the decoding: the decoder has to see the frame even though no callback does.
    if (frame.byFlags & FRAME_FLAG_PRIME)
        return;

    const int code = bPicture ? STATEDEFINE_DATA_IMAGE : STATEDEFINE_DATA_FRAMEONLY;
    const BYTE* picture = bPicture ? decoded->data() : nullptr;
    const int pictureLength = bPicture ? static_cast<int>(decoded->size()) : 0;
    if (!bPicture)
        width = height = 0;
    const char letter = CodecLetterFromClipCodec(frame.byCodec);
    const int frameLength = static_cast<int>(frame.frame.size());
    const bool bText = !frame.text.empty();
    const std::string text = ToString(frame.text); // zero-terminated for the clients
    const tagNETCALLBACKS cb = m_pCore->GetCallbacks();

    if (frame.stream == EStream::Search) {
        const bool bOverlay = bText && m_bSearchOverlay;
        // Without overlay the client gets neither header nor text, even if the frame carries them.
        const tagTEXT_HEADER* head = bOverlay ? &frame.textHead : nullptr;
        const char* pText = bOverlay ? text.c_str() : nullptr;
        const BYTE* shown = bOverlay ? WithText(state, picture, pictureLength, width, height, frame.textHead, text) : picture;
        CallSearchProcs(cb, m_nSite,
                        {.nCode = code,
                         .nCamera = frame.byCamera,
                         .pInfo = InfoOf(frame.time),
                         .nInfoLength = kTimeLength,
                         .nWidth = width,
                         .nHeight = height,
                         .pPicture = shown,
                         .nPictureLength = pictureLength,
                         .pTextHeader = head,
                         .pText = pText,
                         .pFrame = frame.frame.data(),
                         .nFrameLength = frameLength,
                         .chCodec = letter,
                         .nFrameKind = frame.byKind},
                        Gate());
        return;
    }

    for (const int channel : m_pCore->ChannelsOf(m_nSite, frame.byCamera, true)) {
        const tagNETCHANNEL now = m_pCore->GetChannel(channel);
        // A callback earlier in this loop may have stopped the channel, and none of its pictures
        // may follow once StopChannel has returned.
        if (!now.bStarted)
            continue;
        const bool bOverlay = bText && now.bOverlay;
        const tagTEXT_HEADER* head = bOverlay ? &frame.textHead : nullptr;
        const char* pText = bOverlay ? text.c_str() : nullptr;
        // Drawn afresh from the clean picture for each channel that wants it, so channels with and
        // without overlay can share a camera.
        const BYTE* shown = bOverlay ? WithText(state, picture, pictureLength, width, height, frame.textHead, text) : picture;
        CallGeneralProcs(cb, m_nSite,
                         {.nCode = code,
                          .nChannel = channel,
                          .nCamera = frame.byCamera,
                          .nWidth = width,
                          .nHeight = height,
                          .pPicture = shown,
                          .nPictureLength = pictureLength,
                          .pFrameTime = &frame.time,
                          .pTextHeader = head,
                          .pText = pText,
                          .pFrame = frame.frame.data(),
                          .nFrameLength = frameLength,
                          .chCodec = letter,
                          .nFrameKind = frame.byKind},
                         Gate());
    }
}

const BYTE* CSiteLink::WithText(tagLINESTATE& state, const BYTE* picture, int length, int width, int height,
                                const tagTEXT_HEADER& head, const std::string& text)
{
    // The overlay is the library's to draw: clients get the picture with the
    // text in it, and the text itself besides. The decoder's own picture is
    // left alone, since the next frame may be decoded from it.
    if (!picture || length <= 0 || head.wMagic != TEXT_HEADER_MAGIC || head.byEnable != 1 || text.empty())
        return picture;
    // The buffer belongs to the lane and is used again, so the returned pointer holds only until
    // the next call with the same state.
    std::vector<BYTE>& overlaid = state.vOverlaid;
    overlaid.assign(picture, picture + length);
    if (!state.pOverlay)
        state.pOverlay = std::make_unique<CWexmor>();
    // The header's length is a claim of the sender and only ever shortens: if it says 40 and 12
    // bytes arrived, 12 are drawn.
    const int textLength = static_cast<int>(std::min<std::size_t>(
        std::min<std::size_t>(text.size(), head.dwTextLength), CLIP_TEXT_BUFFER_SIZE));
    state.pOverlay->SetPosition(head.wX, head.wY);
    state.pOverlay->SetFont(&head.lfFont);
    state.pOverlay->SetColor(head.crColor);
    state.pOverlay->InsertText(0, overlaid.data(), 0, width, height, text.data(), textLength, nullptr, nullptr, 1);
    return overlaid.data();
}

void CSiteLink::DeliverSound(const tagMSGSOUND& sound, tagLINESTATE& state)
{
    // Live and search sound of one camera get a decoder each, so that the blocks of one do not
    // disturb the other.
    auto& decoder = state.mapSounds[StreamKey(sound.stream, sound.byCamera)];
    if (!decoder)
        decoder = std::make_unique<CSoundDecoder>();
    std::vector<BYTE> pcm;
    // A block that cannot be decoded is dropped without a state to the client.
    if (!decoder->Decode(sound.byCodec, sound.data, pcm))
        return;
    const int length = static_cast<int>(pcm.size());
    const tagNETCALLBACKS cb = m_pCore->GetCallbacks();
    if (sound.stream == EStream::Search) {
        // Letters for sound differ from the picture codecs' and so are chosen here: L for G.721, 0
        // for plain PCM, E for the rest. The client gets the original block beside the decoded
        // samples.
        const char letter = sound.byCodec == CLIP_AUDIO_G721 ? 'L' : sound.byCodec == CLIP_AUDIO_PCM ? 0 : 'E';
        CallSearchProcs(cb, m_nSite,
                        {.nCode = STATEDEFINE_DATA_SOUND,
                         .nCamera = sound.byCamera,
                         .pInfo = InfoOf(sound.time),
                         .nInfoLength = kTimeLength,
                         .pPicture = pcm.data(),
                         .nPictureLength = length,
                         .pFrame = sound.data.data(),
                         .nFrameLength = static_cast<int>(sound.data.size()),
                         .chCodec = letter,
                         .nFrameKind = sound.byKind},
                        Gate());
        return;
    }
    // Tested after decoding, so the decoder has followed the stream when a callback is set later.
    if (!cb.pfnSound)
        return;
    for (int channel : m_pCore->ChannelsOf(m_nSite, sound.byCamera, true))
        Call([&] { cb.pfnSound(cb.pOwner, m_nSite, STATEDEFINE_DATA_SOUND, channel, pcm.data(), length); });
}
