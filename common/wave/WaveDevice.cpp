/*
 * Plays and records mono PCM through the Windows wave functions. Output copies each block into its
 * own heap header, which the completion callback frees. Input recycles a fixed set of buffers: the
 * driver callback queues a filled one, and the capture thread hands it to OnWaveInData and gives
 * it back to the device. Input must be opened, then started, then closed before it can start
 * again. m_queueMutex guards the queue, the quit flag and the count of buffers held by the driver;
 * m_captureMutex covers the handling of a buffer.
 */
#include "WaveDevice.h"

#include <algorithm>
#include <cstring>

using namespace win;

namespace {

WAVEFORMATEX MonoPcm(int bitsPerSample, int samplesPerSec)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    // With one channel a block is one sample: 16 bits at 8000 samples a second give 2 bytes per
    // block and 16000 bytes a second.
    format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8);
    format.nAvgBytesPerSec = static_cast<DWORD>(samplesPerSec) * format.nBlockAlign;
    format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    format.cbSize = 0;
    return format;
}

} // namespace

CWaveDevice::CWaveDevice() : m_captureFormat(MonoPcm(8, 8000))
{
}

CWaveDevice::~CWaveDevice()
{
    // The qualified names call this class's own versions, without virtual dispatch.
    CWaveDevice::CloseWaveIn();
    CWaveDevice::CloseWaveOut();
}

// Output ---------------------------------------------------------------------

bool CWaveDevice::OpenWaveOut(int, int bitsPerSample, int samplesPerSec)
{
    // A device still open would otherwise be lost with its blocks.
    if (m_hWaveOut)
        CloseWaveOut();
    m_hWaveOut = 0;
    m_uOutDevice = 0;
    m_nOutError = MMSYSERR_NOERROR;
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        m_nOutError = WAVERR_BADFORMAT;
        return false;
    }
    m_playFormat = MonoPcm(bitsPerSample, samplesPerSec);

    const UINT count = waveOutGetNumDevs();
    if (count == 0) {
        m_nOutError = MMSYSERR_NODRIVER;
        return false;
    }
    if (m_uOutDevice >= count) {
        m_nOutError = MMSYSERR_BADDEVICEID;
        return false;
    }
    HWAVEOUT handle = 0;
    // The driver keeps this pointer for its callbacks, so the object must stay at its address
    // until the device is closed.
    MMRESULT r = waveOutOpen(&handle, m_uOutDevice, &m_playFormat, reinterpret_cast<DWORD_PTR>(&CALLBACK_WaveOut),
                             reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (r != MMSYSERR_NOERROR) {
        m_nOutError = r;
        return false;
    }
    m_hWaveOut = handle;
    return true;
}

bool CWaveDevice::OpenWaveOut(int slots, int bitsPerSample)
{
    return OpenWaveOut(slots, bitsPerSample, 8000);
}

bool CWaveDevice::Write(const tagWAVEBLOCK* pBlock)
{
    return WriteDirect(pBlock);
}

bool CWaveDevice::Write(const BYTE* pData, DWORD dwLength)
{
    tagWAVEBLOCK block{pData, dwLength};
    return WriteDirect(&block);
}

// Returns once the block is queued, not when it has played. The data is copied, so the caller may
// reuse its memory at once. A closed device or an empty block gives false without touching
// m_nOutError.
bool CWaveDevice::WriteDirect(const tagWAVEBLOCK* pBlock)
{
    if (!m_hWaveOut || !pBlock || !pBlock->pData || pBlock->dwLength == 0)
        return false;
    auto* header = new WAVEHDR{};
    header->lpData = new char[pBlock->dwLength];
    header->dwBufferLength = pBlock->dwLength;
    std::memcpy(header->lpData, pBlock->pData, pBlock->dwLength);
    // Counted before the write, because the block may finish and be freed on another thread before
    // waveOutWrite returns. After a successful write the header belongs to the callback and must
    // not be touched here.
    ++m_nBlocksInFlight;

    m_nOutError = waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
    if (m_nOutError != MMSYSERR_NOERROR) {
        FreeBlock(header);
        return false;
    }
    m_nOutError = waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR));
    if (m_nOutError != MMSYSERR_NOERROR) {
        // The header is still prepared after a failed write and has to be unprepared before its
        // memory goes.
        waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
        FreeBlock(header);
        return false;
    }
    return true;
}

void CWaveDevice::FreeBlock(WAVEHDR* pHeader)
{
    delete[] pHeader->lpData;
    delete pHeader;
    --m_nBlocksInFlight;
}

