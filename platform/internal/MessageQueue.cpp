/*
 * Carries window messages to the thread that owns the window, where they are delivered through
 * CWindowTable. Any thread may enqueue under the mutex; the first message schedules a drain on the
 * owner's Qt event loop, and the drain schedules another while messages remain. Handlers and
 * completion callbacks run with the mutex released, so they can enqueue again. When the thread
 * ends, its holder closes the queue, which fails the sends still waiting and refuses new ones.
 */
#include "MessageQueue.h"

#include "WindowTable.h"

#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace win::internal {

// Lives in thread-local storage, so its destructor runs at thread end. Others may still hold the
// queue then; Close leaves them an object that merely refuses messages.
struct tagQUEUEHOLDER {
    std::shared_ptr<CMessageQueue> pQueue;
    ~tagQUEUEHOLDER()
    {
        if (pQueue)
            pQueue->Close();
    }
};

namespace {
thread_local tagQUEUEHOLDER t_holder;
}

std::shared_ptr<CMessageQueue> CMessageQueue::ForCurrentThread()
{
    if (!t_holder.pQueue) {
        std::shared_ptr<CMessageQueue> queue(new CMessageQueue());
        // Set here because a constructor cannot reach the shared_ptr that will own it; the queued
        // drain needs this weak reference.
        queue->m_pSelf = queue;
        t_holder.pQueue = std::move(queue);
    }
    return t_holder.pQueue;
}

CMessageQueue::CMessageQueue()
    : m_pContext(new QObject()), m_nWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_dwThreadId(static_cast<DWORD>(::gettid()))
{
}

CMessageQueue::~CMessageQueue()
{
    if (m_nWakeFd >= 0)
        ::close(m_nWakeFd);
}

bool CMessageQueue::IsCurrentThread() const
{
    return static_cast<DWORD>(::gettid()) == m_dwThreadId && t_holder.pQueue.get() == this;
}

void CMessageQueue::MarkOwnsWindows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOwnsWindows = true;
}

void CMessageQueue::Close()
{
    bool ownsWindows;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the window table is called without the lock; the mutex is not recursive,
        // and a call back into this queue would otherwise deadlock.
        ownsWindows = m_bOwnsWindows;
    }
    // Windows die with their thread.
    if (ownsWindows)
        CWindowTable::Instance().OnThreadExit(this);

    std::deque<tagQUEUEDMSG> sent;
    QObject* context;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        sent.swap(m_sent);
        m_posted.clear();
        context = m_pContext;
        m_pContext = nullptr;
    }
    for (tagQUEUEDMSG& msg : sent) {
        if (msg.fnDone)
            msg.fnDone(false, 0);
    }
    // Deleting the context drops any drain still queued for it.
    delete context;
}

bool CMessageQueue::EnqueueSent(tagQUEUEDMSG msg)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed)
            return false;
        m_sent.push_back(std::move(msg));
        ScheduleDrainLocked();
    }
    // Needed besides the drain, since a thread blocked in a send does not run its event loop.
    // Posted messages skip this because such a thread handles sent ones only.
    Wake();
    return true;
}

bool CMessageQueue::EnqueuePosted(tagQUEUEDMSG msg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bClosed)
        return false;
    m_posted.push_back(std::move(msg));
    ScheduleDrainLocked();
    return true;
}

// The caller holds m_mutex. The flag merges requests: three messages arriving before the drain
// runs cause one queued call.
void CMessageQueue::ScheduleDrainLocked()
{
    if (m_bDrainScheduled || !m_pContext)
        return;
    m_bDrainScheduled = true;
    std::weak_ptr<CMessageQueue> self = m_pSelf;
    QMetaObject::invokeMethod(
        m_pContext,
        [self] {
            if (auto queue = self.lock())
                queue->Drain();
        },
        Qt::QueuedConnection);
}

void CMessageQueue::Drain()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before any handler runs, so a message arriving during one, or a nested event
        // loop inside it, can schedule a fresh drain.
        m_bDrainScheduled = false;
    }
    DispatchSent();
    // One posted message per turn of the event loop, so that a stream of
    // posts does not starve painting and timers.
    tagQUEUEDMSG msg;
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_posted.empty()) {
            msg = std::move(m_posted.front());
            m_posted.pop_front();
            have = true;
        }
    }
    if (have)
        Deliver(msg);
    // With A and B posted, this turn delivers A and queues another drain, which delivers B.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_sent.empty() || !m_posted.empty())
        ScheduleDrainLocked();
}

void CMessageQueue::DispatchSent()
{
    // The lock is retaken for each message, so messages that a handler adds to the list are
    // dispatched in the same call.
    for (;;) {
        tagQUEUEDMSG msg;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sent.empty())
                return;
            msg = std::move(m_sent.front());
            m_sent.pop_front();
        }
        Deliver(msg);
    }
}

void CMessageQueue::Deliver(tagQUEUEDMSG& msg)
{
    bool delivered = false;
    LRESULT result = CWindowTable::Instance().Deliver(msg, delivered);
    if (msg.fnDone)
        msg.fnDone(delivered, result);
}

void CMessageQueue::Wake()
{
    std::uint64_t one = 1;
    while (::write(m_nWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void CMessageQueue::ClearWake()
{
    std::uint64_t value = 0;
    // One read resets the eventfd counter to zero, however many wakes were added. With none
    // pending, the non-blocking read fails with EAGAIN and the loop ends.
    while (::read(m_nWakeFd, &value, sizeof(value)) < 0 && errno == EINTR) {
    }
}

} // namespace win::internal
