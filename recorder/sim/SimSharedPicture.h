#pragma once

// The running recorder's shared-memory picture: a thread that publishes the
// newest synthetic picture of every camera in use into the data root's
// segment, with the faults a test switches on ([SharedPicture]).

#include "Quellan.h"
#include "SimConfig.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CSimSharedPicture {
public:
    explicit CSimSharedPicture(const CSimConfig& config);
    ~CSimSharedPicture();
    CSimSharedPicture(const CSimSharedPicture&) = delete;
    CSimSharedPicture& operator=(const CSimSharedPicture&) = delete;

    // False when the segment could not be made.
    bool Start(const std::string& dataRoot);
    void Stop();

private:
    void Run();
    void PublishCamera(int camera, int frame);

    const CSimConfig& m_config;
    CQuellanWriter m_writer;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
    std::thread m_thread;
    std::vector<std::uint8_t> m_picture;
};
