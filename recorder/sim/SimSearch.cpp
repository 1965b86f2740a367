/*
 * Answers the requests of one session from the recording index and the clip files, sending
 * pictures, sound, tables and search hits through the shared output. Moves, steps, tables and
 * single-picture play run on the calling thread, streamed play on m_playThread, and a motion or
 * text search on m_searchThread. The cursors link them: a move or a play request places them,
 * playback advances them, and a step goes on from wherever they stand. Moves, steps and plays
 * therefore end a running playback first, before they take m_mutex, which guards the cursors and
 * the clip reader. Searches have their own stop flag and do not touch the cursors, so they can run
 * beside playback.
 */
#include "SimSearch.h"

#include "CivilTime.h"
#include "MotionDetector.h"
#include "PictureDecoder.h"
#include "NetCodes.h"
#include "PosCondition.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

using namespace felvorn;
using namespace win;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kMsPerHour = 3600000;
// Each search stops after this many hits; the end hit that closes a search comes on top and is not
// counted.
constexpr int kMaxHits = 1000;

// Every kind other than predicted counts as a key frame, that is, as a place where decoding can
// start.
bool IsKey(const tagINDEXRECORD& record)
{
    return record.byKind != CLIP_FRAME_PREDICTED;
}

// The first millisecond of the next hour, used as an exclusive limit. A time exactly on the hour
// gets the following one: 3599999 gives 3600000, but 3600000 gives 7200000.
std::int64_t HourEnd(std::int64_t ms)
{
    return (ms / kMsPerHour + 1) * kMsPerHour;
}




} // namespace

CSimSearch::CSimSearch(CSimRecorder& recorder, CSimOutput& output)
    : m_recorder(recorder), m_index(recorder.Index()), m_output(output), m_clips(recorder.Index())
{
}

// Both threads use this object's members through a captured this, so they must be joined before
// any member goes; destroying a std::thread that is still joinable would also terminate the
// program.
CSimSearch::~CSimSearch()
{
    StopSearch();
    StopPlayback();
}

namespace {

// "YYYY-MM-DD HH:MM:SS.mmm" for the printed request lines.
std::string TimeText(const tagFRAME_TIME& t)
{
    // Even with five digits in all seven fields the text is 41 characters, so it fits without
    // being cut.
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliSecond);
    return text;
}

} // namespace

// The stall fault: zero or a negative setting turns it off. With 3, three pictures go out and the
// fourth is held back, because the count is then already 3. Decode-only frames are not counted.
bool CSimSearch::Stalled() const
{
    const int stall = m_recorder.Config().faults.nStallAfterFrames;
    return stall > 0 && m_output.m_nFrames >= stall;
}

// Each request gets one Table message, whose wCode tells which table it carries. Any type other
// than date or time is answered as a minute table.
void CSimSearch::Table(EMsg type, const tagMSGTABLEREQ& request)
{
    m_recorder.Print(std::string(type == EMsg::DateTableReq ? "TABLE date " : type == EMsg::TimeTableReq ? "TABLE time " : "TABLE minute ")
                     + std::to_string(request.wYear) + "-" + std::to_string(request.byMonth) + "-"
                     + std::to_string(request.byDay) + " " + std::to_string(request.byHour) + " camera "
                     + std::to_string(request.byCamera));
    tagMSGTABLE table;
    // Date and time tables are not for one camera and keep -1; the minute table puts its camera
    // here.
    table.nCamera = -1;
    std::vector<BYTE> bytes;
    if (type == EMsg::DateTableReq) {
        const DateTable days = m_index.GetDateTable(request.wYear, request.byMonth);
        bytes.resize(DATE_TABLE_SIZE);
        StoreDateTable(days, std::span<BYTE, DATE_TABLE_SIZE>(bytes.data(), DATE_TABLE_SIZE));
        table.wCode = STATEDEFINE_DATA_DATETABLE;
    } else if (type == EMsg::TimeTableReq) {
        const TimeTable hours = m_index.GetTimeTable(request.wYear, request.byMonth, request.byDay);
        bytes.resize(TIME_TABLE_SIZE);
        StoreTimeTable(hours, std::span<BYTE, TIME_TABLE_SIZE>(bytes.data(), TIME_TABLE_SIZE));
        table.wCode = STATEDEFINE_DATA_TIMETABLE;
    } else {
        const MinuteTable minutes =
            m_index.GetMinuteTable(request.wYear, request.byMonth, request.byDay, request.byHour, request.byCamera);
        bytes.resize(MINUTE_TABLE_SIZE);
        StoreMinuteTable(minutes, std::span<BYTE, MINUTE_TABLE_SIZE>(bytes.data(), MINUTE_TABLE_SIZE));
        table.wCode = STATEDEFINE_DATA_MINUTETABLE;
        table.nCamera = request.byCamera;
    }
    table.data = bytes;
    m_output.SendMsg(EMsg::Table, 0, table);
}

