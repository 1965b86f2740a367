/*
 * Keeps decoded pictures in a ring of fixed-size slots and lets a pacing thread release them one
 * at a time. Put claims a slot, fills it and wakes the thread, which passes over the first picture
 * and then repeats: peek, pace, hand off. The posted call is expected to pop the picture and
 * answer with Delivered. A slot's mutex guards its content; m_waitMutex guards the put generation,
 * the hand-off counters and the post function. Resize has to run first, since a ring without slots
 * refuses pictures.
 */
#include "engine/FrameRing.h"

#include <cmath>
#include <cstring>

using namespace std::chrono;

namespace {
// How long the pacing thread waits for the window thread before it looks at
// its run flag again.
constexpr milliseconds kHandOffStep{50};
} // namespace

bool IsLivePictureSize(int width, int height, long long length)
{
    // The height may be negative and is widened before the sign changes, so the smallest int does
    // not overflow. 720 x -576 with 1,244,160 bytes passes.
    const long long h = height < 0 ? -static_cast<long long>(height) : height;
    return width > 0 && h > 0 && width <= LIVE_PICTURE_MAX_WIDTH && h <= LIVE_PICTURE_MAX_HEIGHT &&
           length == static_cast<long long>(width) * h * 3;
}

CFrameRing::CFrameRing() = default;

CFrameRing::~CFrameRing()
{
    // The thread uses the members, and destroying a std::thread that is still joinable ends the
    // program.
    StopThread();
}

void CFrameRing::SetPostFunction(PostFunction post)
{
    std::lock_guard lock(m_waitMutex);
    m_fnPost = std::move(post);
}

void CFrameRing::Resize(int count)
{
    // The slots are replaced without a lock, so the pacing thread must be gone first, and no other
    // thread may put or pop meanwhile.
    StopThread();
    m_slots.clear();
    m_nCapacity = count > 0 ? count : 1;
    for (int i = 0; i < m_nCapacity; ++i) {
        auto slot = std::make_unique<tagSLOT>();
        slot->pPicture = std::make_unique<win::BYTE[]>(LIVE_PICTURE_BYTES);
        m_slots.push_back(std::move(slot));
    }
    m_nPut = 0;
    m_nGet = 0;
    m_nState = 2;
    m_bRun = true;
    m_thread = std::thread(&CFrameRing::ThreadMain, this);
}

bool CFrameRing::Put(const win::SYSTEMTIME& time, int camera, int width, int height, const win::BYTE* picture,
                     int site, int pane, int kind)
{
    if (m_nCapacity == 0)
        return false;
    // A negative width counts as 0 bytes, so such a picture still takes a slot; a pop later
    // empties it without delivering.
    const long long bytes = static_cast<long long>(width < 0 ? 0 : width) * std::llabs(height) * 3;
    if (bytes > LIVE_PICTURE_BYTES || width > LIVE_PICTURE_MAX_WIDTH || std::llabs(height) > LIVE_PICTURE_MAX_HEIGHT)
        return false;
    // Claim the slot first: pictures may come from more than one thread.
    int index = m_nPut.load();
    int next = 0;
    // A failed exchange reloads index, so next is worked out again and two callers do not claim
    // the same turn. With 50 slots, 49 is followed by 0.
    do {
        next = index + 1 >= m_nCapacity ? 0 : index + 1;
    } while (!m_nPut.compare_exchange_weak(index, next));
    tagSLOT& slot = *m_slots[static_cast<std::size_t>(index)];
    {
        std::lock_guard lock(slot.mutex);
        // A full slot is overwritten and the get index stays where it is; the lost picture shows
        // up in this count.
        if (slot.bFull)
            ++m_uOverwrites;
        slot.item.time = time;
        slot.item.time.wDayOfWeek = 0;
        slot.item.nCamera = camera;
        slot.item.nWidth = width;
        slot.item.nHeight = height;
        slot.item.nSite = site;
        slot.item.nPane = pane;
        slot.item.nKind = kind;
        slot.item.uSerial = ++m_uSerial;
        if (picture && bytes > 0)
            std::memcpy(slot.pPicture.get(), picture, static_cast<std::size_t>(bytes));
        slot.bFull = true;
    }
    {
        // Waiters read and test the generation under this mutex, so a change made after their
        // reading is noticed.
        std::lock_guard lock(m_waitMutex);
        ++m_uPutGeneration;
    }
    m_wake.notify_all();
    return true;
}

