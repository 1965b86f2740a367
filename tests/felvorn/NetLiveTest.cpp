// Live channels, stream settings, tools, sound, events and a lost link,
// through the network library and the simulated recorder.

#include "SimHarness.h"

#include "CivilTime.h"
#include "FakeWaveBackend.h"
#include "SiteLink.h"
#include "StampFont.h"
#include "TempRoot.h"
#include "clip/ClipFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

using namespace felvorntest;

namespace {

constexpr int kWait = 5000;

std::vector<tagCALL> Live(const std::vector<tagCALL>& calls, int code, int channel = -2)
{
    std::vector<tagCALL> out;
    for (const auto& call : calls)
        if (call.kind == ECall::GeneralEx2 && call.nCode == code && (channel == -2 || call.nChannel == channel))
            out.push_back(call);
    return out;
}

bool WaitUntilQueued(const win::CFakeWaveBackend& wave)
{
    for (int i = 0; i < 500 && wave.QueuedIn() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return wave.QueuedIn() > 0;
}

// Twenty pictures of 176 x 144 at ten a second, a key frame each second.
tagCLIPPLAN SmallPlan(int camera)
{
    tagCLIPPLAN plan;
    plan.nChannel = camera;
    plan.nResolution = 19;
    plan.nFrames = 20;
    plan.nFps = 10;
    plan.nKeyInterval = 10;
    plan.bReferenceStart = false;
    plan.stStart = {2024, 5, 0, 17, 10, 0, 0, 0};
    return plan;
}

auto LivePictures(std::size_t n, int channel = -2)
{
    return [n, channel](const std::vector<tagCALL>& calls) {
        return Live(calls, STATEDEFINE_DATA_IMAGE, channel).size() >= n;
    };
}

class NetLive : public ::testing::Test {
protected:
    void Connect(const std::string& extraConfig = {}, const char* user = "admin", const char* password = "s3cret")
    {
        std::string error;
        ASSERT_TRUE(m_sim.Start(BasicConfig(extraConfig), error)) << error;
        m_log.Install(m_sdk);
        m_nSite = m_sdk.AddSiteInfoEx("East", "127.0.0.1", user, password, 0, m_sim.Port(), 3001, 8800, 3003, 0);
        ASSERT_EQ(m_nSite, 0);
        m_sdk.SetLiveTimeOut(m_nSite, 1, 0, 50);
    }

    void StartCamera(int channel, int camera)
    {
        ASSERT_TRUE(m_sdk.SetChannelInfo(channel, m_nSite, camera));
        ASSERT_TRUE(m_sdk.StartChannel(channel, nullptr, nullptr, 1));
    }

    void TearDown() override { m_sdk.Uninitialize(); }

    CSimProcess m_sim;
    CCallLog m_log;
    CNetSDK m_sdk;
    int m_nSite = -1;
};

} // namespace

TEST_F(NetLive, ChannelDeliversStampedPicturesAtItsRate)
{
    Connect();
    m_log.m_bKeepPictures = true;
    StartCamera(0, 0);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(1), kWait));
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_log.WaitFor(LivePictures(16), kWait));
    const auto took = std::chrono::steady_clock::now() - first;
    // Fifteen intervals at ten a second.
    EXPECT_GT(took, std::chrono::milliseconds(1200));
    EXPECT_LT(took, std::chrono::milliseconds(2500));

    const auto calls = m_log.Calls();
    const auto pictures = Live(calls, STATEDEFINE_DATA_IMAGE);
    for (const auto& picture : pictures) {
        EXPECT_EQ(picture.nChannel, 0);
        EXPECT_EQ(picture.nCamera, 0);
        EXPECT_EQ(picture.nWidth, 176);
        EXPECT_EQ(picture.nHeight, -144); // rows top-down
        ASSERT_EQ(picture.picture.size(), 176u * 144u * 3u);
        ASSERT_TRUE(picture.bTime);
        std::string digits;
        ASSERT_TRUE(CStampFont::ReadBgr(picture.picture.data(), 176, 144, false, digits));
        char expected[32];
        std::snprintf(expected, sizeof(expected), "%02d%02d%02d%03d", picture.time.wHour, picture.time.wMinute,
                      picture.time.wSecond, picture.time.wMilliSecond);
        EXPECT_EQ(digits, expected);
        EXPECT_FALSE(picture.bText); // overlay is off
    }
    EXPECT_LT(std::llabs(CivilToMs(pictures.back().time) - NowCivilMs()), 5000);
    // Every form of the live callback sees each picture.
    EXPECT_GE(m_log.Count(ECall::General, STATEDEFINE_DATA_IMAGE), 16);
    EXPECT_GE(m_log.Count(ECall::GeneralEx, STATEDEFINE_DATA_IMAGE), 16);
    // The link's state: connected on channel -1, for the live and the tools callback.
    const auto connected = Live(calls, STATEDEFINE_NET_CONNECTED);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].nChannel, -1);
    EXPECT_EQ(m_log.Count(ECall::Tools, STATEDEFINE_NET_CONNECTED), 1);
    EXPECT_STREQ(m_sdk.GetCameraName(0), "Camera 1");
}

