// The playback engine with a test clock, a watched fake MPEG-4 library (a
// frame's id is its first payload byte) and the fake sound backend: pacing
// by time steps and sound budgets, the fast-step rule, stepping back, the
// end-of-clip reports and the sound output.

#include "PlaybackTestUtil.h"

#include "AVISaveDB.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <thread>

using namespace playtest;
using win::BYTE;
using win::SYSTEMTIME;

namespace {

struct Engine {
    testsupport::CFakeClock clock;
    testsupport::CScopedClock scopedClock{clock};
    std::shared_ptr<CTimedWaveBackend> wave = std::make_shared<CTimedWaveBackend>(&clock);
    CScopedWaveBackend scopedWave{wave};
    std::shared_ptr<tagDECODELOG> log = std::make_shared<tagDECODELOG>();
    std::function<int(int)> result;
    CTestHost host{&clock};
    std::unique_ptr<CPlaybackEngine> engine;

    explicit Engine(std::unique_ptr<CAudioDecoder> audio = nullptr)
    {
        tagENGINEPARTS parts = FakeParts(log, [this](int id) { return result ? result(id) : 1; });
        if (audio)
            parts.pAudioDecoder = std::move(audio);
        engine = std::make_unique<CPlaybackEngine>(host, std::move(parts));
        host.Attach(engine.get());
    }

    // Writes and opens the clip and shows its first picture.
    void Open(const std::vector<tagRECORDPLAN>& records)
    {
        const std::string path = WriteClip("clip.mp4", records);
        ASSERT_FALSE(path.empty());
        engine->SetClipPath(path);
        ASSERT_TRUE(engine->OpenClip());
        ASSERT_TRUE(engine->ShowFirstPicture());
    }

    // Runs a thread to the end of the clip and takes its report as the
    // window thread would.
    std::optional<PlaybackFollowUp> RunToEnd(void (CPlaybackEngine::*start)())
    {
        (engine.get()->*start)();
        if (!host.WaitForEnd())
            return std::nullopt;
        return engine->OnPlaybackEnded(host.Ends().back().first);
    }

    // Picture times relative to the first, and their ids.
    std::vector<long long> PictureTimes(long long start)
    {
        std::vector<long long> times;
        for (const auto& p : host.Pictures())
            times.push_back(p.ms - start);
        return times;
    }
    std::vector<int> PictureIds()
    {
        std::vector<int> ids;
        for (const auto& p : host.Pictures())
            ids.push_back(p.id);
        return ids;
    }
    void Forget()
    {
        host.ClearPictures();
        std::lock_guard lock(log->mutex);
        log->calls.clear();
    }
};

// A key frame every ten frames, 100 ms apart; sound after every fourth
// frame when asked.
std::vector<tagRECORDPLAN> Gop(int frames, bool sound)
{
    std::vector<tagRECORDPLAN> records;
    for (int i = 0; i < frames; ++i) {
        const SYSTEMTIME t = At(10, 0, i / 10, (i % 10) * 100);
        records.push_back(Video(i, i % 10 == 0 ? CLIP_FRAME_KEY : CLIP_FRAME_PREDICTED, t));
        if (sound && i % 4 == 3)
            records.push_back(Audio(CLIP_AUDIO_PCM, 3200, t));
    }
    return records;
}

} // namespace

TEST(PlaybackPacing, TimeStepTable)
{
    struct Row {
        SYSTEMTIME from, to;
        int step;
    };
    const Row rows[] = {
        {At(10, 0, 0, 0), At(10, 0, 0, 999), 999},
        {At(10, 0, 0, 0), At(10, 0, 1, 1), 1001},
        {At(10, 0, 0, 999), At(10, 0, 2, 0), 1001},
        {At(10, 0, 59, 900), At(10, 1, 0, 100), 200},
        {At(10, 0, 5, 0), At(10, 1, 5, 500), 500},   // minutes do not count
        {At(10, 0, 5, 500), At(10, 0, 5, 200), -300},
        {At(10, 0, 58, 0), At(10, 0, 0, 500), 2500}, // seconds wrap
        {At(10, 0, 7, 250), At(10, 0, 8, 0), 750},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CPlaybackEngine::TimeStep(row.from, row.to), row.step);
    EXPECT_EQ(CPlaybackEngine::WholeSeconds(At(10, 1, 2, 999)) - CPlaybackEngine::WholeSeconds(At(10, 0, 59, 0)), 3);
}

