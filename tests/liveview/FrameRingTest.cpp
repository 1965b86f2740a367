/*
 * Checks the ring that queues live pictures between the thread that receives them and the window
 * that shows them. The first test covers the plain arithmetic: how many pictures are queued and
 * when the next one may be released. The following ones stop the pacing thread and call Put, Pop
 * and PopExchange by hand, so the slot indexes and the ownership of buffers can be followed step
 * by step. The last one lets the thread run: it posts, a window thread pops the picture and
 * answers with Delivered, and StopThread must work even while an answer is outstanding.
 */
#include "engine/FrameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The weekday is set to a non-zero value on purpose: a popped item is expected to carry 0 there.
win::SYSTEMTIME Time(int second)
{
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 6;
    t.wDayOfWeek = 3;
    t.wSecond = static_cast<win::WORD>(second);
    return t;
}

// Three bytes per pixel without row padding, all of one value, so a single byte tells which
// picture a buffer holds.
std::vector<win::BYTE> Picture(int w, int h, win::BYTE value)
{
    return std::vector<win::BYTE>(static_cast<std::size_t>(w * h * 3), value);
}

} // namespace

TEST(FrameRingRuleTest, QueuedThresholdAndRelease)
{
    struct QueueCase {
        int put, get, queued;
    };
    // The distance from get to put, wrapped at 50: put 2 and get 5 give 2 - 5 + 50 = 47. Equal
    // indexes count as full, 50, and not as empty; whether a slot holds a picture is decided
    // elsewhere.
    for (auto c : {QueueCase{5, 2, 3}, QueueCase{2, 5, 47}, QueueCase{0, 0, 50}, QueueCase{7, 7, 50},
                   QueueCase{0, 49, 1}}) {
        EXPECT_EQ(CFrameRing::Queued(c.put, c.get, 50), c.queued) << c.put << "/" << c.get;
    }
    // The values fit 1000 / rate - 2 cut to whole milliseconds: 40 - 2 = 38, and 3.125 - 2 gives
    // 1. A rate of 0 gives 0 and not a division by zero.
    EXPECT_EQ(CFrameRing::Threshold(25.0f), 38);
    EXPECT_EQ(CFrameRing::Threshold(0.0f), 0);
    EXPECT_EQ(CFrameRing::Threshold(320.0f), 1);

    struct ReleaseCase {
        int queued;
        long long elapsed;
        float rate;
        bool release;
    };
    // A picture goes out once 4 * queued + elapsed + 1 reaches the threshold, so a fuller ring
    // waits less. With one queued at rate 25, 32 ms gives 37 and waits, 33 ms gives 38 and
    // releases.
    const ReleaseCase cases[] = {
        {1, 32, 25.0f, false}, {1, 33, 25.0f, true},  // 4 + 33 + 1 >= 38
        {10, 0, 25.0f, true},                         // 40 ms discount
        {50, 0, 25.0f, true},  {0, 0, 0.0f, true},    // no rate: no waiting
        {1, 0, 5.0f, false},   {1, 193, 5.0f, true},  // threshold 198
    };
    for (const ReleaseCase& c : cases)
        EXPECT_EQ(CFrameRing::Release(c.queued, 50, c.elapsed, c.rate), c.release)
            << c.queued << " queued, " << c.elapsed << " ms, rate " << c.rate;
}

