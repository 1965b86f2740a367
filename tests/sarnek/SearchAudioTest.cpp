/*
 * Exercises wave output and capture in two settings: playback runs on a fake backend that records
 * what was written and completes blocks on demand, capture runs on the Qt backend with a Pulse
 * server started by the test. The backend is one process-wide setting, so it is installed before a
 * device opens and removed after the device is gone. Written blocks stay in flight until the test
 * completes them or the device closes. Completions and filled capture buffers arrive on other
 * threads, so the helper devices keep their results in an atomic or behind a mutex.
 */
#include "SearchAudioPlayer.h"
#include "SearchWaveDevice.h"

#include "FakeWaveBackend.h"
#include "PulseServer.h"
#include "QtWaveBackend.h"
#include "WaveBackend.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Counts finished output blocks and does not call the base class.
class CCountingDevice : public CSearchWaveDevice {
public:
    bool OnWaveOutDone(win::WAVEHDR*) override
    {
        ++m_nDone;
        return true;
    }
    // Written by the wave layer's thread and polled by the test thread, hence atomic.
    std::atomic<int> m_nDone{0};
};

// Puts a fresh fake backend in place for each playback test. The fixture shares ownership, so a
// test can inspect the backend while devices use it.
class SearchAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pWave = std::make_shared<win::CFakeWaveBackend>();
        win::SetWaveBackend(m_pWave);
    }
    void TearDown() override { win::SetWaveBackend(nullptr); }
    std::shared_ptr<win::CFakeWaveBackend> m_pWave;
};

// The header points straight into the caller's block and owns nothing, so the block must outlive
// it and must not be resized meanwhile.
win::WAVEHDR Header(std::vector<win::BYTE>& block)
{
    win::WAVEHDR header{};
    header.lpData = reinterpret_cast<win::LPSTR>(block.data());
    header.dwBufferLength = static_cast<win::DWORD>(block.size());
    header.dwBytesRecorded = header.dwBufferLength;
    return header;
}

} // namespace

TEST_F(SearchAudio, WritesCopiesAt8000SamplesMono)
{
    CCountingDevice device;
    std::vector<win::BYTE> block(2000, 0x22);
    win::WAVEHDR header = Header(block);
    EXPECT_FALSE(device.WriteDirect(&header)); // not open: nothing allocated
    EXPECT_EQ(device.GetBlocksInFlight(), 0);
    ASSERT_TRUE(device.OpenWaveOut(1024, 16));
    const win::WAVEFORMATEX format = m_pWave->LastOutFormat();
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.nChannels, 1);
    // One channel of 16 bits gives 1 x 16 / 8 = 2 bytes per sample, and 8000 x 2 = 16000 bytes a
    // second.
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
    ASSERT_TRUE(device.WriteDirect(&header));
    // Wiping the caller's block after the write exposes a device that kept the pointer: the
    // backend would then show zeros, not 0x22.
    std::fill(block.begin(), block.end(), 0); // the device has its own copy
    ASSERT_EQ(m_pWave->WrittenOut().size(), 1u);
    EXPECT_EQ(m_pWave->WrittenOut()[0], std::vector<win::BYTE>(2000, 0x22));
    ASSERT_TRUE(m_pWave->CompleteNextOut());
    // Played blocks come back on the wave layer's own thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return device.m_nDone.load() == 1; }, 5000));
    // A zeroed header has no data and no length, and is refused even though the device is open.
    win::WAVEHDR empty{};
    EXPECT_FALSE(device.WriteDirect(&empty));
    EXPECT_FALSE(device.WriteDirect(static_cast<const win::WAVEHDR*>(nullptr)));
}

TEST_F(SearchAudio, ClosingWithBlocksInFlightFreesEachOnce)
{
    CCountingDevice device;
    ASSERT_TRUE(device.OpenWaveOut(1024, 16));
    std::vector<win::BYTE> block(320, 1);
    win::WAVEHDR header = Header(block);
    // One header serves five writes, as each write takes its own copy. Nothing completes them, so
    // all five are still in flight at the close.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(device.WriteDirect(&header));
    EXPECT_EQ(device.GetBlocksInFlight(), 5);
    device.CloseWaveOut();
    EXPECT_EQ(device.GetBlocksInFlight(), 0);
    EXPECT_FALSE(device.IsOutOpen());
    EXPECT_FALSE(device.WriteDirect(&header));
}

