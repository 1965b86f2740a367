#pragma once

// A sound system driven by hand, for tests: device counts and failures are
// set up front, written blocks wait until the test completes them, and empty
// capture buffers wait until the test fills them.

#include "WaveBackend.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win {

class CFakeWaveBackend : public CWaveBackend {
public:
    CFakeWaveBackend(UINT outDevices = 1, UINT inDevices = 1);
    ~CFakeWaveBackend() override;

    // Set-up.
    void SetDeviceCounts(UINT outDevices, UINT inDevices);
    void FailOpen(MMRESULT result);   // every open fails with it (0: none fails)
    void FailWrites(MMRESULT result); // every output write fails with it (0: none fails)
    // The capture devices InDevices reports, primary device included.
    void SetInDevices(std::vector<tagWAVEINDEVICEINFO> devices);
    std::vector<tagWAVEINDEVICEINFO> InDevices() override;

    // Output: what is open and what was written.
    bool IsOutOpen() const;
    int OutOpenCount() const;           // opens so far
    WAVEFORMATEX LastOutFormat() const;
    DWORD OutVolume() const;            // 0xFFFFFFFF until set
    std::size_t PendingOut() const;     // blocks written and not yet completed
    std::vector<std::vector<BYTE>> WrittenOut() const; // every block written, in order, as it was written
    // Completes the oldest pending block; false when none is pending.
    bool CompleteNextOut();

    // Input.
    bool IsInOpen() const;
    bool IsInStarted() const;
    WAVEFORMATEX LastInFormat() const;
    std::size_t QueuedIn() const;       // empty buffers waiting
    // Fills the oldest queued buffer with up to its length from data and
    // reports it; false when no buffer is queued.
    bool FillNextIn(const BYTE* data, DWORD length);

    UINT OutDeviceCount() override;
    UINT InDeviceCount() override;
    MMRESULT OpenOut(UINT device, const WAVEFORMATEX& format, WaveBlockDone done,
                     std::unique_ptr<CWaveOutStream>& stream) override;
    MMRESULT OpenIn(UINT device, const WAVEFORMATEX& format, WaveBlockDone filled,
                    std::unique_ptr<CWaveInStream>& stream) override;

    struct State;

private:
    std::shared_ptr<State> m_pState;
};

} // namespace win
