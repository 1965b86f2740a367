// The wave preview's player: notifications in order on the owner's thread,
// closing from the handler, destroying while playing, failures of the device
// (fake sound system), a real play through a PulseAudio null sink and a real
// recording from a null source.

#include "FakeWaveBackend.h"
#include "HarnixTestSupport.h"
#include "PulseServer.h"
#include "QtWaveBackend.h"
#include "SkinDefs.h"
#include "SkinWindow.h"
#include "TempRoot.h"
#include "Wave.h"
#include "WaveAudio.h"
#include "WaveFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace wavefixture;

namespace {

// A window that records the player's notifications and the thread they
// arrive on, and may act on them.
class COwner : public CSkinWindow {
public:
    win::BOOL OnNotify(int id, int code, void* payload) override
    {
        // Other notifications are ignored, and a null payload is never dereferenced.
        if (id == CWaveAudio::kNotifyId && code == NM_SKINACTION && payload) {
            // The state is stored before the handler runs, so a handler that closes the player
            // still leaves its own report in the list.
            states.push_back(static_cast<tagBUTTONACTION*>(payload)->nAction);
            // The result is latched: one report on a foreign thread turns it false for the rest of
            // the test.
            onOwnerThread = onOwnerThread && QThread::currentThread() == thread();
            if (onState)
                onState(states.back());
        }
        return win::TRUE;
    }
    std::vector<int> states;
    bool onOwnerThread = true;
    std::function<void(int)> onState;
};

// The fixture installs a fake sound system before a test creates its player and takes it out after
// the test body, when the player is already destroyed. The shared pointer stays with the fixture
// so that a test can finish buffers by hand, inject errors and look at the device after the player
// is gone.
class WaveAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pBackend = std::make_shared<win::CFakeWaveBackend>(1, 1);
        win::SetWaveBackend(m_pBackend);
        m_strFile = testsupport::Root() + "/bell.wav";
        Write(m_strFile, Simple(800));
    }
    void TearDown() override { win::SetWaveBackend(nullptr); }

    // Lets queued notifications arrive.
    static void Pump() { QCoreApplication::processEvents(); }

    std::shared_ptr<win::CFakeWaveBackend> m_pBackend;
    std::string m_strFile;
};

} // namespace

TEST_F(WaveAudio, OpenedThenPlayedInOrderOnTheOwnersThread)
{
    // The owner is declared before the player and so outlives it; the player still holds the
    // owner's address when it is destroyed.
    COwner owner;
    CWaveAudio audio;
    audio.SetOwner(&owner);
    ASSERT_EQ(audio.LoadWaveFile(m_strFile.c_str()), 1);
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    EXPECT_EQ(audio.GetBlocksPerBuffer(), 2000);
    // The opened report is queued, not sent from within OpenOutput, so events must run before
    // state 0 shows up.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !owner.states.empty(); }));
    EXPECT_EQ(owner.states, std::vector<int>{0});
    ASSERT_EQ(audio.Play(), 1);
    EXPECT_EQ(audio.GetBuffersInFlight(), 1);
    ASSERT_EQ(m_pBackend->WrittenOut().size(), 1u);
    EXPECT_EQ(m_pBackend->WrittenOut()[0], audio.GetData()) << "the whole file as one buffer";
    EXPECT_EQ(m_pBackend->LastOutFormat().nSamplesPerSec, 8000u);
    // The fake device finishes a buffer when told to. Until this call one buffer stays in flight,
    // and state 1 cannot have been reported.
    ASSERT_TRUE(m_pBackend->CompleteNextOut());
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return owner.states.size() == 2; }));
    EXPECT_EQ(owner.states, (std::vector<int>{0, 1}));
    EXPECT_TRUE(owner.onOwnerThread);
    EXPECT_EQ(audio.GetBuffersInFlight(), 0);
}