TEST(PlaybackPacing, AudioBudgetTable)
{
    struct Row {
        win::DWORD bytes;
        bool wide;
        int budget;
    };
    const Row rows[] = {
        {3200, false, 200}, {3200, true, 200}, {3552, true, 226},  {3552, false, 228}, {3682, true, 226},
        {3682, false, 228}, {2018, false, 125}, {0, false, 125},   {3999, true, 125},  {4000, false, 270},
        {4036, false, 270}, {8192, false, 510}, {8192, true, 510}, {9000, false, 270},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CPlaybackEngine::AudioBudget(row.bytes, row.wide), row.budget) << row.bytes;
}

// Each shown frame is followed by a wait of the time step from the frame
// before it: 60 ms when there is none, nothing above 1000 ms or below 1.
TEST(PlaybackPacing, PlayWaitsTheTimeStepAfterEachFrame)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(9, 59, 59, 0)), Video(1, 0, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 999)),
            Video(3, 0, At(10, 0, 2, 0)), Video(4, 0, At(10, 0, 59, 900)), Video(5, 0, At(10, 1, 0, 100)),
            Video(6, 0, At(10, 1, 5, 0)), Video(7, 0, At(10, 2, 5, 500)), Video(8, 0, At(10, 2, 5, 200))});
    e.Forget();
    const long long start = ClockMs(e.clock);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(e.PictureTimes(start), (std::vector<long long>{0, 60, 1059, 1059, 1059, 1259, 1259, 1759}));
    EXPECT_EQ(ClockMs(e.clock) - start, 1759);
    EXPECT_EQ(e.host.Pictures().back().caption, "CAM =1  2024-05-17 10:02:05  200");
}

// The frame before the current one sets the first step even when sound
// records lie between them, and the current frame is not shown again.
TEST(PlaybackPacing, PlayStartsAfterTheCurrentFrameWithSoundBehindIt)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Audio(CLIP_AUDIO_PCM, 800, At(10, 0, 0, 100)),
            Video(1, 0, At(10, 0, 0, 400)), Audio(CLIP_AUDIO_PCM, 800, At(10, 0, 0, 500)),
            Video(2, 0, At(10, 0, 0, 700)), Video(3, 0, At(10, 0, 0, 750))});
    e.engine->StepNext();
    e.Forget();
    const long long start = ClockMs(e.clock);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.log->DecodedIds(), (std::vector<int>{2, 3}));
    EXPECT_EQ(e.PictureTimes(start), (std::vector<long long>{0, 700}));
    EXPECT_EQ(ClockMs(e.clock) - start, 750);
}

TEST(PlaybackPacing, PlayWithSoundWithoutSoundRecordsPacesLikeVideo)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(9, 59, 59, 0)), Video(1, 0, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 999)),
            Video(3, 0, At(10, 0, 2, 0)), Video(4, 0, At(10, 0, 59, 900)), Video(5, 0, At(10, 1, 0, 100))});
    e.engine->SetSound(true);
    e.Forget();
    const long long start = ClockMs(e.clock);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.PictureTimes(start), (std::vector<long long>{0, 60, 1059, 1059, 1059}));
    EXPECT_EQ(ClockMs(e.clock) - start, 1259);
    EXPECT_TRUE(e.wave->Writes().empty());
}