TEST_F(NetLive, PacedCameraIsNeverAheadOfItsRate)
{
    // Thirty a second is a picture every 33 1/3 ms. The recorder stamps a
    // picture when it sends it, never before it is due and at times after:
    // so the longest span of kSpan periods between stamps is the schedule's
    // own, to a millisecond of stamping, however busy the machine.
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig({}, "LiveFps=30\n"), error)) << error;
    m_log.Install(m_sdk);
    m_nSite = m_sdk.AddSiteInfoEx("East", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 3001, 8800, 3003, 0);
    ASSERT_EQ(m_nSite, 0);
    StartCamera(0, 0);
    constexpr int kSpan = 90;
    ASSERT_TRUE(m_log.WaitFor(LivePictures(2 * kSpan + 1), kWait * 4));
    const auto pictures = Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE);
    std::int64_t longest = 0;
    for (std::size_t k = 0; k + kSpan < pictures.size(); ++k) {
        ASSERT_TRUE(pictures[k].bTime && pictures[k + kSpan].bTime);
        longest = std::max(longest, CivilToMs(pictures[k + kSpan].time) - CivilToMs(pictures[k].time));
    }
    EXPECT_GE(longest, kSpan * 1000 / 30 - 2);
}

TEST_F(NetLive, OverlayTextSharedChannelsAndUnusedCameras)
{
    Connect("[Camera3]\nName=Door;Front\n");
    StartCamera(0, 3);
    StartCamera(1, 3);
    StartCamera(2, 5);
    m_sdk.SetTextOverlayMode(1, win::TRUE);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(3, 0), kWait));
    ASSERT_TRUE(m_log.WaitFor(LivePictures(3, 1), kWait));
    ASSERT_TRUE(m_log.WaitFor([](const std::vector<tagCALL>& c) { return !Live(c, STATEDEFINE_NET_NOTUSED).empty(); },
                              kWait));
    const auto calls = m_log.Calls();
    for (const auto& picture : Live(calls, STATEDEFINE_DATA_IMAGE, 0))
        EXPECT_FALSE(picture.bText);
    for (const auto& picture : Live(calls, STATEDEFINE_DATA_IMAGE, 1)) {
        ASSERT_TRUE(picture.bText);
        EXPECT_EQ(picture.strText.substr(0, 6), "CAM04 ");
    }
    const auto unused = Live(calls, STATEDEFINE_NET_NOTUSED);
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused[0].nChannel, 2);
    EXPECT_EQ(unused[0].nCamera, 5);
    EXPECT_STREQ(m_sdk.GetCameraName(1), "Door;Front");

    // A stopped channel gets nothing more; the other one showing that camera goes on.
    m_sdk.StopChannel(0, 1);
    const auto stopped = Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE, 0).size();
    const auto other = Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE, 1).size();
    ASSERT_TRUE(m_log.WaitFor(LivePictures(other + 5, 1), kWait));
    EXPECT_LE(Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE, 0).size(), stopped + 1);
}

TEST_F(NetLive, UnpacedStreamsGoAsFastAsTheLinkTakesThemAndStillObeyStops)
{
    // One picture a second when paced: hundreds within the wait show the
    // pace is off.
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig({}, "LivePace=unpaced\nLiveFps=1\n"), error)) << error;
    m_log.Install(m_sdk);
    m_nSite = m_sdk.AddSiteInfoEx("East", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 3001, 8800, 3003, 0);
    ASSERT_EQ(m_nSite, 0);
    StartCamera(0, 0);
    StartCamera(1, 1);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(200, 0), kWait * 4));
    ASSERT_TRUE(m_log.WaitFor(LivePictures(200, 1), kWait * 4));

    // The recorder's live thread never waits, yet a stop reaches it: the
    // stopped camera's pictures end while the other's go on.
    m_sdk.StopChannel(0, 1);
    auto count = [&](int channel) { return Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE, channel).size(); };
    ASSERT_TRUE(m_log.WaitFor(LivePictures(count(1) + 100, 1), kWait * 4));
    const std::size_t stopped = count(0);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(count(1) + 100, 1), kWait * 4));
    EXPECT_EQ(count(0), stopped);

    // And a start too.
    ASSERT_TRUE(m_sdk.StartChannel(0, nullptr, nullptr, 1));
    ASSERT_TRUE(m_log.WaitFor(LivePictures(stopped + 50, 0), kWait * 4));
}

