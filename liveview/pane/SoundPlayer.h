#pragma once

// Plays the sound a recorder sends while an audio mode is on: 16-bit mono
// PCM at 8000 samples a second through the wave device. Blocks come on the
// network library's thread; opening and closing on the window thread.

#include "wave/WaveDevice.h"

#include <atomic>
#include <mutex>

class CSoundPlayer {
public:
    // 0 when already open; else whether the device opened (8 slots, 16 bits,
    // 8000 per second).
    int Open();
    void Close();
    // Dropped while closed.
    void Play(const win::BYTE* data, int length);
    bool IsOpen() const { return m_bOpen.load(); }

private:
    std::mutex m_mutex;
    CWaveDevice m_device;
    std::atomic<bool> m_bOpen{false};
};
