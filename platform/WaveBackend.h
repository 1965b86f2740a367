#pragma once

// What the wave layer (Wave.h) needs of a sound system. A backend hands out
// streams; a stream takes blocks and reports each one back exactly once,
// from any thread, through the callback it was opened with.

#include "Wave.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <functional>
#include <memory>

namespace win {

// Called once per block: token as given, bytes recorded (input; 0 for output).
using WaveBlockDone = std::function<void(std::uint64_t token, DWORD bytes)>;

class CWaveOutStream {
public:
    virtual ~CWaveOutStream() = default;
    // Queues a block for playing; the data stays valid until it is reported.
    virtual MMRESULT Write(const BYTE* data, DWORD length, std::uint64_t token) = 0;
    // Drops every pending block; each is reported before Reset returns.
    virtual void Reset() = 0;
    virtual MMRESULT SetVolume(DWORD volume) = 0;
};

class CWaveInStream {
public:
    virtual ~CWaveInStream() = default;
    // Queues an empty buffer; it is reported when full, or at Reset.
    virtual MMRESULT AddBuffer(BYTE* data, DWORD length, std::uint64_t token) = 0;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Stop() = 0;
    // Stops and reports every queued buffer with what it holds so far.
    virtual void Reset() = 0;
};

// A sound-capture device as the capture-device enumeration reports it.
struct tagWAVEINDEVICEINFO {
    std::array<BYTE, 16> id;     // stable for the device's name
    std::string strDescription;  // what a person reads
    std::string strModule;       // the system's name of the device; empty for the primary device
};

class CWaveBackend {
public:
    virtual ~CWaveBackend() = default;
    // The capture devices: the system's default one first as the primary
    // device (empty module), then every device. None by default.
    virtual std::vector<tagWAVEINDEVICEINFO> InDevices() { return {}; }
    virtual UINT OutDeviceCount() = 0;
    virtual UINT InDeviceCount() = 0;
    // device is below OutDeviceCount(), or WAVE_MAPPER.
    virtual MMRESULT OpenOut(UINT device, const WAVEFORMATEX& format, WaveBlockDone done,
                             std::unique_ptr<CWaveOutStream>& stream) = 0;
    virtual MMRESULT OpenIn(UINT device, const WAVEFORMATEX& format, WaveBlockDone filled,
                            std::unique_ptr<CWaveInStream>& stream) = 0;
};

// No sound device at all.
class CNullWaveBackend : public CWaveBackend {
public:
    UINT OutDeviceCount() override { return 0; }
    UINT InDeviceCount() override { return 0; }
    MMRESULT OpenOut(UINT, const WAVEFORMATEX&, WaveBlockDone, std::unique_ptr<CWaveOutStream>&) override
    {
        return MMSYSERR_NODRIVER;
    }
    MMRESULT OpenIn(UINT, const WAVEFORMATEX&, WaveBlockDone, std::unique_ptr<CWaveInStream>&) override
    {
        return MMSYSERR_NODRIVER;
    }
};

// The backend the wave calls use; the null backend until a program installs
// another (the sound programs install the system one at start). Devices that
// are open keep the backend they were opened on.
void SetWaveBackend(std::shared_ptr<CWaveBackend> backend);
std::shared_ptr<CWaveBackend> GetWaveBackend();

} // namespace win
