#pragma once

// The settings program's wave output: loads a RIFF WAVE file, opens the
// default output device with the file's format, plays the whole file as one
// buffer and tells its owner window, as a skinned button's notification
// (control id 10000, NM_SKINACTION, tagBUTTONACTION::nAction), when the
// device has opened (0) and when the buffer has been played (1). The
// event-action editor previews a phone call's message with it.
//
// The wave layer reports on a thread of its own; each report reaches the
// owner through the owner's event queue, on the owner's thread, so the owner
// may close the output (or destroy this object) from its handler. What the
// device thread touches lives in shared state, never in this object, and a
// close that has begun silences every report still on its way.

#include "Wave.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

class CWaveAudio {
public:
    static constexpr int kNotifyId = 10000;
    static constexpr int kStateOpened = 0;
    static constexpr int kStatePlayed = 1;


    CWaveAudio();
    virtual ~CWaveAudio();
    CWaveAudio(const CWaveAudio&) = delete;
    CWaveAudio& operator=(const CWaveAudio&) = delete;

    // The window that receives the notifications (a skinned window).
    void SetOwner(QWidget* owner);
    // 1 loaded, 0 failed. A file loaded before is freed first.
    int LoadWaveFile(const char* path);
    // Opens the default device with the current format; extra is ignored.
    // 1 opened, 0 failed (GetLastError says why).
    virtual int OpenOutput(int blocksPerBuffer, int extra);
    // Plays one buffer; its bytes are copied, so the caller keeps its own.
    // 0 without an open output (nothing is allocated then).
    virtual int Write(const win::WAVEHDR* header);
    // Write of the loaded file.
    virtual int Play();
    // Stops and closes the output and frees the loaded file. Never waits on
    // the owner's thread, so the owner's notification handler may call it.
    virtual void CloseOutput();

    const win::WAVEFORMATEX& GetFormat() const { return m_format; }
    const std::vector<win::BYTE>& GetData() const { return m_data; }
    const win::WAVEHDR& GetLoadedHeader() const { return m_header; }
    bool IsOutputOpen() const { return m_hWaveOut != 0; }
    bool HasData() const { return m_bLoaded; }
    win::MMRESULT GetLastError() const { return m_nLastError; }
    int GetBlocksPerBuffer() const { return m_nBlocksPerBuffer; }
    // Buffer copies handed to the device and not yet freed.
    int GetBuffersInFlight() const { return m_pInFlight->load(); }

    struct CSession;

private:
    win::WAVEFORMATEX m_format;
    std::vector<win::BYTE> m_data;
    bool m_bLoaded = false;
    win::HWAVEOUT m_hWaveOut = 0;
    int m_nBlocksPerBuffer = 2000;
    win::MMRESULT m_nLastError = 0;
    win::WAVEHDR m_header{};
    QWidget* m_pOwner = nullptr;
    std::shared_ptr<CSession> m_pSession;
    std::shared_ptr<std::atomic<int>> m_pInFlight;
};
