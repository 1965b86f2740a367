/*
 * Turns the library's public calls into checked messages to sites, each served by a CSiteLink
 * found by its index. A request checks its arguments, looks up the link directly or through a
 * channel's entry in the shared CNetCore, fills a message and hands it over; bad arguments or an
 * unknown site give 0, -1 or FALSE. Initialize must come before AddSite, and Uninitialize empties
 * the site list, so indexes last for one session. The engine's mutex guards the list and the core
 * pointer, and is released before a link is called. A separate thread registers the viewer at the
 * IP server.
 */
#include "NetEngine.h"

#include "IpServerClient.h"

#include <algorithm>
#include <cstring>

using namespace win;
using namespace felvorn;

namespace {

constexpr int kMaxSites = 256;
constexpr int kMoveTimeoutMs = 3000;

// Lets callers pass null for optional strings, since building a std::string from null is
// undefined.
std::string Text(const char* psz)
{
    return psz ? std::string(psz) : std::string();
}

// Checks each number's range on its own, without regard to the length of the month.
bool ValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool ValidTime(int hour, int minute, int second)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// The narrowing comes before Move checks the values: -1 turns into 65535, which is out of range
// for every field and so is refused there.
tagFRAME_TIME MakeTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return {static_cast<WORD>(y), static_cast<WORD>(mo), static_cast<WORD>(d), static_cast<WORD>(h),
            static_cast<WORD>(mi), static_cast<WORD>(s), static_cast<WORD>(ms)};
}

// A missing bound of a search range is sent as an empty time instead of making the request fail.
tagFRAME_TIME TimeOrZero(const SYSTEMTIME* time)
{
    return time ? FrameTimeFromSystemTime(*time) : tagFRAME_TIME{};
}

bool ValidCamera(int nCamera)
{
    return nCamera >= 0 && nCamera < NET_CAMERA_COUNT;
}

// The range and camera that motion and text searches share.
template <typename M>
void SetSearchRange(M& msg, const SYSTEMTIME* pFrom, const SYSTEMTIME* pTo, int nCamera)
{
    msg.from = TimeOrZero(pFrom);
    msg.to = TimeOrZero(pTo);
    msg.byCamera = static_cast<BYTE>(nCamera);
}

} // namespace

// The core exists from construction on, so callbacks and the security code can be set before
// Initialize.
CNetEngine::CNetEngine() : m_pCore(std::make_shared<CNetCore>()) {}

CNetEngine::~CNetEngine()
{
    Uninitialize();
}

// Returns a shared pointer so that the link outlives the call even if Uninitialize empties the
// list meanwhile. Index -1, as an unassigned channel holds it, gives null like any other index
// outside the list.
std::shared_ptr<CSiteLink> CNetEngine::Link(int nSite) const
{
    std::lock_guard lock(m_mutex);
    if (nSite < 0 || nSite >= static_cast<int>(m_vLinks.size()))
        return nullptr;
    return m_vLinks[nSite];
}

// Copies the pointer under the lock because Initialize may put a new core in its place.
std::shared_ptr<CNetCore> CNetEngine::Core() const
{
    std::lock_guard lock(m_mutex);
    return m_pCore;
}

// Sets nCamera only when the channel names a site, so callers must test the link before using it.
// The two lookups take the engine's lock one after the other, never nested.
std::shared_ptr<CSiteLink> CNetEngine::ChannelLink(int nChannel, int& nCamera) const
{
    const tagNETCHANNEL entry = Core()->GetChannel(nChannel);
    if (entry.nSite < 0)
        return nullptr;
    nCamera = entry.nCamera;
    return Link(entry.nSite);
}

// ---- Life cycle ---------------------------------------------------------------------

