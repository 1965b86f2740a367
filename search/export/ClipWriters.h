#pragma once

// The two clip writers of the export: an AVI file of decoded pictures with
// a PCM sound track, and a clip in the recorder's own format holding the
// recorder's frames unchanged. Neither locks: the export run makes sure no
// two calls overlap.

#include "AVISaveDB.h"
#include "AviFile.h"
#include "WinTypes.h"
#include "clip/ClipFormat.h"

#include <cstdint>
#include <string>

class CAviClipWriter {
public:
    CAviClipWriter() = default;
    ~CAviClipWriter();
    CAviClipWriter(const CAviClipWriter&) = delete;
    CAviClipWriter& operator=(const CAviClipWriter&) = delete;

    // 1 when the file was started (it takes its name at Close).
    int Open(const char* path, win::UINT mode);
    // The picture format and the compressor chain; 1 or 0. A width whose
    // rows would need padding is refused (pictures carry none).
    int CreateVideoStream(int width, int height, int quality, win::DWORD codecChoice, int askUser);
    // 16-bit mono PCM at 8000 per second; a failure abandons the whole clip.
    int CreateAudioStream(int channels, int rate, int bits, int blockAlign);
    // One picture at its own time (a second or millisecond of -1 takes the
    // clock's); 1 when written.
    int WriteVideo(const win::BYTE* picture, int length, int minute, int second, int milliseconds);
    int WriteAudio(const win::BYTE* data, int length);
    // Finishes the clip: 1 when it is complete under its name. Harmless
    // when nothing is open.
    int Close();
    // Ends the clip without keeping it: the unfinished file goes, an
    // earlier file of that name stays.
    void Abandon();

    const std::string& CodecName() const { return m_strCodecName; }
    bool IsOpen() const { return m_pFile != nullptr; }
    bool HasVideo() const { return m_pCompressed != nullptr; }
    bool AudioOn() const { return m_bAudioOn; }
    // The pictures written since Open.
    int VideoFrames() const { return m_nVideoFrames; }
    std::uint64_t AudioBytes() const { return m_nAudioBytes; }

private:
    void Reset();

    win::PAVIFILE m_pFile = nullptr;
    win::PAVISTREAM m_pRaw = nullptr;
    win::PAVISTREAM m_pCompressed = nullptr;
    win::PAVISTREAM m_pAudio = nullptr;
    win::LONG m_nAudioPosition = 0;
    std::uint64_t m_nAudioBytes = 0;
    bool m_bAudioOn = false;
    std::string m_strCodecName;
    win::LONG m_nTimeBase = 0;
    int m_nLastSecond = -1;
    int m_nLastMinute = -1;
    int m_nLastSample = -1;
    int m_nVideoFrames = 0;
    bool m_bInitialised = false;
};

// The names the chain gives its compressors.
const char* AviCodecName(win::DWORD handler);

// The clip resolution code of a picture size (and codec byte); 0 for a size
// the table does not know.
int ExportResolutionCode(int width, int height, int codec);

// The 40-byte frame header of one exported frame or sound block.
tagSAVEPARAM BuildExportSaveParam(const win::SYSTEMTIME& time, int width, int height, int camera, int length, int kind,
                                  int audio, char codecLetter, const tagTEXT_HEADER* textHeader, const char* text,
                                  win::DWORD extra);

// The clip is written under a temporary name beside the chosen one and takes
// that name at Close; Abandon removes it, so an earlier file of that name
// survives a failed run.
class CMp4ClipWriter {
public:
    ~CMp4ClipWriter() { Abandon(); }
    void Reset() { m_bOpened = false; }
    // Stores one frame or sound block; the first call fixes size and camera
    // and opens the file; frames of another size or camera are not stored.
    // 1 when the record is in the file, 0 otherwise (the run stops on 0).
    int SaveFrame(const win::SYSTEMTIME& time, const char* path, int width, int height, int camera,
                  const win::BYTE* data, int length, int kind, int audio, char codecLetter,
                  const tagTEXT_HEADER* textHeader, const char* text, win::DWORD extra);
    // 1 when the clip is complete under its name (or nothing was open).
    int Close();
    void Abandon();

private:
    CAVISaveDB m_db;
    std::string m_strTemporary;
    std::string m_strPath;
    bool m_bOpened = false;
    bool m_bFileOpen = false;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nCamera = 0;
};
