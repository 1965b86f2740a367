// Connecting and logging in to the simulated recorder over loopback.

#include "SimHarness.h"
#include "wire/TcpSocket.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace felvorntest;

namespace {

struct LoginCase {
    const char* what;
    const char* user;
    const char* password;
    const char* extraSections;
    const char* recorderKeys;
    std::vector<int> expected; // search codes in order
    int nBoardType;            // learnt at log-in, or -1
    int nRight6;               // GetUserAuthority(site, 6)
};

// Connected, then cameras 5 and 7 and the sixteen above the recorder's 16 not
// in use, then ready.
std::vector<int> Connected()
{
    std::vector<int> codes = {110};
    codes.insert(codes.end(), 18, 99);
    codes.push_back(114);
    return codes;
}

} // namespace

TEST(NetLogin, SearchSessionCodesByCredentialsAndRights)
{
    const LoginCase cases[] = {
        {"right password", "admin", "s3cret", "", "", Connected(), 2, 1},
        {"right password and security code", "admin", "s3cret", "", "SecurityCode=1234\n", Connected(), 2, 1},
        {"wrong password", "admin", "S3cret", "", "", {112}, -1, -1},
        {"unknown user", "nobody", "s3cret", "", "", {112}, -1, -1},
        {"logged in without the search right", "viewer", "look", "", "", {113}, 2, 0},
        {"wrong security code", "admin", "s3cret", "", "SecurityCode=4242\n", {112}, -1, -1},
        {"recorder refuses everyone", "admin", "s3cret", "[Faults]\nNoAuthority=1\n", "", {113}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSimProcess sim;
        std::string error;
        const std::string config = BasicConfig(c.extraSections, c.recorderKeys);
        ASSERT_TRUE(sim.Start(config, error)) << error;
        CCallLog log;
        CNetSDK sdk;
        log.Install(sdk);
        sdk.SetSecurity(1234);
        const int site = sdk.AddSiteInfo("127.0.0.1", "127.0.0.1", c.user, c.password, 0, sim.Port(), 3001, 8800, 3003);
        ASSERT_EQ(site, 0);
        ASSERT_TRUE(sdk.StartSearch(site, nullptr, nullptr));
        ASSERT_TRUE(log.WaitForCount(ECall::Search, -1, static_cast<int>(c.expected.size()), 5000));
        // Nothing more comes after a refusal (no retry until asked again). A
        // retry would follow at once; no event marks its absence, so a short
        // look stands for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<int> codes;
        for (const auto& call : log.Calls(ECall::Search))
            codes.push_back(call.nCode);
        EXPECT_EQ(codes, c.expected);
        // Both search callbacks see the same codes.
        EXPECT_EQ(log.Count(ECall::Search2, -1), static_cast<int>(c.expected.size()));
        if (c.expected.front() == 110) {
            // Cameras 5 and 7 and those above the recorder's 16 are not used.
            std::vector<int> unused;
            for (const auto& call : log.Calls(ECall::Search, 99))
                unused.push_back(call.nCamera);
            EXPECT_EQ(unused.front(), 5);
            EXPECT_EQ(unused[1], 7);
            EXPECT_EQ(unused.back(), 31);
            EXPECT_EQ(sdk.GetMainNetworkVersion(site), 1005);
        }
        EXPECT_EQ(sdk.GetBoardType(site), c.nBoardType);
        EXPECT_EQ(sdk.GetUserAuthority(site, 6), c.nRight6);
        sdk.Uninitialize();
    }
}

TEST(NetLogin, NoPasswordOnTheWireOrInTheRecorderLog)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig(), error)) << error;
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
    sdk.StartSearch(site, nullptr, nullptr);
    ASSERT_TRUE(log.WaitForCount(ECall::Search, 114, 1, 5000));
    ASSERT_TRUE(sim.WaitForLine("LOGIN admin ok", 2000));
    sdk.Uninitialize();
    for (const auto& line : sim.Lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// A recorder serves a bounded number of clients: one more log-in is refused,
// and a slot that frees up takes the next log-in.
TEST(NetLogin, ARecorderFullOfSessionsRefusesTheNextLogIn)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig({}, "MaxSessions=2\n"), error)) << error;
    auto start = [&](CNetSDK& sdk, CCallLog& log) {
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
        ASSERT_EQ(site, 0);
        ASSERT_TRUE(sdk.StartSearch(site, nullptr, nullptr));
    };
    CNetSDK first, second, third;
    CCallLog firstLog, secondLog, thirdLog;
    start(first, firstLog);
    start(second, secondLog);
    ASSERT_TRUE(firstLog.WaitForCount(ECall::Search, 114, 1, 10000));
    ASSERT_TRUE(secondLog.WaitForCount(ECall::Search, 114, 1, 10000));
    start(third, thirdLog);
    ASSERT_TRUE(thirdLog.WaitForCount(ECall::Search, -1, 1, 10000));
    EXPECT_EQ(thirdLog.Calls(ECall::Search).front().nCode, 999);
    EXPECT_TRUE(sim.WaitForLine("LOGIN admin busy", 5000));
    EXPECT_EQ(thirdLog.Count(ECall::Search, 110), 0);

    // One client goes: its slot takes the next log-in.
    first.Uninitialize();
    ASSERT_TRUE(sim.WaitForLine("LOGOUT admin", 10000));
    CNetSDK fourth;
    CCallLog fourthLog;
    start(fourth, fourthLog);
    EXPECT_TRUE(fourthLog.WaitForCount(ECall::Search, 114, 1, 10000));
    fourth.Uninitialize();
    third.Uninitialize();
    second.Uninitialize();
}

