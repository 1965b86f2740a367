/*
 * Plays the network library for a test by turning each call into a text record and a scripted
 * answer. The calls of the backend interface go through Record, which picks the answer and appends
 * the call under m_mutex; the tests read copies of that record. The Fire methods go the other way
 * and invoke the client's callbacks, but only between Initialize and Uninitialize, with a count of
 * running callbacks that Uninitialize waits on. The installer at the end makes new CNetSDK objects
 * use such fakes and keeps a list of them.
 */
#include "FakeNetSDK.h"

#include <algorithm>
#include <cstring>

using namespace win;

namespace {

std::string Int(long long value)
{
    return std::to_string(value);
}

// Null and the empty string stay distinct in the record, so a test can tell which one the client
// passed.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string("(null)");
}

// Only presence is recorded, because an address would differ from run to run and could not be
// compared with fixed text.
std::string Pointer(const void* p)
{
    return p ? "(set)" : "(null)";
}

// Joins the values into one argument: {1, 0, 1} with count 3 gives "1,0,1". A count of zero gives
// an empty string, which differs from the "(null)" of a missing array. The array must hold at
// least count values.
std::string Ints(const int* values, int count)
{
    if (!values)
        return "(null)";
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + std::to_string(values[i]);
    return out;
}

// Fields are padded with zeros, so month 3 appears as "03". Milliseconds and the day of the week
// are left out, so two times that differ only there give the same text.
std::string Time(const SYSTEMTIME* time)
{
    if (!time)
        return "(null)";
    char text[40];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", time->wYear, time->wMonth, time->wDay,
                  time->wHour, time->wMinute, time->wSecond);
    return text;
}

// The fake fires on the test's own thread, with no gate to pass.
const auto kDirect = [](auto&& call) { call(); };

} // namespace

// ---- Script and record ------------------------------------------------------------

void CFakeNetSDK::SetResult(const std::string& name, int result)
{
    std::lock_guard lock(m_mutex);
    m_results[name] = result;
}

void CFakeNetSDK::QueueResults(const std::string& name, std::vector<int> results)
{
    std::lock_guard lock(m_mutex);
    // Indexing creates the queue on first use, and a second call for the same name appends behind
    // answers that are still waiting.
    auto& queue = m_queued[name];
    queue.insert(queue.end(), results.begin(), results.end());
}

void CFakeNetSDK::SetCameraName(int channel, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_names[channel] = name;
}

void CFakeNetSDK::SetPosPointer(int index, const std::string& position)
{
    std::lock_guard lock(m_mutex);
    m_nPosIndex = index;
    m_strPos = position;
}

void CFakeNetSDK::SetServerAddress(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_strServerAddress = address;
}

// Picks the answer by rank: a queued one first, then the standing one, then defaultResult. With
// SetResult 5 and queued 0 and 7, successive calls answer 0, 7, 5, 5. It locks m_mutex, which is
// not recursive, so callers must have released it before they get here.
int CFakeNetSDK::Record(const char* name, std::vector<std::string> args, int defaultResult)
{
    std::lock_guard lock(m_mutex);
    int result = defaultResult;
    if (auto it = m_results.find(name); it != m_results.end())
        result = it->second;
    // A used-up queue stays in the map, so finding the name is not enough; taking the front of an
    // empty queue would be undefined.
    if (auto it = m_queued.find(name); it != m_queued.end() && !it->second.empty()) {
        result = it->second.front();
        it->second.pop_front();
    }
    m_calls.push_back({name, std::move(args), result});
    return result;
}

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<tagFAKENETCALL> CFakeNetSDK::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<tagFAKENETCALL> CFakeNetSDK::Calls(const std::string& name) const
{
    std::vector<tagFAKENETCALL> out;
    std::lock_guard lock(m_mutex);
    for (const auto& call : m_calls)
        if (call.strName == name)
            out.push_back(call);
    return out;
}

