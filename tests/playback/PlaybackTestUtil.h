#pragma once

// Helpers for the player's picture and playback tests: watchers for the
// decoding and overlay libraries, a host that records what the engine
// reports, a sound backend that notes when each block was written, and clips
// made record by record.

#include "FakeClock.h"
#include "FakeWaveBackend.h"
#include "PlaybackEngine.h"
#include "ViewPicture.h"
#include "Wexmor.h"
#include "ZulvaneDll.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace playtest {

using Bytes = std::vector<win::BYTE>;

// What a decoder was asked to do, shared by the decoder objects one test
// makes (the view makes a new one for each stream).
struct tagDECODELOG {
    struct Call {
        std::string op;   // "init", "decode", "close"
        int width = 0;
        int height = 0;
        int mode = 0;
        int flag = 0;
        int id = -1;      // decode: the frame's id (first payload byte)
        int object = 0;   // which decoder object
    };
    std::mutex mutex;
    std::vector<Call> calls;
    int objects = 0;

    std::vector<Call> Calls()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // The ids of the frames decoded, in order.
    std::vector<int> DecodedIds();
};

// An MPEG-4 library that decodes nothing: a frame's "picture" is filled with
// its first payload byte, and every frame gives a picture unless the result
// function says otherwise.
class CFakeZulvane : public CZulvaneDll {
public:
    CFakeZulvane(std::shared_ptr<tagDECODELOG> log, std::function<int(int id)> result = nullptr);
    int MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int nReserved) override;
    int MPEG4Decode(const win::BYTE* pSrc, win::BYTE* pDst, int nWidth, int nHeight, win::DWORD nLength,
                    int nReserved, int nMode) override;
    int MPEG4DecodeClose(int nMode) override;

private:
    std::shared_ptr<tagDECODELOG> m_pLog;
    std::function<int(int)> m_fnResult;
    int m_nObject;
};

// The real MPEG-4 library, with every call noted (the id is the frame's
// index in the generator's records, found by its payload).
class CWatchedZulvane : public CZulvaneDll {
public:
    CWatchedZulvane(std::shared_ptr<tagDECODELOG> log, std::function<int(const win::BYTE*, win::DWORD)> identify);
    int MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int nReserved) override;
    int MPEG4Decode(const win::BYTE* pSrc, win::BYTE* pDst, int nWidth, int nHeight, win::DWORD nLength,
                    int nReserved, int nMode) override;
    int MPEG4DecodeClose(int nMode) override;

private:
    std::shared_ptr<tagDECODELOG> m_pLog;
    std::function<int(const win::BYTE*, win::DWORD)> m_fnIdentify;
    int m_nObject;
};

// An overlay library that only notes its calls.
class CFakeWexmor : public CWexmor {
public:
    struct Call {
        win::WORD x = 0, y = 0;
        win::LOGFONTA font{};
        win::COLORREF color = 0;
        int width = 0, height = 0;
        std::string text;
    };
    explicit CFakeWexmor(std::shared_ptr<std::vector<Call>> calls) : m_pCalls(std::move(calls)) {}
    void SetPosition(win::WORD wX, win::WORD wY) override { m_pending.x = wX, m_pending.y = wY; }
    void SetFont(const win::LOGFONTA* pFont) override { m_pending.font = *pFont; }
    void SetColor(win::COLORREF crColor) override { m_pending.color = crColor; }
    int InsertText(win::HWND, win::BYTE*, int, int nWidth, int nHeight, const char* pText, int nTextLength, void*,
                   void*, int) override;

private:
    std::shared_ptr<std::vector<Call>> m_pCalls;
    Call m_pending;
};

// Records what the engine reports; times come from the test clock.
class CTestHost : public IPlaybackHost {
public:
    struct Picture {
        long long ms;          // test clock, milliseconds
        std::string caption;
        int id;                // first byte of the shown picture (fake decoders)
    };
    explicit CTestHost(testsupport::CFakeClock* clock = nullptr) : m_pClock(clock) {}
    void Attach(CPlaybackEngine* engine) { m_pEngine = engine; }