TEST(NetLogin, AddSiteRefusalsAndNumbering)
{
    CNetSDK sdk;
    // Before Initialize there is nowhere to report to.
    EXPECT_LT(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0), 0);
    CCallLog log;
    log.Install(sdk);
    EXPECT_LT(sdk.AddSiteInfo("a", "", "u", "p", 0, 3000, 0, 0, 0), 0);
    EXPECT_LT(sdk.AddSiteInfo("a", nullptr, "u", "p", 0, 3000, 0, 0, 0), 0);
    EXPECT_LT(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 0, 0, 0, 0), 0);
    EXPECT_LT(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 3, 3000, 0, 0, 0), 0);
    EXPECT_EQ(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0), 0);
    EXPECT_EQ(sdk.AddSiteInfoEx("b", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0, 0), 1);
    EXPECT_EQ(sdk.AddSiteInfo("c", "127.0.0.1", nullptr, nullptr, 0, 3000, 0, 0, 0), 2);
    // Unknown sites and channels answer with refusals, not crashes.
    EXPECT_EQ(sdk.RequestDateTable(7, 2024, 5), 0);
    EXPECT_EQ(sdk.RequestSearch(-1, 2024, 5, 17, 10, 0, 0, nullptr, nullptr, 0, 0, 1, 3, 1), 0);
    EXPECT_EQ(sdk.RequestPtzCommand(1151, 1, 0, 0), 0);
    EXPECT_EQ(sdk.RequestPtzCommand(5000, 1, 0, 0), 0);
    EXPECT_STREQ(sdk.GetCameraName(-3), "");
    EXPECT_FALSE(sdk.SetChannelInfo(0, 9, 0));
    EXPECT_FALSE(sdk.SetChannelInfo(0, 0, 32));
    EXPECT_FALSE(sdk.SetChannelInfo(NET_MAX_CHANNELS, 0, 0));
    EXPECT_FALSE(sdk.StartChannel(3, nullptr, nullptr, 1)); // no site for it
    // Numbering starts again after Uninitialize.
    sdk.Uninitialize();
    log.Install(sdk);
    EXPECT_EQ(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0), 0);
}

TEST(NetLogin, UnreachableRecorderReportsDisconnectedOnce)
{
    // A port nothing listens on: take one and let it go.
    int port;
    {
        felvorn::CTcpListener listener;
        ASSERT_TRUE(listener.Listen(0));
        port = listener.Port();
    }
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, port, 0, 0, 0);
    sdk.StartSearch(site, nullptr, nullptr);
    ASSERT_TRUE(log.WaitForCount(ECall::Search, 111, 1, 5000));
    // Retries go on quietly. A listener on the port now sees them: one that
    // finds the peer closing at once fails as one that finds no listener
    // does, and the second retry comes only after the first was handled.
    felvorn::CTcpListener listener;
    ASSERT_TRUE(listener.Listen(port));
    for (int retry = 0; retry < 2; ++retry) {
        const int fd = listener.Accept(15000);
        ASSERT_GE(fd, 0) << "retry " << retry << " never came";
        ::close(fd);
    }
    EXPECT_EQ(log.Count(ECall::Search, -1), 1);
    sdk.Uninitialize();
}

TEST(NetLogin, UninitializeRightAfterAddingSitesNeverHangs)
{
    // The connection threads are just starting when the sites go again; a
    // wake-up lost between their test of the stop flag and their sleep would
    // leave Uninitialize waiting for ever.
    CCallLog log;
    CNetSDK sdk;
    for (int round = 0; round < 300; ++round) {
        log.Install(sdk);
        for (int site = 0; site < 4; ++site)
            ASSERT_EQ(sdk.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0), site);
        sdk.Uninitialize();
    }
}