TEST_F(NetLive, StreamSpeedAndCameraMaskAreHonoured)
{
    Connect();
    m_log.m_bKeepPictures = true;
    // Set before the link is up: kept and sent once it is.
    EXPECT_EQ(m_sdk.RequestNextImageEx(m_nSite, 50, 2), 1);
    StartCamera(0, 0);
    ASSERT_TRUE(m_sim.WaitForLine("SPEED 5 2", kWait));
    ASSERT_TRUE(m_log.WaitFor(LivePictures(3), kWait));
    const auto picture = Live(m_log.Calls(), STATEDEFINE_DATA_IMAGE).back();
    EXPECT_EQ(picture.nWidth, 88);
    EXPECT_EQ(picture.nHeight, -72);

    // Off-page cameras send one key frame a second.
    std::string mask(33, '0');
    EXPECT_EQ(m_sdk.RequestChangeFastOnOffCamera(m_nSite, mask.c_str()), 1);
    ASSERT_TRUE(m_sim.WaitForLine("MASK " + mask, kWait));
    // The recorder stamps each picture when it sends it: the last three come
    // a second apart or more (the fast pictures still on their way are 100 ms
    // apart), whatever the load on this machine.
    const auto slowPictures = [](const std::vector<tagCALL>& calls) {
        const auto pictures = Live(calls, STATEDEFINE_DATA_IMAGE);
        const std::size_t n = pictures.size();
        if (n < 3)
            return false;
        const auto ms = [](const tagCALL& call) {
            const tagFRAME_TIME& t = call.time;
            return ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliSecond;
        };
        return ms(pictures[n - 1]) - ms(pictures[n - 2]) >= 900 && ms(pictures[n - 2]) - ms(pictures[n - 3]) >= 900;
    };
    EXPECT_TRUE(m_log.WaitFor(slowPictures, 4 * kWait));
    EXPECT_EQ(m_sdk.RequestChangeFastOnOffCamera(m_nSite, "0101"), 0);
    mask[4] = 'x';
    EXPECT_EQ(m_sdk.RequestChangeFastOnOffCamera(m_nSite, mask.c_str()), 0);
}

TEST_F(NetLive, VideoLossEventsAndNotices)
{
    Connect("[VideoLoss]\nCamera1=0-60000\n[Events]\nCount=2\nEvent0=100,50,3,8,1\nEvent1=300,51,2,4,0\n"
            "[Faults]\nNotices=60,62\n");
    StartCamera(4, 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Event3, -1, 2, kWait));
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<tagCALL>& c) { return Live(c, STATEDEFINE_DATA_VIDEOLOSS).size() >= 2; }, kWait));
    const auto calls = m_log.Calls();
    EXPECT_TRUE(Live(calls, STATEDEFINE_DATA_IMAGE).empty());
    for (const auto& loss : Live(calls, STATEDEFINE_DATA_VIDEOLOSS)) {
        EXPECT_EQ(loss.nChannel, 4);
        EXPECT_EQ(loss.nCamera, 1);
        EXPECT_FALSE(loss.bTime);
    }
    const auto events2 = m_log.Calls(ECall::Event2);
    const auto events3 = m_log.Calls(ECall::Event3);
    EXPECT_TRUE(events2.empty()) << "each event reaches a client once, through the richer callback";
    ASSERT_EQ(events3.size(), 2u);
    EXPECT_EQ(events3[0].nCode, STATEDEFINE_EVENT_CAMERA);
    EXPECT_EQ(events3[0].event[0], 3);
    EXPECT_EQ(events3[0].event[7], 8);
    EXPECT_EQ(events3[0].event[8], 1);
    EXPECT_EQ(events3[1].nCode, STATEDEFINE_EVENT_INPUT);
    EXPECT_EQ(events3[1].event[7], 4);
    EXPECT_GE(events3[1].event[1], 2024);
    EXPECT_EQ(Live(calls, 60).size(), 1u);
    EXPECT_EQ(Live(calls, 62).size(), 1u);
    EXPECT_EQ(Live(calls, 62)[0].nChannel, -1);
}

