/*
 * Walks a folder of clips once and answers searches from memory. Scan files each usable record
 * under its camera, video apart from audio, and sorts the lists by time; the tables and frame
 * lookups then read the video lists alone. An index record holds a file number and an offset
 * instead of the picture, and CClipCache uses these to fetch the payload and text from disk. Scan
 * therefore has to run before any lookup.
 */
#include "RecordingIndex.h"

#include "CivilTime.h"

#include <algorithm>
#include <filesystem>

using namespace win;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerHour = 3600000;
constexpr std::int64_t kMsPerDay = 86400000;

} // namespace

int CRecordingIndex::Scan(const std::string& folder, std::string& error)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "no recordings folder " + folder;
        return -1;
    }
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Depth 0 is the folder itself, so files are found down to five subfolders below it.
        if (it.depth() > 4)
            it.disable_recursion_pending();
        if (it->is_regular_file(ec))
            paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting gives the same file numbers on each run over the
    // same files.
    std::sort(paths.begin(), paths.end());

    int clips = 0;
    std::vector<BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    for (const auto& path : paths) {
        CClipFileReader reader;
        if (!reader.Open(path))
            continue;
        // The number is the path's place in m_vFiles, so it is taken just before the push and only
        // for files that opened. FilePath relies on this.
        const int file = static_cast<int>(m_vFiles.size());
        m_vFiles.push_back(path);
        ++clips;
        tagSAVEPARAM param{};
        tagTEXT_HEADER head{};
        // A walk ends at the first record that does not check out.
        for (bool ok = reader.ReadFirst(&param, nullptr, &head, nullptr); ok;
             ok = reader.ReadNext(&param, nullptr, &head, nullptr)) {
            const tagFRAME_TIME time = FrameTimeFromSystemTime(param.stTime);
            // A bad time or camera skips this record, but the walk goes on. The camera check also
            // guards the array index below.
            if (!IsValidFrameTime(time) || param.byChannel >= NET_CAMERA_COUNT)
                continue;
            tagINDEXRECORD record;
            record.llTime = CivilToMs(time);
            record.nFile = file;
            record.dwOffset = reader.GetCurrentRecord();
            record.byKind = param.byFrameKind;
            record.byCodec = param.byCodec;
            record.byResolution = param.byResolution;
            record.bText = param.dwTotalLength > param.dwLength;
            (param.byAudio == CLIP_RECORD_AUDIO ? m_audio : m_video)[param.byChannel].push_back(record);
        }
    }
    // FirstAtOrAfter searches by halving and needs this order. The stable sort keeps records of
    // equal time in path and record order.
    const auto byTime = [](const tagINDEXRECORD& a, const tagINDEXRECORD& b) { return a.llTime < b.llTime; };
    for (auto& list : m_video)
        std::stable_sort(list.begin(), list.end(), byTime);
    for (auto& list : m_audio)
        std::stable_sort(list.begin(), list.end(), byTime);
    return clips;
}

DateTable CRecordingIndex::GetDateTable(int nYear, int nMonth) const
{
    DateTable table{};
    const std::int64_t start =
        CivilToMs(tagFRAME_TIME{static_cast<WORD>(nYear), static_cast<WORD>(nMonth), 1, 0, 0, 0, 0});
    for (const auto& list : m_video)
        for (const auto& record : list) {
            // Division rounds toward zero, so a record from the evening before would also give day
            // 0; the comparison with start rejects it. In April, 1 May gives day 30 and passes the
            // bound, so the month is checked as well.
            const std::int64_t day = (record.llTime - start) / kMsPerDay;
            if (record.llTime >= start && day < 31) {
                const tagFRAME_TIME t = MsToCivil(record.llTime);
                if (t.wMonth == nMonth && t.wYear == nYear)
                    table.byDay[t.wDay - 1] = 1;
            }
        }
    return table;
}

