// The engine against real recorder-sim processes, in an offscreen window.

#include "LiveFixtures.h"

#include "engine/LiveEngine.h"
#include "SkinMessageBox.h"

#include "FakeWaveBackend.h"
#include "Paths.h"
#include "TempRoot.h"
#include "ViewPicture.h"
#include "clip/ClipFileReader.h"
#include "FakeWindowTimers.h"
#include "WaveBackend.h"
#include "SimHarness.h"
#include "StampFont.h"
#include "Vinchar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <filesystem>

#include <gtest/gtest.h>

void SaveLiveScreenshot(const QImage& image, const char* name);

namespace {

using felvorntest::CSimProcess;
using felvorntest::Until;

std::string Config(const std::string& extraKeys = {})
{
    return felvorntest::BasicConfig({}, "CameraCount=32\nLiveWidth=352\nLiveHeight=288\nLiveFps=10\n" + extraKeys);
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Vinchar_LoadSkin(OSTREL_TEST_DATA_DIR "/skin/Dovrane.ini", nullptr, VINCHAR_SET_MAIN), 1);
        SetMessageSinkForTesting([](const std::string&) {});
    }
    void TearDown() override
    {
        m_engine.reset();
        FreeProfileSites(&m_profile);
        SetMessageSinkForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    void MakeEngine()
    {
        m_engine = std::make_unique<CLiveEngine>();
        m_engine->Create(nullptr, &m_profile);
        m_engine->resize(704, 576);
    }

    CFakeTimerHub m_timers; // outlives the engine
    SiteProfile m_profile;
    std::unique_ptr<CLiveEngine> m_engine;
};

} // namespace