// With sound the blocks set the pace: each block after the first waits its
// budget (less the time since the block before), and video is not waited for.
TEST(PlaybackPacing, SoundBlocksWaitTheirBudgetByPictureWidth)
{
    for (auto [resolution, budget] : {std::pair{8, 226}, std::pair{1, 228}}) {
        SCOPED_TRACE(resolution);
        Engine e;
        e.Open({Audio(CLIP_AUDIO_PCM, 3552, At(10, 0, 0, 0)), Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0), 5, resolution),
                Audio(CLIP_AUDIO_PCM, 3552, At(10, 0, 0, 100)), Video(1, 0, At(10, 0, 0, 100), 5, resolution),
                Audio(CLIP_AUDIO_PCM, 3552, At(10, 0, 0, 300)), Video(2, 0, At(10, 0, 0, 300), 5, resolution),
                Audio(CLIP_AUDIO_PCM, 3552, At(10, 0, 0, 500)), Video(3, 0, At(10, 0, 0, 500), 5, resolution)});
        EXPECT_EQ(e.engine->GetPicture().IsWide(), resolution == 8);
        e.engine->SetSound(true);
        e.Forget();
        const long long start = ClockMs(e.clock);
        EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
        std::vector<long long> times;
        for (const auto& w : e.wave->Writes()) {
            times.push_back(w.ms - start);
            EXPECT_EQ(w.data.size(), 3552u);
        }
        EXPECT_EQ(times, (std::vector<long long>{0, 0, budget}));
        EXPECT_EQ(e.PictureTimes(start), (std::vector<long long>{0, budget, 2 * budget}));
        EXPECT_EQ(ClockMs(e.clock) - start, 2 * budget);
    }
}

// Three or more whole seconds past the last sound block, video runs on its
// own time stamps again.
TEST(PlaybackPacing, VideoIsPacedAgainInAGapInTheSound)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Audio(CLIP_AUDIO_PCM, 3200, At(10, 0, 0, 0)),
            Video(1, 0, At(10, 0, 0, 100)), Video(2, 0, At(10, 0, 2, 900)), Video(3, 0, At(10, 0, 3, 0)),
            Video(4, 0, At(10, 0, 3, 500))});
    e.engine->SetSound(true);
    e.Forget();
    const long long start = ClockMs(e.clock);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.PictureTimes(start), (std::vector<long long>{0, 0, 0, 60}));
    EXPECT_EQ(ClockMs(e.clock) - start, 560);
}

// Frames passed over are decoded all the same, unseen: each shown predicted
// frame builds on the one before it.
TEST(PlaybackFast, ForwardShowsEveryKeyFrameAndEveryStepPlusOnePredictedFrame)
{
    for (int step : {0, 5}) {
        SCOPED_TRACE(step);
        Engine e;
        e.Open(Gop(30, true));
        e.engine->SetFastStep(step);
        e.Forget();
        EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::StartFastForward), PlaybackFollowUp::ResetAndRewind);
        std::vector<int> all;
        for (int i = 1; i < 30; ++i)
            all.push_back(i);
        EXPECT_EQ(e.log->DecodedIds(), all);
        EXPECT_EQ(e.PictureIds(), step == 0 ? all : (std::vector<int>{6, 10, 13, 19, 20, 26}));
    }
}

// Fast forward names the time of every record it reads, sound records too.
TEST(PlaybackFast, ForwardCaptionsSoundRecordsToo)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Video(1, 0, At(10, 0, 0, 100)),
            Audio(CLIP_AUDIO_PCM, 3200, At(10, 0, 5, 250))});
    e.Forget();
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::StartFastForward), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{1}));
    EXPECT_EQ(e.engine->GetPicture().GetCaption(), "CAM =1  2024-05-17 10:00:05  250");
}

TEST(PlaybackFast, BackwardDecodesForwardFromTheKeyFrameBeforeEachShownPredictedFrame)
{
    Engine e;
    e.Open(Gop(30, true));
    e.engine->SetFastStep(5);
    ASSERT_TRUE(e.RunToEnd(&CPlaybackEngine::StartFastForward).has_value()); // to the last frame
    e.Forget();
    const unsigned runs = static_cast<unsigned>(e.host.Ends().size());
    e.engine->StartFastBackward();
    ASSERT_TRUE(WaitFor([&] { return e.host.Ends().size() > runs; }));
    EXPECT_EQ(e.engine->OnPlaybackEnded(e.host.Ends().back().first), PlaybackFollowUp::ResetAndPause);
    std::vector<int> decoded;
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{20, 23}, {20, 20}, {10, 16}, {10, 10}, {0, 9}, {0, 3}, {0, 0}})
        for (int id = from; id <= to; ++id)
            decoded.push_back(id);
    EXPECT_EQ(e.log->DecodedIds(), decoded);
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{23, 20, 16, 10, 9, 3, 0}));
    // The start of the clip is where it stays: stepping forward goes on from there.
    e.engine->StepNext();
    EXPECT_EQ(e.host.Pictures().back().id, 1);
}

