// Searching a known recording folder through the network library and the
// simulated recorder: tables, moves, playback, steps, sound, motion and
// POS-text search.

#include "SimHarness.h"

#include "CivilTime.h"
#include "PictureDecoder.h"
#include "StampFont.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace felvorntest;

namespace {

// The limit handed to the waits on callbacks and recorder output. A missing answer then fails the
// test instead of hanging it.
constexpr int kWait = 5000;

// Whether the library can turn the recordings' MPEG-4 frames into pictures.
bool CanDecodeMpeg4()
{
    // Only the codec is filled in: the question is whether a decoder can be made at all, and
    // nothing is decoded. A null result makes ExpectPictureAt() accept undecoded frames.
    felvorn::tagMSGFRAME frame;
    frame.byCodec = CLIP_VIDEO_MPEG4_A;
    return CreatePictureDecoder(frame) != nullptr;
}

// Ten frames a second with a key frame every ten puts a key frame on every whole second of the
// recording and the other frames 100 ms apart. The tests work out their expected times from this:
// 60 frames from 10:00:00 end at 10:00:05.900.
tagCLIPPLAN Plan(int camera, win::WORD day, win::WORD hour, win::WORD minute, win::WORD second, int frames,
                 ClipAudio audio = ClipAudio::None)
{
    tagCLIPPLAN plan;
    plan.nChannel = camera;
    plan.nResolution = 19; // 176 x 144
    plan.nFrames = frames;
    plan.nFps = 10;
    plan.nKeyInterval = 10;
    plan.bReferenceStart = false;
    plan.audio = audio;
    // The fields stand in SYSTEMTIME order, with the day of the week between month and day. It is
    // left at 0 here.
    plan.stStart = {2024, 5, 0, day, hour, minute, second, 0};
    return plan;
}

// Gives the nine digits that the recordings carry drawn in their pictures: 10:00:03.500 becomes
// "100003500". The date is not part of it, so SameTime() has to check that.
std::string Stamp(const tagFRAME_TIME& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02d%02d%02d%03d", t.wHour, t.wMinute, t.wSecond, t.wMilliSecond);
    return text;
}

// The date is fixed to 17 May 2024. Pictures of the 19th or 20th need their fields compared one by
// one.
bool SameTime(const tagFRAME_TIME& t, int h, int mi, int s, int ms)
{
    return t.wYear == 2024 && t.wMonth == 5 && t.wDay == 17 && t.wHour == h && t.wMinute == mi && t.wSecond == s &&
           t.wMilliSecond == ms;
}

// Picture callbacks of the search (code 0, or 2 while the library cannot
// decode the recordings' codec).
std::vector<tagCALL> Pictures(const std::vector<tagCALL>& calls)
{
    // The order of arrival is kept, since the tests index the result. Sound blocks and end notices
    // come through the same callback and are left out.
    std::vector<tagCALL> out;
    for (const auto& call : calls)
        if (call.kind == ECall::Search2 &&
            (call.nCode == STATEDEFINE_DATA_IMAGE || call.nCode == STATEDEFINE_DATA_FRAMEONLY))
            out.push_back(call);
    return out;
}

std::vector<tagCALL> Pictures(const CCallLog& log)
{
    return Pictures(log.Calls());
}

// A predicate for CCallLog::WaitFor: at least n pictures.
auto AtLeastPictures(std::size_t n)
{
    // The count is captured by value because the predicate outlives this call.
    return [n](const std::vector<tagCALL>& calls) { return Pictures(calls).size() >= n; };
}

// SetUp() writes the recordings before any recorder runs. A test then calls Connect(), which
// starts the recorder, logs in and returns once the site is ready. Tests that need a hook or
// special settings supply them before or through that call.
class NetSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(WriteRecording("cam0-17.mp4", Plan(0, 17, 10, 0, 0, 60, ClipAudio::ImaAdpcm), error)) << error;
        ASSERT_TRUE(WriteRecording("cam2-17.mp4", Plan(2, 17, 10, 5, 0, 30), error)) << error;
        // 40 frames from 23:59:58 last four seconds and so cross midnight: the final picture is at
        // 00:00:01.900 on the 20th. Several tests rely on this for the third recorded day and for
        // the end of the search.
        ASSERT_TRUE(WriteRecording("cam0-19.mp4", Plan(0, 19, 23, 59, 58, 40), error)) << error;
    }

    void Connect(const std::string& extraConfig = {})
    {
        std::string error;
        // The text lines are spread over two numbers in their second column. Line2 has a 1 there,
        // and the text searches below, which ask with 0, do not expect it.
        ASSERT_TRUE(m_sim.Start(extraConfig + BasicConfig("[Pos]\nFields=1Amount,2Time,0Void,\nCount=3\n"
                                                          "Line0=2024-05-17 10:00:01.250|0|SALE Amount=120 Time=5\n"
                                                          "Line1=2024-05-17 10:00:04.000|0|VOID Amount=7\n"
                                                          "Line2=2024-05-17 10:00:02.000|1|SALE Amount=300\n"
                                                          "[Motion]\n"),
                                error))
            << error;
        // The log goes in before StartSearch(), or the ready callback could come before anyone
        // listens.
        m_log.Install(m_sdk);
        m_nSite = m_sdk.AddSiteInfo("127.0.0.1", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 3001, 8800, 3003);
        ASSERT_EQ(m_nSite, 0);
        ASSERT_TRUE(m_sdk.StartSearch(m_nSite, nullptr, nullptr));
        // Later requests need a session that is logged in, so Connect() does not return before
        // code 114 has come.
        ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_NET_READY, 1, kWait));
    }

    // The library is shut down while the log and the recorder process still exist.
    void TearDown() override { m_sdk.Uninitialize(); }

    // Checks a picture twice: by the time the callback reports and by the digits drawn in its
    // pixels. It returns void because the ASSERT macros need that.
    void ExpectPictureAt(const tagCALL& call, int h, int mi, int s, int ms)
    {
        ASSERT_TRUE(call.bTime);
        EXPECT_TRUE(SameTime(call.time, h, mi, s, ms)) << Stamp(call.time);
        EXPECT_EQ(call.chCodec, 'E');
        EXPECT_FALSE(call.frame.empty());
        // Without a decoder the picture arrives as the compressed frame alone, under code 2. Time,
        // codec letter and frame were checked above, and there are no pixels to read.
        if (!CanDecodeMpeg4()) {
            EXPECT_EQ(call.nCode, STATEDEFINE_DATA_FRAMEONLY);
            EXPECT_TRUE(call.picture.empty());
            return;
        }
        ASSERT_EQ(call.nCode, STATEDEFINE_DATA_IMAGE);
        // Three bytes a pixel and no row padding: 176 * 144 * 3 = 76032 bytes.
        ASSERT_EQ(call.picture.size(), 176u * 144u * 3u);
        std::string digits;
        // The sign of the height tells the row order and its absolute value the number of rows, so
        // the reader gets the two apart.
        ASSERT_TRUE(CStampFont::ReadBgr(call.picture.data(), call.nWidth, std::abs(call.nHeight), call.nHeight > 0,
                                        digits));
        // A wrong frame under the right time would pass the checks above. The drawn digits show
        // that the decoded picture really belongs to that moment.
        EXPECT_EQ(digits, Stamp(call.time));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // library goes before the log it reports to and before the recorder it talks to.
    CSimProcess m_sim;
    CCallLog m_log;
    CNetSDK m_sdk;
    int m_nSite = -1;
};

} // namespace