TEST_F(NetLive, RelaysPictureValuesAndPtz)
{
    Connect();
    StartCamera(0, 2);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(1), kWait));

    EXPECT_EQ(m_sdk.RequestRelayInfo(0, 5, 1), 1);
    ASSERT_TRUE(m_sim.WaitForLine("RELAY 5 1", kWait));
    EXPECT_EQ(m_sdk.RequestRelayInfo(0, -1, 0), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Tools, STATEDEFINE_TOOLS_RELAYINFO, 2, kWait));
    for (const auto& answer : m_log.Calls(ECall::Tools, STATEDEFINE_TOOLS_RELAYINFO)) {
        ASSERT_EQ(answer.picture.size(), 64u);
        RelayStates states;
        LoadRelayStates(std::span<const win::BYTE, 64>(answer.picture.data(), 64), states);
        EXPECT_EQ(states.nState[5], 1);
        EXPECT_EQ(states.nState[4], 0);
        EXPECT_EQ(answer.nChannel, 0);
        EXPECT_EQ(answer.nCamera, 2);
    }
    EXPECT_EQ(m_sdk.RequestRelayInfo(0, 16, 1), 0);

    const _tagCOLORHEADER values{10, 20, 30, 40};
    EXPECT_EQ(m_sdk.RequestImageInfo(0, &values), 1);
    EXPECT_EQ(m_sdk.RequestImageInfo(0, nullptr), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Tools, STATEDEFINE_TOOLS_IMAGEINFO, 2, kWait));
    for (const auto& answer : m_log.Calls(ECall::Tools, STATEDEFINE_TOOLS_IMAGEINFO))
        EXPECT_EQ(answer.picture, (std::vector<win::BYTE>{10, 20, 30, 40}));

    EXPECT_EQ(m_sdk.RequestPtzCommand(0, 18, 0, 3), 1);
    ASSERT_TRUE(m_sim.WaitForLine("PTZ 2 18 0 3", kWait));
    EXPECT_EQ(m_sdk.RequestPtzCommand(0, 19, 0, 0), 0);
    EXPECT_EQ(m_sdk.RequestPtzCommand(7, 1, 0, 0), 0); // no such channel
}

TEST_F(NetLive, PtzNeedsTheRightAndTheLink)
{
    // A channel whose link is not up yet: refused at once, not queued.
    Connect({}, "operator", "op");
    ASSERT_TRUE(m_sdk.SetChannelInfo(0, m_nSite, 0));
    EXPECT_EQ(m_sdk.RequestPtzCommand(0, 1, 0, 0), 0);
    m_sdk.Uninitialize();
    // A user without the PTZ and picture right.
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig(), error)) << error;
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "viewer", "look", 0, sim.Port(), 0, 0, 0);
    ASSERT_TRUE(sdk.SetChannelInfo(0, site, 0));
    ASSERT_TRUE(sdk.StartChannel(0, nullptr, nullptr, 1));
    ASSERT_TRUE(log.WaitFor(LivePictures(1), kWait));
    EXPECT_EQ(sdk.GetUserAuthority(site, 6), 0);
    EXPECT_EQ(sdk.RequestPtzCommand(0, 1, 0, 0), 0);
    sdk.Uninitialize();
}

TEST_F(NetLive, ListeningToACamerasSound)
{
    Connect();
    StartCamera(0, 0);
    StartCamera(1, 5);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(1), kWait));
    EXPECT_EQ(m_sdk.SetSoundMode(1, 1, 1024, 16), 0); // camera 5 is not in use
    ASSERT_EQ(m_sdk.SetSoundMode(0, 1, 1024, 16), 1);
    ASSERT_TRUE(m_log.WaitForCount(ECall::Sound, STATEDEFINE_DATA_SOUND, 12, kWait));
    ASSERT_EQ(m_sdk.SetSoundMode(0, 0, 1024, 16), 1);
    const auto blocks = m_log.Calls(ECall::Sound, STATEDEFINE_DATA_SOUND);
    std::int64_t sample = 0;
    for (const auto& block : blocks) {
        EXPECT_EQ(block.nChannel, 0);
        ASSERT_EQ(block.picture.size(), 2000u);
        for (std::size_t i = 0; i < 1000; ++i) {
            const auto value = static_cast<std::int16_t>(block.picture[2 * i] | (block.picture[2 * i + 1] << 8));
            ASSERT_EQ(value, CClipGenerator::ToneSample(sample++)) << i;
        }
    }
    // Sound off: the blocks already on their way arrive, then no more. No
    // event marks "no more", so two short looks stand for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = m_log.Count(ECall::Sound, STATEDEFINE_DATA_SOUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_log.Count(ECall::Sound, STATEDEFINE_DATA_SOUND), after);
}

TEST_F(NetLive, OversizedPicturesAreDroppedAndTheLinkStays)
{
    Connect("[Faults]\nOversizeEvery=3\n");
    StartCamera(0, 0);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(12), kWait));
    for (const auto& call : m_log.Calls()) {
        EXPECT_LE(call.nWidth, 720);
        EXPECT_LE(std::abs(call.nHeight), 576);
    }
    EXPECT_EQ(m_log.Count(ECall::GeneralEx2, STATEDEFINE_NET_DISCONNECTED), 0);
}