TEST(PlaybackFast, BackwardAtTheStartEndsAfterOneRetryAndPauses)
{
    Engine e;
    e.Open(Gop(5, false));
    e.Forget();
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::StartFastBackward), PlaybackFollowUp::ResetAndPause);
    EXPECT_TRUE(e.log->DecodedIds().empty());
}

// Stepping back onto a predicted frame decodes, unseen, its key frame and
// every frame between the two, then shows it; sound records in between are
// passed over, and the walk leaves the clip where the step put it.
TEST(PlaybackStep, StepBackDecodesForwardFromTheKeyFrame)
{
    Engine e;
    e.Open(Gop(15, true));
    for (int i = 0; i < 14; ++i)
        e.engine->StepNext();
    EXPECT_EQ(e.host.Pictures().back().id, 14);
    const std::vector<std::vector<int>> expected = {
        {10, 11, 12, 13},
        {10, 11, 12},
        {10, 11},
        {10},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {0, 1, 2, 3, 4, 5, 6, 7, 8},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        e.Forget();
        e.engine->StepPrevious();
        EXPECT_EQ(e.log->DecodedIds(), expected[i]);
        EXPECT_EQ(e.PictureIds(), (std::vector<int>{expected[i].back()}));
    }
    EXPECT_EQ(e.engine->GetPicture().GetCaption(), "CAM =1  2024-05-17 10:00:00  800");
    // Forward again from where the steps back ended.
    e.Forget();
    e.engine->StepNext();
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{9}));
}

TEST(PlaybackStep, StepsStopAtBothEndsOfTheClip)
{
    Engine e;
    e.Open(Gop(3, true));
    e.Forget();
    e.engine->StepPrevious(); // at the first frame: nothing before it
    EXPECT_TRUE(e.log->DecodedIds().empty());
    e.engine->StepNext();
    e.engine->StepNext();
    e.engine->StepNext(); // past the last frame: nothing
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{1, 2}));
    e.engine->StepPrevious();
    EXPECT_EQ(e.PictureIds().back(), 1);
}

TEST(PlaybackStep, StepForwardPassesOverReferenceKeyFrames)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Video(1, CLIP_FRAME_REFERENCE, At(10, 0, 0, 100)),
            Video(2, 0, At(10, 0, 0, 200))});
    e.Forget();
    e.engine->StepNext();
    EXPECT_EQ(e.log->DecodedIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(e.PictureIds(), (std::vector<int>{2}));
}

TEST(PlaybackFirstPicture, FirstDisplayablePicture)
{
    struct Case {
        const char* name;
        std::vector<tagRECORDPLAN> records;
        std::function<int(int)> result;
        std::vector<int> decoded;
        int shown;
    };
    const Case cases[] = {
        {"sound first",
         {Audio(CLIP_AUDIO_PCM, 800, At(10, 0, 0, 0)), Audio(CLIP_AUDIO_G721, 200, At(10, 0, 0, 100)),
          Video(7, CLIP_FRAME_KEY, At(10, 0, 0, 200)), Video(8, 0, At(10, 0, 0, 300))},
         nullptr,
         {7},
         7},
        {"reference start shows the frame after it",
         {Video(1, CLIP_FRAME_REFERENCE, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 100)),
          Video(3, CLIP_FRAME_KEY, At(10, 0, 0, 200))},
         nullptr,
         {1, 2},
         2},
        {"predicted frames before the first key frame",
         {Video(1, 0, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 100)), Video(3, CLIP_FRAME_KEY, At(10, 0, 0, 200)),
          Video(4, 0, At(10, 0, 0, 300))},
         [](int id) { return id < 3 ? 0 : 1; },
         {1, 2, 3},
         3},
        {"a key frame that does not decode",
         {Video(1, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 100)),
          Video(3, CLIP_FRAME_KEY, At(10, 0, 0, 200)), Video(4, 0, At(10, 0, 0, 300))},
         [](int id) { return id == 1 ? 0 : 1; },
         {1, 2, 3},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.result = c.result;
        e.Open(c.records);
        EXPECT_EQ(e.log->DecodedIds(), c.decoded);
        EXPECT_EQ(e.host.Pictures().back().id, c.shown);
        EXPECT_EQ(e.host.FirstPictureCount(), 1);
        EXPECT_TRUE(e.host.Messages().empty());
    }
}

