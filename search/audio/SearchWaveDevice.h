#pragma once

// The search client's wave device: output at 8000 samples a second, mono,
// on the default device, fed with header records whose data is copied, so
// the caller keeps its block. Input is the shared device's (the default
// input at 8000 samples a second, mono, a ring of capture buffers handed to
// OnWaveInData), counting 25 capture buffers until StartWaveIn sets another
// count.

#include "wave/WaveDevice.h"

class CSearchWaveDevice : public CWaveDevice {
public:
    static constexpr int kCaptureBuffers = 25;

    using CWaveDevice::OpenWaveOut;
    using CWaveDevice::WriteDirect;

    CSearchWaveDevice() = default;
    ~CSearchWaveDevice() override;

    // Opens output: PCM, 1 channel, 8000 samples a second, the given bits.
    bool OpenWaveOut(int lengthFactor, int bitsPerSample) override;
    // Plays one block: the record's data pointer and buffer length are
    // copied. False when no output is open, or the record is empty.
    bool WriteDirect(const win::WAVEHDR* header);
    // A played block; true.
    virtual bool OnWaveOutDone(win::WAVEHDR* header);
    // Hands each played block to OnWaveOutDone before it is freed.
    void OnWaveOutMessage(win::HWAVEOUT hDevice, win::UINT uMsg, win::DWORD_PTR dwParam1,
                          win::DWORD_PTR dwParam2) override;
    // Stops output, returning every block still queued, and closes it.
    win::MMRESULT CloseWaveOut() override;

    // Queues count capture buffers (block align x length factor bytes each)
    // and starts capture; the count is kept.
    bool StartWaveIn(int count) override;

    int LengthFactor() const { return m_nLengthFactor; }
    int CaptureBufferCount() const { return m_nCaptureBuffers; }

private:
    int m_nLengthFactor = 1024;
    int m_nCaptureBuffers = kCaptureBuffers;
};