std::vector<std::string> CFakeNetSDK::Names() const
{
    std::vector<std::string> out;
    std::lock_guard lock(m_mutex);
    for (const auto& call : m_calls)
        out.push_back(call.strName);
    return out;
}

// The lock is taken inside Calls, so this method must not hold it as well.
int CFakeNetSDK::Count(const std::string& name) const
{
    return static_cast<int>(Calls(name).size());
}

// Forgets only the record. Standing and queued answers, the site count and the callbacks stay as
// they were.
void CFakeNetSDK::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Uninitialize does not clear the owner, so this still returns the last one given to Initialize
// after the library is closed.
void* CFakeNetSDK::Owner() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks.pOwner;
}

bool CFakeNetSDK::IsInitialized() const
{
    std::lock_guard lock(m_mutex);
    return m_bInitialized;
}

namespace {

// Callbacks of any fake this thread is inside.
thread_local int t_nFiringHere = 0;

} // namespace

// Takes its own copy of the callbacks, so a setter called meanwhile does not change what this
// firing uses. It counts twice: in the fake for all threads, and in the thread-local counter so
// that a thread can recognise its own callbacks.
CFakeNetSDK::tagFIRING::tagFIRING(const CFakeNetSDK& owner, const tagNETCALLBACKS& callbacks)
    : tagNETCALLBACKS(callbacks), fake(owner)
{
    // Made under the fake's lock (CallbacksIfLive).
    ++fake.m_nFiring;
    ++t_nFiringHere;
}

CFakeNetSDK::tagFIRING::~tagFIRING()
{
    --t_nFiringHere;
    {
        // The count drops under the lock so that a waiting Uninitialize cannot miss the change
        // between testing its condition and going to sleep. The wake-up comes after the lock is
        // released, so the woken thread can take it at once.
        std::lock_guard lock(fake.m_mutex);
        --fake.m_nFiring;
    }
    fake.m_cvFiring.notify_all();
}

// The initialised flag is read and the count raised under one lock. Uninitialize therefore either
// sees this firing and waits, or has already cleared the flag and this firing gets no callbacks.
// The object is built directly in the caller's storage, without a copy, so each firing is counted
// once.
CFakeNetSDK::tagFIRING CFakeNetSDK::CallbacksIfLive() const
{
    std::lock_guard lock(m_mutex);
    return tagFIRING(*this, m_bInitialized ? m_callbacks : tagNETCALLBACKS{});
}

// ---- Firing ------------------------------------------------------------------------

bool CFakeNetSDK::FireGeneral(int site, int code, int channel, int camera, int width, int height, const BYTE* picture,
                              int length, const tagFRAME_TIME* time, const tagTEXT_HEADER* textHeader,
                              const char* text, const BYTE* frame, int frameLength, char codec, int frameKind)
{
    // The temporary from CallbacksIfLive lives until the end of the full expression, so the firing
    // stays counted until CallGeneralProcs has returned.
    return CallGeneralProcs(CallbacksIfLive(), site,
                            {code, channel, camera, width, height, picture, length, time, textHeader, text, frame,
                             frameLength, codec, frameKind},
                            kDirect);
}

bool CFakeNetSDK::FireSearch(int site, int code, int camera, const BYTE* info, int infoLength, int width, int height,
                             const BYTE* picture, int length, const tagTEXT_HEADER* textHeader, const char* text,
                             const BYTE* frame, int frameLength, char codec, int frameKind)
{
    return CallSearchProcs(CallbacksIfLive(), site,
                           {code, camera, info, infoLength, width, height, picture, length, textHeader, text, frame,
                            frameLength, codec, frameKind},
                           kDirect);
}

bool CFakeNetSDK::FireTools(int site, int code, int channel, int camera, const BYTE* data, int length)
{
    // The named object keeps the firing counted until the function returns. Calling through a
    // plain copy of the pointers would let Uninitialize finish while the callback is still
    // running.
    const auto cb = CallbacksIfLive();
    if (cb.pfnTools)
        cb.pfnTools(cb.pOwner, site, code, channel, camera, data, length);
    return cb.pfnTools != nullptr;
}