TEST(PlaybackEnd, UnsupportedCodecStopsWithTheMessageAndNoEndReport)
{
    {
        Engine e;
        const std::string path = WriteClip("clip.mp4", {Video(1, CLIP_FRAME_KEY, At(10, 0, 0, 0), 9)});
        e.engine->SetClipPath(path);
        ASSERT_TRUE(e.engine->OpenClip());
        EXPECT_FALSE(e.engine->ShowFirstPicture());
        EXPECT_EQ(e.host.Messages(), (std::vector<std::string>{"Incorrect video codec type player"}));
    }
    for (auto start : {&CPlaybackEngine::Play, &CPlaybackEngine::StartFastForward}) {
        Engine e;
        e.Open({Video(1, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 100)),
                Video(3, CLIP_FRAME_KEY, At(10, 0, 0, 200), 9), Video(4, 0, At(10, 0, 0, 300))});
        (e.engine.get()->*start)();
        ASSERT_TRUE(WaitFor([&] { return !e.host.Messages().empty(); }));
        e.engine->StopThreads();
        EXPECT_EQ(e.host.Messages(), (std::vector<std::string>{"Incorrect video codec type player"}));
        EXPECT_TRUE(e.host.Ends().empty());
        EXPECT_EQ(e.host.Pictures().back().id, 2);
    }
    // Stepping onto it shows the message too; play with sound passes it over.
    Engine e;
    e.Open({Video(1, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Video(2, 0, At(10, 0, 0, 100), 9),
            Video(3, 0, At(10, 0, 0, 200))});
    e.engine->StepNext();
    EXPECT_EQ(e.host.Messages().size(), 1u);
    e.engine->StopAndRewind();
    e.engine->SetSound(true);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.host.Messages().size(), 1u);
    EXPECT_EQ(e.host.Pictures().back().id, 3);
}

// A stop request ends the thread without a report; a report that was on its
// way when the thread was stopped is ignored.
TEST(PlaybackEnd, StopRequestsAndLateReports)
{
    Engine e;
    e.Open(Gop(20, false));
    std::atomic<bool> reached{false};
    e.host.fnOnPicture = [&] {
        if (e.host.Pictures().size() == 3) {
            reached = true;
            WaitFor([&] { return e.engine->IsStopRequested(); });
        }
    };
    e.Forget();
    e.engine->Play();
    ASSERT_TRUE(WaitFor([&] { return reached.load(); }));
    e.engine->Pause();
    EXPECT_FALSE(e.engine->IsRunning());
    EXPECT_TRUE(e.engine->IsPaused());
    EXPECT_TRUE(e.host.Ends().empty());
    EXPECT_EQ(e.host.Pictures().size(), 3u);
    e.host.fnOnPicture = nullptr;

    // Playing on from the third frame to the end reports once.
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.host.Pictures().size(), 19u);
    EXPECT_EQ(e.engine->OnPlaybackEnded(e.host.Ends().back().first), std::nullopt);

    // Rewound, played to the end, then stopped before the report was taken.
    e.engine->StopAndRewind();
    EXPECT_EQ(e.host.Pictures().back().id, 0);
    e.engine->Play();
    ASSERT_TRUE(WaitFor([&] { return e.host.Ends().size() == 2; }));
    e.engine->StopThreads();
    EXPECT_EQ(e.engine->OnPlaybackEnded(e.host.Ends().back().first), std::nullopt);
}