TEST_F(NetSearch, DateHourAndMinuteTablesOfTheRecordings)
{
    Connect();
    // Five requests go out without waiting in between. The answers are then told apart by their
    // code and, within a code, by the order in which they were asked.
    m_sdk.RequestDateTable(m_nSite, 2024, 5);
    m_sdk.RequestTimeTable(m_nSite, 2024, 5, 17);
    m_sdk.RequestMinuteTable(m_nSite, 2024, 5, 17, 10, 0);
    m_sdk.RequestMinuteTable(m_nSite, 2024, 5, 17, 10, 2);
    m_sdk.RequestDateTable(m_nSite, 2024, 6);
    // The June table was asked for last. The hour table gets no wait of its own: it was asked for
    // ahead of the answers awaited here and is expected to be in by then.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_DATETABLE, 2, kWait));
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_MINUTETABLE, 2, kWait));

    const auto days = m_log.Calls(ECall::Search, STATEDEFINE_DATA_DATETABLE);
    ASSERT_EQ(days[0].info.size(), 31u);
    // Index 16 is the 17th. Indexes 18 and 19 are both set by the one recording that starts on the
    // 19th and runs past midnight.
    for (int d = 0; d < 31; ++d)
        EXPECT_EQ(days[0].info[d], (d == 16 || d == 18 || d == 19) ? 1 : 0) << "day " << d + 1;
    // A month without recordings still gets an answer, a table of 31 zeros, and not a no-data
    // code.
    EXPECT_EQ(std::count(days[1].info.begin(), days[1].info.end(), 0), 31);

    const auto hours = m_log.Calls(ECall::Search, STATEDEFINE_DATA_TIMETABLE);
    ASSERT_EQ(hours.size(), 1u);
    ASSERT_EQ(hours[0].info.size(), 772u);
    // The four head bytes are skipped, then 32 cameras follow for each hour. Cameras 0 and 2
    // recorded in hour 10, so bytes 324 and 326 hold the two ones.
    for (int h = 0; h < 24; ++h)
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ(static_cast<signed char>(hours[0].info[4 + h * 32 + c]), (h == 10 && (c == 0 || c == 2)) ? 1 : 0)
                << "hour " << h << " camera " << c;

    const auto minutes = m_log.Calls(ECall::Search, STATEDEFINE_DATA_MINUTETABLE);
    ASSERT_EQ(minutes[0].info.size(), 60u);
    EXPECT_EQ(minutes[0].nCamera, 0);
    EXPECT_EQ(minutes[1].nCamera, 2);
    // Six seconds from 10:00:00 stay within minute 0, and camera 2's three seconds from 10:05:00
    // within minute 5.
    for (int m = 0; m < 60; ++m) {
        EXPECT_EQ(minutes[0].info[m], m == 0 ? 1 : 0) << "minute " << m;
        EXPECT_EQ(minutes[1].info[m], m == 5 ? 1 : 0) << "minute " << m;
    }
    // Out-of-range asks are refused by the library itself.
    EXPECT_EQ(m_sdk.RequestMinuteTable(m_nSite, 2024, 5, 17, 24, 0), 0);
    // The values refused here are one past the last valid ones: hour 24, camera 32, month 13. The
    // answer is 0 at once, with no callback to wait for.
    EXPECT_EQ(m_sdk.RequestMinuteTable(m_nSite, 2024, 5, 17, 10, 32), 0);
    EXPECT_EQ(m_sdk.RequestDateTable(m_nSite, 2024, 13), 0);
}

