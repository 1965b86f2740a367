#include "PlaybackTestUtil.h"

#include "AVISaveDB.h"
#include "Paths.h"
#include "TempRoot.h"

#include <cstring>
#include <thread>

using win::BYTE;
using win::DWORD;

namespace playtest {

// Keeps call order and leaves out the init and close entries. Failed decodes are included, because
// both decoders log a call before its result is known.
std::vector<int> tagDECODELOG::DecodedIds()
{
    std::lock_guard lock(mutex);
    std::vector<int> ids;
    for (const Call& call : calls)
        if (call.op == "decode")
            ids.push_back(call.id);
    return ids;
}

// ---------------------------------------------------------------------------

CFakeZulvane::CFakeZulvane(std::shared_ptr<tagDECODELOG> log, std::function<int(int)> result)
    : m_pLog(std::move(log)), m_fnResult(std::move(result))
{
    std::lock_guard lock(m_pLog->mutex);
    // The counter lives in the shared log, so decoders built on the same log get different numbers
    // and a call can be traced to its object.
    m_nObject = ++m_pLog->objects;
}

int CFakeZulvane::MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int)
{
    std::lock_guard lock(m_pLog->mutex);
    m_pLog->calls.push_back({"init", nWidth, nHeight, nMode, nFlag, -1, m_nObject});
    return 1;
}

int CFakeZulvane::MPEG4Decode(const BYTE* pSrc, BYTE* pDst, int nWidth, int nHeight, DWORD nLength, int, int nMode)
{
    // An empty frame has no byte to read and is logged as -1.
    const int id = nLength > 0 ? pSrc[0] : -1;
    {
        // The lock ends before m_fnResult runs, so a test's callback may take time or look at the
        // log itself.
        std::lock_guard lock(m_pLog->mutex);
        m_pLog->calls.push_back({"decode", nWidth, nHeight, nMode, 0, id, m_nObject});
    }
    const int result = m_fnResult ? m_fnResult(id) : 1;
    // Filling all three bytes of each pixel with the id lets CTestHost recognise the picture from
    // a single byte. On a result below 1 the destination stays as it was.
    if (result >= 1)
        std::memset(pDst, id, static_cast<std::size_t>(nWidth) * nHeight * 3);
    return result;
}

int CFakeZulvane::MPEG4DecodeClose(int nMode)
{
    std::lock_guard lock(m_pLog->mutex);
    m_pLog->calls.push_back({"close", 0, 0, nMode, 0, -1, m_nObject});
    return 1;
}

// ---------------------------------------------------------------------------

CWatchedZulvane::CWatchedZulvane(std::shared_ptr<tagDECODELOG> log,
                                 std::function<int(const BYTE*, DWORD)> identify)
    : m_pLog(std::move(log)), m_fnIdentify(std::move(identify))
{
    std::lock_guard lock(m_pLog->mutex);
    m_nObject = ++m_pLog->objects;
}

int CWatchedZulvane::MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int nReserved)
{
    {
        // Held only for the log entry, so the real library call below does not keep other users of
        // the log waiting.
        std::lock_guard lock(m_pLog->mutex);
        m_pLog->calls.push_back({"init", nWidth, nHeight, nMode, nFlag, -1, m_nObject});
    }
    return CZulvaneDll::MPEG4DecodeInit(nWidth, nHeight, nMode, nFlag, nReserved);
}

int CWatchedZulvane::MPEG4Decode(const BYTE* pSrc, BYTE* pDst, int nWidth, int nHeight, DWORD nLength,
                                 int nReserved, int nMode)
{
    {
        std::lock_guard lock(m_pLog->mutex);
        // m_fnIdentify runs with the log locked, so it must not call DecodedIds or otherwise take
        // that lock.
        m_pLog->calls.push_back({"decode", nWidth, nHeight, nMode, 0, m_fnIdentify(pSrc, nLength), m_nObject});
    }
    return CZulvaneDll::MPEG4Decode(pSrc, pDst, nWidth, nHeight, nLength, nReserved, nMode);
}

int CWatchedZulvane::MPEG4DecodeClose(int nMode)
{
    {
        std::lock_guard lock(m_pLog->mutex);
        m_pLog->calls.push_back({"close", 0, 0, nMode, 0, -1, m_nObject});
    }
    return CZulvaneDll::MPEG4DecodeClose(nMode);
}

// ---------------------------------------------------------------------------

int CFakeWexmor::InsertText(win::HWND, BYTE*, int, int nWidth, int nHeight, const char* pText, int nTextLength,
                            void*, void*, int)
{
    // Starts from a copy of m_pending, so settings gathered there go into the record together with
    // this call's size and text.
    Call call = m_pending;
    call.width = nWidth;
    call.height = nHeight;
    call.text.assign(pText, static_cast<std::size_t>(nTextLength));
    m_pCalls->push_back(call);
    return 1;
}