// Sends one frame with no check of the index, so callers must pass one inside the camera's list. A
// frame that cannot be read returns false before the cursor changes, so nDecoded still names the
// last frame handed to the output.
bool CSimSearch::SendFrame(int nCamera, int nIndex, bool bPrime)
{
    const tagINDEXRECORD& record = m_index.Video(nCamera)[nIndex];
    std::vector<BYTE> payload;
    tagTEXT_HEADER textHead{};
    std::string text;
    if (!m_clips.Read(record, payload, textHead, text))
        return false;
    const SIZE size = GetClipPictureSize(record.byResolution, record.byCodec);
    tagMSGFRAME frame;
    frame.stream = EStream::Search;
    frame.byFlags = bPrime ? FRAME_FLAG_PRIME : 0;
    frame.byCamera = static_cast<BYTE>(nCamera);
    frame.byCodec = record.byCodec;
    frame.byKind = IsKey(record) ? 1 : 0;
    // The size is limited before it is narrowed, since a larger LONG would wrap in a WORD or
    // SHORT.
    frame.wWidth = static_cast<WORD>(std::min<LONG>(size.cx, NET_MAX_PICTURE_WIDTH));
    frame.nHeight = static_cast<SHORT>(std::min<LONG>(size.cy, NET_MAX_PICTURE_HEIGHT));
    frame.time = MsToCivil(record.llTime);
    frame.frame = payload;
    if (!text.empty()) {
        frame.textHead = textHead;
        // The span only points into text, which therefore has to live until SendMsg returns.
        frame.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
    }
    // Decode-only frames are recorded too, because they move the library's decoder on just as
    // shown ones do. This lets the next frame in sequence go out alone.
    m_cursors[nCamera].nDecoded = nIndex;
    if (!bPrime)
        ++m_output.m_nFrames;
    return m_output.SendMsg(EMsg::Frame, 0, frame);
}

// Sends a frame so that the library can decode it. If frame 7 is predicted, its key frame is 4 and
// the decoder last saw 2, then 4, 5 and 6 go out as decode-only and 7 as the picture to show. Had
// the decoder last saw 6, frame 7 would go alone.
bool CSimSearch::SendVideo(int nCamera, int nIndex, bool bAllowPrime)
{
    const auto& list = m_index.Video(nCamera);
    if (nIndex < 0 || nIndex >= static_cast<int>(list.size()))
        return false;
    auto& cursor = m_cursors[nCamera];
    // A step backwards lands here as well: going from 7 to 6, the decoder last saw 7 and not 5, so
    // the run from the key frame is sent again.
    if (bAllowPrime && !IsKey(list[nIndex]) && cursor.nDecoded != nIndex - 1) {
        const int key = m_index.KeyAtOrBefore(nCamera, nIndex);
        // A negative key index, meaning no key frame was found, starts the run at the first frame
        // of the list.
        for (int i = std::max(key, 0); i < nIndex; ++i)
            if (!SendFrame(nCamera, i, true))
                return false;
    }
    // The position moves before the frame is sent, so a frame that cannot be read does not hold
    // later steps at the same place.
    cursor.nIndex = nIndex;
    return SendFrame(nCamera, nIndex, false);
}

// Sends one sound block, or returns false when it cannot be read or is longer than the wire
// allows. Playback ignores the result and goes on with the next block.
bool CSimSearch::SendSound(int nCamera, int nIndex)
{
    const tagINDEXRECORD& record = m_index.Audio(nCamera)[nIndex];
    std::vector<BYTE> payload;
    tagTEXT_HEADER textHead{};
    std::string text;
    if (!m_clips.Read(record, payload, textHead, text) || payload.size() > WIRE_MAX_SOUND_BLOCK)
        return false;
    tagMSGSOUND sound;
    sound.stream = EStream::Search;
    sound.byCamera = static_cast<BYTE>(nCamera);
    sound.time = MsToCivil(record.llTime);
    sound.byCodec = record.byCodec;
    sound.byKind = record.byKind;
    sound.data = payload;
    return m_output.SendMsg(EMsg::Sound, 0, sound);
}