BOOL CNetEngine::Initialize(void* pOwner)
{
    std::lock_guard lock(m_mutex);
    if (m_bClosing)
        return FALSE;
    // A closed core cannot be reopened, and delivery threads may still hold it, so a new session
    // gets its own. Its channel table and IP-server settings start empty; only the callbacks and
    // the security code are carried over.
    if (m_pCore->IsClosing()) {
        // A new session after Uninitialize keeps the callbacks already set.
        const tagNETCALLBACKS callbacks = m_pCore->GetCallbacks();
        const WORD security = m_pCore->Security();
        m_pCore = std::make_shared<CNetCore>();
        m_pCore->EditCallbacks([&](tagNETCALLBACKS& cb) { cb = callbacks; });
        m_pCore->SetSecurity(security);
    }
    // Runs on repeated calls too, so the latest owner replaces the earlier one.
    m_pCore->EditCallbacks([pOwner](tagNETCALLBACKS& cb) { cb.pOwner = pOwner; });
    m_bInitialized = true;
    return TRUE;
}

// Ends the session in a fixed order: detach the links under the lock, stop the notify thread,
// signal the sites, close the callback gate, then join. Everything after the detaching runs
// without m_mutex, because callbacks still running may call back into the engine and need it.
void CNetEngine::Uninitialize()
{
    std::shared_ptr<CNetCore> core;
    std::vector<std::shared_ptr<CSiteLink>> links;
    {
        std::lock_guard lock(m_mutex);
        if (m_bClosing)
            return; // another thread is closing; from a callback it must not wait for that
        if (!m_bInitialized && m_vLinks.empty())
            return;
        // Until this is cleared at the end, Initialize and AddSite refuse, so no new link can
        // appear while the old ones are being joined.
        m_bClosing = true;
        m_closingThread = std::this_thread::get_id();
        core = m_pCore;
        links = std::move(m_vLinks);
        m_vLinks.clear();
    }
    // RunNotify takes m_mutex in every round, so joining it with that mutex held would deadlock.
    StopNotify();
    // All sites are signalled before the first is joined, so they can wind down side by side and
    // not one after another.
    for (const auto& link : links)
        link->SignalStop();
    // Close comes before the joins because it handles sent messages while it waits; a callback
    // that sends to this thread's window can then return.
    core->Close();
    for (const auto& link : links)
        link->Join();
    core->ClearChannels();
    links.clear();
    std::lock_guard lock(m_mutex);
    m_bInitialized = false;
    m_bClosing = false;
}

// ---- Callbacks ----------------------------------------------------------------------

#define FELVORN_SET_PROC(Setter, Type, Member)                                     \
    void CNetEngine::Setter(Type proc)                                             \
    {                                                                              \
        std::lock_guard lock(m_mutex);                                             \
        m_pCore->EditCallbacks([proc](tagNETCALLBACKS& cb) { cb.Member = proc; }); \
    }

// Expands to one setter for each callback in the list. The setters work before Initialize and
// between sessions, as Initialize copies the callbacks to a new core.
FELVORN_NET_PROCS(FELVORN_SET_PROC)

#undef FELVORN_SET_PROC

// ---- Sites --------------------------------------------------------------------------

int CNetEngine::AddSite(tagSITECONFIG config)
{
    std::shared_ptr<CSiteLink> link;
    int index;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bInitialized || m_bClosing || static_cast<int>(m_vLinks.size()) >= kMaxSites)
            return -1;
        // Links are only appended and are dropped all at once, so the list size is the next free
        // index and an index keeps its meaning for the whole session.
        index = static_cast<int>(m_vLinks.size());
        link = std::make_shared<CSiteLink>(index, std::move(config), m_pCore);
        m_vLinks.push_back(link);
    }
    // Started after the link is listed and the lock released, so a callback that asks for this
    // index finds the site and does not wait on AddSite.
    link->Start();
    return index;
}

int CNetEngine::AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser,
                            const char* pszPassword, int nMethod, int nPort1, int, int, int)
{
    // Only the address is required among the strings; name, user and password may be null and
    // become empty. The last three numbers have no effect.
    if (!pszAddress || !*pszAddress || nMethod < 0 || nMethod > 2 || nPort1 <= 0 || nPort1 > 65535)
        return -1;
    tagSITECONFIG config;
    config.strName = Text(pszName);
    config.strAddress = pszAddress;
    config.strUser = Text(pszUser);
    config.strPassword = Text(pszPassword);
    config.nMethod = nMethod;
    config.nPort = nPort1;
    return AddSite(std::move(config));
}

