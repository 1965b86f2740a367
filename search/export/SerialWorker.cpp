/*
 * Runs posted jobs on one thread; a single mutex and condition variable guard the queue, the
 * running flag and the stop flag, and each change wakes all waiters.
 */
#include "SerialWorker.h"

CSerialWorker::CSerialWorker(std::size_t capacity) : m_nCapacity(capacity ? capacity : 1)
{
    m_thread = std::thread([this] { Run(); });
}

CSerialWorker::~CSerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void CSerialWorker::Post(std::function<void()> job)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_jobs.size() < m_nCapacity || m_bStop; });
    m_jobs.push_back(std::move(job));
    m_cv.notify_all();
}

void CSerialWorker::Drain()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_jobs.empty() && !m_bRunning; });
}

void CSerialWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return !m_jobs.empty() || m_bStop; });
        if (m_jobs.empty())
            return; // stopping, and nothing is left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the pop, so Drain cannot mistake a job just taken for an idle
        // worker.
        m_bRunning = true;
        m_cv.notify_all();
        // Unlocked so that Post can queue more meanwhile.
        lock.unlock();
        job();
        lock.lock();
        m_bRunning = false;
        m_cv.notify_all();
    }
}