TEST_F(EndToEndTest, SingleSiteLayoutSixteenShowsEachCameraAndPagesItsMask)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config(), error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    m_profile.general.Caption = 1 | 2 | 16;
    MakeEngine();
    m_engine->SetLayout(16, 0);
    m_engine->Start();

    // Cameras 5 and 7 are not in use on this recorder; every other pane of
    // the page shows its own camera, paced through the ring.
    auto showing = [&](int pane) {
        const tagPANESNAPSHOT s = m_engine->Pane(pane)->Renderer().Snapshot();
        return s.nFace == FACE_PICTURE && s.nCamera == pane;
    };
    ASSERT_TRUE(Until([&] {
        for (int pane = 0; pane < 16; ++pane)
            if (pane != 5 && pane != 7 && !showing(pane))
                return false;
        return true;
    }, &sim)) << "pictures of every camera";
    for (int pane : {0, 9, 15}) {
        const tagPANESNAPSHOT s = m_engine->Pane(pane)->Renderer().Snapshot();
        std::string digits;
        EXPECT_TRUE(CStampFont::ReadBgr(s.picture.data(), s.nWidth, -s.nHeight, s.nHeight > 0, digits))
            << "pane " << pane;
        EXPECT_EQ(digits.size(), 9u);
    }
    EXPECT_EQ(m_engine->Pane(5)->Renderer().Face(), FACE_LOGO);
    SaveLiveScreenshot(m_engine->grab().toImage(), "layout-16");

    for (int count : {1, 4, 6, 9, 10, 36}) {
        const long long before = m_engine->DeliveredPictures();
        m_engine->SetLayout(count, 0);
        // The new layout's first pane shows pictures that came after the change.
        EXPECT_TRUE(Until([&] {
            return m_engine->DeliveredPictures() > before + count &&
                   m_engine->Pane(0)->Renderer().Face() == FACE_PICTURE;
        }, &sim)) << count;
        SaveLiveScreenshot(m_engine->grab().toImage(), ("layout-" + std::to_string(count)).c_str());
    }

    // Page 2 of 16 shows slots 20-35: cameras 20-31 at full rate.
    m_engine->SetLayout(16, 2);
    const std::string page2 = "MASK " + std::string(20, '0') + std::string(12, '1') + "0";
    ASSERT_TRUE(Until([&] { return sim.HasLine(page2); }, &sim)) << "mask of page 2";

    // A pane swapped onto the page keeps its camera on.
    m_engine->SwapPanes(3, 20);
    std::string swapped = std::string(20, '0') + std::string(12, '1') + "0";
    swapped[3] = '1';
    swapped[20] = '0';
    ASSERT_TRUE(Until([&] { return sim.HasLine("MASK " + swapped); }, &sim)) << "mask after the swap";

    m_engine->Stop();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(EndToEndTest, TwoRecordersSharedChannelsAndADroppedLink)
{
    CFakeTimerHub& timers = m_timers;
    CSimProcess simA, simB;
    std::string error;
    ASSERT_TRUE(simA.Start(Config(), error)) << error;
    ASSERT_TRUE(simB.Start(Config(), error)) << error;
    livetest::MakeMultiSite(m_profile, 2);
    for (int i = 0; i < 2; ++i) {
        m_profile.sites[i].Port1 = i == 0 ? simA.Port() : simB.Port();
        CopyField(m_profile.sites[i].siteUser, "admin");
        CopyField(m_profile.sites[i].sitePassword, "s3cret");
    }
    livetest::SetPosition(m_profile, 0, 0, {2});
    livetest::SetPosition(m_profile, 1, 1, {3});
    livetest::SetPosition(m_profile, 2, 0, {2}); // the same (site, camera) as position 0
    livetest::SetPosition(m_profile, 3, 1, {8, 9}, true);
    MakeEngine();
    m_engine->Start();
    EXPECT_EQ(m_engine->ChannelCount(), 4);
    ASSERT_TRUE(Until([&] {
        for (int pane = 0; pane < 3; ++pane)
            if (m_engine->Pane(pane)->Renderer().Face() != FACE_PICTURE)
                return false;
        return true;
    }, &simA)) << "both recorders draw, and one channel serves two positions";
    EXPECT_EQ(m_engine->Pane(2)->Renderer().Snapshot().nCamera, 2);
    // The cycling position shows only the camera at its cursor.
    ASSERT_TRUE(Until([&] { return m_engine->Pane(3)->Renderer().Face() == FACE_PICTURE; }, &simB));
    EXPECT_EQ(m_engine->Pane(3)->Renderer().Snapshot().nCamera, 8);
    timers.Advance(1000);
    ASSERT_TRUE(Until([&] { return m_engine->Pane(3)->Renderer().Snapshot().nCamera == 9; }, &simB));
    SaveLiveScreenshot(m_engine->grab().toImage(), "multi-site");

    // Recorder B goes away: its panes fall back to the logo, recorder A's
    // keep their pictures.
    simB.Stop();
    ASSERT_TRUE(Until([&] { return m_engine->Pane(1)->Renderer().Face() == FACE_LOGO; }, &simA));
    EXPECT_EQ(m_engine->Pane(0)->Renderer().Face(), FACE_PICTURE);
    m_engine->Stop();
    EXPECT_EQ(simA.Stop(), 0);
}

TEST_F(EndToEndTest, TheSimulatorSendsItsCountOfLivePicturesAndSaysSo)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config("LiveFrames=6\n"), error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    MakeEngine();
    m_engine->SetLayout(4, 0);
    m_engine->Start();
    ASSERT_TRUE(Until([&] { return sim.HasLine("SENT 0 6") && sim.HasLine("SENT 3 6"); }, &sim));
    m_engine->Stop();
    // A camera stopped before its count says how many it sent.
    sim.Stop();
    for (const std::string& line : sim.Lines())
        if (line.rfind("SENT ", 0) == 0) {
            EXPECT_LE(std::stoi(line.substr(line.rfind(' ') + 1)), 6) << line;
        }
}

TEST_F(EndToEndTest, StartAndStopFiftyTimesWhilePicturesFlow)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config("LiveFps=25\n"), error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    MakeEngine();
    m_engine->SetLayout(16, 0);
    for (int round = 0; round < 50; ++round) {
        m_engine->Start();
        const long long before = m_engine->DeliveredPictures();
        // Stop in the middle of the flow, often during a paced hand-off.
        Until([&] { return m_engine->DeliveredPictures() > before + 3; }, &sim, 3000);
        m_engine->Stop();
        const long long stopped = m_engine->DeliveredPictures();
        Until([] { return false; }, &sim, 20);  // a short look: nothing may come
        EXPECT_EQ(m_engine->DeliveredPictures(), stopped) << "no callback after Stop, round " << round;
    }
    EXPECT_GT(m_engine->DeliveredPictures(), 50);
    sim.Stop();
}