// The key takes the place of the site name. Ports 2 to 4 are handed on but ignored there, and the
// last argument is dropped here.
int CNetEngine::AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser,
                              const char* pszPassword, int nMethod, int nPort1, int nPort2, int nPort3, int nPort4,
                              int)
{
    return AddSiteInfo(pszKey, pszAddress, pszUser, pszPassword, nMethod, nPort1, nPort2, nPort3, nPort4);
}

// The lock protects the core pointer; the code itself is atomic.
void CNetEngine::SetSecurity(WORD wCode)
{
    std::lock_guard lock(m_mutex);
    m_pCore->SetSecurity(wCode);
}

void CNetEngine::SetLiveTimeOut(int nSite, int bOn, int, int nTenths)
{
    if (auto link = Link(nSite))
        link->SetLiveTimeOut(bOn != 0, nTenths);
}

// An unknown site gives -1 here and in GetUserAuthority, but 0 in GetMainNetworkVersion.
int CNetEngine::GetBoardType(int nSite)
{
    const auto link = Link(nSite);
    return link ? link->BoardType() : -1;
}

int CNetEngine::GetMainNetworkVersion(int nSite)
{
    const auto link = Link(nSite);
    return link ? link->NetworkVersion() : 0;
}

int CNetEngine::GetUserAuthority(int nSite, int nRight)
{
    const auto link = Link(nSite);
    return link ? link->Authority(nRight) : -1;
}

// A channel that names no site gives an empty string, not null.
const char* CNetEngine::GetCameraName(int nChannel)
{
    int camera = -1;
    const auto link = ChannelLink(nChannel, camera);
    return link ? link->CameraName(camera) : "";
}

// Asks the IP server for the current address of a site, using the site's configured address as its
// name. No engine lock is held during the lookup, so a slow server does not hold up other calls.
// On failure the caller's buffer is left untouched.
int CNetEngine::RequestConnectIpFromServer(int nSite, char* pszAddress)
{
    if (!pszAddress)
        return 0;
    std::string server, code, name;
    int interval = 0;
    const auto core = Core();
    core->GetIpServer(server, code, interval);
    // The site's address names it at the IP server.
    const auto link = Link(nSite);
    if (!link || server.empty())
        return 0;
    std::string address;
    name = link->ConfigAddress();
    if (!LookupSiteAddress(server, name, core->Security(), address, 3000))
        return 0;
    // The caller's buffer holds 50 bytes.
    const std::size_t n = std::min(address.size(), WIRE_MAX_ADDRESS);
    // The address is cut to WIRE_MAX_ADDRESS bytes and the zero follows, so the buffer must have
    // room for one byte more.
    std::memcpy(pszAddress, address.data(), n);
    pszAddress[n] = 0;
    return 1;
}

// A negative interval is stored as 0, which RunNotify takes as registering once. A running notify
// thread picks up new settings at its next round.
void CNetEngine::SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs)
{
    std::lock_guard lock(m_mutex);
    m_pCore->SetIpServer(Text(pszAddress), Text(pszCode), std::max(0, nIntervalMs));
}

BOOL CNetEngine::StartNotify()
{
    std::lock_guard lock(m_notifyMutex);
    // The thread stays joinable until StopNotify, even after a single registration, so a second
    // call starts no second thread.
    if (m_notifyThread.joinable())
        return TRUE;
    m_bNotifyStop = false;
    m_notifyThread = std::thread([this] { RunNotify(); });
    return TRUE;
}

// Moves the thread out under the lock but joins it outside, because RunNotify needs m_notifyMutex
// to see the stop flag. A second caller finds an empty thread and joins nothing.
void CNetEngine::StopNotify()
{
    std::thread thread;
    {
        std::lock_guard lock(m_notifyMutex);
        m_bNotifyStop = true;
        thread = std::move(m_notifyThread);
    }
    m_cvNotify.notify_all();
    if (thread.joinable())
        thread.join();
}