void CWaveDevice::CALLBACK_WaveOut(HWAVEOUT hDevice, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                   DWORD_PTR dwParam2)
{
    reinterpret_cast<CWaveDevice*>(dwInstance)->OnWaveOutMessage(hDevice, uMsg, dwParam1, dwParam2);
}

void CWaveDevice::OnWaveOutMessage(HWAVEOUT hDevice, UINT uMsg, DWORD_PTR dwParam1, DWORD_PTR)
{
    // The open and close notices carry no block; for WOM_DONE the first parameter is the header
    // passed to waveOutWrite.
    if (uMsg != WOM_DONE || !dwParam1)
        return;
    auto* header = reinterpret_cast<WAVEHDR*>(dwParam1);
    waveOutUnprepareHeader(hDevice, header, sizeof(WAVEHDR));
    FreeBlock(header);
}

MMRESULT CWaveDevice::CloseWaveOut()
{
    if (!m_hWaveOut)
        return MMSYSERR_NOERROR;
    // Every pending block comes back through OnWaveOutMessage before the
    // reset returns.
    waveOutReset(m_hWaveOut);
    // waveOutClose refuses while blocks are still queued, hence the reset first. The handle is
    // cleared whatever the result, which goes to the caller.
    MMRESULT r = waveOutClose(m_hWaveOut);
    m_hWaveOut = 0;
    return r;
}

bool CWaveDevice::SetVolume(WORD wLeft, WORD wRight)
{
    if (!m_hWaveOut)
        return false;
    // The left level is the low word and the right the high word: left 0x4000 and right 0x8000
    // give 0x80004000. The cast comes first so the shift cannot run into the sign bit of an int.
    m_nOutError = waveOutSetVolume(m_hWaveOut, (static_cast<DWORD>(wRight) << 16) | wLeft);
    return m_nOutError == MMSYSERR_NOERROR;
}

// Input ----------------------------------------------------------------------

bool CWaveDevice::OnWaveInData(WAVEHDR*)
{
    // CaptureThread ignores this result and calls in with m_captureMutex held. A handler must not
    // call CloseWaveIn, which takes that mutex and joins the very thread it would be running on.
    return true;
}

bool CWaveDevice::OpenWaveIn(int lengthFactor, int bitsPerSample)
{
    CloseWaveIn();
    if (lengthFactor <= 0 || (bitsPerSample != 8 && bitsPerSample != 16)) {
        m_nInError = MMSYSERR_INVALPARAM;
        return false;
    }
    // The length factor is the number of samples per buffer: 160 at 16 bits makes 320 bytes, or 20
    // ms.
    m_nLengthFactor = lengthFactor;
    m_captureFormat = MonoPcm(bitsPerSample, 8000);

    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Must be cleared before the thread starts: a flag left set by the last close would end
        // the new thread at once on its empty queue.
        m_bCaptureQuit = false;
        m_captureQueue.clear();
        m_nCaptureOutstanding = 0;
    }
    m_captureThread = std::thread([this] { CaptureThread(); });

    HWAVEIN handle = 0;
    MMRESULT r = waveInOpen(&handle, WAVE_MAPPER, &m_captureFormat, reinterpret_cast<DWORD_PTR>(&CALLBACK_WaveIn),
                            reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (r != MMSYSERR_NOERROR) {
        m_nInError = r;
        // No device handle is set yet, so this only stops the thread just started.
        CloseWaveIn();
        return false;
    }
    m_hWaveIn = handle;
    return true;
}

// Works once per open: while buffers exist a further call is refused. After a failure part way the
// buffers stay listed until CloseWaveIn releases them.
bool CWaveDevice::StartWaveIn(int count)
{
    if (!m_hWaveIn || count <= 0 || !m_captureBuffers.empty())
        return false;
    // The capture thread looks buffers up in the array.
    std::lock_guard<std::mutex> busy(m_captureMutex);
    const DWORD length = static_cast<DWORD>(m_captureFormat.nBlockAlign) * static_cast<DWORD>(m_nLengthFactor);
    m_bDiscard = false;
    for (int i = 0; i < count; ++i) {
        auto* header = new WAVEHDR{};
        header->lpData = new char[length]{};
        header->dwBufferLength = length;
        m_captureBuffers.push_back(header);
        MMRESULT r = waveInPrepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
        if (r == MMSYSERR_NOERROR) {
            // Held across the hand-over and the count, so the callback cannot subtract a buffer
            // that has not been added yet.
            std::lock_guard<std::mutex> lock(m_queueMutex);
            r = waveInAddBuffer(m_hWaveIn, header, sizeof(WAVEHDR));
            if (r == MMSYSERR_NOERROR)
                ++m_nCaptureOutstanding;
        }
        if (r != MMSYSERR_NOERROR) {
            m_nInError = r;
            return false;
        }
    }
    MMRESULT r = waveInStart(m_hWaveIn);
    if (r != MMSYSERR_NOERROR)
        m_nInError = r;
    return r == MMSYSERR_NOERROR;
}

