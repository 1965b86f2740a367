/*
 * Drives a CLiveEngine against an in-process fake of the network library, so no recorder process
 * is needed. A test fills m_profile, StartWith creates and starts the engine from it, and the Fire
 * calls on the fake then play the library's callbacks. Much of what a callback causes, such as
 * drawing a picture or emitting a record, waits for the window thread, so tests turn the event
 * loop with Until before they look at the result. Engine delays, such as the ten seconds before a
 * restart, pass by advancing the fake timer hub. The profile has to be complete before StartWith,
 * because Start makes its library calls from it.
 */
#include "LiveFixtures.h"

#include "engine/LiveEngine.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "FakeWaveBackend.h"
#include "WaveBackend.h"
#include "Paths.h"
#include "TempRoot.h"
#include "clip/ClipFileReader.h"

#include <filesystem>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs queued calls until the condition holds (bounded).
template <typename F>
bool Until(F condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is processed, so one that already holds returns at
    // once and leaves queued calls waiting. A condition that is never true turns the function into
    // a plain wait of ms during which events still run.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        // The 10 ms bound brings control back to the deadline check even when events keep
        // arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Makes a picture of one colour, three bytes a pixel in blue, green, red order and without row
// padding. At 176 x 144 that is 76032 bytes, and a row of 528 bytes is already a multiple of four;
// a width that is not a multiple of four would give rows shorter than a padded bitmap has.
std::vector<win::BYTE> Bgr(int w, int h, win::BYTE b, win::BYTE g, win::BYTE r)
{
    std::vector<win::BYTE> p(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < p.size(); i += 3) {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
    }
    return p;
}

// Grabbing makes the widget paint itself, so this checks what is really drawn and not just the
// renderer's state. One pixel is enough because the test pictures have a single colour.
QColor CentreOf(CVideoPane* pane)
{
    const QImage shown = pane->grab().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Vinchar_LoadSkin(OSTREL_TEST_DATA_DIR "/skin/Dovrane.ini", nullptr, VINCHAR_SET_MAIN), 1);
        // Message texts are collected here, so a test can count the messages that refused requests
        // produce.
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        m_engine = std::make_unique<CLiveEngine>();
        m_engine->resize(704, 576);
    }
    void TearDown() override
    {
        // The engine goes first because it works on m_profile in place, as the switchCursor read
        // back in the cycling test shows. Freeing the sites or unloading the skin earlier would
        // take them from under a living engine.
        m_engine.reset();
        FreeProfileSites(&m_profile);
        SetMessageSinkForTesting(nullptr);
        Vinchar_UnloadSkin();
    }
    void StartWith(bool)
    {
        m_engine->Create(nullptr, &m_profile);
        m_engine->resize(704, 576);
        m_engine->Start();
        // The fake is looked up only after Start, so results a test sets on it apply to later
        // calls and not to those Start has already made.
        m_fake = m_installer.Last();
        ASSERT_NE(m_fake, nullptr);
    }

    // The hub and the installer are declared before m_engine so that they are built before it and
    // destroyed after it, as members go in reverse order.
    CFakeTimerHub m_timers;
    CFakeNetInstaller m_installer;
    CFakeNetSDK* m_fake = nullptr;
    SiteProfile m_profile;
    std::unique_ptr<CLiveEngine> m_engine;
    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(EngineTest, StartMakesTheLibraryCallsOfTheProfile)
{
    livetest::MakeMultiSite(m_profile, 2);
    m_profile.securityCode = 0x1234;
    m_profile.sites[1].Port7 = 4007;
    livetest::SetPosition(m_profile, 0, 0, {2});
    livetest::SetPosition(m_profile, 1, 1, {2});
    livetest::SetPosition(m_profile, 2, 0, {2}); // shares position 0's channel
    StartWith(true);
    EXPECT_EQ(m_fake->Calls("SetSecurity")[0].Int(0), 0x1234);
    const auto sites = m_fake->Calls("AddSiteInfoEx");
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1].args[0], "S1");
    EXPECT_EQ(sites[1].Int(9), 4007);
    EXPECT_EQ(m_fake->Count("SetLiveTimeOut"), 2);
    // Channels are keyed by site and camera together. Positions 0 and 2 both name camera 2 of site
    // 0 and share one channel, while camera 2 of site 1 gets its own, so three positions give two
    // channels and two StartChannel calls.
    EXPECT_EQ(m_engine->ChannelCount(), 2);
    EXPECT_EQ(m_fake->Count("StartChannel"), 2);
    EXPECT_EQ(m_fake->Count("RequestNextImageEx"), 2);
    EXPECT_EQ(m_fake->Count("StartNotify"), 1);
    EXPECT_EQ(m_engine->Channel(0).posCount, 2);

    // Both positions of the shared channel draw its pictures.
    auto pic = Bgr(176, 144, 0, 0, 255);
    tagFRAME_TIME t{2024, 1, 2, 3, 4, 5, 0};
    // The leading arguments are site, status, channel and camera; status 0 brings a picture. The
    // length passed has to match the dimensions, or the picture is dropped.
    m_fake->FireGeneral(0, 0, 0, 2, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
    ASSERT_TRUE(Until([&] { return m_engine->Pane(2)->Renderer().Face() == FACE_PICTURE; }));
    EXPECT_EQ(m_engine->Pane(0)->Renderer().Face(), FACE_PICTURE);
    EXPECT_EQ(m_engine->Pane(1)->Renderer().Face(), FACE_LOGO);
    ASSERT_TRUE(Until([&] { return CentreOf(m_engine->Pane(0)) == QColor(255, 0, 0); }));

    // The masks went out once, one row per site, after the first picture.
    EXPECT_EQ(m_fake->Count("RequestChangeFastOnOffCamera"), 2);
    m_fake->FireGeneral(0, 0, 0, 2, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
    EXPECT_EQ(m_fake->Count("RequestChangeFastOnOffCamera"), 2);

    char address[50];
    EXPECT_EQ(m_engine->GetSiteAddress(2, address), 0) << "the index equal to SiteCount";
    EXPECT_EQ(m_engine->GetSiteAddress(1, address), 1);
    EXPECT_STREQ(address, "127.0.0.1");
}

TEST_F(EngineTest, ConnectReadiesEverySiteAndUnknownErrorOnAChannelOnlyRecords)
{
    livetest::MakeMultiSite(m_profile, 2);
    livetest::SetPosition(m_profile, 0, 0, {1});
    livetest::SetPosition(m_profile, 1, 1, {1});
    std::vector<std::pair<int, EventRecord>> records;
    StartWith(true);
    // Connected after the start, so the list holds just the records caused by the calls fired
    // below.
    QObject::connect(m_engine.get(), &CLiveEngine::LiveEvent,
                     [&](int site, const EventRecord& r) { records.push_back({site, r}); });
    // A channel and camera of -1 make this a status of the whole site. It clears ready on site 0's
    // channel and leaves site 1's alone.
    m_fake->FireGeneral(0, STATEDEFINE_NET_DISCONNECTED, -1, -1);
    m_fake->FireGeneral(0, STATEDEFINE_NET_DISCONNECTED, -1, -1); // the same status again: one record
    ASSERT_TRUE(Until([&] { return records.size() == 1; }));
    EXPECT_EQ(m_engine->Channel(0).ready, 0);
    EXPECT_EQ(m_engine->Channel(1).ready, 1);
    m_fake->FireGeneral(1, STATEDEFINE_NET_CONNECTED, -1, -1);
    ASSERT_TRUE(Until([&] { return records.size() == 2; }));
    EXPECT_EQ(m_engine->Channel(0).ready, 1) << "110 readies the channels of all sites";
    // The record names the site that reported the connection, although channels of both sites were
    // readied.
    EXPECT_EQ(records[1].first, 1);
    m_fake->FireGeneral(0, STATEDEFINE_NET_UNKNOWNERROR, 0, 1);
    ASSERT_TRUE(Until([&] { return records.size() == 3; }));
    EXPECT_EQ(m_engine->Channel(0).ready, 1) << "999 on a channel only makes a record";
    EXPECT_EQ(records[2].second.kind, EVENT_KIND_STATUS);

    // Events come once, through the richer callback.
    win::SYSTEMTIME when{};
    when.wYear = 2024;
    when.wMonth = 2;
    when.wDay = 3;
    m_fake->FireEvent(1, 52, 4, when, 0x10, 0);
    ASSERT_TRUE(Until([&] { return records.size() == 4; }));
    EXPECT_EQ(records[3].second.kind, EVENT_KIND_SWITCHED);
    EXPECT_EQ(records[3].second.mask, 0x10);
    EXPECT_EQ(records[3].second.index, 4);
    // One more turn of the loop would bring out a second record for the same event, had one been
    // queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(records.size(), 4u);
    // The older callback's index goes into the mask; index and state are -2.
    m_fake->FireEvent2(0, 50, 6, when);
    ASSERT_TRUE(Until([&] { return records.size() == 5; }));
    EXPECT_EQ(records[4].second.kind, EVENT_KIND_CAMERA);
    EXPECT_EQ(records[4].second.mask, 6);
    EXPECT_EQ(records[4].second.index, -2);
}

TEST_F(EngineTest, SiteLostRestartsItsChannelsTenSecondsLater)
{
    livetest::MakeMultiSite(m_profile, 2);
    livetest::SetPosition(m_profile, 0, 0, {1});
    livetest::SetPosition(m_profile, 1, 1, {1});
    livetest::SetPosition(m_profile, 2, 0, {3});
    StartWith(true);
    // The start has already made StartChannel calls; clearing them lets the counts below cover
    // only the loss and the restart.
    m_fake->ClearCalls();
    m_fake->FireGeneral(0, STATEDEFINE_NET_SITELOST, -1, -1);
    // Site 0 owns channels 0 and 2, hence two stops; channel 1 belongs to site 1 and keeps
    // running.
    ASSERT_TRUE(Until([&] { return m_fake->Count("StopChannel") == 2; }));
    for (const auto& c : m_fake->Calls("StopChannel"))
        EXPECT_EQ(c.Int(1), 1);
    EXPECT_EQ(m_engine->Channel(0).restart, 1);
    EXPECT_EQ(m_engine->Channel(1).restart, 0);
    // 9999 ms and then 1 ms pin the delay to exactly 10000 ms.
    m_timers.Advance(9999);
    EXPECT_EQ(m_fake->Count("StartChannel"), 0);
    m_timers.Advance(1);
    // The restart starts all three channels, site 1's included, although only the two of site 0
    // were stopped.
    EXPECT_EQ(m_fake->Count("StartChannel"), 3);
    EXPECT_EQ(m_engine->Channel(0).restart, 0);
    EXPECT_EQ(m_engine->Channel(0).ready, 1);
}

// A lost site's panes show the logo until its restart, whatever the library
// still hands over: pictures waiting in the ring from before the loss, and
// pictures of its own reconnection that come before the window thread has
// stopped the site's channels. Every call below is made before the window
// thread runs, as when it is busy.
TEST_F(EngineTest, ALostSiteShowsTheLogoUntilItsRestart)
{
    livetest::MakeSingleSite(m_profile);
    StartWith(true);
    CVideoPane* pane = m_engine->Pane(0);
    auto pic = Bgr(176, 144, 0, 0, 255);
    tagFRAME_TIME t{2024, 1, 2, 3, 4, 5, 0};
    // The result says whether a callback was there to take the picture, not whether it will be
    // drawn. It is true even for pictures that the lost site's pane has to drop.
    auto firePicture = [&] {
        return m_fake->FireGeneral(0, 0, 0, 0, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
    };
    // A picture is fired on each pass, so the wait does not hang on one particular picture
    // reaching the pane.
    ASSERT_TRUE(Until([&] {
        firePicture();
        return pane->Renderer().Face() == FACE_PICTURE;
    }));
    // Events must run during the wait, otherwise a picture still queued could never show itself
    // and the check would prove nothing. It fails at the first face other than the logo.
    auto staysLogo = [&](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (pane->Renderer().Face() != FACE_LOGO)
                return false;
        }
        return true;
    };

    // No events run between these pictures and the loss, so they are still waiting when the site
    // goes.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(firePicture());
    m_fake->ClearCalls();
    m_fake->FireGeneral(0, STATEDEFINE_NET_SITELOST, -1, -1);
    m_fake->FireGeneral(0, STATEDEFINE_NET_DISCONNECTED, -1, -1);
    // No event has been processed since the loss was fired, so the logo is set within the callback
    // itself and does not wait for the window thread.
    EXPECT_EQ(pane->Renderer().Face(), FACE_LOGO);
    m_fake->FireGeneral(0, STATEDEFINE_NET_CONNECTED, -1, -1);
    ASSERT_TRUE(firePicture());
    EXPECT_EQ(m_engine->Channel(0).ready, 0) << "the reconnection does not undo the loss";

    ASSERT_TRUE(Until([&] { return m_engine->Channel(0).restart == 1; }));
    // The single site profile has 32 channels, and all of them are stopped, not just the one that
    // had pictures.
    EXPECT_EQ(m_fake->Count("StopChannel"), 32);
    EXPECT_TRUE(staysLogo(300)) << "neither the ring's pictures nor the reconnection's";
    // The channels are stopped by now, yet the callback still accepts a picture; the pane has to
    // keep the logo all the same.
    ASSERT_TRUE(firePicture());
    EXPECT_TRUE(staysLogo(100));

    m_timers.Advance(10000);
    EXPECT_EQ(m_engine->Channel(0).ready, 1);
    EXPECT_EQ(m_engine->Channel(0).restart, 0);
    EXPECT_EQ(m_fake->Count("StartChannel"), 32);
    ASSERT_TRUE(Until([&] {
        firePicture();
        return pane->Renderer().Face() == FACE_PICTURE;
    })) << "pictures again after the restart";
    // A later loss of the link alone, without a site loss, is undone by the
    // next connection at once, as before.
    m_fake->FireGeneral(0, STATEDEFINE_NET_DISCONNECTED, -1, -1);
    m_fake->FireGeneral(0, STATEDEFINE_NET_CONNECTED, -1, -1);
    EXPECT_EQ(m_engine->Channel(0).ready, 1);
}

TEST_F(EngineTest, RequestsNeedAChannelAndTheRight)
{
    livetest::MakeMultiSite(m_profile, 1);
    livetest::SetPosition(m_profile, 0, 0, {1});
    StartWith(true);
    // With the right denied, the engine has to refuse before it calls the library, which the zero
    // RequestPtzCommand count confirms.
    m_fake->SetResult("GetUserAuthority", 0);
    EXPECT_EQ(m_engine->SendPtzCommand(0, 1, 0, -1), 0);
    EXPECT_EQ(m_fake->Count("RequestPtzCommand"), 0);
    EXPECT_EQ(m_engine->SendPtzCommand(5, 1, 0, -1), 0) << "an empty position has no channel";
    EXPECT_EQ(m_engine->SendPictureValues(0, 1, 2, 3, 4), 0);
    // The three refused calls above leave one message between them, so a result of 0 does not
    // always come with a message.
    ASSERT_EQ(m_messages.size(), 1u) << "text 1008";
    m_fake->SetResult("GetUserAuthority", 1);
    EXPECT_EQ(m_engine->SendPtzCommand(0, 1, 0, -1), 1);
    EXPECT_EQ(m_fake->Calls("RequestPtzCommand")[0].Int(0), 0);
    EXPECT_EQ(m_engine->SendRelay(0, -1, 0), 1);

    auto fakeWave = std::make_shared<win::CFakeWaveBackend>();
    win::SetWaveBackend(fakeWave);
    // When the library refuses the sound mode, the engine must not record an audio pane; -1 means
    // that no pane has audio.
    m_fake->SetResult("SetSoundMode", 0);
    EXPECT_EQ(m_engine->SetAudioMode(0, 1), 0);
    EXPECT_EQ(m_engine->GetAudioPane(), -1);
    m_fake->SetResult("SetSoundMode", 1);
    EXPECT_EQ(m_engine->SetAudioMode(0, 1), 1);
    EXPECT_EQ(m_engine->GetAudioPane(), 0);
    const auto mode = m_fake->Calls("SetSoundMode").back();
    EXPECT_EQ(mode.Int(2), 1024);
    EXPECT_EQ(mode.Int(3), 16);
    // The tone the recorder sends is played.
    std::vector<win::BYTE> tone(320, 7);
    m_fake->FireSound(0, 30, 0, tone.data(), static_cast<int>(tone.size()));
    // The block is counted without a turn of the event loop, so sound is written inside the
    // callback, unlike pictures, which wait for the window thread.
    EXPECT_EQ(fakeWave->WrittenOut().size(), 1u);
    // With audio on, another pane cannot be selected.
    EXPECT_EQ(m_engine->SelectPane(1), 0);
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_engine->SetAudioMode(0, 0), 1);
    EXPECT_EQ(m_engine->GetAudioPane(), -1);
    EXPECT_EQ(m_engine->SelectPane(1), 1);
    // The engine stops while the fake wave backend is still installed; the backend is then reset
    // so that later tests do not inherit it.
    m_engine->Stop();
    win::SetWaveBackend(nullptr);
}

