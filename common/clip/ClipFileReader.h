#pragma once

// Walks the records of one clip file, forward by their lengths and backward by
// their links. Every record is checked before it is trusted: its magic and
// channel, its place inside the data (computed in 64 bits, so corrupt lengths
// cannot wrap), the next record strictly after it and the previous one wholly
// before it (so corrupt links cannot make a walk loop), and its payload and
// text against the caller's buffers. A short read is a failed read. A failed
// read leaves the current record where it was: playback takes it as the end
// of the clip in that direction.
//
// Reads go through a window of the file, so a walk in either direction costs
// about one system call per window rather than three or four per record; a
// payload too large for the window is read straight into the caller's buffer.
// The window holds only bytes the file had when they were read, and a reader
// trusts nothing past the data end it saw at open, so a clip that grows while
// it is read is read as it was then.
//
// Not thread-safe: one thread at a time (the player's window thread while no
// playback thread runs, otherwise that thread).

#include "ClipFormat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CClipFileReader {
public:
    // The capacities of the payload and text buffers the caller will pass to
    // every read. A record that does not fit is refused.
    explicit CClipFileReader(win::DWORD dwPayloadCapacity = CLIP_PAYLOAD_BUFFER_SIZE,
                             win::DWORD dwTextCapacity = CLIP_TEXT_BUFFER_SIZE);
    ~CClipFileReader();
    CClipFileReader(const CClipFileReader&) = delete;
    CClipFileReader& operator=(const CClipFileReader&) = delete;

    // Where the texts of failed opens go ("error =%ld  %s"); the player shows
    // them in a message box. Without a sink they are dropped.
    void SetMessageSink(std::function<void(const std::string&)> sink);

    // Opens a clip (a native path). False without a message when the header's
    // magic is wrong.
    bool Open(const std::string& path);
    // Open for a person who chose the file: a file that is no clip (wrong
    // magic), or whose records up to the first video record fail the record
    // checks or run past the end of the file, is refused with an
    // "error =%ld  %s" text too (11, 13 and 38), instead of opening as a clip
    // that shows nothing. A clip without records, or without video, still
    // opens.
    bool OpenPlayable(const std::string& path);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // Each read fills the caller's frame header and payload, and the text head
    // and text when a text block follows (the head is zeroed when none does,
    // or when the text block is unusable). pTextHead and pText may be null.
    bool ReadFirst(tagSAVEPARAM* pHeader, win::BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText);
    bool ReadNext(tagSAVEPARAM* pHeader, win::BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText);
    // Steps back to the nearest earlier video record, passing over audio
    // records through their own links.
    bool ReadPrevious(tagSAVEPARAM* pHeader, win::BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText);
    // The same walks without copying the payload out: *ppPayload points at it
    // inside the reader (null for an empty one), valid until the next call on
    // this reader. For callers that only look at a record before reading on.
    bool ReadFirstView(tagSAVEPARAM* pHeader, const win::BYTE** ppPayload, tagTEXT_HEADER* pTextHead, char* pText);
    bool ReadNextView(tagSAVEPARAM* pHeader, const win::BYTE** ppPayload, tagTEXT_HEADER* pTextHead, char* pText);
    bool ReadPreviousView(tagSAVEPARAM* pHeader, const win::BYTE** ppPayload, tagTEXT_HEADER* pTextHead,
                          char* pText);
    // Reads the key frame a video frame depends on; the current record does
    // not move. The target must be a video key frame (kind 1 or 2) of the
    // played channel.
    bool ReadKeyFrame(const tagSAVEPARAM* pHeader, tagSAVEPARAM* pKeyHeader, win::BYTE* pKeyPayload);
    // Reads the record at an offset an earlier walk reported (GetCurrentRecord)
    // and makes it the current one, with the same checks as every other read:
    // an offset that is not the start of a good record of this clip fails.
    bool ReadAt(win::DWORD dwOffset, tagSAVEPARAM* pHeader, win::BYTE* pPayload, tagTEXT_HEADER* pTextHead,
                char* pText);

    bool GetFileHeader(CLIP_FILE_HEADER* pHeader) const;

    int GetChannel() const { return m_nChannel; }
    win::DWORD GetCurrentRecord() const { return m_dwCurrent; }

private:
    struct RecordHead {
        CLIP_RECORD_LINK link;
        tagSAVEPARAM param;
    };

    // Fills buffer with the bytes at offset, from the window where it holds
    // them. False on a short read (errno 0) or a failed one.
    bool ReadExact(win::ULONGLONG offset, void* buffer, std::size_t size) const;
    // The bytes at offset inside the window, brought in when they are not;
    // null for a request over half the window or a short or failed read.
    const win::BYTE* Reach(win::ULONGLONG offset, std::size_t size) const;
    bool InWindow(win::ULONGLONG offset, std::size_t size) const;
    bool FillWindow(win::ULONGLONG start) const;
    bool FillWindowEndingAt(win::ULONGLONG end) const;
    bool PreadFull(win::ULONGLONG offset, win::BYTE* buffer, std::size_t size, std::size_t& got) const;
    // Reads and checks the link and frame header of the record at offset:
    // magic, channel, and the record lying wholly inside the data.
    bool ReadHead(win::ULONGLONG offset, RecordHead& head) const;
    // The payload goes to pPayload, or with ppView set it is left where it
    // lies and *ppView points at it.
    bool ReadRecordAt(win::ULONGLONG offset, tagSAVEPARAM* pHeader, win::BYTE* pPayload,
                      tagTEXT_HEADER* pTextHead, char* pText, const RecordHead* pKnownHead,
                      const win::BYTE** ppView = nullptr);
    bool StepNext(win::ULONGLONG& next) const;
    bool StepPrevious(win::ULONGLONG& prev, RecordHead& head);
    void Report(const std::string& text) const;
    // Why the first picture of the open clip cannot be read (the error code
    // of the message), or 0 when it can, or when there is none.
    win::DWORD FirstPictureFault() const;

    static win::ULONGLONG RecordEnd(win::ULONGLONG offset, const tagSAVEPARAM& param);

    int m_nFd = -1;
    bool m_bOpen = false;
    bool m_bForeign = false;  // the last Open found a header of another magic
    int m_nChannel = 0;
    win::DWORD m_dwCurrent = CLIP_FIRST_RECORD;
    CLIP_RECORD_LINK m_link{};
    tagSAVEPARAM m_param{};
    bool m_bHaveCurrent = false;
    CLIP_FILE_HEADER m_header{};
    win::DWORD m_dwPayloadCapacity;
    win::DWORD m_dwTextCapacity;
    std::function<void(const std::string&)> m_fnMessage;

    mutable std::unique_ptr<win::BYTE[]> m_window; // WINDOW_SIZE bytes once a read needs it
    mutable win::ULONGLONG m_ullWindowStart = 0;
    mutable std::size_t m_nWindowLength = 0;
    std::vector<win::BYTE> m_vLarge; // a viewed payload too large for the window
};
