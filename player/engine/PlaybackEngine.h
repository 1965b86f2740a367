#pragma once

// The player view's engine: the stepping operations the window thread runs
// (first picture, one frame forward or back, stop and rewind) and the four
// playback threads (play, play with sound, fast forward, fast backward) with
// their pacing, audio decoding and sound output.
//
// At most one playback thread runs. Every operation below is called on the
// window thread; starting a thread or stepping while one runs stops it first
// (it is joined), so the clip reader, the decoders and the audio objects are
// only ever used by one thread. Stopping sets the stop flag and waits until
// the thread has ended; a playback thread never waits for the window thread.
// A thread that runs to the end of the clip reports it through the host and
// ends; the window thread then calls OnPlaybackEnded.
//
// Pacing goes by the records' time stamps and waits through the platform's
// clock (win::Sleep, win::QueryPerformanceCounter), so a test clock drives it.

#include "PlaybackHost.h"
#include "ViewPicture.h"
#include "audio/AudioDecoder.h"
#include "clip/ClipFileReader.h"
#include "wave/WaveDevice.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class PlaybackKind { None, Video, Sound, FastForward, FastBackward };

// Replaceable parts, for tests.
struct tagENGINEPARTS {
    tagPICTUREPARTS picture;
    std::unique_ptr<CAudioDecoder> pAudioDecoder;
};

class CPlaybackEngine {
public:
    static constexpr win::DWORD AUDIO_BUFFER_SIZE = 4096;
    static constexpr int MAX_FAST_STEP = 5;
    static constexpr int MAX_VOLUME_POSITION = 5;
    // One step of the panel's volume slider.
    static constexpr win::WORD VOLUME_STEP = 0x3000;
    // How long the sound output stays open before it is opened afresh
    // (while IMA ADPCM sound plays), seconds.
    static constexpr int REOPEN_PERIOD_SECONDS = 120;

    explicit CPlaybackEngine(IPlaybackHost& host, tagENGINEPARTS parts = {});
    ~CPlaybackEngine();
    CPlaybackEngine(const CPlaybackEngine&) = delete;
    CPlaybackEngine& operator=(const CPlaybackEngine&) = delete;

    // The clip --------------------------------------------------------------
    void SetClipPath(const std::string& path) { m_strPath = path; }
    const std::string& GetClipPath() const { return m_strPath; }
    // Opens the clip path (a native path); the reader's messages go to the host.
    bool OpenClip();
    void CloseClip();
    bool IsClipOpen() const { return m_reader.IsOpen(); }
    // Set when a clip was opened and its first picture shown; the panel
    // reads it.
    void SetClipShown(bool bShown) { m_bClipShown = bShown; }
    bool IsClipShown() const { return m_bClipShown; }

    // Window-thread operations ---------------------------------------------
    // Shows the first displayable picture. False only after the
    // unsupported-codec message.
    bool ShowFirstPicture();
    void StepNext();
    void StepPrevious();
    void StopAndRewind();
    void Play();
    void Pause();
    void StartFastForward();
    void StartFastBackward();
    void StopThreads();

    // The playback thread of run nRun reported the end of the clip: waits for
    // it to end and gives the follow-up. Nothing when that run was already
    // stopped and joined (a stop request came first).
    std::optional<PlaybackFollowUp> OnPlaybackEnded(unsigned nRun);

    bool IsRunning() const { return m_thread.joinable(); }
    PlaybackKind GetRunningKind() const { return IsRunning() ? m_kind : PlaybackKind::None; }
    bool IsStopRequested() const { return m_bStop.load(); }
    bool IsPaused() const { return m_bPause.load(); }

    // Settings from the panel -----------------------------------------------
    void SetSound(bool bOn) { m_bSound = bOn; }
    bool GetSound() const { return m_bSound.load(); }
    // 0..5: in fast play predicted frames are shown every (step + 1)-th time.
    void SetFastStep(int step);
    int GetFastStep() const { return m_nFastStep.load(); }
    // 0..5: the sound output's volume is position x 0x3000 on both channels,
    // now and whenever play with sound opens the output.
    void SetVolumePosition(int position);
    int GetVolumePosition() const { return m_nVolumePosition.load(); }