TEST_F(EngineTest, CyclingPositionsDrawOnlyTheCameraAtTheirCursor)
{
    livetest::MakeMultiSite(m_profile, 1);
    // Channels are numbered in the order of the positions' cameras: cameras 3 and 4 are channels 0
    // and 1, cameras 6 and 7 are channels 2 and 3. The channel and camera numbers fired below rely
    // on this.
    livetest::SetPosition(m_profile, 0, 0, {3, 4}, true);
    livetest::SetPosition(m_profile, 1, 0, {6, 7}, true);
    StartWith(true);
    EXPECT_EQ(m_engine->Pane(0)->SwitchState(), 1);
    auto pic = Bgr(176, 144, 0, 255, 0);
    tagFRAME_TIME t{2024, 1, 2, 3, 4, 5, 0};
    m_fake->FireGeneral(0, 0, 1, 4, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_engine->Pane(0)->Renderer().Face(), FACE_LOGO) << "camera 4 is not at the cursor";
    m_timers.Advance(1000); // the cursor moves to camera 4
    m_fake->FireGeneral(0, 0, 1, 4, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
    ASSERT_TRUE(Until([&] { return m_engine->Pane(0)->Renderer().Face() == FACE_PICTURE; }));

    // Every camera of position 1 is reported as not in use: logo at each tick.
    m_fake->FireGeneral(0, STATEDEFINE_NET_NOTUSED, 2, 6);
    m_fake->FireGeneral(0, STATEDEFINE_NET_NOTUSED, 3, 7);
    EXPECT_FALSE(m_engine->IsCameraInUse(0, 6));
    // The first tick moved position 1's cursor from 0 to 1. This tick tries the other camera,
    // finds it not in use either and comes round to 1 again.
    m_timers.Advance(1000);
    EXPECT_EQ(m_engine->Pane(1)->Renderer().Face(), FACE_LOGO);
    EXPECT_EQ(m_profile.positions[1].switchCursor, 1) << "back where it started";
}

TEST_F(EngineTest, VideoLossAndOversizedPictures)
{
    livetest::MakeMultiSite(m_profile, 1);
    livetest::SetPosition(m_profile, 0, 0, {0});
    StartWith(true);
    tagFRAME_TIME t{2024, 1, 2, 3, 4, 5, 0};
    m_fake->FireGeneral(0, STATEDEFINE_DATA_VIDEOLOSS, 0, 0, 0, 0, nullptr, 0, &t);
    ASSERT_TRUE(Until([&] { return CentreOf(m_engine->Pane(0)) == QColor(0, 0, 255); }));
    EXPECT_EQ(m_engine->Channel(0).videoLoss, 1);
    // The buffer is exactly 1024 x 768 x 3 bytes, so this picture is refused for its size and not
    // for a wrong length. The next one has an acceptable size but passes 100 instead of 76032
    // bytes.
    std::vector<win::BYTE> big(1024 * 768 * 3, 9);
    m_fake->FireGeneral(0, 0, 0, 0, 1024, 768, big.data(), static_cast<int>(big.size()), &t);
    auto pic = Bgr(176, 144, 0, 0, 0);
    m_fake->FireGeneral(0, 0, 0, 0, 176, 144, pic.data(), 100, &t); // length does not match
    // A picture that had been accepted would be drawn in this turn and replace the video loss
    // face.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_engine->Pane(0)->Renderer().Face(), FACE_VIDEOLOSS);
}

TEST_F(EngineTest, StartAndStopRepeatedlyWhilePicturesFlow)
{
    SiteProfile single;
    livetest::MakeSingleSite(m_profile);
    m_engine->Create(nullptr, &m_profile);
    auto pic = Bgr(176, 144, 10, 20, 30);
    tagFRAME_TIME t{2024, 1, 2, 3, 4, 5, 0};
    for (int round = 0; round < 50; ++round) {
        m_engine->Start();
        CFakeNetSDK* fake = m_installer.Last();
        std::atomic<bool> go{true};
        // Pictures come from a second thread while the window thread stops the engine, so Stop has
        // to hold against callbacks in progress. The index i % 16 spreads them over the first 16
        // channels.
        std::thread feeder([&] {
            for (int i = 0; go && i < 200; ++i)
                fake->FireGeneral(0, 0, i % 16, i % 16, 176, -144, pic.data(), static_cast<int>(pic.size()), &t);
        });
        QCoreApplication::processEvents();
        m_engine->Stop();
        // The flag is cleared only after Stop has returned, which lets the feeder keep firing
        // during the stop. The join has to come before the round ends, as the thread uses this
        // round's locals by reference.
        go = false;
        feeder.join();
        // The fake is still called after Stop, so it must outlive the engine's use of it. False
        // means that no callback was left to take the picture.
        EXPECT_FALSE(fake->FireGeneral(0, 0, 0, 0, 176, -144, pic.data(), static_cast<int>(pic.size()), &t))
            << "no callback after Stop";
    }
    FreeProfileSites(&single);
}

TEST_F(EngineTest, PaneRecordingCarriesCodecSizeAndTextFromTheLibrary)
{
    livetest::MakeMultiSite(m_profile, 1);
    livetest::SetPosition(m_profile, 0, 0, {2});
    m_profile.general.Caption = 1 | 0x20;
    const std::string clips = testsupport::Root() + "/clips";
    ASSERT_TRUE(win::EnsureDirectory(clips));
    CopyField(m_profile.general.AviPath, clips.c_str());
    StartWith(true);
    EXPECT_EQ(m_fake->Calls("SetTextOverlayMode")[0].Int(1), 1);
    m_fake->SetResult("GetBoardType", 4);
    m_fake->SetResult("GetMainNetworkVersion", 1005);

    auto pic = Bgr(352, 288, 1, 2, 3);
    tagFRAME_TIME t{2024, 7, 8, 9, 10, 11, 0};
    tagTEXT_HEADER text{};
    text.wMagic = TEXT_HEADER_MAGIC;
    text.dwTextLength = 4;
    std::vector<win::BYTE> key(500, 0x4B), delta(200, 0x50);
    // Each call carries both the decoded picture, which the pane draws, and the compressed frame,
    // which the recorder keeps. A kind of 1 marks a key frame and 0 a frame that depends on
    // earlier ones.
    auto fire = [&](const std::vector<win::BYTE>& frame, int kind) {
        m_fake->FireGeneral(0, 0, 0, 2, 352, -288, pic.data(), static_cast<int>(pic.size()), &t, &text, "CAM3",
                            frame.data(), static_cast<int>(frame.size()), 'E', kind);
    };
    fire(key, 1); // the first picture sends the masks, which start the streams over
    // The key frame that came with the first picture is not kept, because frames after the streams
    // start over do not build on it. The same frame fired again is kept.
    EXPECT_FALSE(m_engine->Pane(0)->Recorder().HasKeyFrame());
    fire(key, 1);
    EXPECT_TRUE(m_engine->Pane(0)->Recorder().HasKeyFrame());
    ASSERT_TRUE(Until([&] { return m_engine->Pane(0)->Renderer().Face() == FACE_PICTURE; }));
    // Recording starts with no new key frame, so the clip has to open with the cached one for the
    // two delta frames to have something to build on.
    m_engine->RecordAll(true);
    EXPECT_EQ(m_engine->IsAnyRecording(), 1);
    fire(delta, 0);
    fire(delta, 0);
    m_engine->RecordAll(false);
    m_timers.Advance(200); // the pane's tick closes the clip

    const std::string path = livetest::FileIn(clips);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("P1_20", 0), 0u);
    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    tagSAVEPARAM header{};
    // The reader gets bare pointers without sizes, so this buffer must have the full payload size,
    // whatever the frames of this test need.
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagTEXT_HEADER head{};
    char textOut[256] = {};
    std::vector<int> kinds;
    for (bool ok = reader.ReadFirst(&header, payload.data(), &head, textOut); ok;
         ok = reader.ReadNext(&header, payload.data(), &head, textOut)) {
        kinds.push_back(header.byFrameKind);
        EXPECT_EQ(header.byCodec, 5) << "'E'";
        EXPECT_EQ(header.byResolution, 24) << "352 x 288 on board type 4";
        EXPECT_EQ(header.byChannel, 2);
        EXPECT_EQ(header.stTime.wSecond, 11);
        // The text is compared only on the delta frames, not on the cached key frame that opens
        // the clip.
        if (header.byFrameKind == 0) {
            EXPECT_EQ(std::string(textOut), "CAM3");
        }
    }
    // The key frame was fired with kind 1 but is stored as 2 because it came from the cache; the
    // two deltas keep 0.
    EXPECT_EQ(kinds, (std::vector<int>{2, 0, 0})) << "the cached key frame first";
}

