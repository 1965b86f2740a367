/*
 * Records from the default wave input through a small ring of buffers. The driver fills a buffer,
 * WaveInProc queues its header, and the Run thread hands the sound to the sender and gives the
 * buffer back to the driver. The queue and the quit flag are shared under m_mutex, and Stop relies
 * on that flag to take the buffers out of circulation before it closes the device.
 */
#include "SpeakCapture.h"

#include <algorithm>

using namespace win;

// The clamp keeps a block between 10 ms and one second of sound: 80 samples make 160 bytes, 8000
// make 16000. m_buffers is sized from m_nBlockBytes, which therefore has to stay declared before
// it.
CSpeakCapture::CSpeakCapture(Sender send, int nBlockSamples)
    : m_fnSend(std::move(send)), m_nBlockBytes(static_cast<std::size_t>(std::clamp(nBlockSamples, 80, 8000)) * 2),
      m_headers(kBuffers), m_buffers(kBuffers, std::vector<BYTE>(m_nBlockBytes))
{
}

CSpeakCapture::~CSpeakCapture()
{
    Stop();
}

bool CSpeakCapture::Start()
{
    // A second call while the device is open changes nothing and returns true; with no input
    // device it returns false.
    if (m_hWaveIn || waveInGetNumDevs() == 0)
        return m_hWaveIn != 0;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.wBitsPerSample = 16;
    // These two follow from the fields above and must change with them: 1 channel of 16 bits is 2
    // bytes, times 8000 is 16000 a second.
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 16000;
    if (waveInOpen(&m_hWaveIn, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&WaveInProc),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        m_hWaveIn = 0;
        return false;
    }
    // Cleared before the thread starts, or after an earlier Stop the new thread would return at
    // once.
    m_bQuit = false;
    m_thread = std::thread([this] { Run(); });
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& header = m_headers[i];
        header = {};
        header.lpData = reinterpret_cast<LPSTR>(m_buffers[i].data());
        header.dwBufferLength = static_cast<DWORD>(m_nBlockBytes);
        if (waveInPrepareHeader(m_hWaveIn, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
            waveInAddBuffer(m_hWaveIn, &header, sizeof(WAVEHDR));
    }
    waveInStart(m_hWaveIn);
    return true;
}

void CSpeakCapture::Stop()
{
    if (!m_hWaveIn)
        return;
    {
        // The flag goes up before the reset, so the buffers the reset returns are neither sent nor
        // queued again.
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    // Every queued buffer comes back before the reset returns; the thread
    // drops them.
    waveInReset(m_hWaveIn);
    m_cv.notify_all();
    // Waits out a send in progress, so the thread no longer touches a header when it is unprepared
    // below. For the same reason the sender must not call Stop: the thread would be joining
    // itself.
    if (m_thread.joinable())
        m_thread.join();
    for (auto& header : m_headers)
        waveInUnprepareHeader(m_hWaveIn, &header, sizeof(WAVEHDR));
    waveInClose(m_hWaveIn);
    m_hWaveIn = 0;
}

void CSpeakCapture::WaveInProc(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    if (msg != WIM_DATA)
        return;
    auto* self = reinterpret_cast<CSpeakCapture*>(instance);
    {
        std::lock_guard lock(self->m_mutex);
        self->m_filled.push_back(reinterpret_cast<WAVEHDR*>(param1));
    }
    self->m_cv.notify_all();
}

void CSpeakCapture::Run()
{
    for (;;) {
        WAVEHDR* header;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bQuit || !m_filled.empty(); });
            if (m_bQuit)
                return;
            header = m_filled.front();
            m_filled.pop_front();
        }
        // The sender runs without the lock, so WaveInProc can queue further buffers during a slow
        // send.
        const std::size_t length = std::min<std::size_t>(header->dwBytesRecorded, header->dwBufferLength);
        if (length >= 2)
            m_fnSend({reinterpret_cast<const BYTE*>(header->lpData), length & ~std::size_t{1}});
        // Once Stop has begun no buffer goes back in: its reset must find
        // every one returned.
        std::lock_guard lock(m_mutex);
        if (m_bQuit)
            return;
        waveInAddBuffer(m_hWaveIn, header, sizeof(WAVEHDR));
    }
}
