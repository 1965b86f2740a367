#pragma once

// A pane's recording of its camera's compressed frames into a clip file. A
// clip always begins with a key frame: the newest key frame is kept, written
// first, and written once more before a first frame that is not a key frame.
//
// Frames come on the network library's thread while starts, stops and the
// pane's timer come on the window thread: one lock per pane keeps a close
// from overlapping a write.

#include "WinTypes.h"
#include "clip/ClipFormat.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The recording library as the pane uses it; tests put in a writer that
// logs its calls.
class IClipWriter {
public:
    virtual ~IClipWriter() = default;
    virtual win::BOOL OpenAVIFile(const char* path) = 0;
    virtual win::BOOL SaveImage(const tagSAVEPARAM* param, const win::BYTE* frame, const tagTEXT_HEADER* textHead,
                                const char* text) = 0;
    virtual void CloseAVIFile() = 0;
    // The system's error number behind the last refused open or write (0:
    // not a write error).
    virtual int LastError() const { return 0; }
};

// The real one: the recording library's clip writer.
std::unique_ptr<IClipWriter> MakeClipWriter();

// The clip size code of a picture size on a board type; -1 for a size that
// is not recorded.
int ClipSizeCode(int width, int height, int boardType);

// "<folder>/P<pane+1>_yyyymmdd_hhmmss.mp4" (native path). A name already
// taken gets "_2", "_3" ... before the extension, so a second recording in
// the same second never replaces the first.
std::string RecordingFileName(const std::string& folder, int pane, const win::SYSTEMTIME& time);

// Whether a write error means the disk has no room left (every clip on it
// fails alike).
bool IsDiskFullError(int error);
// The word a pane shows once its recording was lost to the error.
const char* RecordingLossWord(int error);
// The sentence that tells the user why recording stopped; the folder as the
// profile stores it.
std::string RecordingLossText(int error, const std::string& folder);
// The same reason in a few words, for the journal and the status line.
std::string RecordingLossNote(int error, const std::string& folder);

class CPaneRecorder {
public:
    explicit CPaneRecorder(std::unique_ptr<IClipWriter> writer = MakeClipWriter());

    // Opens the clip: true when recording.
    bool Start(const std::string& path);
    // Recording ends; the clip closes at the next frame or tick.
    void Stop();
    bool IsRecording() const;
    bool IsClipOpen() const;
    // The error that ended the recording (a clip that could not be opened or
    // written), once: 0 when none since it was last taken. Set on the thread
    // that wrote, taken on the window thread.
    int TakeFailure();

    // One frame of the pane's camera. `switching` 1 (the position cycles
    // cameras) ends a recording. A text block goes with the frame when both
    // header and text are given.
    void RecordFrame(int camera, const win::SYSTEMTIME& time, const win::BYTE* frame, int sizeCode, int length,
                     int codec, int frameKind, const tagTEXT_HEADER* textHeader, const char* text, int switching);
    // The pane's 200 ms tick: a clip still open after a stop is closed.
    void Tick();
    // The next frame written starts the clip's key-frame rule again.
    void RestartKeyRule();
    // Forgets the cached key frame (the stream starts over).
    void DropKeyFrame();
    bool HasKeyFrame() const;
    // The frames taken so far, and the count at the newest key frame (-1
    // without one): while the two are equal the key frame is the newest
    // frame, and a clip started then goes on with the frame sent right after
    // it.
    struct tagTAKEN {
        long long nFrames = 0;
        long long nKeyAt = -1;
    };
    tagTAKEN Taken() const;

    // The header a frame gets.
    static tagSAVEPARAM MakeHeader(int camera, const win::SYSTEMTIME& time, int sizeCode, int length, int codec,
                                   int frameKind, const tagTEXT_HEADER* textHeader, const char* text);

private:
    void CloseLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<IClipWriter> m_pWriter;
    bool m_bRecording = false;
    int m_nClipOpen = 0;
    bool m_bFirstWriteDone = false;
    bool m_bKeyInClip = false;
    bool m_bHaveKey = false;
    int m_nFailure = 0;
    tagTAKEN m_taken;
    tagSAVEPARAM m_keyHeader{};
    std::vector<win::BYTE> m_keyFrame;
};