TEST_F(EngineTest, TheSitesSetupAnswerBecomesOneNoticeForTheWindow)
{
    livetest::MakeMultiSite(m_profile, 2);
    livetest::SetPosition(m_profile, 0, 1, {1});
    StartWith(true);
    const struct {
        int code;
        int board; // what the library knows of the site's board
        bool posted;
        int ok, value;
    } cases[] = {
        {100, 2, false, 0, 0},            // not an answer
        {110, 2, false, 0, 0},            // connected: not an answer either
        {115, 2, true, 1, (1 << 16) | 2}, // permitted on a known board
        {115, -1, true, 0, 0},            // permitted, but the board is not known yet
        {116, 2, true, 0, 0},             // refused
        {111, 2, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " board " + std::to_string(c.board));
        std::vector<std::pair<int, int>> notices;
        QMetaObject::Connection connection = QObject::connect(
            m_engine.get(), &CLiveEngine::LiveSetup, [&](int ok, int value) { notices.emplace_back(ok, value); });
        // The board type is set before the answer is fired, because the same code 115 gives a
        // different notice depending on it.
        m_fake->SetResult("GetBoardType", c.board);
        // The callback takes codes that are no answer as well, so this holds in every case; the
        // filtering shows only in whether a notice follows.
        ASSERT_TRUE(m_fake->FireSetup(1, c.code));
        // Posted: it arrives with the window thread's next turn, not before.
        EXPECT_TRUE(notices.empty());
        if (c.posted) {
            EXPECT_TRUE(Until([&] { return !notices.empty(); }, 5000));
            EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{c.ok, c.value}}));
        } else {
            Until([] { return false; }, 100);  // a short look: nothing may be posted
            EXPECT_TRUE(notices.empty());
        }
        // The lambda holds this round's list by reference, so it must be disconnected before the
        // list goes out of scope. It would otherwise also receive the notices of later cases.
        QObject::disconnect(connection);
    }
    m_engine->Stop();
}