TEST_F(WaveAudio, CloseOutputFromThePlayedHandler)
{
    COwner owner;
    CWaveAudio audio;
    // CloseOutput runs here inside the player's own notification, so the player must survive being
    // closed while it is still delivering a report.
    owner.onState = [&audio](int state) {
        if (state == CWaveAudio::kStatePlayed)
            audio.CloseOutput();
    };
    audio.SetOwner(&owner);
    ASSERT_EQ(audio.LoadWaveFile(m_strFile.c_str()), 1);
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    ASSERT_EQ(audio.Play(), 1);
    ASSERT_TRUE(m_pBackend->CompleteNextOut());
    // The handler runs in the same OnNotify call that adds the second state, so the output is
    // already closed when this wait ends.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return owner.states.size() == 2; }));
    EXPECT_FALSE(audio.IsOutputOpen());
    EXPECT_FALSE(audio.HasData()) << "closing frees the loaded file";
    EXPECT_FALSE(m_pBackend->IsOutOpen());
}

TEST_F(WaveAudio, DestroyingWhilePlayingSilencesEveryReport)
{
    COwner owner;
    {
        auto audio = std::make_unique<CWaveAudio>();
        audio->SetOwner(&owner);
        ASSERT_EQ(audio->LoadWaveFile(m_strFile.c_str()), 1);
        ASSERT_EQ(audio->OpenOutput(2000, 8), 1);
        ASSERT_EQ(audio->Play(), 1);
        // The loaded file may be queued again while its first buffer is still playing, which gives
        // two buffers in flight.
        ASSERT_EQ(audio->Play(), 1);
        EXPECT_EQ(audio->GetBuffersInFlight(), 2);
        // Destroyed before the opened report was delivered and while both
        // buffers play.
    }
    EXPECT_FALSE(m_pBackend->IsOutOpen());
    // Destroying the player must take back both unfinished buffers, or the device would go on
    // holding them.
    EXPECT_EQ(m_pBackend->PendingOut(), 0u);
    // Several rounds of events give a leftover queued report the chance to arrive, so that the
    // empty list below means something.
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_TRUE(owner.states.empty()) << "no report after a close began";
}

TEST_F(WaveAudio, CloseRightAfterOpen)
{
    COwner owner;
    CWaveAudio audio;
    audio.SetOwner(&owner);
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    // The opened report is still queued at this point, and closing must cancel it.
    audio.CloseOutput();
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_TRUE(owner.states.empty());
    EXPECT_FALSE(audio.IsOutputOpen());
    // And it opens again afterwards.
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    // Exactly one opened report is expected; one surviving from the first open would make the list
    // {0, 0}.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return owner.states == std::vector<int>{0}; }));
}

TEST_F(WaveAudio, WriteWithTheOutputClosedAllocatesNothing)
{
    CWaveAudio audio;
    ASSERT_EQ(audio.LoadWaveFile(m_strFile.c_str()), 1);
    // The header is taken from a loaded file, so the closed output is what makes both Write and
    // Play return 0.
    win::WAVEHDR header = audio.GetLoadedHeader();
    EXPECT_EQ(audio.Write(&header), 0);
    EXPECT_EQ(audio.Play(), 0);
    EXPECT_EQ(audio.GetBuffersInFlight(), 0);
    EXPECT_TRUE(m_pBackend->WrittenOut().empty());
}

