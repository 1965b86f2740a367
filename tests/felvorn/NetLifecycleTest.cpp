// The library's life cycle under running callbacks: no callback after
// Uninitialize returns, no deadlock when callbacks block or call back in,
// and a second session on the same object.

#include "SimHarness.h"

#include "Windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <fstream>

#include <unistd.h>

using namespace felvorntest;

namespace {

constexpr int kWait = 5000;

struct LiveState {
    std::atomic<int> nInside{0};
    std::atomic<int> nCalls{0};
    std::atomic<bool> bReturned{false}; // Uninitialize has returned
    std::atomic<int> nLate{0};          // callbacks that began after that
    std::atomic<int> nSleepMs{0};
    std::function<void()> fnInside;
};

void OnPicture(void* owner, int, int code, int, int, int, int, const win::BYTE*, int, const tagFRAME_TIME*, int,
               const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    auto* state = static_cast<LiveState*>(owner);
    if (state->bReturned)
        ++state->nLate;
    ++state->nInside;
    ++state->nCalls;
    if (code == STATEDEFINE_DATA_IMAGE) {
        if (state->nSleepMs)  // the client's own work in the callback
            std::this_thread::sleep_for(std::chrono::milliseconds(state->nSleepMs));
        if (state->fnInside)
            state->fnInside();
    }
    --state->nInside;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// After the library is closed nothing may call back; no event marks "never",
// so a short look stands for it (a callback already under way when the
// library returned is seen within it).
void LookForLateCallbacks()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

class NetLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_sim.Start(BasicConfig(), error)) << error;
    }

    // Two sites on the one recorder, each with two cameras live.
    void StartLive(CNetSDK& sdk, LiveState& state)
    {
        sdk.Initialize(&state);
        sdk.SetGeneralProcEx2(OnPicture);
        for (int site = 0; site < 2; ++site) {
            ASSERT_EQ(sdk.AddSiteInfo("s", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 0, 0, 0), site);
            ASSERT_TRUE(StartLiveChannels(sdk, site, 2, site * 2));
        }
    }

    CSimProcess m_sim;
};

} // namespace

TEST_F(NetLifecycle, UninitializeWhileCallbacksRunLeavesNoneBehind)
{
    LiveState state;
    state.nSleepMs = 30;
    CNetSDK sdk;
    StartLive(sdk, state);
    ASSERT_TRUE(WaitUntil([&] { return state.nCalls > 10 && state.nInside > 0; }, kWait));
    const auto start = std::chrono::steady_clock::now();
    sdk.Uninitialize();
    state.bReturned = true;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(state.nInside, 0);
    LookForLateCallbacks();
    EXPECT_EQ(state.nLate, 0);
}

TEST_F(NetLifecycle, UninitializeDuringHeavyUnpacedDeliveryLeavesNoneBehind)
{
    // Sixteen cameras as fast as the link takes them: many delivery threads
    // busy at once and a full backlog when the library is closed.
    std::string error;
    CSimProcess fast;
    ASSERT_TRUE(fast.Start(BasicConfig({}, "LivePace=unpaced\n"), error)) << error;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        LiveState state;
        CNetSDK sdk;
        ASSERT_TRUE(StartLiveSite(sdk, &state, OnPicture, fast.Port(), 16));
        ASSERT_TRUE(WaitUntil([&] { return state.nCalls > 100 * (round + 1); }, kWait * 2));
        const auto start = std::chrono::steady_clock::now();
        sdk.Uninitialize();
        state.bReturned = true;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(state.nInside, 0);
        LookForLateCallbacks();
        EXPECT_EQ(state.nLate, 0);
    }
}

TEST_F(NetLifecycle, UninitializeFromInsideACallbackReturnsAndStopsDelivery)
{
    auto state = std::make_unique<LiveState>();
    auto sdk = std::make_unique<CNetSDK>();
    std::atomic<bool> bDone{false};
    std::atomic<int> nInnerCalls{0};
    state->fnInside = [&] {
        if (bDone.exchange(true))
            return;
        // As a client that logs out from its picture callback and throws
        // the library away there.
        sdk->Uninitialize();
        nInnerCalls = state->nCalls.load();
        state->bReturned = true;
    };
    StartLive(*sdk, *state);
    ASSERT_TRUE(WaitUntil([&] { return state->bReturned.load(); }, kWait));
    ASSERT_TRUE(WaitUntil([&] { return state->nInside == 0; }, kWait));
    sdk.reset();
    LookForLateCallbacks();
    EXPECT_EQ(state->nLate, 0);
}