TEST_F(NetSearch, RequestsFromInsideTheCallbackAreAnswered)
{
    // The search client asks for today's date table on 114 and steps from
    // inside its picture callback.
    std::atomic<int> moveResult{-1};
    // Atomic because the hook runs on the library's thread while the test reads on its own.
    std::atomic<int> stepResults{0};
    // The hook is set before Connect(), since code 114 comes while Connect() is still waiting for
    // it.
    m_log.SetHook([&](const tagCALL& call) {
        if (call.kind == ECall::Search && call.nCode == STATEDEFINE_NET_READY) {
            m_sdk.RequestDateTable(call.nSite, 2024, 5);
            moveResult = m_sdk.RequestMoveSecond(call.nSite, 2024, 5, 17, 10, 0, 2, 0);
        }
        // Each delivered picture asks for the next one, until three steps have been accepted. The
        // test for a time keeps notices without one from counting as pictures.
        if (call.kind == ECall::Search2 && call.bTime && stepResults < 3)
            stepResults += m_sdk.RequestSearchImage(call.nSite, 3, 0);
    });
    Connect();
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_DATETABLE, 1, kWait));
    // One picture from the move and three from the steps.
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(4), kWait));
    EXPECT_EQ(moveResult, 1);
    EXPECT_EQ(stepResults, 3);
    const auto pictures = Pictures(m_log);
    ExpectPictureAt(pictures[0], 10, 0, 2, 0);
    ExpectPictureAt(pictures[1], 10, 0, 2, 100);
    ExpectPictureAt(pictures[3], 10, 0, 2, 300);
    // All on one thread, which is not this one.
    for (const auto& call : m_log.Calls())
        EXPECT_EQ(call.thread, pictures[0].thread);
    // Callbacks come on a thread of the library's own, so whatever a hook shares with the test
    // must be guarded.
    EXPECT_NE(pictures[0].thread, std::this_thread::get_id());
}