// Repeats registration until stopped, reading the settings afresh in each round. Both locks are
// free while the server is being contacted.
void CNetEngine::RunNotify()
{
    for (;;) {
        std::string server, code;
        int interval = 0;
        WORD security;
        {
            std::lock_guard lock(m_mutex);
            m_pCore->GetIpServer(server, code, interval);
            security = m_pCore->Security();
        }
        if (!server.empty())
            RegisterViewer(server, code, security, 3000);
        // The flag is tested under this lock before any sleep, so a stop requested during
        // RegisterViewer is not missed. The wait is at least a second: an interval of 200 waits
        // 1000 ms, one of 60000 waits 60000 ms.
        std::unique_lock lock(m_notifyMutex);
        // Without an interval the viewer registers once; a server that was
        // not set yet is looked for again every few seconds.
        const auto wait = server.empty() ? std::chrono::milliseconds(5000)
                                         : std::chrono::milliseconds(std::max(interval, 1000));
        // Keeps the thread parked until StopNotify; later changes to the server settings are not
        // read in this state.
        if (!server.empty() && interval <= 0) {
            m_cvNotify.wait(lock, [this] { return m_bNotifyStop; });
            return;
        }
        if (m_cvNotify.wait_for(lock, wait, [this] { return m_bNotifyStop; }))
            return;
    }
}

// ---- Live -----------------------------------------------------------------------------

BOOL CNetEngine::SetChannelInfo(int nChannel, int nSite, int nCamera)
{
    std::shared_ptr<CNetCore> core;
    {
        std::lock_guard lock(m_mutex);
        if (nSite < 0 || nSite >= static_cast<int>(m_vLinks.size()))
            return FALSE;
        core = m_pCore;
    }
    // Read before SetChannel clears the started flag, because the site shown so far must learn
    // that it lost a channel. The new site is not told until StartChannel is called.
    const tagNETCHANNEL old = core->GetChannel(nChannel);
    if (!core->SetChannel(nChannel, nSite, nCamera))
        return FALSE;
    if (old.bStarted)
        if (auto link = Link(old.nSite))
            link->LiveChanged();
    return TRUE;
}

void CNetEngine::SetTextOverlayMode(int nChannel, BOOL bOn)
{
    std::lock_guard lock(m_mutex);
    m_pCore->SetOverlay(nChannel, bOn != 0);
}

// A bad channel number or an unassigned channel comes back with site -1, for which Link gives null
// and the call FALSE. The pointers and the last number are not used.
BOOL CNetEngine::StartChannel(int nChannel, void*, void*, int)
{
    const tagNETCHANNEL entry = Core()->SetStarted(nChannel, true);
    const auto link = Link(entry.nSite);
    if (!link)
        return FALSE;
    link->LiveChanged();
    return TRUE;
}

void CNetEngine::StopChannel(int nChannel, int)
{
    const tagNETCHANNEL entry = Core()->SetStarted(nChannel, false);
    if (auto link = Link(entry.nSite))
        link->LiveChanged();
}

int CNetEngine::RequestNextImageEx(int nSite, int nRate, int nSize)
{
    const auto link = Link(nSite);
    // The division drops the remainder: a rate of 300 is passed as 30, 25 as 2, and anything from
    // 0 to 9 as 0.
    return link ? link->SetStreamSpeed(nRate / 10, nSize) : 0;
}

int CNetEngine::RequestChangeFastOnOffCamera(int nSite, const char* pszMask)
{
    const auto link = Link(nSite);
    // The mask must be zero-terminated for strlen; characters beyond CAMERA_MASK_SIZE are ignored,
    // a shorter mask is refused.
    if (!link || !pszMask || std::strlen(pszMask) < CAMERA_MASK_SIZE)
        return 0;
    CameraOnOffMask mask;
    std::memcpy(mask.chCamera, pszMask, CAMERA_MASK_SIZE);
    if (!IsValidCameraMask(mask))
        return 0;
    return link->SetCameraMask(mask);
}