    CViewPicture& GetPicture() { return m_picture; }
    CClipFileReader& GetReader() { return m_reader; }
    CWaveDevice& GetWaveDevice() { return m_wave; }
    CAudioDecoder& GetAudioDecoder() { return *m_pAudioDecoder; }

    // Pacing rules ----------------------------------------------------------
    // Milliseconds from one frame time to the next; only seconds and
    // milliseconds count.
    static int TimeStep(const win::SYSTEMTIME& from, const win::SYSTEMTIME& to);
    // Seconds since the start of the month (months and years do not count).
    static long long WholeSeconds(const win::SYSTEMTIME& time);
    // How long one block of decoded sound is given, by its length in bytes.
    static int AudioBudget(win::DWORD outputBytes, bool bWide);

private:
    // What one playback thread keeps for itself.
    struct tagTHREADRECORD {
        tagSAVEPARAM header{};
        tagTEXT_HEADER textHead{};
        std::vector<char> text = std::vector<char>(CLIP_TEXT_BUFFER_SIZE, 0);
    };

    bool ReadFirst(tagTHREADRECORD& rec);
    bool ReadNext(tagTHREADRECORD& rec);
    bool ReadPrevious(tagTHREADRECORD& rec);
    int Decode(tagTHREADRECORD& rec, bool bShow);
    // Brings the decoder up to the frame before the current predicted
    // record, unseen: its key frame and every video record between the two.
    int DecodeUpToCurrent(const tagSAVEPARAM& header);
    void WriteCaption(const tagSAVEPARAM& header);
    void ReportUnsupported();
    // The time of the video frame before the current record; the current
    // record stays current.
    bool TakeReference(tagTHREADRECORD& rec, win::SYSTEMTIME& reference);
    // Waits up to ms milliseconds, less when the stop flag is set.
    void PaceWait(int ms);

    // Whatever runs stops, and the open clip plays again as kind.
    void Restart(PlaybackKind kind);
    void Start(PlaybackKind kind);
    void RunPlayVideo();
    void RunPlaySound();
    // A video record of a fast run: every key frame shows, and one predicted
    // frame after each m_nFastStep skipped; going backward a predicted frame
    // is decoded forward from its key frame. Returns Decode's result.
    int DecodeFastFrame(tagTHREADRECORD& rec, int& counter, bool backward);
    void RunFastForward();
    void RunFastBackward();
    void Finish(PlaybackFollowUp followUp);

    // Play with sound.
    void OpenSoundOutput(int bits, int rate);
    void PlayAudioBlock(const tagSAVEPARAM& header, bool& bHaveAudio, win::SYSTEMTIME& lastAudio,
                        win::LONGLONG& blockStart);
    bool ReopenPeriodPasses();
    void ApplyVolume();

    IPlaybackHost& m_host;
    CClipFileReader m_reader;
    CViewPicture m_picture;
    std::unique_ptr<CAudioDecoder> m_pAudioDecoder;
    CWaveDevice m_wave;
    std::mutex m_waveMutex; // the window thread's volume against the thread's opens

    std::string m_strPath;
    bool m_bClipShown = false;

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPause{false};
    std::atomic<bool> m_bSound{false};
    std::atomic<int> m_nFastStep{0};
    std::atomic<int> m_nVolumePosition{MAX_VOLUME_POSITION};

    std::thread m_thread;
    PlaybackKind m_kind = PlaybackKind::None;
    unsigned m_nRun = 0;
    std::atomic<int> m_followUp{0};

    // Buffers the stepping thread reads into.
    std::vector<win::BYTE> m_vPayload;
    std::vector<win::BYTE> m_vKeyPayload;
    std::vector<win::BYTE> m_vAudio;
    tagTHREADRECORD m_windowRecord;

    // Sound output state of play with sound.
    int m_nOutBits = 16;
    int m_nOutRate = 8000;
    bool m_bReopenRunning = false;
    win::WORD m_wReopenStart = 0;
};