void CFrameRing::Clear()
{
    for (auto& p : m_slots) {
        std::lock_guard lock(p->mutex);
        p->bFull = false;
        p->item.nCamera = 0;
        p->item.nWidth = 0;
        p->item.nHeight = 0;
    }
    m_nPut = 0;
    m_nGet = 0;
    {
        std::lock_guard lock(m_waitMutex);
        ++m_uPutGeneration;
    }
    m_wake.notify_all();
}

bool CFrameRing::Peek(win::SYSTEMTIME* time, int* camera)
{
    if (m_nCapacity == 0)
        return false;
    tagSLOT& slot = *m_slots[static_cast<std::size_t>(m_nGet.load())];
    std::lock_guard lock(slot.mutex);
    if (!slot.bFull)
        return false;
    if (time)
        *time = slot.item.time;
    if (camera)
        *camera = slot.item.nCamera;
    return true;
}

bool CFrameRing::TakeFirst(win::SYSTEMTIME* time, int* camera)
{
    if (m_nCapacity == 0 || m_nGet.load() != 0)
        return false;
    tagSLOT& slot = *m_slots[0];
    std::lock_guard lock(slot.mutex);
    if (!slot.bFull)
        return false;
    if (time)
        *time = slot.item.time;
    if (camera)
        *camera = slot.item.nCamera;
    // The first picture after the thread starts is passed over: it stays full
    // and is shown only if the ring comes round to it again.
    m_nGet = m_nCapacity > 1 ? 1 : 0;
    return true;
}

template <typename Take>
bool CFrameRing::PopWith(tagRINGITEM* item, Take take)
{
    if (m_nCapacity == 0)
        return false;
    // The index is read here and stored at the end without an exchange, so two pops must not run
    // at the same time.
    const int index = m_nGet.load();
    tagSLOT& slot = *m_slots[static_cast<std::size_t>(index)];
    bool delivered = false;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.bFull)
            return false;
        // A slot without width or with a negative camera is emptied and passed over; otherwise the
        // get index would stay stuck on it.
        if (slot.item.nWidth > 0 && slot.item.nCamera >= 0) {
            if (item)
                *item = slot.item;
            take(slot);
            delivered = true;
        }
        slot.bFull = false;
    }
    m_nGet = index + 1 >= m_nCapacity ? 0 : index + 1;
    return delivered;
}

bool CFrameRing::Pop(tagRINGITEM* item, win::BYTE* buffer)
{
    return PopWith(item, [buffer](tagSLOT& slot) {
        if (buffer) {
            const std::size_t bytes = static_cast<std::size_t>(slot.item.nWidth) *
                                      static_cast<std::size_t>(std::abs(slot.item.nHeight)) * 3;
            std::memcpy(buffer, slot.pPicture.get(), bytes);
        }
    });
}

bool CFrameRing::PopExchange(tagRINGITEM* item, std::unique_ptr<win::BYTE[]>& buffer)
{
    return PopWith(item, [&buffer](tagSLOT& slot) {
        // The slot keeps whatever it gets in the swap, and the next Put writes into it, so a null
        // buffer is replaced by a full-size one first.
        if (!buffer)
            buffer = std::make_unique<win::BYTE[]>(LIVE_PICTURE_BYTES);
        slot.pPicture.swap(buffer);
    });
}

void CFrameRing::Delivered()
{
    {
        std::lock_guard lock(m_waitMutex);
        // One answer settles all requests made so far.
        m_uDelivered = m_uRequested;
    }
    m_wake.notify_all();
}

void CFrameRing::StopThread()
{
    m_bRun = false;
    m_wake.notify_all();
    // The post function runs on the pacing thread and so must not get here: the thread would join
    // itself.
    if (m_thread.joinable())
        m_thread.join();
}

int CFrameRing::Queued(int put, int get, int capacity)
{
    // With 50 slots, put 3 and get 48 give 50 - 48 + 3 = 5.
    return put > get ? put - get : capacity - get + put;
}

