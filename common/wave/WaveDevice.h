#pragma once

// PCM wave output and input (mono, 8 or 16 bits). Output copies each block
// into a buffer of its own, freed when the device has played it, so the
// caller may reuse its buffer at once. Input keeps a ring of capture buffers
// that a thread of this object hands to OnWaveInData and queues again.
//
// The caller serialises its own calls; completions arrive on the wave layer's
// threads and touch only the block they return.

#include "Wave.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CWaveDevice {
public:
    // A block as callers hand it over.
    struct tagWAVEBLOCK {
        const win::BYTE* pData;
        win::DWORD dwLength;
    };

    CWaveDevice();
    virtual ~CWaveDevice();
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    // Input ------------------------------------------------------------------

    // Each filled capture buffer, before it is queued again. Runs on the
    // capture thread; the base does nothing and returns true.
    virtual bool OnWaveInData(win::WAVEHDR* pHeader);
    // Ends capture and frees the capture buffers.
    virtual void CloseWaveIn();
    // Filled buffers are dropped from now on and not queued again.
    virtual void PauseWaveIn();
    // Queues count buffers of block align x length factor bytes and starts.
    virtual bool StartWaveIn(int count);
    // Opens the default input device, 8000 samples a second, mono.
    virtual bool OpenWaveIn(int lengthFactor, int bitsPerSample);

    // Output -----------------------------------------------------------------

    virtual bool Write(const tagWAVEBLOCK* pBlock);
    virtual bool Write(const win::BYTE* pData, win::DWORD dwLength);
    virtual bool WriteDirect(const tagWAVEBLOCK* pBlock);
    // Stops output, returning (and freeing) every block still playing, and
    // closes the device. The close result; 0 when nothing was open.
    virtual win::MMRESULT CloseWaveOut();
    // Opens output device 0. False with error 6 when the machine has no
    // output device, 2 when device 0 is not below the device count. Blocks in
    // flight are not limited to slots.
    virtual bool OpenWaveOut(int slots, int bitsPerSample, int samplesPerSec);
    virtual bool OpenWaveOut(int slots, int bitsPerSample);
    // The device's completion handler: a played block is unprepared and freed.
    virtual void OnWaveOutMessage(win::HWAVEOUT hDevice, win::UINT uMsg, win::DWORD_PTR dwParam1,
                                  win::DWORD_PTR dwParam2);

    // Volume of each channel, 0..0xFFFF.
    bool SetVolume(win::WORD wLeft, win::WORD wRight);

    bool IsOutOpen() const { return m_hWaveOut != 0; }
    bool IsInOpen() const { return m_hWaveIn != 0; }
    win::MMRESULT GetLastOutError() const { return m_nOutError; }
    win::MMRESULT GetLastInError() const { return m_nInError; }
    // Output blocks allocated and not yet freed.
    int GetBlocksInFlight() const { return m_nBlocksInFlight.load(); }
    // The longest CloseWaveIn waits for queued capture buffers to come back
    // (normally all buffers' playing time plus a second).
    void SetInputDrainLimit(std::chrono::milliseconds limit) { m_drainLimit = limit; }

private:
    static void CALLBACK_WaveOut(win::HWAVEOUT hDevice, win::UINT uMsg, win::DWORD_PTR dwInstance,
                                 win::DWORD_PTR dwParam1, win::DWORD_PTR dwParam2);
    static void CALLBACK_WaveIn(win::HWAVEIN hDevice, win::UINT uMsg, win::DWORD_PTR dwInstance,
                                win::DWORD_PTR dwParam1, win::DWORD_PTR dwParam2);
    void CaptureThread();
    void FreeBlock(win::WAVEHDR* pHeader);
    void FreeCaptureBuffers();

    // Input
    win::WAVEFORMATEX m_captureFormat;
    win::HWAVEIN m_hWaveIn = 0;
    int m_nLengthFactor = 1024;
    win::MMRESULT m_nInError = 0;
    std::vector<win::WAVEHDR*> m_captureBuffers;
    std::atomic<bool> m_bDiscard{false};
    std::thread m_captureThread;
    std::mutex m_captureMutex;   // held while the capture thread handles a buffer
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<win::WAVEHDR*> m_captureQueue;
    bool m_bCaptureQuit = false;
    int m_nCaptureOutstanding = 0; // buffers with the device
    std::chrono::milliseconds m_drainLimit{-1};

    // Output
    win::HWAVEOUT m_hWaveOut = 0;
    win::UINT m_uOutDevice = 0;
    win::MMRESULT m_nOutError = 0;
    win::WAVEFORMATEX m_playFormat{};
    std::atomic<int> m_nBlocksInFlight{0};
};