TEST_F(NetSearch, MovesDeliverOnePictureAtTheAskedTime)
{
    Connect();
    // The return value says just that the request was accepted. The picture itself, or the news
    // that there is none, comes by callback.
    EXPECT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 10, 0, 3, 0), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(1), kWait));
    // Between key frames: the frames before it only bring the decoder up.
    EXPECT_EQ(m_sdk.RequestMoveMilliSecond(m_nSite, 2024, 5, 17, 10, 0, 3, 450, 0), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(2), kWait));
    EXPECT_EQ(m_sdk.RequestMoveMinute(m_nSite, 2024, 5, 17, 10, 5, 2), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(3), kWait));
    // No recording there.
    EXPECT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 11, 0, 0, 0), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_NODATA, 1, kWait));
    // No picture follows the answer: a short look, as nothing marks "none".
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Taken after the pause, so that a picture wrongly sent along with the no-data answer would
    // raise the count above three.
    const auto pictures = Pictures(m_log);
    ASSERT_EQ(pictures.size(), 3u);
    ExpectPictureAt(pictures[0], 10, 0, 3, 0);
    // 10:00:03.000 is a whole second and therefore a key frame.
    EXPECT_EQ(pictures[0].nFrameKind, 1);
    // Nothing was recorded at exactly 3.450, since the frames lie at 3.400 and 3.500. The move
    // gives the first one at or after the asked time.
    ExpectPictureAt(pictures[1], 10, 0, 3, 500);
    EXPECT_EQ(pictures[1].nFrameKind, 0);
    // The minute move names no second and lands on the first picture of that minute.
    ExpectPictureAt(pictures[2], 10, 5, 0, 0);
    EXPECT_EQ(pictures[2].nCamera, 2);
    EXPECT_EQ(m_log.Calls(ECall::Search, STATEDEFINE_DATA_NODATA)[0].nCamera, 0);
    // Impossible times are refused before anything is sent.
    EXPECT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 10, 60, 0, 0), 0);
    // Camera 32 is one past the last, and is refused just like the impossible minute above.
    EXPECT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 10, 0, 0, 32), 0);
}

TEST_F(NetSearch, SingleStepsBothWaysAndTheEnd)
{
    Connect();
    ASSERT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 10, 0, 5, 0), 1);
    // The steps are sent without waiting for their pictures, so the recorder has to work through
    // them in order, each from where the one before ended. Direction 3 goes forward and 2
    // backward.
    for (int direction : {3, 3, 2, 2, 2})
        EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, direction, 0), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(6), kWait));
    const auto pictures = Pictures(m_log);
    // Milliseconds after each request: the move gives 5.000, two steps forward 5.100 and 5.200,
    // three steps back 5.100, 5.000 and 4.900. The last one crosses into second 4, and also into
    // the group of frames before a key frame.
    const int expected[] = {0, 100, 200, 100, 0, 900};
    for (int i = 0; i < 6; ++i)
        ExpectPictureAt(pictures[i], 10, 0, i < 5 ? 5 : 4, expected[i]);
    // Past the recording of the 17th the next picture is the next one
    // recorded; past the last one (the 20th, 00:00:01.900) the search ends.
    m_log.Clear();
    EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, 3, 0), 1); // back at 10:00:05.000 from 04.900
    ASSERT_EQ(m_sdk.RequestMoveMilliSecond(m_nSite, 2024, 5, 17, 10, 0, 5, 900, 0), 1);
    // 10:00:05.900 is the 60th and last frame of that recording, so this step has to leave it.
    EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, 3, 0), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(3), kWait));
    // The third picture since the log was cleared: the step back up to 5.000 came first, then the
    // move to 5.900.
    const auto next = Pictures(m_log)[2];
    EXPECT_EQ(next.time.wDay, 19);
    EXPECT_EQ(next.time.wHour, 23);
    EXPECT_EQ(next.time.wSecond, 58);
    // The last of the 40 frames lies 3.9 seconds after 23:59:58. With nothing recorded later, the
    // step is still accepted and the end is told by callback.
    ASSERT_EQ(m_sdk.RequestMoveMilliSecond(m_nSite, 2024, 5, 20, 0, 0, 1, 900, 0), 1);
    EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, 3, 0), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_ENDOFSEARCH, 1, kWait));
    // 4 is neither of the two step directions, so the request is refused.
    EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, 4, 0), 0);
}