// ---------------------------------------------------------------------------

long long ClockMs(testsupport::CFakeClock& clock)
{
    // The cast drops fractions: 1.9 ms on the clock gives 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Monotonic()).count();
}

// Runs on whichever thread reports the picture. Without an engine attached the entry keeps an
// empty caption and id -1, and without a clock its time is 0.
void CTestHost::OnPictureChanged()
{
    Picture picture{m_pClock ? ClockMs(*m_pClock) : 0, "", -1};
    if (m_pEngine) {
        picture.caption = m_pEngine->GetPicture().GetCaption();
        const QImage image = m_pEngine->GetPicture().GetDisplayImage();
        if (!image.isNull())
            picture.id = image.constScanLine(0)[0];
    }
    {
        std::lock_guard lock(m_mutex);
        m_pictures.push_back(picture);
    }
    // Called after the picture is stored and the lock released: callbacks call Pictures(), which
    // takes the same mutex, and expect the new picture to be in it.
    if (fnOnPicture)
        fnOnPicture();
}

void CTestHost::OnPlaybackMessage(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back(text);
}

void CTestHost::OnPlaybackEnded(unsigned nRun, PlaybackFollowUp followUp)
{
    std::lock_guard lock(m_mutex);
    m_ends.emplace_back(nRun, followUp);
    m_cv.notify_all();
}

void CTestHost::OnFirstPictureShown()
{
    std::lock_guard lock(m_mutex);
    ++m_nFirstPictures;
}

bool CTestHost::WaitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // m_ends is not emptied between runs, so once one report has arrived this returns at once. To
    // wait for a later run, compare the size of Ends() using WaitFor.
    return m_cv.wait_for(lock, limit, [this] { return !m_ends.empty(); });
}

// Measures real time, not the fake clock, which may stand still. The condition is tested before
// the deadline, so even a zero limit checks it once.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<CTestHost::Picture> CTestHost::Pictures()
{
    std::lock_guard lock(m_mutex);
    return m_pictures;
}

std::vector<std::string> CTestHost::Messages()
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::pair<unsigned, PlaybackFollowUp>> CTestHost::Ends()
{
    std::lock_guard lock(m_mutex);
    return m_ends;
}

int CTestHost::FirstPictureCount()
{
    std::lock_guard lock(m_mutex);
    return m_nFirstPictures;
}

// Messages, end reports and the first-picture count are kept.
void CTestHost::ClearPictures()
{
    std::lock_guard lock(m_mutex);
    m_pictures.clear();
}

// ---------------------------------------------------------------------------

namespace {

// Wraps an output stream and forwards each call, noting the blocks on the way through.
class CTimedOutStream : public win::CWaveOutStream {
public:
    CTimedOutStream(std::unique_ptr<win::CWaveOutStream> inner, std::shared_ptr<CTimedWaveBackend::Shared> shared)
        : m_pInner(std::move(inner)), m_pShared(std::move(shared))
    {
    }
    win::MMRESULT Write(const BYTE* data, DWORD length, std::uint64_t token) override
    {
        {
            std::lock_guard lock(m_pShared->mutex);
            // Noted before the inner write, so a block the device then refuses is listed too. The
            // bytes are copied, since the caller's buffer may be reused.
            m_pShared->writes.push_back({m_pShared->pClock ? ClockMs(*m_pShared->pClock) : 0, Bytes(data, data + length)});
        }
        return m_pInner->Write(data, length, token);
    }
    void Reset() override { m_pInner->Reset(); }
    win::MMRESULT SetVolume(DWORD volume) override { return m_pInner->SetVolume(volume); }

private:
    std::unique_ptr<win::CWaveOutStream> m_pInner;
    std::shared_ptr<CTimedWaveBackend::Shared> m_pShared;
};

} // namespace

CTimedWaveBackend::CTimedWaveBackend(testsupport::CFakeClock* clock)
    : m_pFake(std::make_shared<win::CFakeWaveBackend>()), m_pShared(std::make_shared<Shared>())
{
    m_pShared->pClock = clock;
}

std::vector<CTimedWaveBackend::Write> CTimedWaveBackend::Writes()
{
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->writes;
}

win::MMRESULT CTimedWaveBackend::OpenOut(win::UINT device, const win::WAVEFORMATEX& format, win::WaveBlockDone done,
                                         std::unique_ptr<win::CWaveOutStream>& stream)
{
    std::unique_ptr<win::CWaveOutStream> inner;
    const win::MMRESULT result = m_pFake->OpenOut(device, format, std::move(done), inner);
    // When opening fails the caller's stream is left untouched and nothing gets wrapped, so no
    // writes are recorded.
    if (result == win::MMSYSERR_NOERROR)
        stream = std::make_unique<CTimedOutStream>(std::move(inner), m_pShared);
    return result;
}