TEST_F(WaveAudio, WriteCopiesTheCallersBuffer)
{
    COwner owner;
    CWaveAudio audio;
    audio.SetOwner(&owner);
    // No file is loaded: Write needs an open output but not the player's own data.
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    std::vector<char> mine{1, 2, 3, 4};
    win::WAVEHDR header{};
    header.lpData = mine.data();
    header.dwBufferLength = 4;
    ASSERT_EQ(audio.Write(&header), 1);
    // Assigning the same number of elements reuses the vector's storage, so this overwrites the
    // very bytes the header pointed to. A player that kept the pointer would now show 9, 9, 9, 9.
    mine.assign(4, 9);  // the caller reuses its buffer at once
    EXPECT_EQ(m_pBackend->WrittenOut()[0], (std::vector<win::BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(header.dwFlags, 0u) << "the caller's header is not touched";
}

TEST_F(WaveAudio, OpenAndWriteFailures)
{
    COwner owner;
    CWaveAudio audio;
    audio.SetOwner(&owner);
    ASSERT_EQ(audio.LoadWaveFile(m_strFile.c_str()), 1);
    // The device's error code must come back unchanged from GetLastError, while OpenOutput itself
    // just returns 0.
    m_pBackend->FailOpen(win::MMSYSERR_ALLOCATED);
    EXPECT_EQ(audio.OpenOutput(2000, 8), 0);
    EXPECT_EQ(audio.GetLastError(), win::MMSYSERR_ALLOCATED);
    EXPECT_FALSE(audio.IsOutputOpen());

    // A code of 0 lets opens succeed again, so the next failure comes from the write.
    m_pBackend->FailOpen(0);
    m_pBackend->FailWrites(win::MMSYSERR_NOMEM);
    ASSERT_EQ(audio.OpenOutput(2000, 8), 1);
    EXPECT_EQ(audio.Play(), 0);
    EXPECT_EQ(audio.GetLastError(), win::MMSYSERR_NOMEM);
    // A refused buffer must not stay counted, since no completion will arrive to lower the number.
    EXPECT_EQ(audio.GetBuffersInFlight(), 0);
    audio.CloseOutput();
    for (int i = 0; i < 20; ++i)
        Pump();
    // The opened report may have been delivered before the close or cancelled by it, so both are
    // accepted. A played report, state 1, is not, because no buffer was taken.
    EXPECT_TRUE(owner.states.empty() || owner.states == std::vector<int>{0});
}

TEST_F(WaveAudio, ANonWaveFormatDoesNotOpen)
{
    // An extensible file loads, but the device takes plain PCM only.
    Write(m_strFile, Riff({Chunk("fmt ", Format(0xFFFE, 2, 8000, 16, 40, 22)), Chunk("data", Samples(8))}));
    CWaveAudio audio;
    ASSERT_EQ(audio.LoadWaveFile(m_strFile.c_str()), 1);
    EXPECT_EQ(audio.OpenOutput(2000, 8), 0);
    EXPECT_EQ(audio.GetLastError(), win::WAVERR_BADFORMAT);
}

TEST(WaveAudioSound, PlaysThroughAPulseAudioNullSink)
{
    testsupport::CPulseServer server;
    // The server has to run before the backend is asked for its devices. Being declared first, it
    // is also stopped last.
    ASSERT_TRUE(server.Started()) << server.Error();
    auto backend = std::make_shared<win::CQtWaveBackend>();
    win::SetWaveBackend(backend);
    ASSERT_GE(backend->OutDeviceCount(), 1u) << "the null sink is an output device";
    const std::string file = testsupport::Root() + "/chime.wav";
    // A fifth of a second of 16-bit mono at 8000 Hz.
    Bytes samples(3200);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        // A square wave: 20 samples high and 20 low make a period of 40, which is 200 Hz at 8000
        // samples a second.
        const auto v = static_cast<std::int16_t>((i / 2) % 40 < 20 ? 6000 : -6000);
        // WAVE samples are little-endian: 6000 is 0x1770 and is stored as 70 17, -6000 is 0xE890
        // and is stored as 90 E8.
        samples[i] = static_cast<std::uint8_t>(v & 0xFF);
        samples[i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    Write(file, Riff({Chunk("fmt ", Format(1, 1, 8000, 16)), Chunk("data", samples)}));
    {
        COwner owner;
        CWaveAudio audio;
        owner.onState = [&audio](int state) {
            if (state == CWaveAudio::kStatePlayed)
                audio.CloseOutput();
        };
        audio.SetOwner(&owner);
        ASSERT_EQ(audio.LoadWaveFile(file.c_str()), 1);
        ASSERT_EQ(audio.OpenOutput(2000, 8), 1) << audio.GetLastError();
        ASSERT_EQ(audio.Play(), 1);
        // The played report comes when the sound server has really consumed the data, so the limit
        // is a generous 20 seconds.
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return owner.states.size() == 2; }, 20000)) << server.Log();
        EXPECT_EQ(owner.states, (std::vector<int>{0, 1}));
        EXPECT_FALSE(audio.IsOutputOpen());
    }
    // The inner block has already destroyed the player, so the backend is not replaced under an
    // open output.
    win::SetWaveBackend(nullptr);
}

