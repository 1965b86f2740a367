// The simulated recorder as a program: its command line, its port, how it
// ends, and its refusals of unusable configurations.

#include "SimHarness.h"

#include "ChildProcess.h"

#include "TempRoot.h"
#include "wire/TcpSocket.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "UserRegistry.h"

#include <cstring>

using namespace felvorntest;

namespace {

struct SimRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

SimRun RunSim(const QStringList& args, int timeoutMs = 10000)
{
    QProcess process;
    process.start(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/recorder-sim"), args);
    SimRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.nExit = process.exitCode();
    run.strOut = process.readAllStandardOutput().toStdString();
    run.strErr = process.readAllStandardError().toStdString();
    return run;
}

} // namespace

TEST(RecorderSim, EndsAfterItsIdleLimitWithoutConnections)
{
    testsupport::WriteFile("drives/c/recorder-sim.ini", BasicConfig({}, "Recordings=\n"));
    const auto start = std::chrono::steady_clock::now();
    const SimRun run = RunSim({"--idle-limit", "1"});
    EXPECT_EQ(run.nExit, 0);
    EXPECT_NE(run.strOut.find("PORT "), std::string::npos);
    EXPECT_NE(run.strOut.find("IDLE"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RecorderSim, SigtermEndsItWhileALibraryIsConnected)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig(), error)) << error;
    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
    ASSERT_TRUE(sdk.SetChannelInfo(0, site, 0));
    ASSERT_TRUE(sdk.StartChannel(0, nullptr, nullptr, 1));
    ASSERT_TRUE(log.WaitForCount(ECall::GeneralEx2, STATEDEFINE_DATA_IMAGE, 3, 5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The library hears of it.
    ASSERT_TRUE(log.WaitForCount(ECall::GeneralEx2, STATEDEFINE_NET_SITELOST, 1, 5000));
    sdk.Uninitialize();
}

TEST(RecorderSim, ListensOnTheGivenPortOfLoopbackOnly)
{
    int port;
    {
        felvorn::CTcpListener probe;
        ASSERT_TRUE(probe.Listen(0));
        port = probe.Port();
    }
    testsupport::WriteFile("drives/c/recorder-sim.ini", BasicConfig({}, "Recordings=\n"));
    QProcess process;
    process.start(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/recorder-sim"),
                  {"--port", QString::number(port), "--idle-limit", "5"});
    ASSERT_TRUE(process.waitForStarted(5000));
    const std::string line = testsupport::ReadChildLine(process, 5000);
    EXPECT_EQ(line, "PORT " + std::to_string(port));
    felvorn::CTcpSocket socket;
    EXPECT_TRUE(socket.Connect("127.0.0.1", port, 2000));
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
}

TEST(RecorderSim, RefusesUnusableCommandLinesAndConfigurations)
{
    struct Case {
        const char* what;
        QStringList args;
        const char* config; // null: none written
        int nExit;
        const char* message;
    } cases[] = {
        {"unknown option", {"--bogus", "1"}, nullptr, 2, "usage"},
        {"port out of range", {"--port", "70000"}, nullptr, 2, "usage"},
        {"a named configuration that is not there", {"--config", "/nonexistent/sim.ini", "--idle-limit", "1"},
         nullptr, 1, "cannot read the configuration"},
        {"too many cameras", {"--idle-limit", "1"}, "[Recorder]\nCameraCount=40\n", 1, "CameraCount"},
        {"malformed user", {"--idle-limit", "1"}, "[Users]\nCount=1\nUser0=admin\n", 1, "User0"},
        {"picture too large", {"--idle-limit", "1"}, "[Recorder]\nLiveWidth=1024\n", 1, "Camera0"},
        {"missing recordings", {"--idle-limit", "1"}, "[Recorder]\nRecordings=D:\\none\n", 1, "no recordings folder"},
        {"bad event", {"--idle-limit", "1"}, "[Events]\nCount=1\nEvent0=100,70,0,0,0\n", 1, "Event0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.config)
            testsupport::WriteFile("drives/c/recorder-sim.ini", c.config);
        else
            std::filesystem::remove(testsupport::Root() + "/drives/c/recorder-sim.ini");
        const SimRun run = RunSim(c.args);
        EXPECT_EQ(run.nExit, c.nExit);
        EXPECT_NE((run.strErr + run.strOut).find(c.message), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strOut.find("PORT"), std::string::npos);
    }
}

// A new user can try the simulator before writing any configuration: it
// serves a default recorder whose users are the registry's, and says so.
TEST(RecorderSim, WithoutAConfigurationServesADefaultRecorderWithTheRegistrysUsers)
{
    USERINFO demo{};
    std::strcpy(demo.szName, "demo");
    std::strcpy(demo.szPassword, "pw-of-demo");
    for (int r = 0; r < 7; ++r)
        demo.nRights[r] = 1;
    for (int& channel : demo.nChannels)
        channel = 1;
    {
        CUserRegistry registry;
        registry.SetAllUsers(0);
        ASSERT_EQ(registry.ExportUsers(&demo, 1, 16), 1);
    }
    std::filesystem::remove(testsupport::Root() + "/drives/c/recorder-sim.ini");
    QProcess process;
    process.start(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/recorder-sim"), {"--idle-limit", "20"});
    ASSERT_TRUE(process.waitForStarted(5000));
    const std::string line = testsupport::ReadChildLine(process, 5000);
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));
    const std::string said = process.readAllStandardError().toStdString();
    EXPECT_NE(said.find("default recorder"), std::string::npos) << said;

    CCallLog log;
    CNetSDK sdk;
    log.Install(sdk);
    const int site = sdk.AddSiteInfo("a", "127.0.0.1", "demo", "pw-of-demo", 0, port, 0, 0, 0);
    ASSERT_TRUE(sdk.SetChannelInfo(0, site, 15));
    ASSERT_TRUE(sdk.StartChannel(0, nullptr, nullptr, 1));
    EXPECT_TRUE(log.WaitForCount(ECall::GeneralEx2, STATEDEFINE_DATA_IMAGE, 2, 10000))
        << "the demo user sees the sixteenth camera's pictures";
    sdk.Uninitialize();
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
}

TEST(RecorderSim, WarnsOfAConfigurationOthersCanRead)
{
    testsupport::WriteFile("drives/c/recorder-sim.ini", BasicConfig({}, "Recordings=\n"));
    const std::string path = testsupport::Root() + "/drives/c/recorder-sim.ini";
    for (mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const SimRun run = RunSim({"--idle-limit", "1"});
        EXPECT_EQ(run.nExit, 0);
        EXPECT_EQ(run.strErr.find("can be read by others") != std::string::npos, mode == 0644) << run.strErr;
    }
}

// Names from the wire are printed, but a peer cannot make lines of its own:
// control characters come out escaped, so the only PORT line is the
// simulator's and no LOGIN line says ok for a login that never happened.
TEST(RecorderSim, NamesFromTheWireCannotForgeLines)
{
    using namespace felvorn;
    const std::string evil = std::string("evil\nPORT 1\nLOGIN admin ok\r\x01");
    const std::string shown = "evil\\nPORT 1\\nLOGIN admin ok\\r\\x01";
    struct Case {
        EPurpose purpose;
        std::string expected; // the line the name ends up in
    };
    for (const Case& c : {Case{EPurpose::IpServer, "REGISTER " + shown + " 127.0.0.1"},
                          Case{EPurpose::Recorder, "LOGIN " + shown + " refused"}}) {
        SCOPED_TRACE(c.expected);
        CSimProcess sim;
        std::string error;
        ASSERT_TRUE(sim.Start(BasicConfig(), error)) << error;
        CTcpSocket socket;
        ASSERT_TRUE(socket.Connect("127.0.0.1", sim.Port(), 5000));
        tagMSGHELLO hello;
        hello.purpose = c.purpose;
        hello.strUser = evil;
        ASSERT_TRUE(socket.SendAll(MakeMessage(EMsg::Hello, 0, hello), 5000));
        if (c.purpose == EPurpose::IpServer) {
            tagMSGNAME name;
            name.strName = evil;
            ASSERT_TRUE(socket.SendAll(MakeMessage(EMsg::IpsRegister, 1, name), 5000));
        } else {
            tagWIREHEADER header;
            std::vector<win::BYTE> payload;
            ASSERT_EQ(socket.ReadMessage(header, payload, 5000, 5000), ERecv::Ok);
            ASSERT_EQ(header.type, EMsg::Challenge);
            tagMSGAUTH auth;
            ASSERT_TRUE(socket.SendAll(MakeMessage(EMsg::Auth, 0, auth), 5000));
        }
        const std::string prefix = c.expected.substr(0, c.expected.find(' ') + 1);
        std::string line;
        ASSERT_TRUE(sim.WaitForLine(prefix, 5000, &line));
        EXPECT_EQ(line, c.expected);
        socket.Close();
        EXPECT_EQ(sim.Stop(), 0);
        int ports = 0;
        for (const std::string& printed : sim.Lines()) {
            ports += printed.rfind("PORT ", 0) == 0;
            EXPECT_NE(printed, "LOGIN admin ok");
        }
        EXPECT_EQ(ports, 1);
    }
}

namespace {

// A client that connects and says hello as a user, and then nothing; it
// holds the connection until it goes out of scope. Ready once the simulator
// has answered the hello with its challenge.
struct tagHELLOONLY {
    felvorn::CTcpSocket socket;
    bool Open(int port)
    {
        using namespace felvorn;
        if (!socket.Connect("127.0.0.1", port, 5000))
            return false;
        tagMSGHELLO hello;
        hello.strUser = "admin";
        if (!socket.SendAll(MakeMessage(EMsg::Hello, 0, hello), 5000))
            return false;
        tagWIREHEADER header;
        std::vector<win::BYTE> payload;
        return socket.ReadMessage(header, payload, 5000, 5000) == ERecv::Ok && header.type == EMsg::Challenge;
    }
};

// Opens nCount such peers; false (with the failing one named) when the
// simulator does not answer one with its challenge.
::testing::AssertionResult OpenHelloPeers(int port, int nCount, std::vector<std::unique_ptr<tagHELLOONLY>>& peers)
{
    for (int i = 0; i < nCount; ++i) {
        peers.push_back(std::make_unique<tagHELLOONLY>());
        if (!peers.back()->Open(port))
            return ::testing::AssertionFailure() << "peer " << i << " got no challenge";
    }
    return ::testing::AssertionSuccess();
}

// A real client logged in through the library for the object's life.
struct tagUSER {
    CCallLog log;
    CNetSDK sdk;
    ~tagUSER() { sdk.Uninitialize(); }
    // How its search session's log-in ended (114 ready, 999 busy, 111 the
    // link dropped, ...), or -1 when it did not end.
    int LogIn(int port, int timeoutMs = 15000)
    {
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, port, 0, 0, 0);
        if (site < 0 || !sdk.StartSearch(site, nullptr, nullptr))
            return -1;
        // The codes that end a log-in; others (110 the link is up, ...) come
        // on the way.
        auto ended = [](const std::vector<tagCALL>& calls) {
            return std::find_if(calls.begin(), calls.end(), [](const tagCALL& c) {
                return c.kind == ECall::Search &&
                       (c.nCode == STATEDEFINE_NET_READY || c.nCode == STATEDEFINE_NET_UNKNOWNERROR ||
                        (c.nCode >= STATEDEFINE_NET_DISCONNECTED && c.nCode <= STATEDEFINE_NET_NOAUTHORITY));
            });
        };
        if (!log.WaitFor([&](const std::vector<tagCALL>& calls) { return ended(calls) != calls.end(); }, timeoutMs))
            return -1;
        const std::vector<tagCALL> calls = log.Calls();
        return ended(calls)->nCode;
    }
};

// How many of the descriptor numbers below nLimit a process has open: all
// of them when it has run out (descriptors it inherited above the limit are
// not counted).
int OpenDescriptorsBelow(qint64 pid, int nLimit)
{
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        count += std::atoi(it->path().filename().c_str()) < nLimit;
    return count;
}

int LogInOnce(int port)
{
    tagUSER user;
    return user.LogIn(port);
}

} // namespace

// Peers that know no password cannot lock the users out: a session slot is
// taken by a log-in that succeeds, not by a hello.
TEST(RecorderSim, PeersThatOnlySayHelloTakeNoSession)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig({}, "MaxSessions=4\n"), error)) << error;
    // Twice as many as there are sessions, each answered with a challenge.
    std::vector<std::unique_ptr<tagHELLOONLY>> peers;
    ASSERT_TRUE(OpenHelloPeers(sim.Port(), 8, peers));
    // Users log in while those wait for their time-out, as many as there
    // are sessions; one more is busy.
    std::vector<std::unique_ptr<tagUSER>> users;
    for (int i = 0; i < 4; ++i) {
        users.push_back(std::make_unique<tagUSER>());
        EXPECT_EQ(users.back()->LogIn(sim.Port()), STATEDEFINE_NET_READY) << "log-in " << i;
    }
    EXPECT_EQ(LogInOnce(sim.Port()), STATEDEFINE_NET_UNKNOWNERROR);
    EXPECT_TRUE(sim.WaitForLine("LOGIN admin busy", 5000));
}