int CFrameRing::Threshold(float rate)
{
    if (rate <= 0.0f)
        return 0;
    // A rate of 25 gives 40 - 2 = 38. Rates above 500 give 0 or less, which releases at once.
    return static_cast<int>(1000.0f / rate - 2.0f);
}

bool CFrameRing::Release(int queued, int capacity, long long elapsedMs, float rate)
{
    if (rate <= 0.0f || capacity <= 0)
        return true;
    // With 50 slots each queued picture counts for 4 ms. At rate 25 and 5 queued, 20 + elapsed + 1
    // reaches 38 after 17 ms; with 10 or more queued the picture goes at once.
    return static_cast<long long>(queued) * 200 / capacity + elapsedMs + 1 >= Threshold(rate);
}

void CFrameRing::ThreadMain()
{
    if (!WaitFirst())
        return;
    while (m_bRun) {
        if (m_nState.load() == 1)
            m_nState = 2; // the steady clock's frequency never changes
        // After the first picture this thread does not move the get index. The posted call has to
        // pop, or the same picture is paced and posted again.
        if (Peek(nullptr, nullptr)) {
            PaceOne();
            if (!m_bRun)
                return;
            if (!HandOff())
                return;
            continue;
        }
        std::unique_lock lock(m_waitMutex);
        const std::uint64_t seen = m_uPutGeneration;
        // Nothing to show: sleep until a picture is put (bounded, so that a
        // picture put between the look and the wait is found anyway).
        m_wake.wait_for(lock, milliseconds(20), [&] { return !m_bRun || m_uPutGeneration != seen; });
    }
}

bool CFrameRing::WaitFirst()
{
    while (m_bRun) {
        if (TakeFirst(nullptr, nullptr))
            return true;
        std::unique_lock lock(m_waitMutex);
        const std::uint64_t seen = m_uPutGeneration;
        m_wake.wait_for(lock, milliseconds(20), [&] { return !m_bRun || m_uPutGeneration != seen; });
    }
    return false;
}

void CFrameRing::PaceOne()
{
    const auto t0 = steady_clock::now();
    while (m_bRun) {
        const auto elapsed = duration_cast<milliseconds>(duration_cast<microseconds>(steady_clock::now() - t0));
        const int queued = Queued(m_nPut.load(), m_nGet.load(), m_nCapacity);
        const float rate = m_fRate.load();
        if (Release(queued, m_nCapacity, elapsed.count(), rate))
            return;
        // Sleep until the moment the rule releases this picture at the present
        // fill; a picture put meanwhile wakes the thread to recompute it.
        const long long due = Threshold(rate) - 1 - static_cast<long long>(queued) * 200 / m_nCapacity;
        std::unique_lock lock(m_waitMutex);
        const std::uint64_t seen = m_uPutGeneration;
        // The due time is the release rule solved for the elapsed time: 38 - 1 - 20 = 17 ms after
        // t0 at rate 25 with 5 queued. A due time already past returns at once.
        m_wake.wait_until(lock, t0 + milliseconds(due),
                          [&] { return !m_bRun || m_uPutGeneration != seen; });
    }
}

bool CFrameRing::HandOff()
{
    std::unique_lock lock(m_waitMutex);
    if (!m_fnPost) {
        // No window takes pictures yet: wait for the ring to change.
        const std::uint64_t seen = m_uPutGeneration;
        m_wake.wait_for(lock, milliseconds(20), [&] { return !m_bRun || m_uPutGeneration != seen; });
        return true;
    }
    // The request is counted before the call is posted, so an answer that arrives before the wait
    // below begins is still seen.
    const std::uint64_t request = ++m_uRequested;
    // The copy stays valid if the function is replaced meanwhile, and the call runs unlocked
    // because Delivered takes the same mutex.
    PostFunction post = m_fnPost;
    lock.unlock();
    post();
    lock.lock();
    while (m_uDelivered < request) {
        if (!m_bRun)
            return false;
        m_wake.wait_for(lock, kHandOffStep, [&] { return !m_bRun || m_uDelivered >= request; });
    }
    return true;
}
