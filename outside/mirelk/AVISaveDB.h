#pragma once

// The recording library's clip writer: frames with their text blocks go into
// a clip file, and the library fills in what only it knows (the file header,
// each record's link back to the one before, the offset of the key frame each
// video frame depends on, and the PCM format of sound records).
//
// The clip is written where it will stay and kept readable while it grows:
// a record is appended first and only then counted in the header's data end,
// so a reader, or a recording cut short by a crash or a full disk, always sees
// whole records. When a file of that name exists already it stays untouched
// until the new clip is closed, and is then replaced in one step.
//
// Calls may come from two threads (a recording callback and a window timer);
// they are serialised.

#include "clip/ClipFormat.h"

#include <mutex>
#include <string>
#include <vector>

class CAVISaveDB {
public:
    CAVISaveDB();
    ~CAVISaveDB();
    CAVISaveDB(const CAVISaveDB&) = delete;
    CAVISaveDB& operator=(const CAVISaveDB&) = delete;

    // Starts a clip at a native path, closing one still open. False when the
    // file cannot be created.
    win::BOOL OpenAVIFile(const char* pszPath);

    // Appends one record. The caller's header gives time, channel, audio flag,
    // codec, resolution, kind, length and the reserved value; the record link,
    // the key-frame offset, the sound format (16 bits, 8000 per second unless
    // the caller gave one) and the total length are the library's. The text
    // block is stored when both a head and a text are given. Non-zero when
    // the record is in the file.
    win::BOOL SaveImage(const tagSAVEPARAM* pParam, const win::BYTE* pFrame, const tagTEXT_HEADER* pTextHead,
                        const char* pText);

    // Finishes the clip. Harmless when none is open.
    void CloseAVIFile();

    bool IsOpen() const;

    // The system's error number of the last write that failed (ENOSPC on a
    // full disk), 0 when the last refusal was no write error or none failed.
    int GetLastError() const;

private:
    void CloseLocked();
    bool WriteHeaderLocked();

    mutable std::mutex m_mutex;
    int m_nFd = -1;
    std::string m_strPath;      // where the clip belongs
    std::string m_strWritePath; // where it is being written (a temporary name when replacing)
    CLIP_FILE_HEADER m_header{};
    int m_nChannel = -1;
    win::DWORD m_dwLastRecord = 0;    // offset of the last record written, 0 before the first
    win::DWORD m_dwLastKeyRecord = 0; // offset of the newest key frame, 0 before the first
    std::vector<win::BYTE> m_vRecord; // the record being written, kept between records
    int m_nLastError = 0;
};