void CWaveDevice::PauseWaveIn()
{
    // The device stays open, but filled buffers are dropped and not queued again, so recording
    // runs dry once the driver has used those it holds.
    m_bDiscard = true;
}

void CWaveDevice::CALLBACK_WaveIn(HWAVEIN, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR)
{
    if (uMsg != WIM_DATA)
        return;
    auto* self = reinterpret_cast<CWaveDevice*>(dwInstance);
    {
        std::lock_guard<std::mutex> lock(self->m_queueMutex);
        self->m_captureQueue.push_back(reinterpret_cast<WAVEHDR*>(dwParam1));
        --self->m_nCaptureOutstanding;
    }
    // Two kinds of waiter share this variable, the capture thread and the draining wait in
    // CloseWaveIn, so both must be woken.
    self->m_queueCv.notify_all();
}

void CWaveDevice::CaptureThread()
{
    for (;;) {
        WAVEHDR* header = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueCv.wait(lock, [this] { return m_bCaptureQuit || !m_captureQueue.empty(); });
            // Waking with an empty queue can only mean quit. Buffers still queued at that point
            // are taken out first.
            if (m_captureQueue.empty())
                return;
            header = m_captureQueue.front();
            m_captureQueue.pop_front();
        }
        // Lock order: m_captureMutex first, then m_queueMutex inside it, as in StartWaveIn. The
        // queue lock above is released before this one is taken.
        std::lock_guard<std::mutex> busy(m_captureMutex);
        if (!header || m_bDiscard)
            continue;
        if (waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
            OnWaveInData(header);
        if (std::find(m_captureBuffers.begin(), m_captureBuffers.end(), header) == m_captureBuffers.end())
            continue;
        // Clears the done mark from the last round before the header is prepared again.
        header->dwFlags = 0;
        if (waveInPrepareHeader(m_hWaveIn, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (waveInAddBuffer(m_hWaveIn, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
                ++m_nCaptureOutstanding;
        }
    }
}

void CWaveDevice::CloseWaveIn()
{
    if (m_hWaveIn) {
        m_bDiscard = true;
        // A buffer the capture thread is handling now is queued again before
        // this goes on; every later one is dropped.
        { std::lock_guard<std::mutex> busy(m_captureMutex); }

        // Let the queued buffers run out, at most for their whole playing
        // time plus a second.
        std::chrono::milliseconds limit = m_drainLimit;
        // A negative limit means work it out. Sixteen 16-bit buffers of 2000 samples hold 64000
        // bytes; at 16000 bytes a second that is 4, plus 1, so 5000 ms.
        if (limit.count() < 0) {
            const unsigned long long bytes = static_cast<unsigned long long>(m_captureBuffers.size()) *
                                             m_captureFormat.nBlockAlign * static_cast<unsigned>(m_nLengthFactor);
            const unsigned long long rate = std::max<DWORD>(1, m_captureFormat.nAvgBytesPerSec);
            limit = std::chrono::milliseconds((bytes / rate + 1) * 1000);
        }
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueCv.wait_for(lock, limit, [this] { return m_nCaptureOutstanding <= 0; });
        }
        waveInStop(m_hWaveIn);
        // Returns the buffers the driver still holds, which unpreparing and closing require.
        // m_queueMutex must be free here, since the callback takes it for each one.
        waveInReset(m_hWaveIn);
        for (WAVEHDR* header : m_captureBuffers)
            waveInUnprepareHeader(m_hWaveIn, header, sizeof(WAVEHDR));
        waveInClose(m_hWaveIn);
        m_hWaveIn = 0;
    }
    if (m_captureThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_bCaptureQuit = true;
        }
        m_queueCv.notify_all();
        // The thread may hold a buffer pointer until it ends, so the buffers are freed only after
        // the join.
        m_captureThread.join();
    }
    FreeCaptureBuffers();
}

void CWaveDevice::FreeCaptureBuffers()
{
    for (WAVEHDR* header : m_captureBuffers) {
        delete[] header->lpData;
        delete header;
    }
    m_captureBuffers.clear();
}
