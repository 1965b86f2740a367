/*
 * An in-memory wave backend that touches no sound hardware and moves audio only when told to.
 * Streams and backend share one State behind one mutex: Write records and queues output blocks
 * until CompleteNextOut or Reset reports them, and AddBuffer queues input buffers until FillNextIn
 * or Reset returns them. Completion callbacks run synchronously on the thread that makes those
 * calls, after the lock is released, so a callback may call back into the backend or stream.
 */
#include "FakeWaveBackend.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace win {

// Refers to the caller's buffer without owning it. An input buffer must stay valid until its token
// is reported, because FillNextIn writes through the pointer.
struct PendingBlock {
    std::uint64_t token;
    BYTE* data;
    DWORD length;
};

// Held by shared_ptr in the backend and in each stream, so a stream may outlive the backend that
// opened it.
struct CFakeWaveBackend::State {
    mutable std::mutex mutex;
    UINT outDevices = 1;
    UINT inDevices = 1;
    // One setting for both directions: OpenOut and OpenIn each return it while it is not
    // MMSYSERR_NOERROR.
    MMRESULT openFailure = MMSYSERR_NOERROR;
    MMRESULT writeFailure = MMSYSERR_NOERROR;

    bool outOpen = false;
    int outOpens = 0;
    WAVEFORMATEX outFormat{};
    // Full volume on both channels, in the packing waveOutSetVolume uses (one 16-bit half per
    // channel).
    DWORD outVolume = 0xFFFFFFFFu;
    WaveBlockDone outDone;
    std::deque<PendingBlock> outPending;
    // Copies of all accepted blocks in order of writing; closing or resetting a stream does not
    // clear them.
    std::vector<std::vector<BYTE>> written;

    bool inOpen = false;
    bool inStarted = false;
    WAVEFORMATEX inFormat{};
    WaveBlockDone inFilled;
    std::deque<PendingBlock> inQueued;
    std::vector<tagWAVEINDEVICEINFO> captureDevices;
};

namespace {

class CFakeOutStream : public CWaveOutStream {
public:
    explicit CFakeOutStream(std::shared_ptr<CFakeWaveBackend::State> state) : m_pState(std::move(state)) {}

    // Closing frees the device for the next OpenOut and drops the callback without reporting
    // queued blocks; call Reset first to get their tokens back.
    ~CFakeOutStream() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->outOpen = false;
        m_pState->outDone = nullptr;
    }

    MMRESULT Write(const BYTE* data, DWORD length, std::uint64_t token) override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        // A refused block is neither recorded nor queued, so no callback will follow for its
        // token.
        if (m_pState->writeFailure != MMSYSERR_NOERROR)
            return m_pState->writeFailure;
        // The bytes are copied so that WrittenOut still shows them after the caller reuses its
        // buffer.
        m_pState->written.emplace_back(data, data + length);
        // The cast only fits the type shared with input; output data is never written through this
        // pointer.
        m_pState->outPending.push_back({token, const_cast<BYTE*>(data), length});
        return MMSYSERR_NOERROR;
    }

    void Reset() override
    {
        std::deque<PendingBlock> pending;
        WaveBlockDone done;
        {
            std::lock_guard<std::mutex> lock(m_pState->mutex);
            // Taking the whole queue under the lock lets callbacks run without it; std::mutex is
            // not recursive, so a callback that calls Write would otherwise deadlock. Blocks it
            // writes join the now empty live queue and are not part of this reset.
            pending.swap(m_pState->outPending);
            done = m_pState->outDone;
        }
        for (const PendingBlock& b : pending)
            if (done)
                done(b.token, 0);
    }

    MMRESULT SetVolume(DWORD volume) override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->outVolume = volume;
        return MMSYSERR_NOERROR;
    }

private:
    std::shared_ptr<CFakeWaveBackend::State> m_pState;
};

class CFakeInStream : public CWaveInStream {
public:
    explicit CFakeInStream(std::shared_ptr<CFakeWaveBackend::State> state) : m_pState(std::move(state)) {}

    // As for output, queued buffers are not reported here; Reset does that.
    ~CFakeInStream() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->inOpen = false;
        m_pState->inStarted = false;
        m_pState->inFilled = nullptr;
    }

    MMRESULT AddBuffer(BYTE* data, DWORD length, std::uint64_t token) override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->inQueued.push_back({token, data, length});
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->inStarted = true;
        return MMSYSERR_NOERROR;
    }

    // Only clears the flag: queued buffers stay queued, unlike with Reset, which also returns them
    // with a length of 0.
    MMRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->inStarted = false;
        return MMSYSERR_NOERROR;
    }

    void Reset() override
    {
        std::deque<PendingBlock> queued;
        WaveBlockDone filled;
        {
            std::lock_guard<std::mutex> lock(m_pState->mutex);
            m_pState->inStarted = false;
            queued.swap(m_pState->inQueued);
            filled = m_pState->inFilled;
        }
        for (const PendingBlock& b : queued)
            if (filled)
                filled(b.token, 0);
    }

private:
    std::shared_ptr<CFakeWaveBackend::State> m_pState;
};

} // namespace