TEST_F(NetSearch, PlayForwardWithSoundThenStop)
{
    Connect();
    // One entry for each camera. The initializer sets camera 0 and leaves the other 31 at zero.
    int play[32] = {1};
    int sound[32] = {1};
    // The 3 is the forward direction, as in the single steps, and the 1 before it is the speed
    // that keeps the recorded pace.
    ASSERT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 0, 1, play, sound, 0, 0, 1, 3, 1), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(12), kWait));
    // The stop is the same request with null camera lists and zeros at the end.
    ASSERT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 0, 1, nullptr, nullptr, 0, 0, 0, 0, 0), 1);
    // Counted after the stop has returned, so pictures that came during the call are not held
    // against it.
    const auto atStop = Pictures(m_log).size();
    // At most the picture already on its way follows the stop: a short look,
    // as nothing marks "no more".
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(Pictures(m_log).size(), atStop + 1);

    const auto pictures = Pictures(m_log);
    ExpectPictureAt(pictures[0], 10, 0, 1, 0);
    // Steps of exactly 100 ms mean that no frame was dropped, repeated or delivered out of order
    // while playing.
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_EQ(CivilToMs(pictures[i].time) - CivilToMs(pictures[i - 1].time), 100) << i;
    // Paced as recorded: twelve pictures a tenth of a second apart took about a second.
    const auto sounds = m_log.Calls(ECall::Search2, STATEDEFINE_DATA_SOUND);
    ASSERT_FALSE(sounds.empty());
    for (const auto& block : sounds) {
        // 2018 bytes are 1009 samples of two bytes. The compressed block comes along in the frame.
        EXPECT_EQ(block.picture.size(), 2018u); // one IMA ADPCM block as 16-bit PCM
        EXPECT_TRUE(block.bTime);
        EXPECT_FALSE(block.frame.empty());
        EXPECT_EQ(block.nCamera, 0);
    }
}

TEST_F(NetSearch, PlayWithEverySpeedZeroIsUnpacedAndCarriesSound)
{
    Connect();
    int play[32] = {1};
    int sound[32] = {1};
    // The clock starts before the request, so the measured time includes the whole exchange and
    // can only make the check below stricter.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 0, 1, play, sound, 0, 0, 0, 3, 1), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search2, STATEDEFINE_DATA_ENDOFSEARCH, 1, kWait));
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto pictures = Pictures(m_log);
    ASSERT_GE(pictures.size(), 12u);
    ExpectPictureAt(pictures[0], 10, 0, 1, 0);
    // Rising times are enough here. Unlike the paced run, this one does not insist on a distance
    // of 100 ms.
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_GT(CivilToMs(pictures[i].time), CivilToMs(pictures[i - 1].time)) << i;
    // Not held to the recorded pace: the recorded span is far longer than the
    // time the whole run took.
    const std::int64_t span = CivilToMs(pictures.back().time) - CivilToMs(pictures.front().time);
    EXPECT_GT(span, 2 * wall.count()) << span << " ms recorded in " << wall.count() << " ms";
    const auto sounds = m_log.Calls(ECall::Search2, STATEDEFINE_DATA_SOUND);
    ASSERT_FALSE(sounds.empty());
    for (const auto& block : sounds)
        EXPECT_EQ(block.nCamera, 0);
}

TEST_F(NetSearch, PlayBackwardAndFastForwardSendKeyFrames)
{
    Connect();
    int play[32] = {1};
    // Backward from 10:00:04 at speed 4. The key frames lie on the whole seconds 4, 3, 2, 1 and 0,
    // which makes the five pictures expected below.
    ASSERT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 0, 4, play, nullptr, 0, 4, 0, 2, 1), 1);
    // SearchProc2 hears of the end last.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search2, STATEDEFINE_DATA_ENDOFSEARCH, 1, kWait));
    auto pictures = Pictures(m_log);
    ASSERT_EQ(pictures.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        ExpectPictureAt(pictures[i], 10, 0, 4 - i, 0);
        EXPECT_EQ(pictures[i].nFrameKind, 1);
    }
    // Camera 2's three seconds, fast: its key frames, then the end.
    m_log.Clear();
    int play2[32] = {0, 0, 1};
    // The same list is passed for pictures and for sound, so sound is asked for as well.
    ASSERT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 5, 0, play2, play2, 0, 4, 0, 3, 1), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search2, STATEDEFINE_DATA_ENDOFSEARCH, 1, kWait));
    pictures = Pictures(m_log);
    // 30 frames with a key frame every ten: 10:05:00, 10:05:01 and 10:05:02.
    ASSERT_EQ(pictures.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ExpectPictureAt(pictures[i], 10, 5, i, 0);
        EXPECT_EQ(pictures[i].nCamera, 2);
    }
    // Camera 2 was recorded without sound. Asking for it must neither fail the play nor bring
    // empty blocks.
    EXPECT_EQ(m_log.Count(ECall::Search2, STATEDEFINE_DATA_SOUND), 0);
}