TEST_F(SearchAudio, CreateAndFeedAgainstStopAndDelete)
{
    // The callback thread makes and feeds the player; the window thread stops
    // and deletes it. One lock keeps a block from reaching a dying player.
    std::mutex lock;
    // Shared by both threads and touched under the lock alone until the feeder has been joined.
    std::unique_ptr<CSearchAudioPlayer> player;
    std::atomic<bool> stop{false};
    std::atomic<int> fed{0};
    std::thread feeder([&] {
        std::vector<win::BYTE> block(200, 3);
        win::WAVEHDR header = Header(block);
        while (!stop) {
            std::lock_guard guard(lock);
            if (!player) {
                player = std::make_unique<CSearchAudioPlayer>(nullptr);
                player->OpenWaveOut(1024, 16);
            }
            // The write happens with the lock held, so the player cannot be closed or deleted
            // halfway through it.
            fed += player->WriteDirect(&header) ? 1 : 0;
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Let the feeder make and feed a player before it is taken away.
        const int before = fed.load();
        // The deadline keeps a feeder that never gets a block through from hanging the test. The
        // total at the end then reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (fed.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::unique_ptr<CSearchAudioPlayer> gone;
        {
            std::lock_guard guard(lock);
            // The move leaves the shared pointer null, so the feeder builds a new player on its
            // next turn. Closing and deleting stay under the same lock.
            gone = std::move(player);
            if (gone)
                gone->CloseWaveOut();
            gone.reset();
        }
        // Empties the fake's queue after each round, outside the lock, so completions also arrive
        // for players that are already gone.
        while (m_pWave->CompleteNextOut()) {
        }
    }
    stop = true;
    // The flag must be set before this join, or the feeder would loop forever.
    feeder.join();
    // 200 rounds that each wait for at least one accepted block give at least 200.
    EXPECT_GE(fed.load(), 200);
}

namespace {

// Every filled capture buffer's size, as the capture thread hands it over.
class CCapturingDevice : public CSearchWaveDevice {
public:
    // Notes the size first, then lets the base class do its normal work with the header.
    bool OnWaveInData(win::WAVEHDR* header) override
    {
        std::lock_guard lock(m_mutex);
        m_sizes.push_back(header->dwBytesRecorded);
        return CSearchWaveDevice::OnWaveInData(header);
    }
    // Returns a copy, so the test can walk the sizes while the capture thread goes on adding.
    std::vector<win::DWORD> Sizes()
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }

private:
    std::mutex m_mutex;
    std::vector<win::DWORD> m_sizes;
};

} // namespace

TEST(SearchWaveCapture, TheInputSideReadsTheNullSourceThroughItsRingOfBuffers)
{
    testsupport::CPulseServer server;
    ASSERT_TRUE(server.Started()) << server.Error();
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());
    {
        CCapturingDevice device;
        EXPECT_EQ(device.CaptureBufferCount(), CSearchWaveDevice::kCaptureBuffers);
        EXPECT_EQ(CSearchWaveDevice::kCaptureBuffers, 25);
        EXPECT_FALSE(device.StartWaveIn(CSearchWaveDevice::kCaptureBuffers)) << "nothing is open yet";
        // 8-bit mono at 8000 a second: a 64-byte buffer fills in 8 ms.
        ASSERT_TRUE(device.OpenWaveIn(64, 8)) << "error " << device.GetLastInError();
        ASSERT_TRUE(device.IsInOpen());
        ASSERT_TRUE(device.StartWaveIn(CSearchWaveDevice::kCaptureBuffers)) << "error " << device.GetLastInError();
        // 25 buffers of 8 ms hold 200 ms of sound. More than 60 returned buffers mean the ring has
        // gone round over twice.
        EXPECT_EQ(device.CaptureBufferCount(), 25);
        // More buffers than the ring holds come back: each is queued again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return device.Sizes().size() > 60; }, 20000))
            << device.Sizes().size() << " buffers came back; the server said: " << server.Log();
        for (const win::DWORD size : device.Sizes())
            ASSERT_EQ(size, 64u);
        device.SetInputDrainLimit(std::chrono::milliseconds(2000));
        device.CloseWaveIn();
        EXPECT_FALSE(device.IsInOpen());
        // Counted once the close has returned, so a buffer delivered later shows up as a
        // difference.
        const std::size_t closed = device.Sizes().size();
        QTest::qWait(200);  // a short look: nothing may come
        EXPECT_EQ(device.Sizes().size(), closed) << "nothing comes after the close";
        // Open again after a close, then let the destructor close it.
        ASSERT_TRUE(device.OpenWaveIn(64, 8));
        ASSERT_TRUE(device.StartWaveIn(10));
        EXPECT_EQ(device.CaptureBufferCount(), 10);
        device.SetInputDrainLimit(std::chrono::milliseconds(2000));
    }
    // The inner scope has already destroyed the device, so the backend is not taken away from
    // under an open input.
    win::SetWaveBackend(nullptr);
}
