#pragma once

// One thread that runs jobs one after the other, in the order they were
// handed over. The export hands its file writing to it, so that the thread
// that decodes the recorder's pictures goes on with the next one meanwhile.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CSerialWorker {
public:
    // At most `capacity` jobs wait; Post blocks while that many do.
    explicit CSerialWorker(std::size_t capacity);
    // Runs what was handed over, then ends the thread.
    ~CSerialWorker();
    CSerialWorker(const CSerialWorker&) = delete;
    CSerialWorker& operator=(const CSerialWorker&) = delete;

    void Post(std::function<void()> job);
    // Returns once every job handed over before it has run. Not from a job.
    void Drain();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_nCapacity;
    bool m_bRunning = false; // a job is being run
    bool m_bStop = false;
    std::thread m_thread;
};