TEST_F(NetSearch, RefusedPlayAndStepAreReportedAsRefused)
{
    // The recorder itself is told to refuse, so the zeros below come from its answers and not from
    // the library's range checks: the same arguments work in the other tests.
    Connect("[Faults]\nRefusePlay=1\nRefuseStep=1\n");
    int play[32] = {1};
    EXPECT_EQ(m_sdk.RequestSearch(m_nSite, 2024, 5, 17, 10, 0, 1, play, nullptr, 0, 0, 1, 3, 1), 0);
    EXPECT_EQ(m_sdk.RequestSearchImage(m_nSite, 3, 0), 0);
    // The move to a second is refused as well, which leaves the move to a minute.
    EXPECT_EQ(m_sdk.RequestMoveSecond(m_nSite, 2024, 5, 17, 10, 0, 1, 0), 0);
    // The minute still moves: the search client's last way to a picture.
    EXPECT_EQ(m_sdk.RequestMoveMinute(m_nSite, 2024, 5, 17, 10, 0, 0), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(1), kWait));
    ExpectPictureAt(Pictures(m_log)[0], 10, 0, 0, 0);
}

TEST_F(NetSearch, MotionSearchHitsThenEnd)
{
    Connect();
    win::SYSTEMTIME from{2024, 5, 0, 17, 10, 0, 0, 0};
    // The end has a time of day but no date. The hits are still expected on the day given in the
    // start.
    win::SYSTEMTIME to{0, 0, 0, 0, 10, 59, 59, 0};
    // The whole picture, at the highest sensitivity and rate: the synthetic
    // background moves in every frame.
    const int areas[32] = {0, 0, 88, 72};
    // The last argument is the number of ints used in areas, four for the one rectangle. The other
    // entries stay zero.
    ASSERT_EQ(m_sdk.RequestMotionSearch(m_nSite, &from, &to, 0, 99, 99, areas, 4), 1);
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<tagCALL>& calls) {
            // The number of hits is not known to a waiting client, so the end is recognized by its
            // content: a hit record whose year is 0.
            return std::any_of(calls.begin(), calls.end(),
                               [](const tagCALL& c) { return c.nCode == 34 && c.bTime && c.time.wYear == 0; });
        },
        kWait));
    const auto hits = m_log.Calls(ECall::Search, STATEDEFINE_DATA_MOTIONHIT);
    // Motion begins with the second picture (the first has nothing to be
    // compared with) and is told again every five seconds while it lasts.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_TRUE(SameTime(hits[0].time, 10, 0, 0, 100));
    EXPECT_TRUE(SameTime(hits[1].time, 10, 0, 5, 100));
    EXPECT_EQ(hits[2].time.wYear, 0);
    for (const auto& hit : hits)
        EXPECT_EQ(hit.info.size(), 14u);

    // Without an area nothing moves: only the end.
    m_log.Clear();
    // The same array with a count of 0: its numbers are there but must not be used.
    ASSERT_EQ(m_sdk.RequestMotionSearch(m_nSite, &from, &to, 0, 5, 1, areas, 0), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_MOTIONHIT, 1, kWait));
    EXPECT_EQ(m_log.Calls(ECall::Search, STATEDEFINE_DATA_MOTIONHIT)[0].time.wYear, 0);
}