// Connections that have not logged in are bounded on their own: one over
// MaxPending is closed at once, and a place that frees up takes the next.
TEST(RecorderSim, ConnectionsStillLoggingInAreBounded)
{
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig({}, "MaxPending=3\n"), error)) << error;
    std::vector<std::unique_ptr<tagHELLOONLY>> peers;
    ASSERT_TRUE(OpenHelloPeers(sim.Port(), 3, peers));
    // The fourth is accepted and closed before anything is read from it.
    felvorn::CTcpSocket fourth;
    ASSERT_TRUE(fourth.Connect("127.0.0.1", sim.Port(), 5000));
    felvorn::tagWIREHEADER header;
    std::vector<win::BYTE> payload;
    EXPECT_EQ(fourth.ReadMessage(header, payload, 5000, 5000), felvorn::ERecv::Closed);
    EXPECT_TRUE(sim.WaitForLine("PENDING full", 5000));
    // One waiting peer goes: once the simulator has closed its end, a user
    // gets its place.
    const int open = OpenDescriptorsBelow(sim.Pid(), 1 << 20);
    peers.pop_back();
    QDeadlineTimer closed(10000);
    while (OpenDescriptorsBelow(sim.Pid(), 1 << 20) >= open && !closed.hasExpired())
        QThread::msleep(10); // the simulator's own state; nothing to wait on
    EXPECT_EQ(LogInOnce(sim.Port()), STATEDEFINE_NET_READY);
}