// True means that a picture was found before the window's end, not that it was sent. The end is
// exclusive: for a move to 10:20 whose next picture is at 11:00:00.000, the answer is false and
// the caller reports no data.
bool CSimSearch::MoveTo(int nCamera, std::int64_t llTime, std::int64_t llWindowEnd)
{
    const int index = m_index.FirstAtOrAfter(nCamera, llTime);
    if (index < 0 || m_index.Video(nCamera)[index].llTime >= llWindowEnd)
        return false;
    SendVideo(nCamera, index, true);
    return true;
}

void CSimSearch::Move(DWORD dwRequest, const tagMSGMOVE& move)
{
    m_recorder.Print("MOVE " + std::to_string(static_cast<int>(move.precision)) + " camera "
                     + std::to_string(move.byCamera) + " " + TimeText(move.time));
    // This has to come before m_mutex is taken: the playback thread locks m_mutex for each record,
    // so joining it while holding that lock would hang.
    StopPlayback();
    const bool bRefused = m_recorder.Config().faults.bRefuseStep && move.precision != EMovePrecision::Minute;
    // The acknowledgement goes out before the picture or status that the move leads to.
    m_output.Ack(dwRequest, bRefused ? 0 : 1);
    if (bRefused || !IsValidFrameTime(move.time))
        return;
    tagFRAME_TIME time = move.time;
    // The time is cut down to the asked precision. 10:20:35.400 stays as it is for milliseconds,
    // becomes 10:20:35.000 for coarser moves and 10:20:00.000 for minutes, so the search begins at
    // the start of that second or minute.
    if (move.precision != EMovePrecision::MilliSecond)
        time.wMilliSecond = 0;
    if (move.precision == EMovePrecision::Minute)
        time.wSecond = 0;
    const std::int64_t at = CivilToMs(time);
    std::lock_guard lock(m_mutex);
    // Moves in a row gather their cameras, so that one step then moves them all: camera 0 and then
    // camera 2 give mask 5. The first move after a step or a play starts a new set with its own
    // camera alone.
    m_dwActive = (m_bLastWasMove ? m_dwActive : 0) | (1u << move.byCamera);
    m_bLastWasMove = true;
    if (!MoveTo(move.byCamera, at, HourEnd(at)))
        m_output.Status(EStream::Search, STATEDEFINE_DATA_NODATA, move.byCamera);
}

// Turns the text key into a millisecond move. A bad time is refused here and a good one is
// acknowledged by Move, so a request gets a single answer.
void CSimSearch::MovePos(DWORD dwRequest, const tagMSGMOVEPOS& request)
{
    // The key is year, month, day of week, day, hour, minute, second, millisecond.
    const std::string& k = request.strKey;
    // Fields are cut out by fixed offset, and std::stoi throws where it finds no number, so the
    // key must have digits at each offset read. Offsets 6 and 7, the day of week, are skipped.
    const auto num = [&k](std::size_t at, std::size_t n) { return static_cast<WORD>(std::stoi(k.substr(at, n))); };
    tagMSGMOVE move;
    move.precision = EMovePrecision::MilliSecond;
    move.time = {num(0, 4), num(4, 2), num(8, 2), num(10, 2), num(12, 2), num(14, 2), num(16, 3)};
    move.byCamera = request.byCamera;
    if (!IsValidFrameTime(move.time)) {
        m_output.Ack(dwRequest, 0);
        return;
    }
    Move(dwRequest, move);
}

// Moves every active camera that has a position by one picture: direction 3 goes forward, 2 goes
// back.
void CSimSearch::Step(DWORD dwRequest, const tagMSGSTEP& step)
{
    m_recorder.Print("STEP " + std::to_string(step.byDirection));
    StopPlayback();
    const bool bRefused = m_recorder.Config().faults.bRefuseStep || (step.byDirection != 2 && step.byDirection != 3);
    m_output.Ack(dwRequest, bRefused ? 0 : 1);
    if (bRefused)
        return;
    std::lock_guard lock(m_mutex);
    // Ends the gathering of cameras, so the next move begins a new set.
    m_bLastWasMove = false;
    bool bAny = false;
    for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
        if (!(m_dwActive & (1u << c)) || m_cursors[c].nIndex < 0)
            continue;
        const int next = m_cursors[c].nIndex + (step.byDirection == 3 ? 1 : -1);
        // At either end the cursor stays where it is, and a step the other way still works from
        // there. Each such camera gets its own status.
        if (next < 0 || next >= static_cast<int>(m_index.Video(c).size())) {
            m_output.Status(EStream::Search, STATEDEFINE_DATA_ENDOFSEARCH, c);
            continue;
        }
        if (Stalled())
            continue;
        SendVideo(c, next, true);
        bAny = true;
    }
    // Only reached with an empty camera mask; active cameras without a next picture do not count
    // as no data.
    if (!bAny && m_dwActive == 0)
        m_output.Status(EStream::Search, STATEDEFINE_DATA_NODATA);
}

