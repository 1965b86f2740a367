/*
 * Tests sound output and capture at two levels: the CWaveDevice class and the waveOut calls below
 * it. Most cases install a fake backend, which records what was written and lets the test decide
 * when a block has been played or a capture buffer filled. Completions take effect on other
 * threads, so expected changes are polled for with Eventually rather than checked at once. The
 * backend is shared by the whole process, so each test that sets one has to put the null backend
 * back. One last case runs against the real Qt backend and adapts to whatever devices the machine
 * has.
 */
#include "FakeWaveBackend.h"
#include "QtWaveBackend.h"
#include "Wave.h"
#include "wave/WaveDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace win;

namespace {

// Waits up to two seconds for a condition the wave layer's threads bring about.
template <class F>
bool Eventually(F condition)
{
    // The steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the deadline, so one that already holds returns true without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Gives each test its own fake backend. Devices that are locals of a test body are destroyed
// before TearDown runs, so they still close against the fake.
class WaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFake = std::make_shared<CFakeWaveBackend>();
        SetWaveBackend(m_pFake);
    }
    void TearDown() override { SetWaveBackend(nullptr); }

    std::shared_ptr<CFakeWaveBackend> m_pFake;
};

// A capture device that keeps what its hook saw.
class CRecordingDevice : public CWaveDevice {
public:
    // Copies dwBytesRecorded bytes, the part really filled, not the whole buffer. The copy is
    // needed because the buffer goes back into the capture queue afterwards, and the lock because
    // the hook can run while the test thread asks for Blocks().
    bool OnWaveInData(WAVEHDR* pHeader) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.emplace_back(pHeader->lpData, pHeader->lpData + pHeader->dwBytesRecorded);
        return true;
    }
    std::size_t Blocks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.size();
    }
    // Tests index this without the lock, but only after Blocks() has reached the expected count
    // and while no further buffer has been filled.
    std::vector<std::vector<char>> m_blocks;
    std::mutex m_mutex;
};

} // namespace

// Without a device, opening fails and leaves its error code behind, later calls return false, and
// closing what was never opened still counts as success.
TEST(WaveDeviceNoSound, MachineWithoutDeviceGivesError6)
{
    SetWaveBackend(nullptr); // the null backend: no device at all
    CWaveDevice device;
    EXPECT_FALSE(device.OpenWaveOut(8, 16, 8000));
    EXPECT_EQ(device.GetLastOutError(), MMSYSERR_NODRIVER);
    const BYTE block[64] = {};
    EXPECT_FALSE(device.Write(block, sizeof(block)));
    EXPECT_EQ(device.GetBlocksInFlight(), 0);
    EXPECT_FALSE(device.SetVolume(0xF000, 0xF000));
    EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
    EXPECT_FALSE(device.OpenWaveIn(1024, 8));
    EXPECT_EQ(device.GetLastInError(), MMSYSERR_NODRIVER);
    EXPECT_FALSE(device.StartWaveIn(10));
}

TEST_F(WaveTest, OpensDeviceZeroWithTheAskedFormat)
{
    CWaveDevice device;
    ASSERT_TRUE(device.OpenWaveOut(8, 16, 8000));
    WAVEFORMATEX f = m_pFake->LastOutFormat();
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    // The derived fields must agree with the rest: one channel of 16 bits makes a block align of
    // 2, and 8000 samples of 2 bytes make 16000 bytes a second.
    EXPECT_EQ(f.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
    // The rate is left out here and 8000 comes from the default. At 8 bits a sample is one byte,
    // so the byte rate drops to 8000.
    ASSERT_TRUE(device.OpenWaveOut(8, 8));
    f = m_pFake->LastOutFormat();
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 8000u);
    EXPECT_EQ(f.nBlockAlign, 1);

    // The device from the open before is still open at this point. The failed reopen must not
    // leave it running, which IsOutOpen checks below.
    m_pFake->SetDeviceCounts(0, 0);
    EXPECT_FALSE(device.OpenWaveOut(8, 16, 8000)) << "reopening closes the old device first";
    EXPECT_EQ(device.GetLastOutError(), MMSYSERR_NODRIVER);
    EXPECT_FALSE(m_pFake->IsOutOpen());
}

