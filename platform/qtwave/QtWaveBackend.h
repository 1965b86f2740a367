#pragma once

// The system's sound devices through Qt Multimedia. Sinks and sources live on
// a thread of this backend with its own event loop; a written block counts as
// played once the device has taken all of its bytes. Without a Qt application
// object or a sound server there are no devices, as on a machine without sound.

#include "WaveBackend.h"

#include <memory>

class QThread;
class QObject;

namespace win {

class CQtWaveBackend : public CWaveBackend {
public:
    CQtWaveBackend();
    ~CQtWaveBackend() override;
    CQtWaveBackend(const CQtWaveBackend&) = delete;
    CQtWaveBackend& operator=(const CQtWaveBackend&) = delete;

    UINT OutDeviceCount() override;
    UINT InDeviceCount() override;
    // The default input as the primary device, then every input; ids are
    // the MD5 of Qt's device id.
    std::vector<tagWAVEINDEVICEINFO> InDevices() override;
    MMRESULT OpenOut(UINT device, const WAVEFORMATEX& format, WaveBlockDone done,
                     std::unique_ptr<CWaveOutStream>& stream) override;
    MMRESULT OpenIn(UINT device, const WAVEFORMATEX& format, WaveBlockDone filled,
                    std::unique_ptr<CWaveInStream>& stream) override;

private:
    bool Available() const;

    QThread* m_pThread = nullptr;
    QObject* m_pContext = nullptr; // lives on m_pThread; sinks and sources are made through it
};

} // namespace win