// The backend is global: the old one is saved before the new one is set, and the destructor puts
// it back. Nested scopes must therefore end in reverse order.
CScopedWaveBackend::CScopedWaveBackend(std::shared_ptr<win::CWaveBackend> backend)
    : m_pOld(win::GetWaveBackend())
{
    win::SetWaveBackend(std::move(backend));
}

CScopedWaveBackend::~CScopedWaveBackend()
{
    win::SetWaveBackend(m_pOld);
}

// ---------------------------------------------------------------------------

win::SYSTEMTIME At(int hour, int minute, int second, int ms)
{
    // The third value is the day of the week, left at 0; the date is always 17 May 2024.
    return {2024, 5, 0, 17, static_cast<win::WORD>(hour), static_cast<win::WORD>(minute),
            static_cast<win::WORD>(second), static_cast<win::WORD>(ms)};
}

tagRECORDPLAN Video(int id, int kind, const win::SYSTEMTIME& time, int codec, int resolution)
{
    tagRECORDPLAN plan;
    plan.nCodec = codec;
    plan.nResolution = resolution;
    plan.nKind = kind;
    plan.time = time;
    // The id is cut to one byte, so ids must stay within 0 to 255 to be told apart; 256 would read
    // back as 0.
    plan.payload = {static_cast<BYTE>(id), 0x11, 0x22, 0x33};
    return plan;
}

tagRECORDPLAN Audio(int codec, DWORD length, const win::SYSTEMTIME& time)
{
    tagRECORDPLAN plan;
    plan.bAudio = true;
    plan.nCodec = codec;
    plan.time = time;
    plan.payload.resize(length);
    // A repeatable pattern of 3, 10, 17 and so on, wrapping at 256: index 37 gives 262, stored as
    // 6.
    for (DWORD i = 0; i < length; ++i)
        plan.payload[i] = static_cast<BYTE>(i * 7 + 3);
    return plan;
}

// Returns the full path, or an empty string when opening or saving fails, which callers must
// check.
std::string WriteClip(const std::string& name, const std::vector<tagRECORDPLAN>& records)
{
    const std::string path = testsupport::Root() + "/" + name;
    CAVISaveDB writer;
    if (!writer.OpenAVIFile(path.c_str()))
        return "";
    for (const tagRECORDPLAN& plan : records) {
        tagSAVEPARAM param{};
        param.wMagic = SAVEPARAM_MAGIC;
        param.stTime = plan.time;
        param.byAudio = plan.bAudio ? CLIP_RECORD_AUDIO : CLIP_RECORD_VIDEO;
        param.byReserved = 1;
        param.byCodec = static_cast<BYTE>(plan.nCodec);
        param.byResolution = static_cast<BYTE>(plan.nResolution);
        param.byFrameKind = static_cast<BYTE>(plan.nKind);
        param.dwLength = static_cast<DWORD>(plan.payload.size());
        // Filled and passed on only when the plan has text; otherwise the writer gets null for
        // both header and text.
        tagTEXT_HEADER head{};
        if (!plan.text.empty()) {
            head.wMagic = TEXT_HEADER_MAGIC;
            head.dwTextLength = static_cast<DWORD>(plan.text.size());
            head.lfFont.lfHeight = -14;
            head.crColor = win::RGB(255, 255, 255);
            head.wX = 4;
            head.wY = 4;
            head.byEnable = plan.byEnable;
        }
        if (!writer.SaveImage(&param, plan.payload.data(), plan.text.empty() ? nullptr : &head,
                              plan.text.empty() ? nullptr : plan.text.data()))
            return "";
    }
    writer.CloseAVIFile();
    return path;
}

tagENGINEPARTS FakeParts(std::shared_ptr<tagDECODELOG> log, std::function<int(int)> result,
                         std::shared_ptr<std::vector<CFakeWexmor::Call>> overlay)
{
    tagENGINEPARTS parts;
    // The factory shares ownership of the log and makes a new decoder per call, so calls from
    // successive decoders land in one list in order.
    parts.picture.fnMakeMpeg4 = [log, result] { return std::make_unique<CFakeZulvane>(log, result); };
    if (overlay)
        parts.picture.pOverlay = std::make_unique<CFakeWexmor>(overlay);
    // This is the real audio decoder, only with its close delay set to zero so tests do not wait
    // for it.
    parts.pAudioDecoder = std::make_unique<CAudioDecoder>();
    parts.pAudioDecoder->SetCloseDelay(std::chrono::milliseconds(0));
    return parts;
}

} // namespace playtest