TEST(PlaybackEnd, NothingStartsWithoutAnOpenClip)
{
    Engine e;
    e.engine->Play();
    e.engine->StartFastForward();
    e.engine->StartFastBackward();
    EXPECT_FALSE(e.engine->IsRunning());
    e.engine->SetClipPath(testsupport::Root() + "/missing.mp4");
    EXPECT_FALSE(e.engine->OpenClip());
    ASSERT_EQ(e.host.Messages().size(), 1u);
    EXPECT_EQ(e.host.Messages()[0].rfind("error =2  ", 0), 0u);
    e.engine->Play();
    EXPECT_FALSE(e.engine->IsRunning());
    e.engine->StepNext();
    e.engine->StepPrevious();
    EXPECT_TRUE(e.host.Pictures().empty());
}

// A second start while a thread runs stops that thread first.
TEST(PlaybackEnd, OneThreadAtATime)
{
    Engine e;
    e.Open(Gop(20, false));
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    e.host.fnOnPicture = [&] {
        const int now = ++inside;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
    };
    e.engine->Play();
    e.engine->StartFastForward();
    EXPECT_EQ(e.engine->GetRunningKind(), PlaybackKind::FastForward);
    e.engine->StartFastBackward();
    e.engine->StepNext();
    EXPECT_FALSE(e.engine->IsRunning());
    EXPECT_EQ(most.load(), 1);
}

TEST(PlaybackSound, OutputFormatVolumeAndBlocks)
{
    Engine e;
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Audio(CLIP_AUDIO_PCM, 3200, At(10, 0, 0, 0)),
            Audio(CLIP_AUDIO_G721, 800, At(10, 0, 0, 200)), Audio(CLIP_AUDIO_G721, 1500, At(10, 0, 0, 400)),
            Audio(CLIP_AUDIO_IMA_ADPCM, 508, At(10, 0, 0, 600)), Audio(CLIP_AUDIO_IMA_ADPCM, 3 * 508, At(10, 0, 0, 800)),
            Video(1, 0, At(10, 0, 1, 0))});
    e.engine->SetVolumePosition(2);
    e.engine->SetSound(true);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);

    const win::WAVEFORMATEX format = e.wave->Fake().LastOutFormat();
    EXPECT_EQ(format.wFormatTag, win::WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    // The panel's volume, not full volume.
    EXPECT_EQ(e.wave->Fake().OutVolume(), 0x60006000u);
    e.engine->SetVolumePosition(5);
    EXPECT_EQ(e.wave->Fake().OutVolume(), 0xF000F000u);

    std::vector<std::size_t> lengths;
    for (const auto& w : e.wave->Writes())
        lengths.push_back(w.data.size());
    // PCM as it is; G.721 four times its length, cut at the 4096-byte sound
    // buffer; IMA ADPCM 2018 bytes a block, no more blocks than fit.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{3200, 3200, 4096, 2018, 4036}));
    const Bytes pcm = Audio(CLIP_AUDIO_PCM, 3200, {}).payload;
    EXPECT_EQ(e.wave->Writes()[0].data, pcm);
}

// IMA ADPCM sound opens the output afresh when the reopen period has run
// out, always for 16-bit PCM at 8000 samples a second (what the converter
// gives), and with the panel's volume.
TEST(PlaybackSound, AdpcmOutputIsReopenedAfterItsPeriod)
{
    Engine e;
    std::vector<tagRECORDPLAN> records = {Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)),
                                       Audio(CLIP_AUDIO_IMA_ADPCM, 508, At(10, 0, 0, 0)), Video(1, 0, At(10, 0, 0, 100)),
                                       Audio(CLIP_AUDIO_IMA_ADPCM, 508, At(10, 0, 0, 130)), Video(2, 0, At(10, 0, 0, 200)),
                                       Audio(CLIP_AUDIO_IMA_ADPCM, 508, At(10, 0, 0, 260))};
    e.Open(records);
    e.engine->SetVolumePosition(3);
    e.host.fnOnPicture = [&] {
        if (e.host.Pictures().back().id == 1)
            e.clock.Advance(std::chrono::seconds(121));
    };
    e.engine->SetSound(true);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.wave->Fake().OutOpenCount(), 2);
    EXPECT_EQ(e.wave->Fake().OutVolume(), 0x90009000u);
    EXPECT_EQ(e.wave->Writes().size(), 3u);
}

