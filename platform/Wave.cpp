/*
 * Implements the waveOut and waveIn calls over a replaceable backend. Opening a device creates a
 * slot with a backend stream, a count of queued headers and a dispatch thread, and files it under
 * a new handle. A submitted header is counted, then sent to the stream with its address as token;
 * when the backend reports that token, the dispatch thread marks the header done, runs the
 * callback and lowers the count. Headers must be prepared before they are submitted, and closing
 * is refused while any are queued, so a reset normally comes before a close.
 */
#include "Wave.h"

#include "WaveBackend.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace win {

namespace {

// Guards the pointer in BackendSlot, not the backend behind it.
std::mutex g_backendMutex;
std::shared_ptr<CWaveBackend>& BackendSlot()
{
    // Allocated once and never freed, so it stays usable while other statics are destroyed at
    // exit. It starts with a null backend object, so callers never meet an empty pointer.
    static auto* slot = new std::shared_ptr<CWaveBackend>(std::make_shared<CNullWaveBackend>());
    return *slot;
}

using WAVEPROC = void (*)(std::intptr_t, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// One open device of either direction: its backend stream, the headers in
// flight, and the thread that delivers the device's callback messages in
// order, outside every lock.
template <class Stream>
class CWaveDeviceSlot {
public:
    CWaveDeviceSlot(std::intptr_t handle, WAVEPROC proc, DWORD_PTR instance, UINT doneMessage)
        : m_handle(handle), m_proc(proc), m_instance(instance), m_doneMessage(doneMessage)
    {
        // Started in the constructor body, when all members exist, because Run uses the mutex and
        // the event queue at once.
        m_thread = std::thread([this] { Run(); });
        // Kept separately because m_thread's own id becomes empty once it is joined or detached.
        m_threadId = m_thread.get_id();
    }

    ~CWaveDeviceSlot() { StopThread(); }

    // Called by the backend, from any thread.
    void OnBlockDone(std::uint64_t token, DWORD bytes)
    {
        // The token is the header's address, as made by TokenOf. The caller's header must
        // therefore stay in place until its message has been delivered.
        Post(m_doneMessage, reinterpret_cast<WAVEHDR*>(static_cast<std::uintptr_t>(token)), bytes);
    }

    void Post(UINT message, WAVEHDR* header, DWORD bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back({message, header, bytes});
        }
        // Run and WaitIdle wait on the same condition variable for different things, so waking a
        // single waiter could wake the wrong one.
        m_cv.notify_all();
    }

    bool OnDispatchThread() const { return std::this_thread::get_id() == m_threadId; }

    // Waits until every block handed to the stream has come back and its
    // message has been delivered.
    void WaitIdle()
    {
        // Inside a callback the current block is still counted, and the count falls only after the
        // callback returns. Waiting here would never end.
        if (OnDispatchThread())
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_nQueued == 0; });
    }

    void StopThread()
    {
        {
            // Set under the lock so that Run cannot test the flag, miss the change and then sleep
            // through the notification.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable()) {
            if (OnDispatchThread())
                m_thread.detach();
            else
                m_thread.join();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Headers submitted whose callback has not yet returned; guarded by m_mutex. Enqueue raises
    // it, and Run or Unqueue lowers it.
    int m_nQueued = 0;
    // Set by OpenSlot before the handle enters the table, and released by CloseSlot after the
    // handle has left it.
    std::unique_ptr<Stream> m_pStream;
    // The value waveOutGetVolume reports until a waveOutSetVolume succeeds.
    DWORD m_dwVolume = 0xFFFFFFFFu;

private:
    struct Event {
        UINT message;
        // Null for the open and close messages, which carry no block.
        WAVEHDR* header;
        DWORD bytes;
    };

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Stopping ends the loop only when the queue is empty, so a close message posted just
            // before StopThread is still delivered.
            m_cv.wait(lock, [this] { return m_bStopping || !m_events.empty(); });
            if (m_events.empty())
                return; // stopping, and everything delivered
            Event event = m_events.front();
            m_events.pop_front();
            const bool block = event.message == m_doneMessage && event.header;
            if (block) {
                // Changed before the callback runs, so that the callback finds the header finished
                // and may unprepare or submit it again. The lock is held because Enqueue and
                // Unprepare test the same flags.
                event.header->dwFlags = (event.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
                event.header->dwBytesRecorded = event.bytes;
            }
            // The callback may call functions that take this mutex, such as waveOutWrite, so it
            // must run unlocked.
            lock.unlock();
            if (m_proc)
                m_proc(m_handle, event.message, m_instance, reinterpret_cast<DWORD_PTR>(event.header), 0);
            lock.lock();
            // The callback may have released the header, so it is not touched from here on; block
            // was worked out beforehand. If the callback submitted the header again, the count
            // went from 1 to 2 and now returns to 1, for the new submission.
            if (block) {
                --m_nQueued;
                m_cv.notify_all();
            }
        }
    }

    std::intptr_t m_handle;
    WAVEPROC m_proc;
    DWORD_PTR m_instance;
    UINT m_doneMessage;
    std::deque<Event> m_events;
    bool m_bStopping = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

using COutSlot = CWaveDeviceSlot<CWaveOutStream>;
using CInSlot = CWaveDeviceSlot<CWaveInStream>;

// Maps handles to slots under its own lock. Find hands out a shared pointer, so a slot stays alive
// for a call in progress even if another thread removes its handle meanwhile.
template <class Slot>
class CHandleTable {
public:
    std::intptr_t Add(std::shared_ptr<Slot> slot, std::intptr_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots[handle] = std::move(slot);
        return handle;
    }
    std::shared_ptr<Slot> Find(std::intptr_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_slots.find(handle);
        return it == m_slots.end() ? nullptr : it->second;
    }
    void Remove(std::intptr_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.erase(handle);
    }

private:
    std::mutex m_mutex;
    std::map<std::intptr_t, std::shared_ptr<Slot>> m_slots;
};

// Never destroyed: a device left open at exit must not take the process down.
CHandleTable<COutSlot>& OutTable()
{
    static auto* table = new CHandleTable<COutSlot>;
    return *table;
}
CHandleTable<CInSlot>& InTable()
{
    static auto* table = new CHandleTable<CInSlot>;
    return *table;
}

std::intptr_t NextHandle()
{
    // Handles run 0x5100, 0x5104, 0x5108 and so on. Both directions draw from this one counter, so
    // an output handle is not found in the input table.
    static std::atomic<std::intptr_t> next{0x5100};
    return next.fetch_add(4);
}

MMRESULT CheckFormat(const WAVEFORMATEX* pwfx)
{
    if (!pwfx)
        return MMSYSERR_INVALPARAM;
    const WAVEFORMATEX& f = *pwfx;
    // The derived fields must agree with the basic ones. For 16-bit stereo at 44100 Hz,
    // nBlockAlign must be 2 * 16 / 8 = 4 and nAvgBytesPerSec 44100 * 4 = 176400.
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2 ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec < 1000 ||
        f.nSamplesPerSec > 192000 || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
        f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

MMRESULT CheckOpen(DWORD fdwOpen, DWORD_PTR dwCallback)
{
    const DWORD type = fdwOpen & CALLBACK_TYPEMASK;
    // Callbacks are either absent or a function; other callback types and any extra open flag are
    // refused.
    if ((fdwOpen & ~CALLBACK_TYPEMASK) != 0 || (type != CALLBACK_NULL && type != CALLBACK_FUNCTION))
        return MMSYSERR_INVALFLAG;
    if (type == CALLBACK_FUNCTION && dwCallback == 0)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

template <class Slot>
MMRESULT Prepare(const std::shared_ptr<Slot>& slot, LPWAVEHDR pwh, UINT cbwh)
{
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(slot->m_mutex);
    // Preparing just sets this flag, which Enqueue later demands; doing it twice changes nothing.
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

template <class Slot>
MMRESULT Unprepare(const std::shared_ptr<Slot>& slot, LPWAVEHDR pwh, UINT cbwh)
{
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(slot->m_mutex);
    // A header still with the stream, or waiting for its message, cannot be unprepared. One that
    // was never prepared passes without error.
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Marks a header queued before it goes to the stream; false when it may not go.
template <class Slot>
MMRESULT Enqueue(const std::shared_ptr<Slot>& slot, LPWAVEHDR pwh, UINT cbwh)
{
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    // Testing and setting the flags under one lock keeps two threads from queueing the same header
    // twice.
    std::lock_guard<std::mutex> lock(slot->m_mutex);
    if (!(pwh->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    ++slot->m_nQueued;
    return MMSYSERR_NOERROR;
}

// Undoes the flag and the count set by Enqueue. The notification matters when this was the last
// header a WaitIdle call was waiting for.
template <class Slot>
void Unqueue(const std::shared_ptr<Slot>& slot, LPWAVEHDR pwh)
{
    {
        std::lock_guard<std::mutex> lock(slot->m_mutex);
        pwh->dwFlags &= ~WHDR_INQUEUE;
        --slot->m_nQueued;
    }
    slot->m_cv.notify_all();
}

// Queues a header and hands its block to the stream; a block the stream
// refuses is taken off the queue again.
template <class Slot, class Send>
MMRESULT Submit(const std::shared_ptr<Slot>& slot, LPWAVEHDR pwh, UINT cbwh, Send send)
{
    // Counting must come before sending: the backend may report the block from another thread
    // before send returns, and Run would then lower a count that had not been raised.
    if (MMRESULT r = Enqueue(slot, pwh, cbwh))
        return r;
    // The mutex is not held here, because OnBlockDone takes it and the backend may call that from
    // any thread.
    MMRESULT r = send(*slot->m_pStream);
    if (r != MMSYSERR_NOERROR)
        Unqueue(slot, pwh);
    return r;
}

template <class Slot>
MMRESULT CloseSlot(CHandleTable<Slot>& table, std::intptr_t handle, UINT closeMessage)
{
    std::shared_ptr<Slot> slot = table.Find(handle);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    // Closing waits for the dispatch thread to end, which that thread cannot do for itself. A
    // callback that tries gets this error and the device stays open.
    if (slot->OnDispatchThread())
        return MMSYSERR_HANDLEBUSY;
    {
        std::lock_guard<std::mutex> lock(slot->m_mutex);
        if (slot->m_nQueued > 0)
            return WAVERR_STILLPLAYING;
    }
    // The order matters. Removing the handle first makes later lookups fail, releasing the stream
    // comes before the final message so that the close message is queued last, and StopThread
    // returns after that message has been delivered.
    table.Remove(handle);
    slot->m_pStream.reset();
    slot->Post(closeMessage, nullptr, 0);
    slot->StopThread();
    return MMSYSERR_NOERROR;
}

std::uint64_t TokenOf(LPWAVEHDR pwh)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pwh));
}

// The two directions open alike; they differ only in which half of the
// backend they ask and in the messages the device posts.
template <class Stream>
using OpenStreamFn = MMRESULT (CWaveBackend::*)(UINT, const WAVEFORMATEX&, WaveBlockDone, std::unique_ptr<Stream>&);

// Arguments are checked before anything is created, and phandle is written only on success. The
// backend is asked through member pointers, so one body serves both directions.
template <class Stream>
MMRESULT OpenSlot(CHandleTable<CWaveDeviceSlot<Stream>>& table, std::intptr_t* phandle, UINT uDeviceID,
                  const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen,
                  UINT (CWaveBackend::*deviceCount)(), OpenStreamFn<Stream> openStream, UINT openMessage,
                  UINT doneMessage)
{
    using Slot = CWaveDeviceSlot<Stream>;
    if (!phandle)
        return MMSYSERR_INVALPARAM;
    if (MMRESULT r = CheckOpen(fdwOpen, dwCallback))
        return r;
    if (MMRESULT r = CheckFormat(pwfx))
        return r;
    // The shared pointer keeps this backend alive through the open even if SetWaveBackend replaces
    // it meanwhile.
    std::shared_ptr<CWaveBackend> backend = GetWaveBackend();
    const UINT count = ((*backend).*deviceCount)();
    if (count == 0)
        return MMSYSERR_NODRIVER;
    // With two devices, ids 0 and 1 and WAVE_MAPPER pass; the id goes to the backend unchanged.
    if (uDeviceID != WAVE_MAPPER && uDeviceID >= count)
        return MMSYSERR_BADDEVICEID;

    const std::intptr_t handle = NextHandle();
    auto proc = (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? reinterpret_cast<WAVEPROC>(dwCallback) : nullptr;
    // The slot must exist before the stream, whose completion callback needs its address. If
    // opening fails, the slot's destructor stops the thread and no message is delivered.
    auto slot = std::make_shared<Slot>(handle, proc, dwInstance, doneMessage);
    Slot* raw = slot.get();
    std::unique_ptr<Stream> stream;
    // The callback holds a plain pointer because the slot owns the stream; a shared pointer here
    // would make the two keep each other alive.
    MMRESULT r = ((*backend).*openStream)(
        uDeviceID, *pwfx, [raw](std::uint64_t token, DWORD bytes) { raw->OnBlockDone(token, bytes); }, stream);
    // A backend that reports success but supplies no stream is treated as a general error.
    if (r != MMSYSERR_NOERROR || !stream)
        return r != MMSYSERR_NOERROR ? r : MMSYSERR_ERROR;
    slot->m_pStream = std::move(stream);
    table.Add(slot, handle);
    // Posted from here but delivered on the dispatch thread, so the callback may run before
    // phandle is filled. It receives the handle as its first argument.
    slot->Post(openMessage, nullptr, 0);
    *phandle = handle;
    return MMSYSERR_NOERROR;
}

template <class Slot>
MMRESULT ResetSlot(const std::shared_ptr<Slot>& slot)
{
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    slot->m_pStream->Reset();
    // Messages are delivered on another thread, so the reset waits until the count reaches zero.
    // Called from a callback, it returns without waiting.
    slot->WaitIdle();
    return MMSYSERR_NOERROR;
}

} // namespace

void SetWaveBackend(std::shared_ptr<CWaveBackend> backend)
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    // Null installs a fresh null backend. Devices already open keep the streams they have.
    BackendSlot() = backend ? std::move(backend) : std::make_shared<CNullWaveBackend>();
}

std::shared_ptr<CWaveBackend> GetWaveBackend()
{
    std::lock_guard<std::mutex> lock(g_backendMutex);
    return BackendSlot();
}

// Output ---------------------------------------------------------------------

UINT waveOutGetNumDevs()
{
    return GetWaveBackend()->OutDeviceCount();
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenSlot(OutTable(), phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen, &CWaveBackend::OutDeviceCount,
                    &CWaveBackend::OpenOut, WOM_OPEN, WOM_DONE);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Prepare(OutTable().Find(hwo), pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Unprepare(OutTable().Find(hwo), pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    return Submit(OutTable().Find(hwo), pwh, cbwh, [pwh](CWaveOutStream& stream) {
        return stream.Write(reinterpret_cast<const BYTE*>(pwh->lpData), pwh->dwBufferLength, TokenOf(pwh));
    });
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    return ResetSlot(OutTable().Find(hwo));
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return CloseSlot(OutTable(), hwo, WOM_CLOSE);
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume)
{
    std::shared_ptr<COutSlot> slot = OutTable().Find(hwo);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = slot->m_pStream->SetVolume(dwVolume);
    // The volume is remembered only once the stream has accepted it, so a refused value is never
    // reported back.
    if (r == MMSYSERR_NOERROR) {
        std::lock_guard<std::mutex> lock(slot->m_mutex);
        slot->m_dwVolume = dwVolume;
    }
    return r;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume)
{
    std::shared_ptr<COutSlot> slot = OutTable().Find(hwo);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    if (!pdwVolume)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(slot->m_mutex);
    *pdwVolume = slot->m_dwVolume;
    return MMSYSERR_NOERROR;
}

// Input ----------------------------------------------------------------------

UINT waveInGetNumDevs()
{
    return GetWaveBackend()->InDeviceCount();
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenSlot(InTable(), phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen, &CWaveBackend::InDeviceCount,
                    &CWaveBackend::OpenIn, WIM_OPEN, WIM_DATA);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Prepare(InTable().Find(hwi), pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Unprepare(InTable().Find(hwi), pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    return Submit(InTable().Find(hwi), pwh, cbwh, [pwh](CWaveInStream& stream) {
        // Runs after Enqueue has accepted the header, so a refused header keeps its old count, and
        // before the stream can begin to fill the buffer.
        pwh->dwBytesRecorded = 0;
        return stream.AddBuffer(reinterpret_cast<BYTE*>(pwh->lpData), pwh->dwBufferLength, TokenOf(pwh));
    });
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    std::shared_ptr<CInSlot> slot = InTable().Find(hwi);
    return slot ? slot->m_pStream->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    std::shared_ptr<CInSlot> slot = InTable().Find(hwi);
    // Unlike waveInReset, this does not wait for queued buffers to be delivered.
    return slot ? slot->m_pStream->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return ResetSlot(InTable().Find(hwi));
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    // Buffers still queued make this fail with WAVERR_STILLPLAYING.
    return CloseSlot(InTable(), hwi, WIM_CLOSE);
}

} // namespace win