TEST_F(NetLive, DroppedLinkIsReportedAndComesBack)
{
    Connect("[Faults]\nDropAfterMs=600\nDropCount=1\n");
    StartCamera(0, 0);
    ASSERT_TRUE(m_sim.WaitForLine("DROP admin", kWait));
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<tagCALL>& c) { return Live(c, STATEDEFINE_NET_CONNECTED).size() >= 2; },
        kWait));
    // Site lost, then disconnected, then connected again, and pictures after it.
    std::vector<int> codes;
    for (const auto& call : m_log.Calls())
        if (call.kind == ECall::GeneralEx2 && call.nCode != STATEDEFINE_DATA_IMAGE)
            codes.push_back(call.nCode);
    EXPECT_EQ(codes, (std::vector<int>{110, 3, 111, 110}));
    const auto calls = m_log.Calls();
    ASSERT_TRUE(m_log.WaitFor(
        [n = Live(calls, STATEDEFINE_DATA_IMAGE).size()](const std::vector<tagCALL>& c) {
            return Live(c, STATEDEFINE_DATA_IMAGE).size() >= n + 3;
        },
        kWait));
    EXPECT_EQ(m_log.Count(ECall::Tools, STATEDEFINE_NET_DISCONNECTED), 1);
    EXPECT_EQ(m_log.Count(ECall::Tools, STATEDEFINE_NET_CONNECTED), 2);
    ASSERT_TRUE(m_sim.WaitForLine("LOGIN admin ok", kWait)); // the second log-in
}

TEST_F(NetLive, SilentLinkTimesOutAndReconnects)
{
    Connect("[Faults]\nStallAfterFrames=5\n");
    m_sdk.SetLiveTimeOut(m_nSite, 1, 0, 10); // a second of silence
    StartCamera(0, 0);
    ASSERT_TRUE(m_log.WaitFor(
        [](const std::vector<tagCALL>& c) { return Live(c, STATEDEFINE_NET_CONNECTED).size() >= 2; }, kWait));
    // Five pictures, then silence, then the site is lost; the new session
    // stalls after five more of its own.
    std::vector<int> codes;
    for (const auto& call : m_log.Calls())
        if (call.kind == ECall::GeneralEx2)
            codes.push_back(call.nCode);
    const auto lost = std::find(codes.begin(), codes.end(), STATEDEFINE_NET_SITELOST);
    ASSERT_NE(lost, codes.end());
    EXPECT_EQ(std::count(codes.begin(), lost, STATEDEFINE_DATA_IMAGE), 5);
    ASSERT_GE(codes.end() - lost, 3);
    EXPECT_EQ(*(lost + 1), STATEDEFINE_NET_DISCONNECTED);
    EXPECT_EQ(*(lost + 2), STATEDEFINE_NET_CONNECTED);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), STATEDEFINE_NET_SITELOST), 1);
}

TEST_F(NetLive, MethodTwoSitesFindTheirAddressAtTheIpServer)
{
    std::string error;
    ASSERT_TRUE(m_sim.Start(BasicConfig("[IpServer]\nCount=1\nName0=dvr-east,127.0.0.1\n"), error)) << error;
    m_log.Install(m_sdk);
    const std::string server = "127.0.0.1:" + std::to_string(m_sim.Port());
    m_sdk.SetRegisterServer(server.c_str(), "viewer7", 0);
    ASSERT_TRUE(m_sdk.StartNotify());
    ASSERT_TRUE(m_sim.WaitForLine("REGISTER viewer7 127.0.0.1", kWait));
    const int site = m_sdk.AddSiteInfoEx("East", "dvr-east", "admin", "s3cret", 2, m_sim.Port(), 0, 0, 0, 0);
    const int unknown = m_sdk.AddSiteInfoEx("West", "dvr-west", "admin", "s3cret", 2, m_sim.Port(), 0, 0, 0, 0);
    char address[50];
    std::memset(address, 'x', sizeof(address));
    ASSERT_EQ(m_sdk.RequestConnectIpFromServer(site, address), 1);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(m_sdk.RequestConnectIpFromServer(unknown, address), 0);
    ASSERT_TRUE(m_sdk.SetChannelInfo(0, site, 0));
    ASSERT_TRUE(m_sdk.StartChannel(0, nullptr, nullptr, 1));
    ASSERT_TRUE(m_log.WaitFor(LivePictures(1), kWait));
    m_sdk.StopNotify();
}

