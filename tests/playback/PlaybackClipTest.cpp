// Synthetic clips (MPEG-4 video with burned-in time stamps, sound of all
// three codecs, text blocks) played through the engine with the real codec
// and overlay libraries: the stamps read back from the shown pictures must
// be those of the frames the engine claims to show, in order.

#include "PlaybackTestUtil.h"

#include "ClipGenerator.h"
#include "StampFont.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

using namespace playtest;
using win::BYTE;

namespace {

struct ClipPlayer {
    testsupport::CFakeClock clock;
    testsupport::CScopedClock scopedClock{clock};
    std::shared_ptr<CTimedWaveBackend> wave = std::make_shared<CTimedWaveBackend>(&clock);
    CScopedWaveBackend scopedWave{wave};
    CTestHost host{&clock};
    std::unique_ptr<CPlaybackEngine> engine;
    CClipGenerator generator;
    std::mutex mutex;
    std::vector<std::string> stamps; // read from every picture shown
    int drawnWidth = 0;

    ClipPlayer()
    {
        tagENGINEPARTS parts;
        parts.pAudioDecoder = std::make_unique<CAudioDecoder>();
        parts.pAudioDecoder->SetCloseDelay(std::chrono::milliseconds(0));
        engine = std::make_unique<CPlaybackEngine>(host, std::move(parts));
        host.Attach(engine.get());
        host.fnOnPicture = [this] {
            // Field pictures are 16 columns narrower than drawn; the stamp's
            // size follows the width it was drawn at.
            const QImage shown = engine->GetPicture().GetDisplayImage();
            QImage image(drawnWidth, shown.height(), QImage::Format_BGR888);
            image.fill(Qt::white);
            for (int y = 0; y < shown.height(); ++y)
                std::memcpy(image.scanLine(y), shown.constScanLine(y), static_cast<std::size_t>(shown.width()) * 3);
            std::string digits;
            if (!CStampFont::ReadBgr(image.constBits(), image.width(), image.height(), false, digits))
                digits = "unreadable";
            std::lock_guard lock(mutex);
            stamps.push_back(digits);
        };
    }

    void Open(const tagCLIPPLAN& plan)
    {
        const std::string path = testsupport::Root() + "/synthetic.mp4";
        std::string error;
        drawnWidth = GetClipPictureSize(static_cast<BYTE>(plan.nResolution), static_cast<BYTE>(plan.nVideoCodec)).cx;
        ASSERT_TRUE(generator.Generate(plan, path, error)) << error;
        engine->SetClipPath(path);
        ASSERT_TRUE(engine->OpenClip());
        ASSERT_TRUE(engine->ShowFirstPicture());
    }

    std::vector<std::string> Stamps()
    {
        std::lock_guard lock(mutex);
        return stamps;
    }
    void ForgetStamps()
    {
        std::lock_guard lock(mutex);
        stamps.clear();
    }

    // Stamps of the video records, in file order, from the given one.
    std::vector<std::string> VideoStamps(std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        std::vector<std::string> out;
        std::size_t n = 0;
        for (const tagGENRECORD& r : generator.GetRecords()) {
            if (r.param.byAudio)
                continue;
            if (n >= from && n < to && r.param.byFrameKind != CLIP_FRAME_REFERENCE)
                out.push_back(r.stamp);
            ++n;
        }
        return out;
    }
};

tagCLIPPLAN Plan(int codec)
{
    tagCLIPPLAN plan;
    plan.nVideoCodec = codec;
    plan.nResolution = codec == CLIP_VIDEO_FIELD ? 24 : 1;
    plan.nFrames = 26;
    plan.nKeyInterval = 10;
    plan.bReferenceStart = true;
    plan.nSkipAfterReference = 0;
    plan.audio = ClipAudio::Mixed;
    plan.nTextEvery = 4;
    plan.nChannel = 4;
    return plan;
}

double MeanAbsDifference(const Bytes& pcm, const std::vector<std::int16_t>& expected)
{
    const std::size_t n = std::min(pcm.size() / 2, expected.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto sample = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        sum += std::abs(sample - expected[i]);
    }
    return n ? sum / static_cast<double>(n) : 1e9;
}

} // namespace

TEST(PlaybackClip, StampsOfShownPicturesFollowTheClip)
{
    for (int codec : {5, 6, 7, 8}) {
        SCOPED_TRACE(codec);
        ClipPlayer p;
        p.Open(Plan(codec));
        // The reference key frame is decoded but the frame after it is the
        // first picture.
        const std::vector<std::string> all = p.VideoStamps();
        ASSERT_EQ(p.Stamps(), (std::vector<std::string>{all[0]}));
        EXPECT_EQ(p.engine->GetPicture().GetCaption().substr(0, 7), "CAM =5 ");

        for (int i = 0; i < 10; ++i)
            p.engine->StepNext();
        EXPECT_EQ(p.Stamps(), p.VideoStamps(0, 12));

        // Back onto the key frame before (frame 10).
        p.ForgetStamps();
        p.engine->StepPrevious();
        EXPECT_EQ(p.Stamps(), p.VideoStamps(10, 11));

        // Deeper into the next group and back over its predicted frames:
        // each one is whole, not drawn over its key frame alone.
        for (int i = 0; i < 6; ++i)
            p.engine->StepNext();
        p.ForgetStamps();
        for (int i = 0; i < 4; ++i)
            p.engine->StepPrevious();
        const std::vector<std::string> back = p.VideoStamps(12, 16);
        EXPECT_EQ(p.Stamps(), std::vector<std::string>(back.rbegin(), back.rend()));

        // Play to the end: every frame after the current one, in order.
        p.ForgetStamps();
        p.engine->SetSound(true);
        p.engine->Play();
        ASSERT_TRUE(p.host.WaitForEnd());
        EXPECT_EQ(p.engine->OnPlaybackEnded(p.host.Ends().back().first), PlaybackFollowUp::ResetAndRewind);
        EXPECT_EQ(p.Stamps(), p.VideoStamps(13));
    }
}