// The year goes into the head low byte first: 2024 is 0xE8, 0x07. A frame at 14:20 lies 51600000
// ms into the day and marks row 14; hours without video stay 0.
TimeTable CRecordingIndex::GetTimeTable(int nYear, int nMonth, int nDay) const
{
    TimeTable table{};
    table.byHead[0] = static_cast<BYTE>(nYear & 0xFF);
    table.byHead[1] = static_cast<BYTE>(nYear >> 8);
    table.byHead[2] = static_cast<BYTE>(nMonth);
    table.byHead[3] = static_cast<BYTE>(nDay);
    const std::int64_t start = CivilToMs(
        tagFRAME_TIME{static_cast<WORD>(nYear), static_cast<WORD>(nMonth), static_cast<WORD>(nDay), 0, 0, 0, 0});
    for (int c = 0; c < NET_CAMERA_COUNT; ++c)
        for (const auto& record : m_video[c])
            if (record.llTime >= start && record.llTime < start + kMsPerDay)
                table.cKind[(record.llTime - start) / kMsPerHour][c] = static_cast<signed char>(m_kinds[c]);
    return table;
}

MinuteTable CRecordingIndex::GetMinuteTable(int nYear, int nMonth, int nDay, int nHour, int nCamera) const
{
    MinuteTable table{};
    const std::int64_t start = CivilToMs(tagFRAME_TIME{static_cast<WORD>(nYear), static_cast<WORD>(nMonth),
                                                       static_cast<WORD>(nDay), static_cast<WORD>(nHour), 0, 0, 0});
    // A frame 125000 ms into the hour marks minute 2. The camera number is used as an index
    // unchecked, so the caller keeps it in range.
    for (const auto& record : m_video[nCamera])
        if (record.llTime >= start && record.llTime < start + kMsPerHour)
            table.cKind[(record.llTime - start) / kMsPerMinute] = static_cast<signed char>(m_kinds[nCamera]);
    return table;
}

int CRecordingIndex::FirstAtOrAfter(int nCamera, std::int64_t llTime) const
{
    const auto& list = m_video[nCamera];
    const auto it = std::lower_bound(list.begin(), list.end(), llTime,
                                     [](const tagINDEXRECORD& r, std::int64_t t) { return r.llTime < t; });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Accepts -1, so the result of FirstAtOrAfter can be passed straight in; other indexes must lie
// inside the camera's list.
int CRecordingIndex::KeyAtOrBefore(int nCamera, int nIndex) const
{
    const auto& list = m_video[nCamera];
    for (int i = nIndex; i >= 0; --i)
        if (list[i].byKind != CLIP_FRAME_PREDICTED)
            return i;
    return -1;
}

bool CClipCache::Read(const tagINDEXRECORD& record, std::vector<BYTE>& payload, tagTEXT_HEADER& textHead,
                      std::string& text)
{
    auto& reader = m_readers[record.nFile];
    if (!reader) {
        // The lookup above has already added an empty slot, so this holds when a 33rd clip is
        // wanted. Clearing destroys the slot that reader refers to, hence the fresh call, which
        // finds an empty map and goes no deeper.
        if (m_readers.size() > 32) {
            // Keep only a handful of clips open.
            m_readers.clear();
            return Read(record, payload, textHead, text);
        }
        reader = std::make_unique<CClipFileReader>();
        if (!reader->Open(m_index.FilePath(record.nFile))) {
            // Without this the slot would keep an unopened reader, and the next call would read
            // from it instead of trying to open the clip again.
            m_readers.erase(record.nFile);
            return false;
        }
    }
    // The reader needs room for the largest payload; clearing that much for
    // every picture cost more than sending it.
    if (m_vScratch.size() < CLIP_PAYLOAD_BUFFER_SIZE)
        m_vScratch.resize(CLIP_PAYLOAD_BUFFER_SIZE);
    char textBuffer[CLIP_TEXT_BUFFER_SIZE];
    tagSAVEPARAM param{};
    if (!reader->ReadAt(record.dwOffset, &param, m_vScratch.data(), &textHead, textBuffer))
        return false;
    // Scratch keeps its full size between calls; the caller gets just this record's bytes.
    payload.assign(m_vScratch.begin(), m_vScratch.begin() + param.dwLength);
    text.assign(textBuffer, textHead.dwTextLength);
    return true;
}