namespace {

// The processor time a process has used so far (user and system), from
// /proc/PID/stat; negative when it cannot be read.
std::chrono::milliseconds CpuTime(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::chrono::milliseconds(-1);
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // The fields after the name start at the third; utime is the 14th.
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::chrono::milliseconds(-1);
    return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

} // namespace

// Out of descriptors, the simulator rests instead of polling the listener
// over and over, and a log-in is served once descriptors are free again.
TEST(RecorderSim, RestsWhileOutOfDescriptors)
{
    constexpr int kLimit = 40;
    CSimProcess sim;
    sim.SetOpenFileLimit(kLimit);
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig({}, "MaxPending=1024\n"), error)) << error;
    // Silent connections, more than the simulator has descriptors for.
    std::vector<std::unique_ptr<felvorn::CTcpSocket>> silent;
    for (int i = 0; i < 2 * kLimit; ++i) {
        silent.push_back(std::make_unique<felvorn::CTcpSocket>());
        ASSERT_TRUE(silent.back()->Connect("127.0.0.1", sim.Port(), 5000)) << i;
    }
    QDeadlineTimer full(10000);
    while (OpenDescriptorsBelow(sim.Pid(), kLimit) < kLimit && !full.hasExpired())
        QThread::msleep(10); // the simulator's own state; nothing to wait on
    ASSERT_EQ(OpenDescriptorsBelow(sim.Pid(), kLimit), kLimit) << "the simulator never ran out of descriptors";

    // While they last (each silent connection holds its descriptor for the
    // 5-second log-in time-out), the simulator must use next to no processor
    // time. The window proves that nothing happens, so it is kept short.
    const auto cpuBefore = CpuTime(sim.Pid());
    const auto wallBefore = std::chrono::steady_clock::now();
    QThread::msleep(1500);
    const auto cpu = CpuTime(sim.Pid()) - cpuBefore;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallBefore);
    ASSERT_GE(cpuBefore.count(), 0);
    EXPECT_LT(cpu * 10, wall) << cpu.count() << " ms of processor time in " << wall.count() << " ms";
    EXPECT_TRUE(sim.WaitForLine("ACCEPT paused: no descriptors left", 5000));

    // The peers go: their descriptors come free, and a user logs in.
    silent.clear();
    EXPECT_EQ(LogInOnce(sim.Port()), STATEDEFINE_NET_READY);
}