TEST(FrameRingTest, SlotsWrapFirstPictureIsPassedOverAndClearStartsAgain)
{
    CFrameRing ring;
    ring.Resize(4);
    ring.StopThread(); // driven by hand here
    const auto pic = Picture(4, 2, 9);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ring.Put(Time(i), i, 4, 2, pic.data(), 0, i, 1));
    EXPECT_EQ(ring.PutIndex(), 3);
    int camera = -1;
    // TakeFirst reports the camera and moves the get index on but leaves slot 0 marked as full,
    // which the overwrite count further down depends on.
    ASSERT_TRUE(ring.TakeFirst(nullptr, &camera));
    EXPECT_EQ(camera, 0);
    EXPECT_EQ(ring.GetIndex(), 1) << "the first picture is passed over";
    EXPECT_FALSE(ring.TakeFirst(nullptr, &camera));

    tagRINGITEM item;
    // Pop is told no buffer size, so the caller has to bring the full LIVE_PICTURE_BYTES.
    std::vector<win::BYTE> buffer(LIVE_PICTURE_BYTES);
    ASSERT_TRUE(ring.Pop(&item, buffer.data()));
    EXPECT_EQ(item.nCamera, 1);
    EXPECT_EQ(item.time.wDayOfWeek, 0);
    EXPECT_EQ(buffer[0], 9);
    ASSERT_TRUE(ring.Pop(&item, buffer.data()));
    EXPECT_EQ(item.nCamera, 2);
    EXPECT_FALSE(ring.Pop(&item, buffer.data())) << "slot 3 is empty";
    // A Pop that finds an empty slot leaves the get index alone, so the next Put into slot 3 is
    // not missed.
    EXPECT_EQ(ring.GetIndex(), 3);

    // Two more puts wrap the put index and overwrite the full slot 0.
    ring.Put(Time(3), 3, 4, 2, pic.data(), 0, 3, 1);
    ring.Put(Time(4), 4, 4, 2, pic.data(), 0, 0, 1);
    EXPECT_EQ(ring.PutIndex(), 1);
    EXPECT_EQ(ring.Overwrites(), 1u);
    ASSERT_TRUE(ring.Pop(&item, buffer.data()));
    EXPECT_EQ(item.nCamera, 3);
    ASSERT_TRUE(ring.Pop(&item, buffer.data()));
    EXPECT_EQ(item.nCamera, 4);

    // Both indexes return to 0, so the next Put lands just where the next Pop looks.
    ring.Clear();
    EXPECT_EQ(ring.PutIndex(), 0);
    EXPECT_EQ(ring.GetIndex(), 0);
    ring.Put(Time(5), 5, 4, 2, pic.data(), 0, 5, 1);
    ASSERT_TRUE(ring.Pop(&item, buffer.data())) << "after a clear slot 0 is shown";
    EXPECT_EQ(item.nCamera, 5);
}

// Popping by exchange hands over the slot's own buffer, and the buffer given
// in its place serves the slot's next picture: a slot refilled later never
// writes into a picture already handed out.
TEST(FrameRingTest, PopExchangeHandsOverTheSlotsBufferAndTakesTheCallers)
{
    CFrameRing ring;
    ring.Resize(2);
    ring.StopThread();
    const auto first = Picture(4, 2, 7);
    const auto second = Picture(4, 2, 8);
    // The negative height must come back unchanged with the item; only its amount counts for the
    // picture's size.
    ASSERT_TRUE(ring.Put(Time(0), 1, 4, -2, first.data(), 0, 1, 1));
    ASSERT_TRUE(ring.Put(Time(1), 2, 4, -2, second.data(), 0, 1, 1));

    std::unique_ptr<win::BYTE[]> buffer; // none yet: one is made for the slot
    tagRINGITEM item;
    ASSERT_TRUE(ring.PopExchange(&item, buffer));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(item.nCamera, 1);
    EXPECT_EQ(item.nHeight, -2);
    EXPECT_EQ(buffer[0], 7);
    // A plain pointer beside the owner: it stays valid only as long as buffer is not given away in
    // another exchange.
    const win::BYTE* handed = buffer.get();

    // Slot 0 is filled again while the first picture is still held.
    ASSERT_TRUE(ring.Put(Time(2), 3, 4, -2, second.data(), 0, 1, 1));
    EXPECT_EQ(handed[0], 7) << "the picture handed out stays as it was";

    std::unique_ptr<win::BYTE[]> other = std::make_unique<win::BYTE[]>(LIVE_PICTURE_BYTES);
    const win::BYTE* given = other.get();
    // Slot 1 gives its picture to other and keeps the given buffer for later.
    ASSERT_TRUE(ring.PopExchange(&item, other));
    EXPECT_EQ(item.nCamera, 2);
    EXPECT_EQ(other[0], 8);
    // Slot 0 holds camera 3 by now. It receives the buffer that came from slot 1, so given still
    // lies in slot 1.
    ASSERT_TRUE(ring.PopExchange(&item, other));
    EXPECT_EQ(item.nCamera, 3);
    EXPECT_EQ(other[0], 8);
    // The buffer given in exchange serves slot 1's next picture.
    ASSERT_TRUE(ring.Put(Time(3), 4, 4, -2, first.data(), 0, 1, 1));
    ASSERT_TRUE(ring.PopExchange(&item, other));
    EXPECT_EQ(item.nCamera, 4);
    EXPECT_EQ(other.get(), given);
    EXPECT_EQ(other[0], 7);
    EXPECT_FALSE(ring.PopExchange(&item, other)) << "empty";
}