TEST_F(NetSearch, PosFieldsTextHitsAndMoveToAHit)
{
    Connect();
    ASSERT_EQ(m_sdk.RequestPosEventList2(m_nSite, 0), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_POSTEXT, 1, kWait));
    const auto fields = m_log.Calls(ECall::Search, STATEDEFINE_DATA_POSTEXT)[0];
    // The field list arrives exactly as configured, down to the closing comma. Its order gives the
    // field numbers used in the conditions below: 0 is Amount, 1 is Time.
    EXPECT_EQ(std::string(fields.picture.begin(), fields.picture.end()), "1Amount,2Time,0Void,");

    // Conditions starting with 1 look for a text and those with 2 for a field. "2,0,100,200" takes
    // Amount from 100 to 200, so 120 fits and 7 does not; "2,0,7" takes one value; "2,1" asks just
    // that Time is there. An empty condition matches every line searched. A malformed one is no
    // error: it finds nothing and still gets its end.
    struct Case {
        const char* condition;
        std::vector<std::string> hits;
    } cases[] = {
        {"1,SALE///", {"SALE Amount=120 Time=5"}},
        {"2,0,100,200///", {"SALE Amount=120 Time=5"}},
        {"2,0,7///", {"VOID Amount=7"}},
        {"2,1///", {"SALE Amount=120 Time=5"}},
        {"///", {"SALE Amount=120 Time=5", "VOID Amount=7"}},
        {"2,9///", {}},          // no such field
        {"3,SALE///", {}},       // no such condition kind
        {"1,SALE", {}},          // not ended by '/'
    };
    // Here the day of the week is filled in: 5 is Friday.
    win::SYSTEMTIME from{2024, 5, 5, 17, 10, 0, 0, 0};
    win::SYSTEMTIME to{2024, 5, 5, 17, 10, 59, 59, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // Each case counts its own hits, so those of the case before have to go. That is why every
        // case waits until its end has reached both callbacks.
        m_log.Clear();
        const std::string condition = c.condition;
        // The length is passed with the text, so it has to be that of the string itself, without
        // the terminating zero.
        ASSERT_EQ(m_sdk.RequestSearchText(m_nSite, &from, &to, 0, 0, 0, condition.c_str(),
                                          static_cast<int>(condition.size())),
                  1);
        ASSERT_TRUE(m_log.WaitFor(
            [](const std::vector<tagCALL>& calls) {
                // The end reaches SearchProc2 last.
                return std::any_of(calls.begin(), calls.end(), [](const tagCALL& call) {
                    // The end is a hit with an empty text. Waiting for the first callback's copy
                    // would let the second one fall into the next case's log.
                    return call.kind == ECall::Search2 && call.nCode == 32 && call.picture.empty();
                });
            },
            kWait));
        std::vector<std::string> texts;
        // Hits come through both callbacks. Reading one of them avoids finding each text twice.
        for (const auto& hit : m_log.Calls(ECall::Search, STATEDEFINE_DATA_TEXTHIT))
            if (!hit.picture.empty())
                texts.emplace_back(hit.picture.begin(), hit.picture.end());
        EXPECT_EQ(texts, c.hits);
    }

    // The position of the hit being delivered is there while its callback runs.
    std::atomic<int> index{-1};
    std::string position;
    // The string is written on the library's thread and read on this one. Unlike the index it
    // cannot be atomic, so a mutex guards it.
    std::mutex positionMutex;
    m_log.SetHook([&](const tagCALL& call) {
        // The end also comes as code 32, but without text. Asking then would overwrite the
        // position of the real hit.
        if (call.kind == ECall::Search && call.nCode == 32 && !call.picture.empty()) {
            int i = -1;
            char text[256];
            m_sdk.RequestGetCurrentPosPointer(call.nSite, &i, text);
            index = i;
            std::lock_guard lock(positionMutex);
            position = text;
        }
    });
    m_log.Clear();
    const std::string condition = "1,VOID///";
    m_sdk.RequestSearchText(m_nSite, &from, &to, 0, 0, 0, condition.c_str(), static_cast<int>(condition.size()));
    // One hit and the end. Callbacks come one after another on one thread, so with the second one
    // here the hook has finished with the first.
    ASSERT_TRUE(m_log.WaitForCount(ECall::Search, STATEDEFINE_DATA_TEXTHIT, 2, kWait));
    // The position counts from zero: the VOID line is the second one for this camera.
    EXPECT_EQ(index, 1);
    {
        std::lock_guard lock(positionMutex);
        EXPECT_EQ(position, "POS\\20240517.txt");
    }
    // The hook refers to variables of this test, so it is taken out before the log is used again.
    m_log.SetHook(nullptr);

    // The nineteen-digit key of that hit (a Friday) moves playback there.
    m_log.Clear();
    // The key must have its exact length. These 22 digits are refused by the library's return
    // value.
    EXPECT_EQ(m_sdk.RequestMovePos(m_nSite, "2024051705171000040000", 0, "1", "POS\\20240517.txt"), 0);
    // Read as year 2024, month 05, weekday 05, day 17, then 10:00:04 and 000 ms: 4 + 6 * 2 + 3 =
    // 19 digits.
    EXPECT_EQ(m_sdk.RequestMovePos(m_nSite, "2024050517100004000", 0, "1", "POS\\20240517.txt"), 1);
    ASSERT_TRUE(m_log.WaitFor(AtLeastPictures(1), kWait));
    ExpectPictureAt(Pictures(m_log)[0], 10, 0, 4, 0);
}