// Mode 0 only stops, 3 streams forward and 2 backward, while 6 and 7 send a single picture forward
// or backward for each playing camera. Positions are set here, before the playback thread starts,
// so that thread simply goes on from the cursors.
void CSimSearch::Play(DWORD dwRequest, const tagMSGPLAY& play)
{
    StopPlayback();
    const int mode = play.nMode;
    const bool bKnown = mode == 0 || mode == 2 || mode == 3 || mode == 6 || mode == 7;
    // The refuse-play fault leaves mode 0 alone, so a stop is still acknowledged with 1.
    const bool bRefused = !bKnown || (m_recorder.Config().faults.bRefusePlay && mode != 0);
    m_output.Ack(dwRequest, bRefused ? 0 : 1);
    if (bRefused || mode == 0)
        return;
    const tagFRAME_TIME at{play.wYear, play.byMonth, play.byDay, play.byHour, play.byMinute, play.bySecond, 0};
    {
        std::lock_guard lock(m_mutex);
        m_bLastWasMove = false;
        // An empty camera mask keeps the earlier set of active cameras for later steps.
        if (play.dwPlay)
            m_dwActive = play.dwPlay;
        // A new position, or a camera that has none yet, starts from the given time.
        for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
            if (!(play.dwPlay & (1u << c)))
                continue;
            if ((play.nNewPosition || m_cursors[c].nIndex < 0) && IsValidFrameTime(at)) {
                const int first = m_index.FirstAtOrAfter(c, CivilToMs(at));
                // The first picture is the one at the position itself.
                m_cursors[c].nIndex = first < 0 ? static_cast<int>(m_index.Video(c).size()) : first - 1;
                // The cursor is put one picture beyond the first one, against the direction of
                // play. If the first picture at or after the time is 12, forward play stands at 11
                // and backward at 13, and both show 12 next. With no picture after the time the
                // cursor is the list's size: backward play then begins with the last picture, and
                // forward play is at its end.
                if (mode == 2 || mode == 7)
                    m_cursors[c].nIndex = first < 0 ? static_cast<int>(m_index.Video(c).size()) : first + 1;
            }
        }
        // Single pictures are sent on the calling thread under the lock already held, and no
        // playback thread is started.
        if (mode == 6 || mode == 7) {
            tagMSGSTEP step;
            step.byDirection = mode == 6 ? 3 : 2;
            for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
                if (!(play.dwPlay & (1u << c)))
                    continue;
                const int next = m_cursors[c].nIndex + (mode == 6 ? 1 : -1);
                if (next < 0 || next >= static_cast<int>(m_index.Video(c).size()))
                    m_output.Status(EStream::Search, STATEDEFINE_DATA_ENDOFSEARCH, c);
                else if (!Stalled())
                    SendVideo(c, next, true);
            }
            return;
        }
    }
    std::lock_guard lock(m_playMutex);
    // StopPlayback has set this flag, so it must be cleared before the new thread looks at it. The
    // old thread is already joined, as assigning over a joinable std::thread would terminate the
    // program.
    m_bStopPlay = false;
    // The request is captured by copy, because the caller's reference may be gone while playback
    // still runs.
    m_playThread = std::thread([this, play] { RunPlay(play); });
}