int CNetEngine::RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast)
{
    int camera = -1;
    const auto link = ChannelLink(nChannel, camera);
    if (!link || nCommand < 1 || nCommand > 18)
        return 0;
    tagMSGPTZ msg;
    // SetChannel admitted only cameras below NET_CAMERA_COUNT, so the channel's camera needs no
    // check here.
    msg.byCamera = static_cast<BYTE>(camera);
    msg.nCommand = nCommand;
    msg.nArgument = nArgument;
    msg.nLast = nLast;
    return link->RequestMsg(EMsg::Ptz, msg);
}

// One message serves both uses: null values ask for the current settings, others set them. A
// result of 1 means only that the message was sent.
int CNetEngine::RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues)
{
    int camera = -1;
    const auto link = ChannelLink(nChannel, camera);
    if (!link)
        return 0;
    tagMSGIMAGEINFO msg;
    msg.byCamera = static_cast<BYTE>(camera);
    msg.bSet = pValues != nullptr;
    if (pValues)
        msg.color = *pValues;
    return link->SendMsg(EMsg::ImageInfo, msg) ? 1 : 0;
}

int CNetEngine::RequestRelayInfo(int nChannel, int nRelay, int nState)
{
    int camera = -1;
    const auto link = ChannelLink(nChannel, camera);
    // Relay -1 is accepted besides the real indexes 0 to RELAY_COUNT - 1.
    if (!link || nRelay < -1 || nRelay >= static_cast<int>(RELAY_COUNT))
        return 0;
    tagMSGRELAY msg;
    msg.byCamera = static_cast<BYTE>(camera);
    msg.nRelay = nRelay;
    msg.nState = nState;
    return link->SendMsg(EMsg::Relay, msg) ? 1 : 0;
}

int CNetEngine::SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits)
{
    int camera = -1;
    const auto link = ChannelLink(nChannel, camera);
    // The viewers' sound is 16-bit; another width cannot be played.
    if (!link || nMode < 0 || nMode > 3 || nBits != 16)
        return 0;
    return link->SetSoundMode(camera, nMode, nBufferFactor);
}

// ---- Search -------------------------------------------------------------------------

BOOL CNetEngine::StartSearch(int nSite, void*, void*)
{
    const auto link = Link(nSite);
    if (!link)
        return FALSE;
    link->StartSearch();
    return TRUE;
}

void CNetEngine::StopSearch(int nSite)
{
    if (auto link = Link(nSite))
        link->StopSearch();
}

void CNetEngine::SetSearchTextOverlayMode(int nSite, BOOL bOn)
{
    if (auto link = Link(nSite))
        link->SetSearchOverlay(bOn != 0);
}

int CNetEngine::RequestDateTable(int nSite, int nYear, int nMonth)
{
    const auto link = Link(nSite);
    // Day 1 is valid in every month, so this tests just the year and the month.
    if (!link || !ValidDate(nYear, nMonth, 1))
        return 0;
    tagMSGTABLEREQ msg;
    msg.wYear = static_cast<WORD>(nYear);
    msg.byMonth = static_cast<BYTE>(nMonth);
    return link->SendMsg(EMsg::DateTableReq, msg) ? 1 : 0;
}

int CNetEngine::RequestTimeTable(int nSite, int nYear, int nMonth, int nDay)
{
    const auto link = Link(nSite);
    if (!link || !ValidDate(nYear, nMonth, nDay))
        return 0;
    tagMSGTABLEREQ msg;
    msg.wYear = static_cast<WORD>(nYear);
    msg.byMonth = static_cast<BYTE>(nMonth);
    msg.byDay = static_cast<BYTE>(nDay);
    return link->SendMsg(EMsg::TimeTableReq, msg) ? 1 : 0;
}

int CNetEngine::RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera)
{
    const auto link = Link(nSite);
    if (!link || !ValidDate(nYear, nMonth, nDay) || nHour < 0 || nHour > 23 || !ValidCamera(nCamera))
        return 0;
    tagMSGTABLEREQ msg;
    msg.wYear = static_cast<WORD>(nYear);
    msg.byMonth = static_cast<BYTE>(nMonth);
    msg.byDay = static_cast<BYTE>(nDay);
    msg.byHour = static_cast<BYTE>(nHour);
    msg.byCamera = static_cast<BYTE>(nCamera);
    return link->SendMsg(EMsg::MinuteTableReq, msg) ? 1 : 0;
}