TEST(NetLiveCoded, CodedAndRecordedLivePicturesAreDecoded)
{
    struct Case {
        const char* pictures;
        bool bRecordedStamps; // the stamp shows the recording's time, not now
    } cases[] = {{"synthetic", false}, {"recorded", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        std::string error;
        ASSERT_TRUE(WriteRecording("live.mp4", SmallPlan(0), error)) << error;
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(BasicConfig({}, std::string("Pictures=") + c.pictures + "\n"), error))
            << error;
        CCallLog log;
        log.m_bKeepPictures = true;
        CNetSDK sdk;
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
        ASSERT_TRUE(sdk.SetChannelInfo(0, site, 0));
        ASSERT_TRUE(sdk.StartChannel(0, nullptr, nullptr, 1));
        ASSERT_TRUE(log.WaitFor(LivePictures(12), kWait));
        sdk.Uninitialize();
        const auto pictures = Live(log.Calls(), STATEDEFINE_DATA_IMAGE);
        EXPECT_EQ(pictures.front().nFrameKind, 1); // a stream starts with a key frame
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture.chCodec, 'E');
            EXPECT_FALSE(picture.frame.empty());
            ASSERT_EQ(picture.picture.size(), 176u * 144u * 3u);
            std::string digits;
            ASSERT_TRUE(CStampFont::ReadBgr(picture.picture.data(), 176, 144, picture.nHeight > 0, digits));
            if (c.bRecordedStamps)
                EXPECT_EQ(digits.substr(0, 4), "1000");
            else
                EXPECT_LT(std::abs(std::stoi(digits.substr(4, 2)) - picture.time.wSecond) % 59, 2) << digits;
            EXPECT_LT(std::llabs(CivilToMs(picture.time) - NowCivilMs()), 10000);
        }
    }
}

TEST_F(NetLive, SpeakingSendsTheMicrophoneToTheRecorder)
{
    auto wave = std::make_shared<win::CFakeWaveBackend>(1, 1);
    win::SetWaveBackend(wave);
    Connect();
    StartCamera(0, 2);
    ASSERT_TRUE(m_log.WaitFor(LivePictures(1), kWait));
    ASSERT_EQ(m_sdk.SetSoundMode(0, 2, 1024, 16), 1);
    ASSERT_TRUE(wave->IsInOpen());
    EXPECT_EQ(wave->LastInFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(wave->LastInFormat().wBitsPerSample, 16);
    // Nine blocks of 1024 samples reach the recorder's speaker of camera 2.
    const std::vector<win::BYTE> block(2048, 0x22);
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(WaitUntilQueued(*wave));
        ASSERT_TRUE(wave->FillNextIn(block.data(), static_cast<win::DWORD>(block.size())));
    }
    ASSERT_TRUE(m_sim.WaitForLine("SPEAK 2 16384", kWait));
    // Listening only: the microphone closes.
    ASSERT_EQ(m_sdk.SetSoundMode(0, 1, 1024, 16), 1);
    EXPECT_FALSE(wave->IsInOpen());
    EXPECT_EQ(m_sdk.SetSoundMode(0, 2, 1024, 8), 0);

    // Without a microphone speaking is refused and the recorder goes quiet again.
    wave->SetDeviceCounts(1, 0);
    EXPECT_EQ(m_sdk.SetSoundMode(0, 3, 1024, 16), 0);
    ASSERT_TRUE(m_sim.WaitForLine("SOUND 2 0", kWait));
    m_sdk.Uninitialize();
    win::SetWaveBackend(nullptr);
}