TEST_F(WaveTest, WritesCopyTheBlockAndFreeItWhenPlayed)
{
    CWaveDevice device;
    BYTE block[100];
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<BYTE>(i);
    EXPECT_FALSE(device.Write(block, sizeof(block))) << "before open";
    EXPECT_EQ(device.GetBlocksInFlight(), 0);
    ASSERT_TRUE(device.OpenWaveOut(8, 16, 8000));
    ASSERT_TRUE(device.Write(block, sizeof(block)));
    // Changing the buffer between two writes tells a copy from a kept pointer: the first block
    // must still begin with 0, the second with 0xFF.
    block[0] = 0xFF; // the caller's buffer is free at once
    CWaveDevice::tagWAVEBLOCK second{block, 10};
    ASSERT_TRUE(device.Write(&second));
    EXPECT_EQ(device.GetBlocksInFlight(), 2);
    const auto written = m_pFake->WrittenOut();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0][0], 0);
    EXPECT_EQ(written[0].size(), 100u);
    EXPECT_EQ(written[1][0], 0xFF);

    ASSERT_TRUE(m_pFake->CompleteNextOut());
    // The count goes down on another thread after the completion, hence the polling. The second
    // block stays pending, so the close that follows has to take it back.
    EXPECT_TRUE(Eventually([&] { return device.GetBlocksInFlight() == 1; }));
    EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
    EXPECT_FALSE(device.Write(block, sizeof(block))) << "after close";
    EXPECT_EQ(m_pFake->WrittenOut().size(), 2u);
}

TEST_F(WaveTest, ClosingReturnsEveryPendingBlockOnce)
{
    CWaveDevice device;
    ASSERT_TRUE(device.OpenWaveOut(8, 16, 8000));
    const BYTE block[3200] = {};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(device.Write(block, sizeof(block)));
    // Two of the six blocks are completed and four left pending. Nothing waits in between, so the
    // close also has to cope with completions still being handled.
    m_pFake->CompleteNextOut();
    m_pFake->CompleteNextOut();
    EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
    EXPECT_EQ(device.GetBlocksInFlight(), 0) << "freed before the close returns";
    EXPECT_EQ(m_pFake->PendingOut(), 0u);
    EXPECT_FALSE(m_pFake->IsOutOpen());
    EXPECT_FALSE(m_pFake->CompleteNextOut());

    // The destructor does the same for a device left open.
    auto other = std::make_unique<CWaveDevice>();
    ASSERT_TRUE(other->OpenWaveOut(8, 16, 8000));
    ASSERT_TRUE(other->Write(block, sizeof(block)));
    // One block is still pending when the destructor runs.
    other.reset();
    EXPECT_FALSE(m_pFake->IsOutOpen());
}

TEST_F(WaveTest, FailedWritesAndOpensFreeEverything)
{
    CWaveDevice device;
    m_pFake->FailOpen(MMSYSERR_ALLOCATED);
    EXPECT_FALSE(device.OpenWaveOut(8, 16, 8000));
    EXPECT_EQ(device.GetLastOutError(), MMSYSERR_ALLOCATED);
    // The fake goes on refusing opens until the error is set back, so this comes before the retry.
    m_pFake->FailOpen(MMSYSERR_NOERROR);
    ASSERT_TRUE(device.OpenWaveOut(8, 16, 8000));
    m_pFake->FailWrites(MMSYSERR_NOMEM);
    const BYTE block[10] = {};
    EXPECT_FALSE(device.Write(block, sizeof(block)));
    EXPECT_EQ(device.GetLastOutError(), MMSYSERR_NOMEM);
    // A block the backend refused must not stay in the count, as no completion would ever come to
    // take it off.
    EXPECT_EQ(device.GetBlocksInFlight(), 0);
    EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, VolumePacksBothChannels)
{
    CWaveDevice device;
    EXPECT_FALSE(device.SetVolume(0xF000, 0xF000)) << "no output open";
    ASSERT_TRUE(device.OpenWaveOut(8, 16, 8000));
    EXPECT_TRUE(device.SetVolume(0xF000, 0xF000));
    EXPECT_EQ(m_pFake->OutVolume(), 0xF000F000u);
    // Two different values show the order, which the equal pair above cannot: the first argument
    // goes into the low word and the second into the high word, giving 0xABCD1234.
    EXPECT_TRUE(device.SetVolume(0x1234, 0xABCD));
    EXPECT_EQ(m_pFake->OutVolume(), 0xABCD1234u);
}

TEST_F(WaveTest, CaptureHandsFilledBuffersToTheHookAndQueuesThemAgain)
{
    CRecordingDevice device;
    device.SetInputDrainLimit(std::chrono::milliseconds(20));
    EXPECT_FALSE(device.StartWaveIn(3)) << "before open";
    // A length factor of 16 at 8 bits mono makes buffers of 16 bytes, so the sound below fills one
    // exactly.
    ASSERT_TRUE(device.OpenWaveIn(16, 8));
    WAVEFORMATEX f = m_pFake->LastInFormat();
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 8000u);
    EXPECT_EQ(f.wBitsPerSample, 8);
    ASSERT_TRUE(device.StartWaveIn(3));
    EXPECT_TRUE(m_pFake->IsInStarted());
    EXPECT_EQ(m_pFake->QueuedIn(), 3u);

    const BYTE sound[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(m_pFake->FillNextIn(sound, sizeof(sound)));
    // Both conditions are needed: the hook has seen the block before the buffer is back in the
    // queue, so the block count alone could be right too early.
    ASSERT_TRUE(Eventually([&] { return device.Blocks() == 1 && m_pFake->QueuedIn() == 3; }));
    EXPECT_EQ(device.m_blocks[0].size(), 16u);
    EXPECT_EQ(device.m_blocks[0][15], 16);

    device.PauseWaveIn();
    ASSERT_TRUE(m_pFake->FillNextIn(sound, 8));
    // Eventually cannot prove that something does not happen, so the test waits a fixed time. A
    // delivery later than 20 ms would go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a short look: nothing may come
    EXPECT_EQ(device.Blocks(), 1u) << "paused: not handed to the hook";
    EXPECT_EQ(m_pFake->QueuedIn(), 2u) << "paused: not queued again";

    device.CloseWaveIn();
    EXPECT_FALSE(m_pFake->IsInOpen());
    EXPECT_FALSE(device.IsInOpen());
}