namespace {

// The common end of the three move requests: it checks every field, so they can pass on raw
// numbers and an unknown site's null link.
int Move(const std::shared_ptr<CSiteLink>& link, EMovePrecision precision, const tagFRAME_TIME& time, int nCamera)
{
    if (!link || !ValidDate(time.wYear, time.wMonth, time.wDay) ||
        !ValidTime(time.wHour, time.wMinute, time.wSecond) || time.wMilliSecond > 999 || !ValidCamera(nCamera))
        return 0;
    tagMSGMOVE msg;
    msg.precision = precision;
    msg.time = time;
    msg.byCamera = static_cast<BYTE>(nCamera);
    return link->RequestMsg(EMsg::Move, msg, kMoveTimeoutMs);
}

} // namespace

int CNetEngine::RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera)
{
    // The precision travels with the time, so 14:05 sent as 14:05:00.000 can be told from a
    // request for exactly that second.
    return Move(Link(nSite), EMovePrecision::Minute, MakeTime(nYear, nMonth, nDay, nHour, nMinute, 0, 0), nCamera);
}

int CNetEngine::RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                  int nCamera)
{
    return Move(Link(nSite), EMovePrecision::Second, MakeTime(nYear, nMonth, nDay, nHour, nMinute, nSecond, 0),
                nCamera);
}

int CNetEngine::RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                       int nSecond, int nMilliSecond, int nCamera)
{
    return Move(Link(nSite), EMovePrecision::MilliSecond,
                MakeTime(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilliSecond), nCamera);
}

int CNetEngine::RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                              const int* pPlay, const int* pSound, int nSlow, int nFast, int nNormal, int nMode,
                              int nNewPosition)
{
    const auto link = Link(nSite);
    if (!link)
        return 0;
    tagMSGPLAY msg;
    // Date and time are clamped here, not refused as in the moves. Without the clamp the cast
    // would wrap, and 300 would arrive as 44 instead of 255.
    msg.wYear = static_cast<WORD>(std::clamp(nYear, 0, 9999));
    msg.byMonth = static_cast<BYTE>(std::clamp(nMonth, 0, 255));
    msg.byDay = static_cast<BYTE>(std::clamp(nDay, 0, 255));
    msg.byHour = static_cast<BYTE>(std::clamp(nHour, 0, 255));
    msg.byMinute = static_cast<BYTE>(std::clamp(nMinute, 0, 255));
    msg.bySecond = static_cast<BYTE>(std::clamp(nSecond, 0, 255));
    // Packs one int per camera into bits: nonzero entries 0 and 2 set 1 | 4 = 5. Each array given
    // must hold NET_CAMERA_COUNT ints; a null one sets no bits.
    for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
        if (pPlay && pPlay[c])
            msg.dwPlay |= 1u << c;
        if (pSound && pSound[c])
            msg.dwSound |= 1u << c;
    }
    msg.nSlow = nSlow;
    msg.nFast = nFast;
    msg.nNormal = nNormal;
    msg.nMode = nMode;
    msg.nNewPosition = nNewPosition;
    return link->RequestMsg(EMsg::Play, msg);
}

int CNetEngine::RequestSearchImage(int nSite, int nDirection, int)
{
    const auto link = Link(nSite);
    // Only directions 2 and 3 are steps; the last argument is ignored.
    if (!link || (nDirection != 2 && nDirection != 3))
        return 0;
    tagMSGSTEP msg;
    msg.byDirection = static_cast<BYTE>(nDirection);
    return link->RequestMsg(EMsg::Step, msg);
}

