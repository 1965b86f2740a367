#pragma once

// What one site has queued for its callbacks, in lanes that deliver side by
// side. A camera's live pictures and states go to its lane, so that many
// cameras are decoded at once; everything else goes to the ordered line.
// The rules that keep the site's order:
// - each lane, and the ordered line, hands out its items in the order queued,
//   one at a time (a taken item is delivered before the next is taken);
// - an item of the ordered line is handed out only once every lane item
//   queued before it has been delivered, and no lane item queued after it is
//   handed out before it has been delivered.
// So only items of different lanes may overtake one another; a site's state,
// a search, a sound, an event keeps its place among all pictures.
//
// One thread takes from each lane and one from the ordered line; the class
// owns no thread. Stop wakes them all and every later Take fails.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

template <typename Item>
class CDeliveryLanes {
public:
    static constexpr int ORDERED = -1;

    explicit CDeliveryLanes(int nLanes)
    {
        for (int i = 0; i < std::max(1, nLanes); ++i)
            m_vLanes.push_back(std::make_unique<tagLINE>());
    }

    int LaneCount() const { return static_cast<int>(m_vLanes.size()); }

    // Queues an item on a lane (0 .. LaneCount()-1) or the ordered line;
    // nBytes counts in QueuedBytes until the item is taken. False once
    // stopped.
    bool Push(int nLane, Item item, std::size_t nBytes)
    {
        tagLINE& line = Line(nLane);
        {
            std::lock_guard lock(m_mutex);
            if (m_bStop)
                return false;
            line.queue.push_back({m_uNextSeq++, nBytes, std::move(item)});
            m_nBytes += nBytes;
        }
        line.cv.notify_one();
        return true;
    }

    // Waits until the line's next item may be delivered and hands it out;
    // false once stopped. The caller delivers it, then calls Done.
    bool Take(int nLane, Item& item)
    {
        tagLINE& line = Line(nLane);
        std::unique_lock lock(m_mutex);
        // A lane about to wait with nothing queued is hungry: a reader
        // waiting for room may go on for it (see WaitForRoomFor).
        const bool bHungry = nLane != ORDERED && line.queue.empty() && !m_bStop;
        if (bHungry) {
            ++m_nHungry;
            if (m_nRoomWaiters > 0 && m_nBytes < m_nHungryRoomLimit)
                m_cvRoom.notify_all();
        }
        line.cv.wait(lock, [&] { return m_bStop || (nLane == ORDERED ? OrderedMayRun() : LaneMayRun(line)); });
        if (bHungry)
            --m_nHungry;
        if (m_bStop)
            return false;
        tagENTRY& entry = line.queue.front();
        item = std::move(entry.item);
        m_nBytes -= entry.nBytes;
        ++m_uTaken;
        line.queue.pop_front();
        line.bBusy = true;
        // Only a taking that makes the room someone waits for wakes them.
        const bool bRoom = m_nRoomWaiters > 0 &&
                           (m_nBytes < m_nRoomLimit || (m_nHungry > 0 && m_nBytes < m_nHungryRoomLimit));
        lock.unlock();
        if (bRoom)
            m_cvRoom.notify_all();
        return true;
    }