TEST_F(EndToEndTest, ADroppedLinkShowsTheLogoAndRestartsTenSecondsLater)
{
    CSimProcess sim;
    std::string error;
    // The link drops after the recorder sent its pictures, however long the
    // client takes to ask for them (seconds of them, so the pane is seen
    // showing one).
    ASSERT_TRUE(sim.Start(Config() + "[Faults]\nDropAfterFrames=400\nDropCount=1\n", error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    MakeEngine();
    m_engine->SetLayout(4, 0);
    std::vector<int> kinds;
    QObject::connect(m_engine.get(), &CLiveEngine::LiveEvent,
                     [&](int, const EventRecord& r) { kinds.push_back(r.kind); });
    m_engine->Start();
    CVideoPane* pane = m_engine->Pane(0);
    ASSERT_TRUE(Until([&] { return pane->Renderer().Face() == FACE_PICTURE; }, &sim)) << "pictures first";
    ASSERT_TRUE(Until([&] { return m_engine->Channel(0).restart == 1; }, &sim)) << "the site is lost";
    EXPECT_EQ(pane->Renderer().Face(), FACE_LOGO);
    EXPECT_TRUE(kinds.empty()) << "a profile from the command line makes no records";
    const long long before = m_engine->DeliveredPictures();
    Until([] { return false; }, &sim, 300);  // a short look: nothing may come
    EXPECT_EQ(m_engine->DeliveredPictures(), before) << "nothing until the restart";
    m_timers.Advance(10000);
    ASSERT_TRUE(Until([&] { return pane->Renderer().Face() == FACE_PICTURE; }, &sim)) << "pictures again";
    m_engine->Stop();
    sim.Stop();
}

TEST_F(EndToEndTest, ListeningPlaysTheRecordersToneAndPtzReachesIt)
{
    auto wave = std::make_shared<win::CFakeWaveBackend>();
    win::SetWaveBackend(wave);
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(Config(), error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    MakeEngine();
    m_engine->SetLayout(4, 0);
    m_engine->Start();
    ASSERT_TRUE(Until([&] { return m_engine->Pane(0)->Renderer().Face() == FACE_PICTURE; }, &sim));
    EXPECT_EQ(m_engine->SetAudioMode(0, 1), 1);
    ASSERT_TRUE(Until([&] {
        for (const auto& block : wave->WrittenOut())
            for (win::BYTE b : block)
                if (b != 0)
                    return true;
        return false;
    }, &sim)) << "the tone reaches the wave device";
    EXPECT_EQ(m_engine->SendPtzCommand(0, 3, 0, -1), 1) << "admin holds right 6";
    EXPECT_EQ(m_engine->SendPtzCommand(0, 3, 1, -1), 1);
    EXPECT_EQ(m_engine->SetAudioMode(0, 0), 1);
    m_engine->Stop();
    sim.Stop();
    win::SetWaveBackend(nullptr);
}

TEST_F(EndToEndTest, APaneRecordsTheRecordersPicturesAndEveryFrameOfTheClipDecodes)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::SyntheticPicturesConfig(), error)) << error;
    livetest::MakeSingleSite(m_profile, "127.0.0.1", sim.Port());
    CopyField(m_profile.sites[0].siteUser, "admin");
    CopyField(m_profile.sites[0].sitePassword, "s3cret");
    const std::string clips = testsupport::Root() + "/clips";
    ASSERT_TRUE(win::EnsureDirectory(clips));
    CopyField(m_profile.general.AviPath, clips.c_str());
    MakeEngine();
    m_engine->SetLayout(4, 0);
    m_engine->Start();
    CVideoPane* pane = m_engine->Pane(0);
    // A clip opens with the pane's newest key frame, and the frame after it
    // decodes whole only when the camera sent it right after that key frame
    // (a key frame of its own would be the cached one again). So recording
    // starts while the newest frame taken is a key frame, and a start that a
    // frame overtook, or that a key frame follows (a busy machine, whose
    // library skips to the next key frame), is put away and made again.
    auto newestIsKey = [&] {
        const CPaneRecorder::tagTAKEN taken = pane->Recorder().Taken();
        return taken.nKeyAt > 0 && taken.nKeyAt == taken.nFrames;
    };
    long long startedAt = -1;
    for (int attempt = 0; attempt < 20 && startedAt < 0; ++attempt) {
        ASSERT_TRUE(Until([&] { return pane->Renderer().Face() == FACE_PICTURE && newestIsKey(); }, &sim))
            << "pictures and a key frame first";
        const CPaneRecorder::tagTAKEN before = pane->Recorder().Taken();
        pane->SetRecording(true);
        ASSERT_TRUE(pane->IsRecording());
        if (before.nKeyAt == before.nFrames && pane->Recorder().Taken().nFrames == before.nFrames) {
            ASSERT_TRUE(Until([&] { return pane->Recorder().Taken().nFrames > before.nFrames; }, &sim))
                << "a first frame for the clip";
            if (pane->Recorder().Taken().nKeyAt == before.nKeyAt) {
                startedAt = before.nFrames;
                break;
            }
        }
        pane->SetRecording(false);
        m_timers.Advance(200);
        ASSERT_FALSE(pane->Recorder().IsClipOpen());
        std::filesystem::remove_all(clips);
        ASSERT_TRUE(win::EnsureDirectory(clips));
    }
    ASSERT_GE(startedAt, 0) << "no start right after a key frame in 20 tries";
    // Two seconds at 10 pictures a second: key frames and the frames between.
    ASSERT_TRUE(Until([&] { return pane->Recorder().Taken().nFrames >= startedAt + 20; }, &sim))
        << "two seconds of pictures";
    pane->SetRecording(false);
    m_timers.Advance(200); // the pane's tick closes the clip
    ASSERT_FALSE(pane->Recorder().IsClipOpen());
    m_engine->Stop();

    const std::string path = livetest::FileIn(clips);
    ASSERT_FALSE(path.empty()) << "no clip was written";
    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    tagSAVEPARAM header{};
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagTEXT_HEADER head{};
    char text[1024] = {};
    CViewPicture decoder;
    std::vector<std::string> stamps, times;
    int keys = 0;
    for (bool ok = reader.ReadFirst(&header, payload.data(), &head, text); ok;
         ok = reader.ReadNext(&header, payload.data(), &head, text)) {
        SCOPED_TRACE("frame " + std::to_string(stamps.size()));
        keys += header.byFrameKind != 0 ? 1 : 0;
        ASSERT_EQ(decoder.DecodeFrame(header, payload.data(), nullptr, nullptr, true), CViewPicture::DECODE_PICTURE);
        const win::BITMAPINFOHEADER bih = decoder.GetPictureHeader();
        ASSERT_EQ(bih.biWidth, 352);
        std::string digits;
        ASSERT_TRUE(CStampFont::ReadBgr(decoder.GetDecodeBuffer(), bih.biWidth, bih.biHeight < 0 ? -bih.biHeight
                                                                                                   : bih.biHeight,
                                        !decoder.IsTopDown(), digits))
            << "the burnt-in time is readable";
        stamps.push_back(digits);
        times.push_back(CStampFont::FormatTime(header.stTime));
    }
    ASSERT_GE(stamps.size(), 15u);
    EXPECT_GE(keys, 2) << "the cached key frame and the key frames of the run";
    // Each picture is the one its record's time names, and time never runs
    // back (a recorder that fell behind sends the pictures it catches up
    // with in the same millisecond).
    EXPECT_EQ(stamps, times);
    for (std::size_t i = 2; i < stamps.size(); ++i)
        EXPECT_LE(stamps[i - 1], stamps[i]) << i;
    sim.Stop();
}