    void OnPictureChanged() override;
    void OnPlaybackMessage(const std::string& text) override;
    void OnPlaybackEnded(unsigned nRun, PlaybackFollowUp followUp) override;
    void OnFirstPictureShown() override;

    // Waits (real time, bounded) until a thread reported the end of the clip.
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(20));

    std::vector<Picture> Pictures();
    std::vector<std::string> Messages();
    std::vector<std::pair<unsigned, PlaybackFollowUp>> Ends();
    int FirstPictureCount();
    void ClearPictures();

    // Called on each picture, on the decoding thread.
    std::function<void()> fnOnPicture;

private:
    testsupport::CFakeClock* m_pClock;
    CPlaybackEngine* m_pEngine = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Picture> m_pictures;
    std::vector<std::string> m_messages;
    std::vector<std::pair<unsigned, PlaybackFollowUp>> m_ends;
    int m_nFirstPictures = 0;
};

// Sound output for tests: the fake backend, with the test clock's time of
// every written block noted.
class CTimedWaveBackend : public win::CWaveBackend {
public:
    struct Write {
        long long ms;
        Bytes data;
    };
    explicit CTimedWaveBackend(testsupport::CFakeClock* clock);
    win::CFakeWaveBackend& Fake() { return *m_pFake; }
    std::vector<Write> Writes();

    win::UINT OutDeviceCount() override { return m_pFake->OutDeviceCount(); }
    win::UINT InDeviceCount() override { return m_pFake->InDeviceCount(); }
    win::MMRESULT OpenOut(win::UINT device, const win::WAVEFORMATEX& format, win::WaveBlockDone done,
                          std::unique_ptr<win::CWaveOutStream>& stream) override;
    win::MMRESULT OpenIn(win::UINT device, const win::WAVEFORMATEX& format, win::WaveBlockDone filled,
                         std::unique_ptr<win::CWaveInStream>& stream) override
    {
        return m_pFake->OpenIn(device, format, std::move(filled), stream);
    }

    struct Shared {
        testsupport::CFakeClock* pClock;
        std::mutex mutex;
        std::vector<Write> writes;
    };

private:
    std::shared_ptr<win::CFakeWaveBackend> m_pFake;
    std::shared_ptr<Shared> m_pShared;
};

// Puts a wave backend in place for the lifetime of the object.
class CScopedWaveBackend {
public:
    explicit CScopedWaveBackend(std::shared_ptr<win::CWaveBackend> backend);
    ~CScopedWaveBackend();

private:
    std::shared_ptr<win::CWaveBackend> m_pOld;
};

// A record of a hand-made clip.
struct tagRECORDPLAN {
    bool bAudio = false;
    int nCodec = CLIP_VIDEO_MPEG4_A;
    int nResolution = 1;
    int nKind = CLIP_FRAME_PREDICTED;
    win::SYSTEMTIME time{2024, 5, 0, 17, 10, 0, 0, 0};
    Bytes payload;
    std::string text;       // a text block when not empty
    win::BYTE byEnable = 1;
};

tagRECORDPLAN Video(int id, int kind, const win::SYSTEMTIME& time, int codec = CLIP_VIDEO_MPEG4_A, int resolution = 1);
tagRECORDPLAN Audio(int codec, win::DWORD length, const win::SYSTEMTIME& time);
win::SYSTEMTIME At(int hour, int minute, int second, int ms);

// Writes the records through the recording library into a clip below the
// test's data root; returns its native path, or "" on failure.
std::string WriteClip(const std::string& name, const std::vector<tagRECORDPLAN>& records);

// Polls (real time, bounded) until done() holds.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Monotonic milliseconds of a test clock.
long long ClockMs(testsupport::CFakeClock& clock);

// An engine part set with fake MPEG-4 and overlay libraries.
tagENGINEPARTS FakeParts(std::shared_ptr<tagDECODELOG> log, std::function<int(int)> result = nullptr,
                         std::shared_ptr<std::vector<CFakeWexmor::Call>> overlay = nullptr);

} // namespace playtest