    // The item the line took last has been delivered.
    void Done(int nLane)
    {
        tagLINE& line = Line(nLane);
        bool bWakeOrdered = false;
        {
            std::lock_guard lock(m_mutex);
            line.bBusy = false;
            bWakeOrdered = nLane != ORDERED && !m_ordered.queue.empty();
        }
        if (nLane == ORDERED) {
            for (auto& lane : m_vLanes)
                lane->cv.notify_one();
        } else if (bWakeOrdered) {
            m_ordered.cv.notify_one();
        }
    }

    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        for (auto& lane : m_vLanes)
            lane->cv.notify_all();
        m_ordered.cv.notify_all();
        m_cvRoom.notify_all();
    }

    bool IsStopped() const
    {
        std::lock_guard lock(m_mutex);
        return m_bStop;
    }

    // Lane threads waiting with nothing queued.
    int HungryLanes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nHungry;
    }

    // Bytes queued and not yet taken, on all lines together.
    std::size_t QueuedBytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nBytes;
    }

    // Waits until fewer than nLimit bytes are queued, or until stopped.
    void WaitForRoom(std::size_t nLimit) { WaitForRoomFor(nLimit, std::chrono::milliseconds::max()); }

    // Waits until fewer than nLimit bytes are queued, or until stopped, as
    // long as the lines keep taking items: false once a whole `timeout` went
    // by in which none was taken (the callbacks are stuck, not just slow on
    // a busy machine). While a lane waits with nothing queued, fewer than
    // nHungryLimit bytes are room enough: items for all lanes come in one
    // stream, so a lane that is behind for a moment would otherwise keep the
    // others idle until it had caught up.
    bool WaitForRoomFor(std::size_t nLimit, std::chrono::milliseconds timeout, std::size_t nHungryLimit = 0)
    {
        std::unique_lock lock(m_mutex);
        const auto room = [&] {
            return m_bStop || m_nBytes < nLimit || (m_nHungry > 0 && m_nBytes < nHungryLimit);
        };
        if (room())
            return true;
        ++m_nRoomWaiters;
        m_nRoomLimit = std::max(m_nRoomLimit, nLimit);
        m_nHungryRoomLimit = std::max(m_nHungryRoomLimit, nHungryLimit);
        bool ok = true;
        if (timeout == std::chrono::milliseconds::max()) {
            m_cvRoom.wait(lock, room);
        } else {
            for (std::uint64_t taken = m_uTaken; !m_cvRoom.wait_for(lock, timeout, room); taken = m_uTaken) {
                if (m_uTaken == taken) {
                    ok = false;
                    break;
                }
            }
        }
        if (--m_nRoomWaiters == 0)
            m_nRoomLimit = m_nHungryRoomLimit = 0;
        return ok;
    }

    // Removes the ordered line's queued items that match.
    template <typename Pred>
    void EraseOrderedIf(Pred pred)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_ordered.queue, [&](const tagENTRY& entry) {
                if (!pred(entry.item))
                    return false;
                m_nBytes -= entry.nBytes;
                return true;
            });
        }
        // Lanes held back by an erased item may go on, and so may the line's
        // next item.
        for (auto& lane : m_vLanes)
            lane->cv.notify_one();
        m_ordered.cv.notify_one();
        m_cvRoom.notify_all();
    }

private:
    struct tagENTRY {
        std::uint64_t uSeq;
        std::size_t nBytes;
        Item item;
    };
    struct tagLINE {
        std::deque<tagENTRY> queue;
        std::condition_variable cv;
        bool bBusy = false;
    };

    tagLINE& Line(int nLane) { return nLane == ORDERED ? m_ordered : *m_vLanes.at(static_cast<std::size_t>(nLane)); }

    bool LaneMayRun(const tagLINE& lane) const
    {
        return !lane.queue.empty() && !m_ordered.bBusy &&
               (m_ordered.queue.empty() || m_ordered.queue.front().uSeq > lane.queue.front().uSeq);
    }

    bool OrderedMayRun() const
    {
        if (m_ordered.queue.empty())
            return false;
        const std::uint64_t seq = m_ordered.queue.front().uSeq;
        return std::all_of(m_vLanes.begin(), m_vLanes.end(), [seq](const auto& lane) {
            return !lane->bBusy && (lane->queue.empty() || lane->queue.front().uSeq > seq);
        });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cvRoom;
    std::vector<std::unique_ptr<tagLINE>> m_vLanes;
    tagLINE m_ordered;
    std::uint64_t m_uNextSeq = 0;
    std::size_t m_nBytes = 0;
    std::uint64_t m_uTaken = 0;   // items taken so far, all lines
    int m_nRoomWaiters = 0;             // threads in WaitForRoomFor
    std::size_t m_nRoomLimit = 0;       // the largest limit one of them waits for
    std::size_t m_nHungryRoomLimit = 0; // the same, while a lane is hungry
    int m_nHungry = 0;                  // lane threads waiting with nothing queued
    bool m_bStop = false;
};