// The record's rate is the rate the sound was taken at; the converter's
// samples are 16-bit whatever bits the record claims.
TEST(PlaybackSound, AdpcmPlaysAtTheRecordsRateInSixteenBitSamples)
{
    Engine e;
    const std::string path = testsupport::Root() + "/odd.mp4";
    {
        CAVISaveDB writer;
        ASSERT_TRUE(writer.OpenAVIFile(path.c_str()));
        tagRECORDPLAN v = Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0));
        tagSAVEPARAM p{};
        p.wMagic = SAVEPARAM_MAGIC;
        p.stTime = v.time;
        p.byCodec = 5;
        p.byResolution = 1;
        p.byFrameKind = CLIP_FRAME_KEY;
        p.dwLength = 4;
        ASSERT_TRUE(writer.SaveImage(&p, v.payload.data(), nullptr, nullptr));
        const Bytes block = Audio(CLIP_AUDIO_IMA_ADPCM, 508, {}).payload;
        tagSAVEPARAM a{};
        a.wMagic = SAVEPARAM_MAGIC;
        a.stTime = At(10, 0, 0, 10);
        a.byAudio = CLIP_RECORD_AUDIO;
        a.byCodec = CLIP_AUDIO_IMA_ADPCM;
        a.dwLength = 508;
        SetAudioFormat(a, 8, 11025);
        ASSERT_TRUE(writer.SaveImage(&a, block.data(), nullptr, nullptr));
        writer.CloseAVIFile();
    }
    e.engine->SetClipPath(path);
    ASSERT_TRUE(e.engine->OpenClip());
    ASSERT_TRUE(e.engine->ShowFirstPicture());
    e.engine->SetSound(true);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.wave->Fake().OutOpenCount(), 2) << "opened for 8000 a second, then for the block's rate";
    EXPECT_EQ(e.wave->Fake().LastOutFormat().wBitsPerSample, 16);
    EXPECT_EQ(e.wave->Fake().LastOutFormat().nSamplesPerSec, 11025u);
    EXPECT_EQ(e.wave->Fake().LastOutFormat().nAvgBytesPerSec, 22050u);
    ASSERT_EQ(e.wave->Writes().size(), 1u);
    EXPECT_EQ(e.wave->Writes()[0].data.size(), 2018u);
}

namespace {
class CMissingConverter : public CAudioDecoder {
public:
    bool Init() override { return false; }
};
} // namespace

TEST(PlaybackSound, WithoutTheConverterOtherSoundStillPlays)
{
    auto audio = std::make_unique<CMissingConverter>();
    audio->SetCloseDelay(std::chrono::milliseconds(0));
    Engine e(std::move(audio));
    e.Open({Video(0, CLIP_FRAME_KEY, At(10, 0, 0, 0)), Audio(CLIP_AUDIO_IMA_ADPCM, 508, At(10, 0, 0, 0)),
            Audio(CLIP_AUDIO_PCM, 3200, At(10, 0, 0, 100)), Video(1, 0, At(10, 0, 0, 200))});
    e.engine->SetSound(true);
    const long long start = ClockMs(e.clock);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_EQ(e.host.Messages(), (std::vector<std::string>{"m_AudioDecoder.Init Error"}));
    ASSERT_EQ(e.wave->Writes().size(), 1u);
    EXPECT_EQ(e.wave->Writes()[0].data.size(), 3200u);
    EXPECT_EQ(e.wave->Writes()[0].ms - start, 0);
    EXPECT_EQ(e.host.Pictures().back().id, 1);
    EXPECT_EQ(ClockMs(e.clock) - start, 200); // the PCM block's budget
}

// Without a sound device the writes fail quietly and the clip still plays.
TEST(PlaybackSound, NoSoundDevice)
{
    Engine e;
    e.wave->Fake().SetDeviceCounts(0, 0);
    e.Open(Gop(6, true));
    e.engine->SetSound(true);
    EXPECT_EQ(e.RunToEnd(&CPlaybackEngine::Play), PlaybackFollowUp::ResetAndRewind);
    EXPECT_TRUE(e.wave->Writes().empty());
    EXPECT_EQ(e.host.Pictures().back().id, 5);
    EXPECT_EQ(e.engine->GetWaveDevice().GetLastOutError(), win::MMSYSERR_NODRIVER);
}