TEST(FrameRingTest, VideoLossWithoutWidthIsConsumedAndOversizeIsNotQueued)
{
    CFrameRing ring;
    ring.Resize(50);
    ring.StopThread();
    // Without a width there is no picture to hand out, yet Pop must step past the slot, or the
    // ring would stand still on it.
    ring.Put(Time(0), 2, 0, 0, nullptr, 0, 2, 2);
    tagRINGITEM item;
    std::vector<win::BYTE> buffer(LIVE_PICTURE_BYTES);
    EXPECT_FALSE(ring.Pop(&item, buffer.data()));
    EXPECT_EQ(ring.GetIndex(), 1) << "consumed";

    const auto big = Picture(721, 576, 1);
    // One pixel too wide, then one row too high with a negative sign: both are refused and the put
    // index stays at 1.
    EXPECT_FALSE(ring.Put(Time(0), 1, 721, 576, big.data(), 0, 1, 1));
    EXPECT_FALSE(ring.Put(Time(0), 1, 720, -577, big.data(), 0, 1, 1));
    EXPECT_EQ(ring.PutIndex(), 1);
    const auto d1 = Picture(720, 576, 1);
    EXPECT_TRUE(ring.Put(Time(0), 1, 720, -576, d1.data(), 0, 1, 1));

    EXPECT_TRUE(IsLivePictureSize(720, -576, 720 * 576 * 3));
    EXPECT_FALSE(IsLivePictureSize(720, 576, 720 * 576 * 3 - 1));
    EXPECT_FALSE(IsLivePictureSize(0, 576, 0));
    // 704 x 578 needs fewer bytes than 720 x 576, so it must fail on its height alone and not on
    // the total size.
    EXPECT_FALSE(IsLivePictureSize(704, 578, 704 * 578 * 3));
}

// The pacing thread hands pictures to a "window thread" (here a plain thread
// answering the posts) spaced by the rule.
TEST(FrameRingTest, PacingThreadSpacesPicturesAndStopsDuringAHandOff)
{
    CFrameRing ring;
    std::mutex mutex;
    std::condition_variable cv;
    int posts = 0;
    std::vector<std::chrono::steady_clock::time_point> delivered;
    // Runs on the pacing thread, so it only counts and wakes the waiter; the picture is popped on
    // the window thread.
    ring.SetPostFunction([&] {
        std::lock_guard lock(mutex);
        ++posts;
        cv.notify_all();
    });
    ring.SetRate(25.0f); // threshold 38 ms
    ring.Resize(50);
    std::atomic<bool> answer{true};
    std::thread window([&] {
        std::vector<win::BYTE> buffer(LIVE_PICTURE_BYTES);
        int handled = 0;
        for (;;) {
            std::unique_lock lock(mutex);
            // The predicate compares counters, so a post made before the wait began is not lost.
            // The time limit ends the thread if no post comes.
            if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return posts > handled || !answer; }))
                return;
            if (!answer)
                return;
            ++handled;
            // The lock is let go before the ring is called, because the post function needs the
            // same mutex on the pacing thread.
            lock.unlock();
            tagRINGITEM item;
            ring.Pop(&item, buffer.data());
            delivered.push_back(std::chrono::steady_clock::now());
            ring.Delivered();
        }
    });
    const auto pic = Picture(8, 8, 3);
    for (int i = 0; i < 4; ++i)
        ring.Put(Time(i), i, 8, 8, pic.data(), 0, 0, 1);
    // Picture 0 is passed over; 1, 2 and 3 come with 3, 2, 1 queued:
    // waits of about 38-1-12, 38-1-8 and 38-1-4 ms.
    for (int spin = 0; spin < 500; ++spin) {
        {
            std::lock_guard lock(mutex);
            if (delivered.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(delivered.size(), 3u);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(delivered[2] - delivered[1]);
        // About 33 ms are expected for the last gap, 38 - 1 - 4; the bound of 25 leaves room for
        // scheduling.
        EXPECT_GE(gap.count(), 25) << "pictures are spaced, not shown in one burst";
    }

    // A hand-off nobody answers does not keep StopThread waiting.
    answer = false;
    cv.notify_all();
    // After the join nobody answers posts any more, so the next hand-off is sure to stay open.
    window.join();
    int postsBefore;
    {
        std::lock_guard lock(mutex);
        postsBefore = posts;
    }
    ring.Put(Time(9), 9, 8, 8, pic.data(), 0, 0, 1);
    {
        // The thread has posted the picture and waits for its answer.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return posts > postsBefore; }));
    }
    const auto t0 = std::chrono::steady_clock::now();
    // The post function refers to the mutex, the condition variable and the counter, which are
    // destroyed before the ring, so the thread has to end here.
    ring.StopThread();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}
