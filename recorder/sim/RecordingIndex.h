#pragma once

// The recorder's recordings: a folder (and its subfolders) of clip files, read
// once at start into per-camera lists of frames and sound blocks in time
// order. The search tables are built from these lists.

#include "NetRecords.h"
#include "clip/ClipFileReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct tagINDEXRECORD {
    std::int64_t llTime = 0; // civil milliseconds
    int nFile = 0;
    win::DWORD dwOffset = 0;
    win::BYTE byKind = 0;
    win::BYTE byCodec = 0;
    win::BYTE byResolution = 0;
    bool bText = false;
};

class CRecordingIndex {
public:
    // Reads every clip below the folder (a native path). Files that are no
    // clips are passed over; the count of clips read comes back.
    int Scan(const std::string& folder, std::string& error);

    void SetRecordKind(int nKind) { m_kinds.fill(nKind); }
    // The kind of one camera's recordings (after the kind of all).
    void SetRecordKind(int nCamera, int nKind)
    {
        if (nCamera >= 0 && nCamera < NET_CAMERA_COUNT)
            m_kinds[static_cast<std::size_t>(nCamera)] = nKind;
    }

    const std::vector<tagINDEXRECORD>& Video(int nCamera) const { return m_video[nCamera]; }
    const std::vector<tagINDEXRECORD>& Audio(int nCamera) const { return m_audio[nCamera]; }
    const std::string& FilePath(int nFile) const { return m_vFiles[nFile]; }

    DateTable GetDateTable(int nYear, int nMonth) const;
    TimeTable GetTimeTable(int nYear, int nMonth, int nDay) const;
    MinuteTable GetMinuteTable(int nYear, int nMonth, int nDay, int nHour, int nCamera) const;

    // The first video frame at or after a time, -1 when none.
    int FirstAtOrAfter(int nCamera, std::int64_t llTime) const;
    // The last key frame at or before a frame (the frame itself when it is one).
    int KeyAtOrBefore(int nCamera, int nIndex) const;

private:
    std::vector<std::string> m_vFiles;
    std::array<std::vector<tagINDEXRECORD>, NET_CAMERA_COUNT> m_video;
    std::array<std::vector<tagINDEXRECORD>, NET_CAMERA_COUNT> m_audio;
    std::array<int, NET_CAMERA_COUNT> m_kinds = MakeKinds();

    static std::array<int, NET_CAMERA_COUNT> MakeKinds()
    {
        std::array<int, NET_CAMERA_COUNT> kinds{};
        kinds.fill(1);
        return kinds;
    }
};

// Reads records of the index's clips; keeps a few clips open. One thread at
// a time.
class CClipCache {
public:
    explicit CClipCache(const CRecordingIndex& index) : m_index(index) {}

    bool Read(const tagINDEXRECORD& record, std::vector<win::BYTE>& payload, tagTEXT_HEADER& textHead,
              std::string& text);

private:
    const CRecordingIndex& m_index;
    std::map<int, std::unique_ptr<CClipFileReader>> m_readers;
    std::vector<win::BYTE> m_vScratch;
};