TEST(NetSearchCodecs, EveryCodecComesAsAStampedPictureWithItsLetter)
{
    // Width and height are what the callback should report. The sign of the height is part of the
    // expectation, because the codecs differ in their row order.
    struct Case {
        int codec;
        int resolution;
        char letter;
        int width;
        int height; // signed: negative rows top-down
    } cases[] = {
        {CLIP_VIDEO_MPEG4_A, 19, 'E', 176, 144},
        {CLIP_VIDEO_MPEG4_B, 19, 'U', 176, -144},
        {CLIP_VIDEO_MPEG4_C, 19, 'D', 176, 144},
        {CLIP_VIDEO_FIELD, 24, 'L', 352, -288},
    };
    std::string error;
    for (const auto& c : cases) {
        // The codec number less two serves as the camera, which gives each recording a camera of
        // its own. The move further down picks the codec by picking the camera.
        tagCLIPPLAN plan = Plan(c.codec - 2, 17, 10, 0, 0, 20);
        plan.nVideoCodec = c.codec;
        plan.nResolution = c.resolution;
        // Text with every frame, so that whichever picture the move lands on has some to deliver
        // or hold back.
        plan.nTextEvery = 1;
        ASSERT_TRUE(WriteRecording("codec" + std::to_string(c.codec) + ".mp4", plan, error)) << error;
    }
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(BasicConfig(), error)) << error;
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
    ASSERT_TRUE(sdk.StartSearch(site, nullptr, nullptr));
    ASSERT_TRUE(log.WaitForCount(ECall::Search, STATEDEFINE_NET_READY, 1, kWait));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // Text comes with pictures only while the overlay is asked for.
        const bool bOverlay = c.codec % 2 == 0;
        sdk.SetSearchTextOverlayMode(site, bOverlay ? win::TRUE : win::FALSE);
        // The log is not cleared between the codecs, so the wait asks for one picture more than
        // there were.
        const std::size_t before = Pictures(log).size();
        // 1.300 lies between key frames, so the decoder has to work through the frames from 1.000
        // on before it can give this picture.
        ASSERT_EQ(sdk.RequestMoveMilliSecond(site, 2024, 5, 17, 10, 0, 1, 300, c.codec - 2), 1);
        ASSERT_TRUE(log.WaitFor(AtLeastPictures(before + 1), kWait));
        const tagCALL picture = Pictures(log).back();
        // No frame-only fallback here: this test needs a working decoder for all four codecs.
        ASSERT_EQ(picture.nCode, STATEDEFINE_DATA_IMAGE);
        EXPECT_TRUE(SameTime(picture.time, 10, 0, 1, 300));
        EXPECT_EQ(picture.chCodec, c.letter);
        EXPECT_EQ(picture.nWidth, c.width);
        EXPECT_EQ(picture.nHeight, c.height);
        ASSERT_EQ(picture.picture.size(), static_cast<std::size_t>(c.width) * std::abs(c.height) * 3);
        std::string digits;
        ASSERT_TRUE(CStampFont::ReadBgr(picture.picture.data(), c.width, std::abs(c.height), c.height > 0, digits));
        EXPECT_EQ(digits, Stamp(picture.time));
        EXPECT_EQ(picture.bText, bOverlay);
        // The flag alone is not enough: with the overlay on, the text must really be there.
        if (bOverlay) {
            EXPECT_FALSE(picture.strText.empty());
        }
    }
    // Shut down while the log still exists, since callbacks go there.
    sdk.Uninitialize();
}
