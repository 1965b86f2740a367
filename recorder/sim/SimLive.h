#pragma once

// The live side of one session: pictures of the started cameras at their
// rate (synthetic pictures with the time burned in, coded or raw, or the
// recordings played in a loop), video loss, the sound tone, the event script,
// notices, and the faults that disturb a live stream.

#include "SimOutput.h"
#include "SimRecorder.h"

#include "VideoEncoder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CSimLive {
public:
    CSimLive(CSimRecorder& recorder, CSimOutput& output);
    ~CSimLive();
    CSimLive(const CSimLive&) = delete;
    CSimLive& operator=(const CSimLive&) = delete;

    void StartCamera(int nCamera);
    void StopCamera(int nCamera);
    void SetSpeed(int nRateStep, int nSizeStep);
    void SetMask(const CameraOnOffMask& mask);
    void SetSound(int nCamera, int nMode);
    void Stop();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct tagLIVECAMERA {
        bool bOn = false;
        TimePoint tpStart;
        TimePoint tpNext;
        TimePoint tpNextLoss;
        TimePoint tpNextSound;
        int nFrame = 0;
        int nSound = 0;
        std::unique_ptr<CVideoEncoder> pEncoder;
        int nEncoderWidth = 0;
        int nEncoderHeight = 0;
        int nRecorded = 0; // next recording in the loop
        bool bSoundOn = false;
        int nSent = 0;          // pictures since the camera's start
        bool bReported = true;  // its SENT line is printed
    };

    // Prints "SENT <camera> <pictures>" once per start (under m_mutex).
    void ReportSent(int nCamera, tagLIVECAMERA& camera);

    void Run();
    // The lock for the calls above, taken ahead of an unpaced live thread.
    std::unique_lock<std::mutex> LockForCaller();
    void SendPicture(int nCamera, tagLIVECAMERA& camera, bool bKeyOnly);
    void SendTone(int nCamera, tagLIVECAMERA& camera);
    void SendOversize(int nCamera);

    CSimRecorder& m_recorder;
    const CSimConfig& m_config;
    CSimOutput& m_output;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
    std::atomic<int> m_nCallersWaiting{0};
    std::array<tagLIVECAMERA, NET_CAMERA_COUNT> m_cameras;
    int m_nRateStep = 0;
    int m_nSizeStep = 0;
    std::optional<CameraOnOffMask> m_mask;
    std::optional<TimePoint> m_tpFirstStart;
    std::size_t m_nNextEvent = 0;
    bool m_bNoticesSent = false;
    bool m_bStallReported = false; // the STALLED line is printed
    std::unique_ptr<CClipCache> m_pClips;
    std::thread m_thread;
};