int CNetEngine::RequestMotionSearch(int nSite, const SYSTEMTIME* pFrom, const SYSTEMTIME* pTo, int nCamera,
                                    int nSensitivity, int nRate, const int* pAreas, int nCount)
{
    const auto link = Link(nSite);
    if (!link || !ValidCamera(nCamera))
        return 0;
    tagMSGMOTION msg;
    SetSearchRange(msg, pFrom, pTo, nCamera);
    msg.nSensitivity = nSensitivity;
    msg.nRate = nRate;
    // Too many areas are cut to the limit, not refused, and a negative count becomes 0. Null areas
    // force the count to 0, so the assign below copies an empty range.
    const int count = pAreas ? std::clamp(nCount, 0, static_cast<int>(WIRE_MAX_MOTION_AREAS)) : 0;
    msg.areas.assign(pAreas, pAreas + count);
    return link->SendMsg(EMsg::MotionSearch, msg) ? 1 : 0;
}

int CNetEngine::RequestPosEventList2(int nSite, int nCamera)
{
    const auto link = Link(nSite);
    if (!link || !ValidCamera(nCamera))
        return 0;
    tagMSGCAMERA msg;
    msg.byCamera = static_cast<BYTE>(nCamera);
    return link->SendMsg(EMsg::PosFields, msg) ? 1 : 0;
}

int CNetEngine::RequestSearchText(int nSite, const SYSTEMTIME* pFrom, const SYSTEMTIME* pTo, int nCamera,
                                  int nArg1, int nArg2, const char* pszCondition, int nLength)
{
    const auto link = Link(nSite);
    if (!link || !ValidCamera(nCamera))
        return 0;
    tagMSGTEXTSEARCH msg;
    SetSearchRange(msg, pFrom, pTo, nCamera);
    msg.nArg1 = nArg1;
    msg.nArg2 = nArg2;
    if (pszCondition && nLength > 0) {
        // The condition ends at its length or its first zero, whichever comes first.
        const std::size_t length = std::min<std::size_t>(nLength, WIRE_MAX_TEXT_CONDITION);
        // strnlen reads no further than the given length, so the caller's text needs no closing
        // zero.
        msg.strCondition.assign(pszCondition, ::strnlen(pszCondition, length));
    }
    return link->SendMsg(EMsg::TextSearch, msg) ? 1 : 0;
}

int CNetEngine::RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition)
{
    const auto link = Link(nSite);
    if (!link)
        return 0;
    // The link fills the caller's variables; the 1 returned says only that the site exists.
    link->PosPointer(pIndex, pszPosition);
    return 1;
}

int CNetEngine::RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex,
                               const char* pszPosition)
{
    const auto link = Link(nSite);
    // The key must have exactly WIRE_MOVEPOS_KEY_SIZE characters, all digits as tested below,
    // whereas index and position may be null and are cut to their limit.
    if (!link || !pszKey || std::strlen(pszKey) != WIRE_MOVEPOS_KEY_SIZE || !ValidCamera(nCamera))
        return 0;
    tagMSGMOVEPOS msg;
    msg.strKey = pszKey;
    for (char ch : msg.strKey)
        if (ch < '0' || ch > '9')
            return 0;
    msg.byCamera = static_cast<BYTE>(nCamera);
    msg.strIndex = Text(pszIndex).substr(0, WIRE_MAX_POS_TEXT);
    msg.strPosition = Text(pszPosition).substr(0, WIRE_MAX_POS_TEXT);
    return link->RequestMsg(EMsg::MovePos, msg, kMoveTimeoutMs);
}

// ---- Setup ----------------------------------------------------------------------------

int CNetEngine::StartSetup(int nSite, const char* pszUser, const char* pszPassword)
{
    const auto link = Link(nSite);
    // User and password go to the link as they came, null included; 0 is the answer for an unknown
    // site.
    return link ? link->StartSetup(pszUser, pszPassword) : 0;
}

int CNetEngine::CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword)
{
    const auto link = Link(nSite);
    return link ? link->CheckSetupLogin(pszUser, pszPassword) : 0;
}

int CNetEngine::RequestSetupData(int nSite, int nKind, const char* pszPath)
{
    const auto link = Link(nSite);
    return link ? link->RequestSetupData(nKind, pszPath) : 0;
}

void CNetEngine::StopSetup(int nSite)
{
    // An unknown site is passed over silently, as in StopSearch, so stopping twice or after
    // Uninitialize does no lookup beyond the list.
    if (auto link = Link(nSite))
        link->StopSetup();
}