TEST(PlaybackClip, SoundOfEveryCodecReachesTheOutput)
{
    ClipPlayer p;
    p.Open(Plan(5));
    p.engine->SetSound(true);
    p.engine->StopAndRewind(); // from the start, with the sound before the first picture
    p.engine->Play();
    ASSERT_TRUE(p.host.WaitForEnd());

    // The blocks after the first video frame, matched with what they were made from.
    std::vector<const tagGENRECORD*> blocks;
    bool afterFirst = false;
    int firstShown = 0;
    for (const tagGENRECORD& r : p.generator.GetRecords()) {
        if (!r.param.byAudio) {
            if (r.param.byFrameKind != CLIP_FRAME_REFERENCE && ++firstShown == 1)
                afterFirst = true;
            continue;
        }
        if (afterFirst)
            blocks.push_back(&r);
    }
    const auto writes = p.wave->Writes();
    ASSERT_EQ(writes.size(), blocks.size());
    std::set<int> codecs;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const tagGENRECORD& r = *blocks[i];
        codecs.insert(r.param.byCodec);
        ASSERT_EQ(writes[i].data.size(), r.pcm.size() * 2) << i;
        if (r.param.byCodec == CLIP_AUDIO_PCM)
            EXPECT_EQ(MeanAbsDifference(writes[i].data, r.pcm), 0.0);
        else
            EXPECT_LT(MeanAbsDifference(writes[i].data, r.pcm), 400.0) << int(r.param.byCodec) << " block " << i;
    }
    EXPECT_EQ(codecs, (std::set<int>{CLIP_AUDIO_PCM, CLIP_AUDIO_G721, CLIP_AUDIO_IMA_ADPCM}));
}

TEST(PlaybackClip, FastPlayBothWaysOverARealStream)
{
    for (int codec : {7, 8}) {
        SCOPED_TRACE(codec);
        ClipPlayer p;
        p.Open(Plan(codec));
        p.engine->SetFastStep(0);
        p.ForgetStamps();
        p.engine->StartFastForward();
        ASSERT_TRUE(p.host.WaitForEnd());
        p.engine->OnPlaybackEnded(p.host.Ends().back().first);
        // Every frame after the first picture shown, in order, at full speed.
        EXPECT_EQ(p.Stamps(), p.VideoStamps(2));

        // With a fast step, every picture shown either way is whole: its
        // stamp reads back as that of a frame of the clip, in order, and no
        // key frame is left out.
        std::vector<std::string> keys;
        for (const tagGENRECORD& r : p.generator.GetRecords())
            if (!r.param.byAudio && r.param.byFrameKind == CLIP_FRAME_KEY)
                keys.push_back(r.stamp);
        const std::vector<std::string> all = p.VideoStamps();
        const auto check = [&](std::vector<std::string> stamps, bool backward) {
            if (backward)
                std::reverse(stamps.begin(), stamps.end());
            ASSERT_GE(stamps.size(), keys.size());
            EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
            for (const std::string& s : stamps)
                EXPECT_NE(std::find(all.begin(), all.end(), s), all.end()) << s;
            for (const std::string& k : keys)
                EXPECT_NE(std::find(stamps.begin(), stamps.end(), k), stamps.end()) << k;
        };

        p.engine->StopAndRewind();
        p.ForgetStamps();
        p.engine->SetFastStep(2);
        p.engine->StartFastForward();
        ASSERT_TRUE(WaitFor([&] { return p.host.Ends().size() == 2; }));
        p.engine->OnPlaybackEnded(p.host.Ends().back().first);
        std::vector<std::string> forward = p.Stamps();
        forward.pop_back(); // the first picture again, after the rewind at the end
        check(forward, false);
        EXPECT_LT(forward.size(), all.size());

        // From the end of the clip backwards.
        for (int i = 0; i < 30; ++i)
            p.engine->StepNext();
        p.ForgetStamps();
        p.engine->SetFastStep(5);
        p.engine->StartFastBackward();
        ASSERT_TRUE(WaitFor([&] { return p.host.Ends().size() == 3; }));
        EXPECT_EQ(p.engine->OnPlaybackEnded(p.host.Ends().back().first), PlaybackFollowUp::ResetAndPause);
        check(p.Stamps(), true);
    }
}
