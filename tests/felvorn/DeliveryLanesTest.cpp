// The lanes a site's deliveries wait in: each lane and the ordered line keep
// their order, an ordered item keeps its place among all items, lanes run
// side by side, nothing is lost or handed out twice, and a stop wakes every
// waiting thread.

#include "DeliveryLanes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Lanes = CDeliveryLanes<int>;
constexpr int kOrdered = Lanes::ORDERED;

// One thread per lane and one for the ordered line, each delivering with
// `deliver` until the lanes stop.
class CTakers {
public:
    CTakers(Lanes& lanes, std::function<void(int lane, int item)> deliver) : m_lanes(lanes)
    {
        for (int lane = kOrdered; lane < lanes.LaneCount(); ++lane)
            m_vThreads.emplace_back([this, lane, deliver] {
                int item = 0;
                while (m_lanes.Take(lane, item)) {
                    deliver(lane, item);
                    m_lanes.Done(lane);
                }
            });
    }
    ~CTakers() { Join(); }
    void Join()
    {
        m_lanes.Stop();
        for (auto& thread : m_vThreads)
            if (thread.joinable())
                thread.join();
    }

private:
    Lanes& m_lanes;
    std::vector<std::thread> m_vThreads;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(DeliveryLanes, EveryItemOnceInItsLanesOrderAndOrderedItemsKeepTheirPlaceAmongAll)
{
    // Items are numbered in the order queued; each one's delivery is
    // stamped with a shared clock when it starts and when it ends.
    constexpr int kItems = 6000;
    constexpr int kLanes = 4;
    std::vector<int> lanesOf(kItems);
    std::mt19937 random(7);
    for (int& lane : lanesOf)
        lane = random() % 20 == 0 ? kOrdered : static_cast<int>(random() % kLanes);

    std::atomic<long> clock{0};
    std::vector<std::atomic<long>> starts(kItems), ends(kItems);
    std::vector<std::atomic<int>> times(kItems);
    std::vector<std::atomic<int>> wrongLane(kItems);
    std::atomic<int> delivered{0};
    Lanes lanes(kLanes);
    CTakers takers(lanes, [&](int lane, int item) {
        starts[item] = ++clock;
        ++times[item];
        if (lane != lanesOf[item])
            ++wrongLane[item];
        // A little work now and then, so that lanes fall behind each other.
        if (item % 7 == 0)
            std::this_thread::yield();
        ends[item] = ++clock;
        ++delivered;
    });
    for (int item = 0; item < kItems; ++item)
        ASSERT_TRUE(lanes.Push(lanesOf[item], item, 10));
    ASSERT_TRUE(WaitUntil([&] { return delivered == kItems; }));
    takers.Join();

    EXPECT_EQ(lanes.QueuedBytes(), 0u);
    std::vector<long> lastEndOfLane(kLanes + 1, 0);
    long lastOrderedEnd = 0;
    int lastOrdered = -1;
    for (int item = 0; item < kItems; ++item) {
        ASSERT_EQ(times[item], 1) << item;
        ASSERT_EQ(wrongLane[item], 0) << item;
        const int lane = lanesOf[item];
        if (lane == kOrdered) {
            // Everything queued before it has ended before it starts ...
            for (int before = lastOrdered + 1; before < item; ++before)
                ASSERT_LT(ends[before], starts[item]) << before << " before " << item;
            lastOrdered = item;
            lastOrderedEnd = ends[item];
            ASSERT_GT(starts[item], lastEndOfLane[kLanes]);
            lastEndOfLane[kLanes] = ends[item];
        } else {
            // ... everything after it starts after it ends, and a lane
            // delivers one item after the other.
            ASSERT_GT(starts[item], lastOrderedEnd) << item;
            ASSERT_GT(starts[item], lastEndOfLane[lane]) << item;
            lastEndOfLane[lane] = ends[item];
        }
    }
}

TEST(DeliveryLanes, LanesDeliverSideBySide)
{
    // Lane 0's item waits for lane 1's to begin: with one lane after the
    // other it would wait in vain.
    Lanes lanes(2);
    std::atomic<bool> secondStarted{false};
    std::atomic<bool> firstSawSecond{false};
    std::atomic<int> delivered{0};
    CTakers takers(lanes, [&](int lane, int) {
        if (lane == 0)
            firstSawSecond = WaitUntil([&] { return secondStarted.load(); });
        else
            secondStarted = true;
        ++delivered;
    });
    lanes.Push(0, 0, 0);
    lanes.Push(1, 1, 0);
    ASSERT_TRUE(WaitUntil([&] { return delivered == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(firstSawSecond);
}

TEST(DeliveryLanes, AnOrderedItemWaitsForABusyLaneAndHoldsBackTheLanesAfterIt)
{
    Lanes lanes(2);
    std::atomic<bool> release{false};
    std::mutex mutex;
    std::vector<int> log;
    CTakers takers(lanes, [&](int, int item) {
        if (item == 0)
            WaitUntil([&] { return release.load(); });
        std::lock_guard lock(mutex);
        log.push_back(item);
    });
    lanes.Push(0, 0, 0);        // blocks in its callback
    lanes.Push(kOrdered, 1, 0); // must wait for it
    lanes.Push(1, 2, 0);        // another lane, queued after the ordered item
    lanes.Push(0, 3, 0);
    // Time for a wrong order to show (nothing marks "not taken"): a short
    // look; the order checked below does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(log.empty());
    }
    release = true;
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return log.size() == 4;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(log[0], 0);
    EXPECT_EQ(log[1], 1);
    // The two lanes after it, in either order.
    EXPECT_TRUE((log[2] == 2 && log[3] == 3) || (log[2] == 3 && log[3] == 2));
}

TEST(DeliveryLanes, ErasedOrderedItemsFreeTheLanesAndTheirBytes)
{
    Lanes lanes(2);
    lanes.Push(kOrdered, 100, 1000);
    lanes.Push(0, 1, 10);
    lanes.Push(kOrdered, 200, 1000);
    lanes.Push(1, 2, 10);
    EXPECT_EQ(lanes.QueuedBytes(), 2020u);
    lanes.EraseOrderedIf([](int item) { return item == 100; });
    EXPECT_EQ(lanes.QueuedBytes(), 1020u);
    // Lane 0's item no longer waits for an ordered item before it; lane 1's
    // still does.
    int item = 0;
    ASSERT_TRUE(lanes.Take(0, item));
    EXPECT_EQ(item, 1);
    lanes.Done(0);
    ASSERT_TRUE(lanes.Take(kOrdered, item));
    EXPECT_EQ(item, 200);
    lanes.Done(kOrdered);
    ASSERT_TRUE(lanes.Take(1, item));
    EXPECT_EQ(item, 2);
    lanes.Done(1);
    EXPECT_EQ(lanes.QueuedBytes(), 0u);
}

TEST(DeliveryLanes, StopWakesTakersAndTheWriterWaitingForRoom)
{
    Lanes lanes(3);
    lanes.Push(kOrdered, 1, 500);
    lanes.Push(2, 2, 500);
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    // Lane 2's item waits behind the ordered one nobody takes; lanes 0 and 1
    // have nothing; the writer waits for room under 100 bytes.
    for (int lane : {0, 1, 2})
        threads.emplace_back([&, lane] {
            int item = 0;
            EXPECT_FALSE(lanes.Take(lane, item));
            ++ended;
        });
    threads.emplace_back([&] {
        lanes.WaitForRoom(100);
        ++ended;
    });
    lanes.Stop();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ended, 4);
    EXPECT_TRUE(lanes.IsStopped());
    EXPECT_FALSE(lanes.Push(0, 3, 1));
    int item = 0;
    EXPECT_FALSE(lanes.Take(kOrdered, item));
}

TEST(DeliveryLanes, TakingMakesRoomForTheWriter)
{
    Lanes lanes(1);
    lanes.Push(0, 1, 300);
    lanes.Push(0, 2, 300);
    std::atomic<bool> roomy{false};
    std::thread writer([&] {
        lanes.WaitForRoom(400);
        roomy = true;
    });
    int item = 0;
    ASSERT_TRUE(lanes.Take(0, item));
    lanes.Done(0);
    writer.join();
    EXPECT_TRUE(roomy);
    EXPECT_EQ(lanes.QueuedBytes(), 300u);
}

TEST(DeliveryLanes, AWriterWaitsForRoomOnlyAsLongAsItSays)
{
    using std::chrono::milliseconds;
    Lanes lanes(1);
    lanes.Push(0, 1, 300);
    lanes.Push(0, 2, 300);
    // Nobody takes: the time runs out.
    EXPECT_FALSE(lanes.WaitForRoomFor(400, milliseconds(50)));
    EXPECT_TRUE(lanes.WaitForRoomFor(700, milliseconds(0)));
    // Two writers with different limits: each wakes when its own is reached.
    std::atomic<int> woken{0};
    std::thread low([&] {
        EXPECT_TRUE(lanes.WaitForRoomFor(200, milliseconds(10000)));
        ++woken;
    });
    std::thread high([&] {
        EXPECT_TRUE(lanes.WaitForRoomFor(400, milliseconds(10000)));
        ++woken;
    });
    int item = 0;
    ASSERT_TRUE(lanes.Take(0, item)); // 300 left: room for the high one only
    lanes.Done(0);
    high.join();
    EXPECT_EQ(woken, 1);
    ASSERT_TRUE(lanes.Take(0, item)); // empty
    lanes.Done(0);
    low.join();
    EXPECT_EQ(woken, 2);
}

TEST(DeliveryLanes, ASlowTakerThatKeepsTakingIsWaitedForPastTheTimeOut)
{
    // A callback slowed by a busy machine is not a stuck one: as long as
    // items keep being taken, the writer waits for its room, however long
    // the whole takes.
    using std::chrono::milliseconds;
    Lanes lanes(1);
    constexpr int kItems = 20;
    for (int i = 0; i < kItems; ++i)
        lanes.Push(0, i, 100);
    std::thread taker([&] {
        int item = 0;
        for (int i = 0; i < kItems; ++i) {
            std::this_thread::sleep_for(milliseconds(40)); // the callback's own work
            ASSERT_TRUE(lanes.Take(0, item));
            lanes.Done(0);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(lanes.WaitForRoomFor(150, milliseconds(400)));
    EXPECT_LT(lanes.QueuedBytes(), 150u);
    taker.join();
    // The whole took longer than one time-out: the waiting went on.
    EXPECT_GT(std::chrono::steady_clock::now() - start, milliseconds(400));
}

TEST(DeliveryLanes, AHungryLaneLetsTheWriterGoOnUpToItsOwnLimit)
{
    // Lane 0's taker is busy with an item and more wait behind it; lane 1
    // has nothing. The writer, past its limit, may go on for lane 1 up to the
    // hungry limit, and one waiting is woken once a lane turns hungry.
    using std::chrono::milliseconds;
    Lanes lanes(2);
    std::mutex mutex;
    std::condition_variable cv;
    bool release[2] = {false, false};
    int taken[2] = {0, 0};
    std::vector<std::thread> takers;
    for (int lane = 0; lane < 2; ++lane)
        takers.emplace_back([&, lane] {
            int item = 0;
            while (lanes.Take(lane, item)) {
                std::unique_lock lock(mutex);
                ++taken[lane];
                cv.notify_all();
                cv.wait(lock, [&] { return release[lane]; });
                lock.unlock();
                lanes.Done(lane);
            }
        });
    const auto takenOn = [&](int lane, int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return taken[lane] >= n; });
    };
    ASSERT_TRUE(lanes.Push(0, 1, 100));
    ASSERT_TRUE(takenOn(0, 1));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(lanes.Push(0, 2 + i, 100));
    ASSERT_TRUE(WaitUntil([&] { return lanes.HungryLanes() == 1; }));

    EXPECT_FALSE(lanes.WaitForRoomFor(300, milliseconds(50)));
    EXPECT_TRUE(lanes.WaitForRoomFor(300, milliseconds(0), 1000));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(lanes.Push(0, 10 + i, 100));
    EXPECT_FALSE(lanes.WaitForRoomFor(300, milliseconds(50), 1000)); // 1000 queued: the hungry limit too

    // Lane 1 busy: nobody is hungry, the writer waits; once lane 1 is done
    // and waits again with nothing queued, the writer goes on.
    ASSERT_TRUE(lanes.Push(1, 100, 100));
    ASSERT_TRUE(takenOn(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return lanes.HungryLanes() == 0; }));
    // 1000 bytes of lane 0 still queued; let the writer wait below 1100.
    std::atomic<int> result{-1};
    std::thread writer([&] { result = lanes.WaitForRoomFor(300, milliseconds(10000), 1100) ? 1 : 0; });
    EXPECT_FALSE(WaitUntil([&] { return result.load() >= 0; }, milliseconds(100)));
    {
        std::lock_guard lock(mutex);
        release[1] = true;
    }
    cv.notify_all();
    writer.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(lanes.HungryLanes(), 1);

    lanes.Stop();
    {
        std::lock_guard lock(mutex);
        release[0] = release[1] = true;
    }
    cv.notify_all();
    for (auto& taker : takers)
        taker.join();
}