// Can be called with nothing playing: the moved handle is then not joinable and nothing is waited
// for.
void CSimSearch::StopPlayback()
{
    std::thread thread;
    {
        std::lock_guard lock(m_playMutex);
        m_bStopPlay = true;
        // The handle is taken out under the lock but joined after it is released, since the
        // playback thread needs m_playMutex to wake up and see the flag.
        thread = std::move(m_playThread);
    }
    m_cvPlay.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

// Merges the pictures and sound of the playing cameras into one stream in time order and sends
// each record when it is due. It ends on a stop, a dead output or when no camera has a record
// left.
void CSimSearch::RunPlay(tagMSGPLAY play)
{
    const bool bForward = play.nMode == 3;
    const int fast = std::clamp(play.nFast, 0, 10);
    const int slow = std::clamp(play.nSlow, 0, 2000);
    // nFast counts steps above normal speed: 0 plays at 1 times, 3 at 4 times.
    const double speed = 1.0 + fast;
    // Backwards and fast play send key frames only; sound goes with forward
    // play at normal speed. Forward play with all three speeds 0 is the
    // export's: as fast as the link takes it, with sound.
    const bool bKeysOnly = !bForward || fast > 0;
    const bool bUnpaced = bForward && fast == 0 && slow == 0 && play.nNormal == 0;
    const bool bSound = bForward && fast == 0 && slow == 0 && (play.nNormal == 1 || bUnpaced);

    std::array<int, NET_CAMERA_COUNT> nextVideo{};
    std::array<int, NET_CAMERA_COUNT> nextAudio{};
    {
        std::lock_guard lock(m_mutex);
        for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
            // The cursor names the picture already shown, so play begins with its neighbour.
            nextVideo[c] = m_cursors[c].nIndex + (bForward ? 1 : -1);
            nextAudio[c] = -1;
            // Sound starts with the first block at or after the first picture's time. -1 marks a
            // camera without sound.
            if (bSound && (play.dwSound & (1u << c)) && nextVideo[c] >= 0 &&
                nextVideo[c] < static_cast<int>(m_index.Video(c).size())) {
                const auto& audio = m_index.Audio(c);
                const std::int64_t from = m_index.Video(c)[nextVideo[c]].llTime;
                const auto it = std::lower_bound(audio.begin(), audio.end(), from,
                                                 [](const tagINDEXRECORD& r, std::int64_t t) { return r.llTime < t; });
                nextAudio[c] = static_cast<int>(it - audio.begin());
            }
        }
    }
    // Pictures keep the spacing they were recorded with, except that a gap in
    // the recordings (another clip, another day) passes in a second.
    constexpr std::int64_t kMaxGapMs = 1000;
    // Every due time is counted from this one start, so a late send does not push back all the
    // later ones.
    const auto wallStart = Clock::now();
    std::int64_t last = -1;
    std::int64_t elapsed = 0;
    int sent = 0;
    for (;;) {
        // The next record in play order among the playing cameras.
        int camera = -1;
        bool bAudio = false;
        std::int64_t when = 0;
        for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
            if (!(play.dwPlay & (1u << c)))
                continue;
            const auto& video = m_index.Video(c);
            int& i = nextVideo[c];
            // Skips predicted frames in the direction of play. i refers to the entry in nextVideo,
            // so the skip is kept for the next round.
            if (bKeysOnly)
                while (i >= 0 && i < static_cast<int>(video.size()) && !IsKey(video[i]))
                    i += bForward ? 1 : -1;
            if (i >= 0 && i < static_cast<int>(video.size())) {
                const std::int64_t t = video[i].llTime;
                // Forward play takes the earliest picture and backward play the latest. At equal
                // times the lower camera number goes first.
                if (camera < 0 || (bForward ? t < when : t > when)) {
                    camera = c;
                    bAudio = false;
                    when = t;
                }
            }
            const auto& audio = m_index.Audio(c);
            const int a = nextAudio[c];
            // A picture goes before sound of the same time. Comparing for the earlier one is
            // enough, as sound is sent in forward play only.
            if (a >= 0 && a < static_cast<int>(audio.size()) && (camera < 0 || audio[a].llTime < when)) {
                camera = c;
                bAudio = true;
                when = audio[a].llTime;
            }
        }
        if (camera < 0) {
            m_output.Status(EStream::Search, STATEDEFINE_DATA_ENDOFSEARCH);
            return;
        }
        // Adds the distance to the previous record, with long gaps shortened. Records at 0, 40 and
        // 60040 ms are due at 0, 40 and 1040.
        if (last >= 0)
            elapsed += std::min(bForward ? when - last : last - when, kMaxGapMs);
        last = when;
        // Fast play divides the recorded spacing, and slow play adds a fixed wait for each picture
        // sent. With 2000 ms elapsed, fast 3 gives 500 ms; fast 0 with slow 100 after five
        // pictures gives 2500 ms.
        const auto offset = m_recorder.Config().bUnpacedPlay || bUnpaced
            ? std::chrono::milliseconds(0)
            : std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(elapsed) / speed) +
                                        static_cast<std::int64_t>(sent) * slow);
        {
            std::unique_lock lock(m_playMutex);
            // Returns true only for a stop. A due time already past does not wait but still checks
            // the flag, so unpaced play can be stopped too.
            if (m_cvPlay.wait_until(lock, wallStart + offset, [this] { return m_bStopPlay; }))
                return;
        }
        if (!m_output.Alive())
            return;
        std::lock_guard lock(m_mutex);
        if (bAudio) {
            SendSound(camera, nextAudio[camera]++);
            continue;
        }
        // While stalled, no picture goes out but the positions below still advance, so playback
        // runs silently to its end. Key-only play needs no frames sent ahead.
        if (!Stalled())
            SendVideo(camera, nextVideo[camera], !bKeysOnly);
        // Set whether or not the picture was sent, so that a step after a stop continues from
        // where playback had come.
        m_cursors[camera].nIndex = nextVideo[camera];
        nextVideo[camera] += bForward ? 1 : -1;
        ++sent;
    }
}