TEST_F(NetLifecycle, CallbackSendingToTheClosingWindowThreadDoesNotDeadlock)
{
    // The window thread owns a window; a callback sends to it synchronously,
    // while that thread sits in Uninitialize.
    std::atomic<int> nHandled{0};
    const win::HWND hwnd = win::RegisterTopLevelWindow("NetLifecycle", "NetLifecycleClass",
                                                       [&](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
                                                           ++nHandled;
                                                           return win::LRESULT{1};
                                                       });
    ASSERT_NE(hwnd, 0);
    LiveState state;
    std::atomic<bool> bSending{false};
    state.fnInside = [&] {
        bSending = true;
        // Long enough that the window thread is inside Uninitialize when the
        // send starts; the test holds whichever comes first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        win::SendMessageA(hwnd, 0x0400, 0, 0);
    };
    CNetSDK sdk;
    StartLive(sdk, state);
    ASSERT_TRUE(WaitUntil([&] { return bSending.load(); }, kWait));
    sdk.Uninitialize();
    state.bReturned = true;
    EXPECT_GE(nHandled, 1);
    EXPECT_EQ(state.nInside, 0);
    LookForLateCallbacks();
    EXPECT_EQ(state.nLate, 0);
    win::UnregisterWindow(hwnd);
}

TEST_F(NetLifecycle, SecondSessionOnTheSameObject)
{
    // The search client logs in again on its one library object.
    CCallLog log;
    CNetSDK sdk;
    for (int round = 0; round < 3; ++round) {
        log.Clear();
        log.Install(sdk);
        const int site = sdk.AddSiteInfo("a", "127.0.0.1", "admin", "s3cret", 0, m_sim.Port(), 0, 0, 0);
        ASSERT_EQ(site, 0);
        ASSERT_TRUE(sdk.StartSearch(site, nullptr, nullptr));
        ASSERT_TRUE(log.WaitForCount(ECall::Search, STATEDEFINE_NET_READY, 1, kWait)) << round;
        sdk.StopSearch(site);
        sdk.Uninitialize();
        const int count = static_cast<int>(log.Calls().size());
        LookForLateCallbacks();
        EXPECT_EQ(static_cast<int>(log.Calls().size()), count);
    }
}

TEST_F(NetLifecycle, DestroyingWithoutUninitializeStopsEverything)
{
    LiveState state;
    state.nSleepMs = 10;
    {
        CNetSDK sdk;
        StartLive(sdk, state);
        ASSERT_TRUE(WaitUntil([&] { return state.nCalls > 5; }, kWait));
    }
    state.bReturned = true;
    LookForLateCallbacks();
    EXPECT_EQ(state.nLate, 0);
}

namespace {

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct FloodState {
    std::atomic<bool> bRelease{false};
    std::atomic<int> nCalls{0};
};

void OnBusyState(void* owner, int, int, int, int, int, int, const win::BYTE*, int, const tagFRAME_TIME*, int,
                 const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    auto* state = static_cast<FloodState*>(owner);
    ++state->nCalls;
    while (!state->bRelease)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

// A recorder floods the link with state messages while the client sits in a
// callback. Each queued message counts against the backlog, small ones too,
// so the library stops reading (the recorder's sending stalls) instead of
// queueing millions of them.
TEST(NetLifecycleFlood, StateFloodWhileACallbackIsBusyStopsTheReading)
{
    constexpr int kFlood = 3000000; // 63 MB on the wire
    CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BasicConfig("[Faults]\nStatusFlood=" + std::to_string(kFlood) + "\n"), error)) << error;
    FloodState state;
    CNetSDK sdk;
    sdk.Initialize(&state);
    sdk.SetGeneralProcEx2(OnBusyState);
    const std::size_t before = ResidentBytes();
    const int site = sdk.AddSiteInfo("s", "127.0.0.1", "admin", "s3cret", 0, sim.Port(), 0, 0, 0);
    ASSERT_TRUE(StartLiveChannels(sdk, site, 1));
    std::string line;
    const bool bEnded = sim.WaitForLine("FLOOD ", 60000, &line);
    const std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    state.bRelease = true;
    sdk.Uninitialize();
    ASSERT_TRUE(bEnded) << "the recorder never finished its flood";
    EXPECT_GE(state.nCalls, 1);
    const int sent = std::stoi(line.substr(6));
    EXPECT_LT(sent, kFlood) << "the library read the whole flood while its callback was busy";
    EXPECT_LT(grown, std::size_t{96} << 20) << "the queue grew by " << (grown >> 20) << " MB";
}