namespace {

// Counts the buffers that came back full.
void CountFullBuffers(win::HWAVEIN, win::UINT msg, win::DWORD_PTR instance, win::DWORD_PTR param1, win::DWORD_PTR)
{
    // The callback also receives the open and close messages, for which param1 is not a buffer
    // header.
    if (msg != win::WIM_DATA)
        return;
    const auto* header = reinterpret_cast<const win::WAVEHDR*>(param1);
    // A reset hands back buffers that may be partly filled or empty; comparing the two lengths
    // keeps those out of the count.
    if (header->dwBytesRecorded == header->dwBufferLength)
        ++*reinterpret_cast<std::atomic<int>*>(instance);
}

} // namespace

TEST(WaveAudioSound, RecordsFromAPulseAudioNullSource)
{
    testsupport::CPulseServer server;
    ASSERT_TRUE(server.Started()) << server.Error();
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());
    ASSERT_GE(win::waveInGetNumDevs(), 1u) << "the null source is an input device";
    win::WAVEFORMATEX format{};
    format.wFormatTag = win::WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.wBitsPerSample = 16;
    // The derived fields must agree with the others: 1 channel x 16 bits / 8 = 2 bytes a block,
    // and 8000 x 2 = 16000 bytes a second.
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 16000;
    // The counter is atomic because the callback may run on another thread. Its address goes to
    // the device as instance data, so it must outlive the open handle.
    std::atomic<int> full{0};
    win::HWAVEIN in = 0;
    ASSERT_EQ(win::waveInOpen(&in, win::WAVE_MAPPER, &format, reinterpret_cast<win::DWORD_PTR>(&CountFullBuffers),
                              reinterpret_cast<win::DWORD_PTR>(&full), win::CALLBACK_FUNCTION),
              win::MMSYSERR_NOERROR);
    // Three tenths of a second each: the source must fill them at its pace.
    std::vector<std::vector<win::BYTE>> buffers(3, std::vector<win::BYTE>(4800));
    // The device keeps pointers to the headers and to the sound memory, so neither vector may be
    // resized until the headers are unprepared.
    std::vector<win::WAVEHDR> headers(buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        headers[i].lpData = reinterpret_cast<win::LPSTR>(buffers[i].data());
        headers[i].dwBufferLength = static_cast<win::DWORD>(buffers[i].size());
        ASSERT_EQ(win::waveInPrepareHeader(in, &headers[i], sizeof(win::WAVEHDR)), win::MMSYSERR_NOERROR);
        ASSERT_EQ(win::waveInAddBuffer(in, &headers[i], sizeof(win::WAVEHDR)), win::MMSYSERR_NOERROR);
    }
    ASSERT_EQ(win::waveInStart(in), win::MMSYSERR_NOERROR);
    // Three buffers of 0.3 seconds need about 0.9 seconds of sound. A timeout is recorded without
    // leaving the test, so the cleanup below still runs.
    EXPECT_TRUE(harnixtest::WaitUntil([&] { return full.load() == 3; }, 20000)) << "full buffers: " << full.load();
    // The reset returns queued buffers to the caller. It comes first because a header cannot be
    // unprepared while the device still holds it, and the handle is closed last.
    win::waveInReset(in);
    for (win::WAVEHDR& header : headers)
        win::waveInUnprepareHeader(in, &header, sizeof(win::WAVEHDR));
    win::waveInClose(in);
    win::SetWaveBackend(nullptr);
}