namespace {

// The live callbacks of many cameras, in the order they ran, with the
// compressed frame of each picture and the thread that delivered it.
struct tagLANELOG {
    struct tagENTRY {
        int nCode = 0;
        int nChannel = -1;
        std::thread::id thread;
        std::vector<win::BYTE> frame;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<tagENTRY> entries;
    int nPictures = 0;
    int nInside = 0;
    int nMostInside = 0; // callbacks running at once, at most
    // Long enough for the other lanes to come in meanwhile.
    std::chrono::microseconds sleep{200};
};

void OnLaneCall(void* owner, int, int code, int channel, int, int, int, const win::BYTE*, int, const tagFRAME_TIME*,
                int, const tagTEXT_HEADER*, const char*, const win::BYTE* frame, int frameLength, char, int)
{
    auto* log = static_cast<tagLANELOG*>(owner);
    tagLANELOG::tagENTRY entry{code, channel, std::this_thread::get_id(), {}};
    if (code == STATEDEFINE_DATA_IMAGE && frame && frameLength > 0)
        entry.frame.assign(frame, frame + frameLength);
    {
        std::lock_guard lock(log->mutex);
        log->nMostInside = std::max(log->nMostInside, ++log->nInside);
    }
    std::this_thread::sleep_for(log->sleep);  // the client's own work in the callback
    {
        std::lock_guard lock(log->mutex);
        --log->nInside;
        log->entries.push_back(std::move(entry));
        if (code == STATEDEFINE_DATA_IMAGE)
            ++log->nPictures;
    }
    log->cv.notify_all();
}

// The compressed video frames of a clip below the data root, in order.
std::vector<std::vector<win::BYTE>> ClipFrames(const std::string& name)
{
    std::vector<std::vector<win::BYTE>> frames;
    CClipFileReader reader;
    if (!reader.Open(testsupport::Root() + "/drives/d/rec/" + name))
        return frames;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagSAVEPARAM param{};
    for (bool ok = reader.ReadFirst(&param, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&param, payload.data(), nullptr, nullptr))
        if (param.byAudio == CLIP_RECORD_VIDEO)
            frames.emplace_back(payload.begin(), payload.begin() + param.dwLength);
    return frames;
}

} // namespace

TEST(NetLiveLanes, ManyUnpacedCamerasGetEveryPictureInOrderEachOnOneThread)
{
    // Sixteen cameras' recordings sent as fast as the link takes them, a
    // fixed number of pictures each (counted per camera: a camera started
    // late still gets its share): every one arrives, each camera's in the
    // recording's order, each camera on one thread, the cameras on as many
    // threads as the site has lanes for them.
    constexpr int kCameras = 16;
    constexpr int kEach = 40;
    constexpr int kTotal = kCameras * kEach;
    std::vector<std::vector<std::vector<win::BYTE>>> expected(kCameras);
    std::string error;
    for (int camera = 0; camera < kCameras; ++camera) {
        const std::string name = "cam" + std::to_string(camera) + ".mp4";
        ASSERT_TRUE(WriteRecording(name, SmallPlan(camera), error)) << error;
        expected[camera] = ClipFrames(name);
        ASSERT_EQ(expected[camera].size(), 20u);
    }
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(BasicConfig("", "LivePace=unpaced\nPictures=recorded\nUnusedCameras=31\nLiveFrames=" +
                                              std::to_string(kEach) + "\n"),
                          error))
        << error;
    tagLANELOG log;
    CNetSDK sdk;
    ASSERT_TRUE(StartLiveSite(sdk, &log, OnLaneCall, sim.Port(), kCameras));
    {
        std::unique_lock lock(log.mutex);
        ASSERT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(30), [&] { return log.nPictures >= kTotal; }))
            << log.nPictures << " of " << kTotal;
    }
    sdk.Uninitialize();

    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.nPictures, kTotal);
    // The site's state comes first, before any picture.
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.front().nCode, STATEDEFINE_NET_CONNECTED);
    EXPECT_EQ(log.entries.front().nChannel, -1);
    std::map<int, int> next; // channel -> index into its recording
    std::map<int, std::thread::id> threadOf;
    std::set<std::thread::id> threads;
    for (const auto& entry : log.entries) {
        if (entry.nCode != STATEDEFINE_DATA_IMAGE)
            continue;
        ASSERT_GE(entry.nChannel, 0);
        ASSERT_LT(entry.nChannel, kCameras);
        const auto& frames = expected[entry.nChannel];
        int& index = next[entry.nChannel];
        ASSERT_EQ(entry.frame, frames[index % frames.size()]) << "channel " << entry.nChannel << " picture " << index;
        ++index;
        const auto [it, first] = threadOf.emplace(entry.nChannel, entry.thread);
        EXPECT_EQ(it->second, entry.thread) << "channel " << entry.nChannel;
        threads.insert(entry.thread);
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kCameras));
    const int lanes = std::min(CSiteLink::LaneCount(), kCameras);
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(lanes));
    if (lanes > 1) {
        EXPECT_GT(log.nMostInside, 1);
    }
}

// Large raw pictures (1.2 MB each) from two cameras sent as fast as the link
// takes them, until the recorder has sent kBigPictures: the queue would pass
// the live backlog within a few dozen of them if the reading never paused.
constexpr int kBigPictures = 120;

std::string BigUnpacedPicturesConfig()
{
    return BasicConfig("[Faults]\nStallAfterFrames=" + std::to_string(kBigPictures) + "\n",
                       "LivePace=unpaced\nLiveWidth=704\nLiveHeight=576\n");
}