TEST_F(WaveTest, CaptureAtSixteenBitsSizesItsBuffers)
{
    CRecordingDevice device;
    device.SetInputDrainLimit(std::chrono::milliseconds(0));
    ASSERT_TRUE(device.OpenWaveIn(4, 16));
    ASSERT_TRUE(device.StartWaveIn(2));
    const BYTE sound[32] = {7};
    // The fake is offered 32 bytes, but the buffer holds 2 * 4 = 8, and only those may reach the
    // hook.
    ASSERT_TRUE(m_pFake->FillNextIn(sound, sizeof(sound)));
    ASSERT_TRUE(Eventually([&] { return device.Blocks() == 1; }));
    EXPECT_EQ(device.m_blocks[0].size(), 8u) << "block align 2 x length factor 4";
    // Reopening closes the first capture.
    ASSERT_TRUE(device.OpenWaveIn(4, 16));
    EXPECT_TRUE(m_pFake->IsInOpen());
    device.CloseWaveIn();
    EXPECT_FALSE(m_pFake->IsInOpen());
}

TEST_F(WaveTest, LayerKeepsHeadersConsistent)
{
    struct Log {
        std::mutex mutex;
        std::vector<UINT> messages;
    } log;
    // The callback gets the log through the instance value. The lambda must capture nothing, since
    // the unary plus below turns it into a plain function pointer that fits into a DWORD_PTR.
    auto proc = [](HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
        auto* l = reinterpret_cast<Log*>(instance);
        std::lock_guard<std::mutex> lock(l->mutex);
        l->messages.push_back(msg);
    };
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HWAVEOUT h = 0;
    WAVEFORMATEX bad = f;
    // One channel of 16 bits needs a block align of 2, so 3 contradicts the other fields.
    bad.nBlockAlign = 3;
    EXPECT_EQ(waveOutOpen(&h, 0, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&h, 1, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(waveOutOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(+proc), reinterpret_cast<DWORD_PTR>(&log),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);

    char data[64] = {};
    WAVEHDR hdr{};
    hdr.lpData = data;
    hdr.dwBufferLength = sizeof(data);
    // From here the header goes through its states in order: unprepared, prepared, queued, done,
    // unprepared. While it is queued, writing it again, unpreparing it and closing the device are
    // all refused.
    EXPECT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof(hdr)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    // Reset hands the queued header back, marked done and no longer queued, which is what allows
    // the unprepare and the close to succeed.
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(hdr.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(h, &hdr, sizeof(hdr)), MMSYSERR_INVALHANDLE);
    std::lock_guard<std::mutex> lock(log.mutex);
    // Exactly one done message for one accepted write: the refused calls in between left no trace
    // in the log.
    EXPECT_EQ(log.messages, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

TEST(QtWaveBackend, DeviceCountsAgreeWithOpening)
{
    // Whatever this machine has: with no output device an open must say so.
    auto backend = std::make_shared<CQtWaveBackend>();
    SetWaveBackend(backend);
    CWaveDevice device;
    const bool opened = device.OpenWaveOut(8, 16, 8000);
    if (waveOutGetNumDevs() == 0) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(device.GetLastOutError(), MMSYSERR_NODRIVER);
    } else if (opened) {
        // 1600 zero bytes are 100 ms of silence at 16 bits mono and 8000 samples a second. A
        // device that is listed but fails to open is accepted without further checks.
        std::vector<BYTE> silence(1600, 0);
        EXPECT_TRUE(device.Write(silence.data(), static_cast<DWORD>(silence.size())));
        EXPECT_TRUE(device.SetVolume(0x8000, 0x8000));
        EXPECT_EQ(device.CloseWaveOut(), MMSYSERR_NOERROR);
        EXPECT_EQ(device.GetBlocksInFlight(), 0);
    }
    // This test has no fixture to clean up after it. The checks above are all EXPECT, so this line
    // is reached even when one of them fails.
    SetWaveBackend(nullptr);
}