// Needs no wake-up call: the search loops poll the atomic flag, and the motion reader, once it
// sees it, wakes the comparing side as it ends.
void CSimSearch::StopSearch()
{
    std::thread thread;
    {
        std::lock_guard lock(m_searchMutex);
        m_bStopSearch = true;
        thread = std::move(m_searchThread);
    }
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

// A zero start year is a plain stop. Any other request first ends and joins the running search, so
// clearing the flag below cannot set an old search going again.
void CSimSearch::MotionSearch(const tagMSGMOTION& request)
{
    StopSearch();
    if (request.from.wYear == 0) {
        m_recorder.Print("MOTION stop");
        return;
    }
    // An area takes four numbers, so eight numbers are printed as two areas.
    m_recorder.Print("MOTION camera " + std::to_string(request.byCamera) + " " + TimeText(request.from) + " to "
                     + TimeText(request.to) + " areas " + std::to_string(request.areas.size() / 4) + " sensitivity "
                     + std::to_string(request.nSensitivity) + " rate " + std::to_string(request.nRate));
    std::lock_guard lock(m_searchMutex);
    m_bStopSearch = false;
    m_searchThread = std::thread([this, request] { RunMotion(request); });
}

// Finds motion in one camera's recordings and always closes with an end hit, also after a stop or
// for a request with bad times or no areas. One thread reads and decodes, this one compares.
void CSimSearch::RunMotion(tagMSGMOTION request)
{
    tagFRAME_TIME to = request.to;
    // The search stays within the day of From; To gives only the time of day. From day 3 at 08:00
    // to day 5 at 17:30:10 ends on day 3 at 17:30:10.999, with the whole last second included.
    to.wYear = request.from.wYear;
    to.wMonth = request.from.wMonth;
    to.wDay = request.from.wDay;
    to.wMilliSecond = 999;
    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_MOTIONHIT;
    hit.byCamera = request.byCamera;
    int hits = 0;
    int decoded = 0;
    if (IsValidFrameTime(request.from) && IsValidFrameTime(to) && !request.areas.empty()) {
        const std::int64_t from = CivilToMs(request.from);
        const std::int64_t until = CivilToMs(to);
        const std::int64_t every = 1000LL * m_recorder.Config().nMotionEvery;
        const std::vector<int> areas(request.areas.begin(), request.areas.end());
        CMotionDetector detector(areas, request.nSensitivity, request.nRate);
        // A reader of its own: playback may be reading the clips meanwhile.
        CClipCache clips(m_index);
        const auto& list = m_index.Video(request.byCamera);
        // Decoding starts at the key frame at or before From.
        std::size_t first = 0;
        // If no picture is at or after From, first ends at the list's size and the reading loop
        // has nothing to do.
        while (first < list.size() && list[first].llTime < from)
            ++first;
        if (first < list.size())
            while (first > 0 && !IsKey(list[first]))
                --first;
        // Reading, decoding and taking the luma the test needs run on a
        // thread of their own, a few pictures ahead of the comparison: the
        // search goes as fast as decoding alone. The decoded picture stays in
        // one buffer, still in that thread's cache when its luma is taken;
        // only the small luma crosses to the comparing thread.
        struct tagDECODED {
            std::int64_t llTime = 0;
            CMotionDetector::tagLUMA luma;
            bool bUsable = false;
        };
        // The comparing thread is woken once for kBatch pictures: a wake-up
        // costs the reading thread more than the comparison of a picture.
        constexpr std::size_t kAhead = 16;
        // Must not exceed kAhead: the reader stops at a full queue, and the comparing side would
        // then wait for a batch that cannot fill.
        constexpr std::size_t kBatch = 8;
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<tagDECODED> ready;
        std::vector<CMotionDetector::tagLUMA> spare;
        bool bProducerDone = false;
        bool bConsumerDone = false;
        // The thread works on this block's locals by reference, so it has to be joined before the
        // block is left.
        std::thread producer([&] {
            std::unique_ptr<CPictureDecoder> decoder;
            std::vector<BYTE> payload;
            std::vector<BYTE> picture;
            CMotionDetector::tagLUMA next;
            for (std::size_t i = first; i < list.size() && !m_bStopSearch.load(); ++i) {
                const tagINDEXRECORD& record = list[i];
                if (record.llTime > until)
                    break;
                tagTEXT_HEADER textHead{};
                std::string text;
                // A frame that cannot be read or decoded is left out, and the search goes on with
                // the next.
                if (!clips.Read(record, payload, textHead, text))
                    continue;
                const SIZE size = GetClipPictureSize(record.byResolution, record.byCodec);
                tagMSGFRAME frame;
                frame.stream = EStream::Search;
                frame.byCamera = request.byCamera;
                frame.byCodec = record.byCodec;
                frame.byKind = IsKey(record) ? 1 : 0;
                frame.wWidth = static_cast<WORD>(std::min<LONG>(size.cx, NET_MAX_PICTURE_WIDTH));
                frame.nHeight = static_cast<SHORT>(std::min<LONG>(size.cy, NET_MAX_PICTURE_HEIGHT));
                frame.time = MsToCivil(record.llTime);
                frame.frame = payload;
                // The decoder is kept from picture to picture, as predicted frames build on
                // earlier ones, and is replaced only when it does not accept the frame.
                if (!decoder || !decoder->Accepts(frame))
                    decoder = CreatePictureDecoder(frame);
                int width = 0, height = 0;
                if (!decoder || !decoder->Decode(frame, picture, width, height))
                    continue;
                tagDECODED out;
                out.llTime = record.llTime;
                out.luma = std::move(next);
                out.bUsable = detector.TakeLuma(picture, width, height, out.luma);
                std::unique_lock lock(mutex);
                // With 16 pictures waiting the reader pauses until the queue is emptied.
                // bConsumerDone also releases it, or the join at the end would not return.
                cv.wait(lock, [&] { return ready.size() < kAhead || bConsumerDone; });
                if (bConsumerDone)
                    break;
                ready.push_back(std::move(out));
                // The next picture's buffer, under the same lock.
                next = {};
                if (!spare.empty()) {
                    next = std::move(spare.back());
                    spare.pop_back();
                }
                // The comparing thread waits only for a batch.
                if (ready.size() == kBatch)
                    cv.notify_all();
            }
            std::lock_guard lock(mutex);
            // Lets the comparing side take a last batch of fewer than kBatch pictures.
            bProducerDone = true;
            cv.notify_all();
        });
        // One episode of motion: changes less than `every` apart. It is told
        // where it begins and again every `every` while it lasts.
        std::int64_t lastMotion = 0;
        bool anyMotion = false;
        std::int64_t nextHit = 0;
        // Everything ready is taken at once, and the spent buffers given
        // back at once.
        std::deque<tagDECODED> taken;
        std::vector<CMotionDetector::tagLUMA> spent;
        while (hits < kMaxHits && !m_bStopSearch.load()) {
            if (taken.empty()) {
                std::unique_lock lock(mutex);
                for (auto& luma : spent)
                    spare.push_back(std::move(luma));
                spent.clear();
                cv.wait(lock, [&] { return ready.size() >= kBatch || bProducerDone; });
                // Nothing is left after the wait only when the reader has finished, so every
                // picture has been compared.
                if (ready.empty())
                    break;
                // The reading thread waits only on a full queue.
                if (ready.size() >= kAhead)
                    cv.notify_all();
                // taken is empty here, so the swap also empties the queue, and the reader can go
                // on while this batch is compared without the lock.
                taken.swap(ready);
            }
            tagDECODED item = std::move(taken.front());
            taken.pop_front();
            ++decoded;
            // Pictures before From, present because decoding starts at a key frame, are compared
            // as well, but their result is dropped below.
            const bool motion = item.bUsable && detector.Compare(item.luma);
            spent.push_back(std::move(item.luma));
            if (!motion || item.llTime < from)
                continue;
            // With every at 5000 and motion at 10000, 12000 and 15200, hits are sent for 10000 and
            // 15200. The one at 12000 sends nothing but keeps the episode going.
            const bool begins = !anyMotion || item.llTime - lastMotion >= every;
            if (begins || item.llTime >= nextHit) {
                hit.time = MsToCivil(item.llTime);
                m_output.SendMsg(EMsg::Hit, 0, hit);
                nextHit = item.llTime + every;
                ++hits;
            }
            anyMotion = true;
            lastMotion = item.llTime;
        }
        {
            std::lock_guard lock(mutex);
            // After the hit limit or a stop the reader may be waiting on a full queue, so it must
            // be told before it is joined.
            bConsumerDone = true;
            cv.notify_all();
        }
        producer.join();
    }
    // A hit without a time ends the search.
    hit.time = {};
    m_output.SendMsg(EMsg::Hit, 0, hit);
    m_recorder.Print("MOTIONEND camera " + std::to_string(request.byCamera) + " hits " + std::to_string(hits)
                     + " pictures " + std::to_string(decoded));
}

void CSimSearch::PosFields(const tagMSGCAMERA& request)
{
    tagMSGFIELDS fields;
    fields.byCamera = request.byCamera;
    const std::string& list = m_recorder.Config().strPosFields;
    // The list is not copied; the span points into the recorder's configuration.
    fields.list = std::span<const BYTE>(reinterpret_cast<const BYTE*>(list.data()), list.size());
    m_output.SendMsg(EMsg::Fields, 0, fields);
}

// An empty condition is a plain stop. The log line gives only the condition's length, not its
// text.
void CSimSearch::TextSearch(const tagMSGTEXTSEARCH& request)
{
    StopSearch();
    if (request.strCondition.empty()) {
        m_recorder.Print("TEXT stop");
        return;
    }
    m_recorder.Print("TEXT camera " + std::to_string(request.byCamera) + " " + TimeText(request.from) + " to "
                     + TimeText(request.to) + " condition " + std::to_string(request.strCondition.size()) + " bytes");
    std::lock_guard lock(m_searchMutex);
    m_bStopSearch = false;
    m_searchThread = std::thread([this, request] { RunText(request); });
}

// Tests the configured POS lines one by one in their stored order and sends a hit for each match.
// A condition that does not parse, or a bad time, leads straight to the end hit.
void CSimSearch::RunText(tagMSGTEXTSEARCH request)
{
    const CSimConfig& config = m_recorder.Config();
    CPosCondition condition;
    const bool bValid = condition.Parse(config.strPosFields, request.strCondition);

    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_TEXTHIT;
    hit.byCamera = request.byCamera;
    int hits = 0;
    if (bValid && IsValidFrameTime(request.from) && IsValidFrameTime(request.to)) {
        const std::int64_t from = CivilToMs(request.from);
        // Adds the rest of the last second, so with To at 17:30:10.000 a line at 17:30:10.500
        // still counts. Unlike the motion search, this one may span several days.
        const std::int64_t until = CivilToMs(request.to) + 999;
        for (std::size_t i = 0; i < config.posLines.size() && hits < kMaxHits && !m_bStopSearch.load(); ++i) {
            const auto& line = config.posLines[i];
            if (line.nCamera != request.byCamera || line.llTime < from || line.llTime > until ||
                !condition.Matches(line.strText))
                continue;
            hit.time = MsToCivil(line.llTime);
            // The index is the line's place in the whole configured list, counting lines of other
            // cameras and lines that did not match.
            hit.nPosIndex = static_cast<int>(i);
            char position[64];
            // One file name per day: year 2024, month 3, day 7 gives POS\20240307.txt.
            std::snprintf(position, sizeof(position), "POS\\%04d%02d%02d.txt", hit.time.wYear, hit.time.wMonth,
                          hit.time.wDay);
            // Must stay alive until the hit is sent, because hit.position only points into it.
            const std::string positionText = position;
            hit.position = std::span<const BYTE>(reinterpret_cast<const BYTE*>(positionText.data()),
                                                  positionText.size());
            hit.data = std::span<const BYTE>(reinterpret_cast<const BYTE*>(line.strText.data()), line.strText.size());
            m_output.SendMsg(EMsg::Hit, 0, hit);
            ++hits;
        }
    }
    // The end hit reuses the same structure, so the last match has to be cleared from it; position
    // would otherwise point to a string that ended with its loop pass.
    hit.time = {};
    hit.nPosIndex = 0;
    hit.position = {};
    hit.data = {};
    m_output.SendMsg(EMsg::Hit, 0, hit);
    m_recorder.Print("TEXTEND camera " + std::to_string(request.byCamera) + " hits " + std::to_string(hits));
}