TEST(NetLiveLanes, SlowCallbacksLoseNoPictureOfAnUnpacedRecorder)
{
    // Callbacks slower than the recorder, but never stuck: the reading waits
    // for them, so nothing is dropped.
    std::string error;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(BigUnpacedPicturesConfig(), error)) << error;
    tagLANELOG log;
    log.sleep = std::chrono::milliseconds(15);
    CNetSDK sdk;
    ASSERT_TRUE(StartLiveSite(sdk, &log, OnLaneCall, sim.Port(), 2));
    std::unique_lock lock(log.mutex);
    EXPECT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(120), [&] { return log.nPictures >= kBigPictures; }))
        << log.nPictures << " of " << kBigPictures << " pictures delivered";
    lock.unlock();
    sdk.Uninitialize();
}

namespace {

// The first picture's callback stays busy until released.
struct tagHELDLOG {
    std::mutex mutex;
    std::condition_variable cv;
    bool bHeld = false;
    bool bRelease = false;
    int nPictures = 0;
};

void OnHeldCall(void* owner, int, int code, int, int, int, int, const win::BYTE*, int, const tagFRAME_TIME*, int,
                const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    if (code != STATEDEFINE_DATA_IMAGE)
        return;
    auto* log = static_cast<tagHELDLOG*>(owner);
    std::unique_lock lock(log->mutex);
    ++log->nPictures;
    if (!log->bHeld) {
        log->bHeld = true;
        log->cv.notify_all();
        log->cv.wait(lock, [&] { return log->bRelease; });
    }
    log->cv.notify_all();
}

} // namespace

TEST(NetLiveLanes, AStuckCallbackDoesNotHoldTheReading)
{
    // A callback that stays busy (a box open in the window) no longer holds
    // the link once the pause is over: the reading goes on, the pictures
    // past the live backlog are dropped, and pictures come again once the
    // callback returns.
    std::string error;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(BigUnpacedPicturesConfig(), error)) << error;
    tagHELDLOG log;
    CNetSDK sdk;
    ASSERT_TRUE(StartLiveSite(sdk, &log, OnHeldCall, sim.Port(), 2));
    {
        std::unique_lock lock(log.mutex);
        ASSERT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(20), [&] { return log.bHeld; }));
    }
    // The recorder gets every picture out while the callback is still busy:
    // the reading went on.
    const bool bAllSent = sim.WaitForLine("STALLED ", 120000);
    std::unique_lock lock(log.mutex);
    log.bRelease = true;
    log.cv.notify_all();
    ASSERT_TRUE(bAllSent) << "the recorder could not send its pictures while the callback was busy";
    const int atRelease = log.nPictures;
    EXPECT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(20), [&] { return log.nPictures > atRelease + 10; }))
        << "pictures stopped after the callback returned";
    // Quiet: nothing more is on its way.
    const auto settled = [&] {
        int before = -1;
        while (before != log.nPictures) {
            before = log.nPictures;
            log.cv.wait_for(lock, std::chrono::milliseconds(500));
        }
        return log.nPictures;
    };
    EXPECT_LT(settled(), kBigPictures) << "the reading waited for the stuck callback instead of dropping";
    lock.unlock();
    sdk.Uninitialize();
}

TEST(NetLiveLanes, TheSitesStateWaitsForThePicturesQueuedBeforeIt)
{
    // Pictures pile up behind slow callbacks when the link drops: those of
    // the old link all come before its end is reported, none after it until
    // the link is back.
    std::string error;
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(BasicConfig("[Faults]\nDropAfterFrames=200\nDropCount=1\n", "LivePace=unpaced\n"), error))
        << error;
    tagLANELOG log;
    log.sleep = std::chrono::milliseconds(1);
    CNetSDK sdk;
    ASSERT_TRUE(StartLiveSite(sdk, &log, OnLaneCall, sim.Port(), 8));
    const auto connectedTwice = [&] {
        return std::count_if(log.entries.begin(), log.entries.end(), [](const auto& e) {
                   return e.nCode == STATEDEFINE_NET_CONNECTED;
               }) >= 2;
    };
    {
        std::unique_lock lock(log.mutex);
        ASSERT_TRUE(log.cv.wait_for(lock, std::chrono::seconds(30), connectedTwice));
    }
    sdk.Uninitialize();
    std::lock_guard lock(log.mutex);
    bool bDown = false;
    int before = 0, between = 0;
    for (const auto& entry : log.entries) {
        if (entry.nCode == STATEDEFINE_NET_SITELOST || entry.nCode == STATEDEFINE_NET_DISCONNECTED)
            bDown = true;
        else if (entry.nCode == STATEDEFINE_NET_CONNECTED && bDown)
            break;
        else if (entry.nCode == STATEDEFINE_DATA_IMAGE)
            ++(bDown ? between : before);
    }
    EXPECT_TRUE(bDown);
    EXPECT_GT(before, 0);
    EXPECT_EQ(between, 0);
}