bool CFakeNetSDK::FireSound(int site, int code, int channel, const BYTE* data, int length)
{
    const auto cb = CallbacksIfLive();
    if (cb.pfnSound)
        cb.pfnSound(cb.pOwner, site, code, channel, data, length);
    return cb.pfnSound != nullptr;
}

bool CFakeNetSDK::FireEvent(int site, int code, int index, const SYSTEMTIME& t, DWORD mask, int state)
{
    // The time is passed on field by field down to the second; the milliseconds of t do not reach
    // the client.
    return CallEventProcs(CallbacksIfLive(), site,
                          {code, index, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, mask, state},
                          kDirect);
}

bool CFakeNetSDK::FireEvent2(int site, int code, int index, const SYSTEMTIME& t)
{
    const auto cb = CallbacksIfLive();
    if (cb.pfnEvent2)
        cb.pfnEvent2(cb.pOwner, site, code, index, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return cb.pfnEvent2 != nullptr;
}

bool CFakeNetSDK::FireSetup(int site, int code, const BYTE* data, int length)
{
    const auto cb = CallbacksIfLive();
    if (cb.pfnSetup)
        cb.pfnSetup(cb.pOwner, site, code, data, length);
    return cb.pfnSetup != nullptr;
}

// ---- The calls -----------------------------------------------------------------------

BOOL CFakeNetSDK::Initialize(void* pOwner)
{
    {
        // The state changes before the answer is chosen, so a scripted 0 still leaves the fake
        // initialised and able to fire. Site numbers start again at 0, while callbacks set earlier
        // are kept. The block ends the lock before Record takes it again.
        std::lock_guard lock(m_mutex);
        m_callbacks.pOwner = pOwner;
        m_bInitialized = true;
        m_nSites = 0;
    }
    return Record("Initialize", {Pointer(pOwner)});
}

void CFakeNetSDK::Uninitialize()
{
    {
        std::unique_lock lock(m_mutex);
        // A call without a matching Initialize, or a second one in a row, returns here and leaves
        // no record.
        if (!m_bInitialized)
            return;
        // The flag goes down before the wait, so firings that start from now on get no callbacks.
        // If this thread is inside one callback and no other runs, 1 <= 1 lets it through at once;
        // with a second callback on another thread, 2 <= 1 fails and it waits. Waiting for its own
        // callback would never end.
        m_bInitialized = false;
        // Callbacks on other threads end first; one this thread is inside
        // (a callback that closes the library) cannot.
        m_cvFiring.wait(lock, [&] { return m_nFiring <= t_nFiringHere; });
    }
    // Recorded only after the wait, so calls the client makes from callbacks on other threads that
    // were still running come earlier in the record.
    Record("Uninitialize", {});
}

// Produces one setter for each entry of FELVORN_NET_PROCS. The setter's own name, made into text
// by #Setter, is the name it is recorded under. The inner block releases the lock before Record
// needs it.
#define FAKE_SET_PROC(Setter, Type, Member)                               \
    void CFakeNetSDK::Setter(Type proc)                                   \
    {                                                                     \
        {                                                                 \
            std::lock_guard lock(m_mutex);                                \
            m_callbacks.Member = proc;                                    \
        }                                                                 \
        Record(#Setter, {Pointer(reinterpret_cast<const void*>(proc))}); \
    }

FELVORN_NET_PROCS(FAKE_SET_PROC)

#undef FAKE_SET_PROC

int CFakeNetSDK::AddSite(const char* name, std::vector<std::string> args)
{
    // Offers the next number as the default answer and counts the site only if the final answer is
    // not negative. After two sites the default is 2; a scripted -1 leaves it at 2, and a scripted
    // 7 returns 7 but moves it on to 3, not 8.
    int next;
    {
        std::lock_guard lock(m_mutex);
        next = m_nSites;
    }
    const int result = Record(name, std::move(args), next);
    if (result >= 0) {
        std::lock_guard lock(m_mutex);
        ++m_nSites;
    }
    return result;
}

int CFakeNetSDK::AddSiteInfo(const char* pszName, const char* pszAddress, const char* pszUser,
                             const char* pszPassword, int nMethod, int nPort1, int nPort2, int nPort3, int nPort4)
{
    return AddSite("AddSiteInfo", {Text(pszName), Text(pszAddress), Text(pszUser), Text(pszPassword), Int(nMethod),
                                   Int(nPort1), Int(nPort2), Int(nPort3), Int(nPort4)});
}

// Shares its numbering with AddSiteInfo, so one call of each gives sites 0 and 1. The script does
// not share: answers set for one name do not affect the other.
int CFakeNetSDK::AddSiteInfoEx(const char* pszKey, const char* pszAddress, const char* pszUser,
                               const char* pszPassword, int nMethod, int nPort1, int nPort2, int nPort3, int nPort4,
                               int nPort7)
{
    return AddSite("AddSiteInfoEx", {Text(pszKey), Text(pszAddress), Text(pszUser), Text(pszPassword), Int(nMethod),
                                     Int(nPort1), Int(nPort2), Int(nPort3), Int(nPort4), Int(nPort7)});
}

// Calls without a return value still go through Record, so an answer queued under such a name is
// used up without effect.
void CFakeNetSDK::SetSecurity(WORD wCode)
{
    Record("SetSecurity", {Int(wCode)});
}

void CFakeNetSDK::SetLiveTimeOut(int nSite, int bOn, int nReserved, int nTenths)
{
    Record("SetLiveTimeOut", {Int(nSite), Int(bOn), Int(nReserved), Int(nTenths)});
}

int CFakeNetSDK::GetBoardType(int nSite)
{
    return Record("GetBoardType", {Int(nSite)}, 0);
}

// Answers 1005 rather than the usual 1 unless the script says otherwise.
int CFakeNetSDK::GetMainNetworkVersion(int nSite)
{
    return Record("GetMainNetworkVersion", {Int(nSite)}, 1005);
}

int CFakeNetSDK::GetUserAuthority(int nSite, int nRight)
{
    return Record("GetUserAuthority", {Int(nSite), Int(nRight)});
}

const char* CFakeNetSDK::GetCameraName(int nChannel)
{
    // Recorded for the call alone: the number Record answers is dropped, so SetResult has no
    // influence on the name.
    Record("GetCameraName", {Int(nChannel)});
    std::lock_guard lock(m_mutex);
    // Indexing adds an empty name for an unknown channel, so the result is never null. Map entries
    // do not move when others are added, so the pointer holds until this channel's name is set
    // again or the fake is destroyed.
    return m_names[nChannel].c_str();
}

int CFakeNetSDK::RequestConnectIpFromServer(int nSite, char* pszAddress)
{
    const int result = Record("RequestConnectIpFromServer", {Int(nSite), Pointer(pszAddress)});
    // A scripted 0 leaves the caller's buffer untouched. Otherwise at most 49 characters and a
    // terminator are written, so the buffer needs room for 50 bytes when the address is that long.
    if (result && pszAddress) {
        std::lock_guard lock(m_mutex);
        const std::size_t n = std::min<std::size_t>(m_strServerAddress.size(), 49);
        std::memcpy(pszAddress, m_strServerAddress.data(), n);
        pszAddress[n] = 0;
    }
    return result;
}

void CFakeNetSDK::SetRegisterServer(const char* pszAddress, const char* pszCode, int nIntervalMs)
{
    Record("SetRegisterServer", {Text(pszAddress), Text(pszCode), Int(nIntervalMs)});
}

BOOL CFakeNetSDK::StartNotify()
{
    return Record("StartNotify", {});
}

void CFakeNetSDK::StopNotify()
{
    Record("StopNotify", {});
}

BOOL CFakeNetSDK::SetChannelInfo(int nChannel, int nSite, int nCamera)
{
    return Record("SetChannelInfo", {Int(nChannel), Int(nSite), Int(nCamera)});
}

void CFakeNetSDK::SetTextOverlayMode(int nChannel, BOOL bOn)
{
    Record("SetTextOverlayMode", {Int(nChannel), Int(bOn)});
}

BOOL CFakeNetSDK::StartChannel(int nChannel, void* pReserved1, void* pReserved2, int nFlag)
{
    return Record("StartChannel", {Int(nChannel), Pointer(pReserved1), Pointer(pReserved2), Int(nFlag)});
}

void CFakeNetSDK::StopChannel(int nChannel, int nFlag)
{
    Record("StopChannel", {Int(nChannel), Int(nFlag)});
}

// Like the other requests here, it only answers and fires nothing; a test that wants the reply to
// arrive must call the matching Fire method afterwards.
int CFakeNetSDK::RequestNextImageEx(int nSite, int nRate, int nSize)
{
    return Record("RequestNextImageEx", {Int(nSite), Int(nRate), Int(nSize)});
}

int CFakeNetSDK::RequestChangeFastOnOffCamera(int nSite, const char* pszMask)
{
    // The length is bounded so that a mask filling all CAMERA_MASK_SIZE bytes without a terminator
    // is not read past its end.
    return Record("RequestChangeFastOnOffCamera",
                  {Int(nSite), pszMask ? std::string(pszMask, ::strnlen(pszMask, CAMERA_MASK_SIZE)) : Text(nullptr)});
}

int CFakeNetSDK::RequestPtzCommand(int nChannel, int nCommand, int nArgument, int nLast)
{
    return Record("RequestPtzCommand", {Int(nChannel), Int(nCommand), Int(nArgument), Int(nLast)});
}

// The four values become a single argument: 10, 20, 30 and 40 are recorded as "10,20,30,40" at
// index 1. Reading that argument with tagFAKENETCALL::Int gives only the 10, as the conversion
// stops at the comma.
int CFakeNetSDK::RequestImageInfo(int nChannel, const _tagCOLORHEADER* pValues)
{
    std::string values = "(null)";
    if (pValues)
        values = Int(pValues->byBrightness) + "," + Int(pValues->byContrast) + "," + Int(pValues->bySaturation) +
                 "," + Int(pValues->byHue);
    return Record("RequestImageInfo", {Int(nChannel), values});
}

int CFakeNetSDK::RequestRelayInfo(int nChannel, int nRelay, int nState)
{
    return Record("RequestRelayInfo", {Int(nChannel), Int(nRelay), Int(nState)});
}

int CFakeNetSDK::SetSoundMode(int nChannel, int nMode, int nBufferFactor, int nBits)
{
    return Record("SetSoundMode", {Int(nChannel), Int(nMode), Int(nBufferFactor), Int(nBits)});
}

BOOL CFakeNetSDK::StartSearch(int nSite, void* pReserved1, void* pReserved2)
{
    return Record("StartSearch", {Int(nSite), Pointer(pReserved1), Pointer(pReserved2)});
}

void CFakeNetSDK::StopSearch(int nSite)
{
    Record("StopSearch", {Int(nSite)});
}

void CFakeNetSDK::SetSearchTextOverlayMode(int nSite, BOOL bOn)
{
    Record("SetSearchTextOverlayMode", {Int(nSite), Int(bOn)});
}

int CFakeNetSDK::RequestDateTable(int nSite, int nYear, int nMonth)
{
    return Record("RequestDateTable", {Int(nSite), Int(nYear), Int(nMonth)});
}

int CFakeNetSDK::RequestTimeTable(int nSite, int nYear, int nMonth, int nDay)
{
    return Record("RequestTimeTable", {Int(nSite), Int(nYear), Int(nMonth), Int(nDay)});
}

int CFakeNetSDK::RequestMinuteTable(int nSite, int nYear, int nMonth, int nDay, int nHour, int nCamera)
{
    return Record("RequestMinuteTable", {Int(nSite), Int(nYear), Int(nMonth), Int(nDay), Int(nHour), Int(nCamera)});
}

int CFakeNetSDK::RequestMoveMinute(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nCamera)
{
    return Record("RequestMoveMinute",
                  {Int(nSite), Int(nYear), Int(nMonth), Int(nDay), Int(nHour), Int(nMinute), Int(nCamera)});
}

int CFakeNetSDK::RequestMoveSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                   int nCamera)
{
    return Record("RequestMoveSecond", {Int(nSite), Int(nYear), Int(nMonth), Int(nDay), Int(nHour), Int(nMinute),
                                        Int(nSecond), Int(nCamera)});
}

int CFakeNetSDK::RequestMoveMilliSecond(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                        int nSecond, int nMilliSecond, int nCamera)
{
    return Record("RequestMoveMilliSecond", {Int(nSite), Int(nYear), Int(nMonth), Int(nDay), Int(nHour),
                                             Int(nMinute), Int(nSecond), Int(nMilliSecond), Int(nCamera)});
}

int CFakeNetSDK::RequestSearch(int nSite, int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                               const int* pPlay, const int* pSound, int nSlow, int nFast, int nNormal, int nMode,
                               int nNewPosition)
{
    // Both arrays are read for 32 values, so each must be that long or null. They take one
    // argument apiece, at indexes 7 and 8, and nSlow follows at 9.
    return Record("RequestSearch", {Int(nSite), Int(nYear), Int(nMonth), Int(nDay), Int(nHour), Int(nMinute),
                                    Int(nSecond), Ints(pPlay, 32), Ints(pSound, 32), Int(nSlow), Int(nFast),
                                    Int(nNormal), Int(nMode), Int(nNewPosition)});
}

int CFakeNetSDK::RequestSearchImage(int nSite, int nDirection, int nReserved)
{
    return Record("RequestSearchImage", {Int(nSite), Int(nDirection), Int(nReserved)});
}

int CFakeNetSDK::RequestMotionSearch(int nSite, const SYSTEMTIME* pFrom, const SYSTEMTIME* pTo, int nCamera,
                                     int nSensitivity, int nRate, const int* pAreas, int nCount)
{
    // The clamp limits only how many areas are read, and nCount is recorded as it came. A count of
    // 40 lists 32 areas beside "40"; a count of -1 lists none beside "-1".
    return Record("RequestMotionSearch", {Int(nSite), Time(pFrom), Time(pTo), Int(nCamera), Int(nSensitivity),
                                          Int(nRate), Ints(pAreas, std::clamp(nCount, 0, 32)), Int(nCount)});
}

int CFakeNetSDK::RequestPosEventList2(int nSite, int nCamera)
{
    return Record("RequestPosEventList2", {Int(nSite), Int(nCamera)});
}

int CFakeNetSDK::RequestSearchText(int nSite, const SYSTEMTIME* pFrom, const SYSTEMTIME* pTo, int nCamera,
                                   int nArg1, int nArg2, const char* pszCondition, int nLength)
{
    std::string condition = "(null)";
    if (pszCondition)
        condition.assign(pszCondition, ::strnlen(pszCondition, static_cast<std::size_t>(std::max(nLength, 0))));
    return Record("RequestSearchText", {Int(nSite), Time(pFrom), Time(pTo), Int(nCamera), Int(nArg1), Int(nArg2),
                                        condition, Int(nLength)});
}

int CFakeNetSDK::RequestGetCurrentPosPointer(int nSite, int* pIndex, char* pszPosition)
{
    const int result = Record("RequestGetCurrentPosPointer", {Int(nSite), Pointer(pIndex), Pointer(pszPosition)});
    std::lock_guard lock(m_mutex);
    // Unlike RequestConnectIpFromServer, this fills the outputs whatever the answer was, so a
    // scripted 0 still hands out the position. Either pointer may be null.
    if (pIndex)
        *pIndex = m_nPosIndex;
    if (pszPosition) {
        // The position is cut to 255 characters, so a full one takes 256 bytes with its
        // terminator.
        const std::size_t n = std::min<std::size_t>(m_strPos.size(), 255);
        std::memcpy(pszPosition, m_strPos.data(), n);
        pszPosition[n] = 0;
    }
    return result;
}

int CFakeNetSDK::RequestMovePos(int nSite, const char* pszKey, int nCamera, const char* pszIndex,
                                const char* pszPosition)
{
    return Record("RequestMovePos", {Int(nSite), Text(pszKey), Int(nCamera), Text(pszIndex), Text(pszPosition)});
}

int CFakeNetSDK::StartSetup(int nSite, const char* pszUser, const char* pszPassword)
{
    return Record("StartSetup", {Int(nSite), Text(pszUser), Text(pszPassword)});
}

// Nothing is compared: any name and password get 1 by default. A test of a refused login has to
// script the answer.
int CFakeNetSDK::CheckSetupLogin(int nSite, const char* pszUser, const char* pszPassword)
{
    return Record("CheckSetupLogin", {Int(nSite), Text(pszUser), Text(pszPassword)});
}

int CFakeNetSDK::RequestSetupData(int nSite, int nKind, const char* pszPath)
{
    return Record("RequestSetupData", {Int(nSite), Int(nKind), Text(pszPath)});
}

void CFakeNetSDK::StopSetup(int nSite)
{
    Record("StopSetup", {Int(nSite)});
}

// ---- Installer ---------------------------------------------------------------------

struct CFakeNetInstaller::tagSHARED {
    // Guards both the list and the prepare function. The pointers in the list do not own the
    // fakes.
    std::mutex mutex;
    std::vector<CFakeNetSDK*> fakes;
    std::function<void(CFakeNetSDK&)> prepare;
};

CFakeNetInstaller::CFakeNetInstaller() : m_pShared(std::make_shared<tagSHARED>())
{
    // The factory holds its own share of the state instead of a pointer to the installer, so the
    // state lives as long as the factory does.
    CNetSDK::SetBackendFactoryForTesting([shared = m_pShared]() -> std::unique_ptr<CNetBackend> {
        auto fake = std::make_unique<CFakeNetSDK>();
        std::lock_guard lock(shared->mutex);
        // Runs before the fake is handed over, so the script already applies to the client's first
        // call. The lock is held meanwhile, so prepare must not call All, Last or SetPrepare on
        // this installer, which would lock it again.
        if (shared->prepare)
            shared->prepare(*fake);
        // The address is noted before ownership passes to the caller. Nothing removes it later, so
        // a destroyed fake stays in the list as a pointer that must not be used.
        shared->fakes.push_back(fake.get());
        return fake;
    });
}

// Affects only what is made from now on; fakes handed out earlier stay with their owners.
CFakeNetInstaller::~CFakeNetInstaller()
{
    CNetSDK::SetBackendFactoryForTesting(nullptr);
}

std::vector<CFakeNetSDK*> CFakeNetInstaller::All() const
{
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->fakes;
}

// Null until the first fake has been made.
CFakeNetSDK* CFakeNetInstaller::Last() const
{
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->fakes.empty() ? nullptr : m_pShared->fakes.back();
}

// Fakes that already exist keep the script they have. An empty function turns the preparation off
// for later ones.
void CFakeNetInstaller::SetPrepare(std::function<void(CFakeNetSDK&)> prepare)
{
    std::lock_guard lock(m_pShared->mutex);
    m_pShared->prepare = std::move(prepare);
}