// No lock is needed yet, since no stream or other thread can hold the new state.
CFakeWaveBackend::CFakeWaveBackend(UINT outDevices, UINT inDevices) : m_pState(std::make_shared<State>())
{
    m_pState->outDevices = outDevices;
    m_pState->inDevices = inDevices;
}

CFakeWaveBackend::~CFakeWaveBackend() = default;

// Changes only the reported counts; open streams and the list from InDevices stay as they are.
void CFakeWaveBackend::SetDeviceCounts(UINT outDevices, UINT inDevices)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->outDevices = outDevices;
    m_pState->inDevices = inDevices;
}

// Stays in force for later opens until it is called again with MMSYSERR_NOERROR.
void CFakeWaveBackend::FailOpen(MMRESULT result)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->openFailure = result;
}

void CFakeWaveBackend::FailWrites(MMRESULT result)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->writeFailure = result;
}

bool CFakeWaveBackend::IsOutOpen() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outOpen;
}

// Counts successful output opens over the backend's life; refused ones and input opens are left
// out.
int CFakeWaveBackend::OutOpenCount() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outOpens;
}

// Survives closing the stream; all zero before the first successful open.
WAVEFORMATEX CFakeWaveBackend::LastOutFormat() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outFormat;
}

DWORD CFakeWaveBackend::OutVolume() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outVolume;
}

std::size_t CFakeWaveBackend::PendingOut() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outPending.size();
}

std::vector<std::vector<BYTE>> CFakeWaveBackend::WrittenOut() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->written;
}

// Finishes the oldest pending block, as a device would after playing it. False means nothing was
// pending; true is returned even if the stream has closed and no callback is left to run.
bool CFakeWaveBackend::CompleteNextOut()
{
    PendingBlock block;
    WaveBlockDone done;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        if (m_pState->outPending.empty())
            return false;
        block = m_pState->outPending.front();
        m_pState->outPending.pop_front();
        done = m_pState->outDone;
    }
    if (done)
        done(block.token, 0);
    return true;
}

bool CFakeWaveBackend::IsInOpen() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->inOpen;
}

bool CFakeWaveBackend::IsInStarted() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->inStarted;
}

WAVEFORMATEX CFakeWaveBackend::LastInFormat() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->inFormat;
}

std::size_t CFakeWaveBackend::QueuedIn() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->inQueued.size();
}

// Plays the part of the device recording into the oldest queued buffer. It does not check whether
// the stream was started, so IsInStarted has to be asked separately.
bool CFakeWaveBackend::FillNextIn(const BYTE* data, DWORD length)
{
    PendingBlock block;
    WaveBlockDone filled;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        if (m_pState->inQueued.empty())
            return false;
        block = m_pState->inQueued.front();
        m_pState->inQueued.pop_front();
        filled = m_pState->inFilled;
    }
    // Never writes past the buffer: 100 bytes offered to a 64-byte buffer copy and report 64, and
    // the other 36 are dropped. With length 0 data is not read, and the buffer is returned empty.
    const DWORD n = std::min(length, block.length);
    if (n > 0)
        std::memcpy(block.data, data, n);
    if (filled)
        filled(block.token, n);
    return true;
}

UINT CFakeWaveBackend::OutDeviceCount()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->outDevices;
}

UINT CFakeWaveBackend::InDeviceCount()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->inDevices;
}

// Ignores the device number and allows one output stream at a time. The forced failure is tested
// before the open flag, so it wins over MMSYSERR_ALLOCATED; neither refusal changes the state or
// the caller's stream.
MMRESULT CFakeWaveBackend::OpenOut(UINT, const WAVEFORMATEX& format, WaveBlockDone done,
                                   std::unique_ptr<CWaveOutStream>& stream)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (m_pState->openFailure != MMSYSERR_NOERROR)
        return m_pState->openFailure;
    if (m_pState->outOpen)
        return MMSYSERR_ALLOCATED;
    m_pState->outOpen = true;
    ++m_pState->outOpens;
    m_pState->outFormat = format;
    m_pState->outDone = std::move(done);
    stream = std::make_unique<CFakeOutStream>(m_pState);
    return MMSYSERR_NOERROR;
}

// Input has its own open flag, so one input and one output stream can be open together.
MMRESULT CFakeWaveBackend::OpenIn(UINT, const WAVEFORMATEX& format, WaveBlockDone filled,
                                  std::unique_ptr<CWaveInStream>& stream)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (m_pState->openFailure != MMSYSERR_NOERROR)
        return m_pState->openFailure;
    if (m_pState->inOpen)
        return MMSYSERR_ALLOCATED;
    m_pState->inOpen = true;
    m_pState->inFormat = format;
    m_pState->inFilled = std::move(filled);
    stream = std::make_unique<CFakeInStream>(m_pState);
    return MMSYSERR_NOERROR;
}

// Sets the detailed list only; InDeviceCount keeps reporting the number given to the constructor
// or SetDeviceCounts.
void CFakeWaveBackend::SetInDevices(std::vector<tagWAVEINDEVICEINFO> devices)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->captureDevices = std::move(devices);
}

std::vector<tagWAVEINDEVICEINFO> CFakeWaveBackend::InDevices()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->captureDevices;
}

} // namespace win
