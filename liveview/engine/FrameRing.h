#pragma once

// The ring of decoded pictures between the network library's thread and the
// window thread in single-site mode, and the pacing thread that hands them
// over one at a time, spaced after the measured frame rate and the ring's
// fill, so that a burst from the recorder is shown evenly.
//
// The pacing thread sleeps until the moment a picture is due (recomputed
// whenever a picture is put) and costs nothing while the ring is empty. Each
// slot has its own lock, so a slot is never refilled while it is copied out.
// The hand-off to the window thread is a queued call the pacing thread waits
// for in bounded steps, so stopping the thread from the window thread never
// waits on a hand-off that cannot run.

#include "WinTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr int FRAME_RING_SLOTS = 50;
inline constexpr int LIVE_PICTURE_BYTES = 720 * 576 * 3; // 1,244,160
inline constexpr int LIVE_PICTURE_MAX_WIDTH = 720;
inline constexpr int LIVE_PICTURE_MAX_HEIGHT = 576;

// True for a picture the live path accepts: at most 720 x 576 and exactly
// width x |height| x 3 bytes long.
bool IsLivePictureSize(int width, int height, long long length);

struct tagRINGITEM {
    win::SYSTEMTIME time{};
    int nCamera = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nSite = 0;
    int nPane = -1;
    int nKind = 0;
    std::uint32_t uSerial = 0; // counts pictures put; for measuring drops
};

class CFrameRing {
public:
    // Asks the window thread to take the next picture (a queued call); the
    // window thread answers with Delivered() once it has.
    using PostFunction = std::function<void()>;

    CFrameRing();
    ~CFrameRing();
    CFrameRing(const CFrameRing&) = delete;
    CFrameRing& operator=(const CFrameRing&) = delete;

    // Stops the pacing thread, allocates `count` empty slots and starts the
    // thread again, waiting for its first picture.
    void Resize(int count);
    void SetPostFunction(PostFunction post);

    // Fills the slot at the put index, full or not. A picture that does not
    // fit a slot is dropped (false).
    bool Put(const win::SYSTEMTIME& time, int camera, int width, int height, const win::BYTE* picture, int site,
             int pane, int kind);
    void Clear();
    bool Peek(win::SYSTEMTIME* time, int* camera);
    bool TakeFirst(win::SYSTEMTIME* time, int* camera);
    // Copies the slot at the get index out (picture into `buffer`, which
    // holds LIVE_PICTURE_BYTES) and empties it. False, the slot still
    // consumed, when it held no width or camera; false, nothing consumed,
    // when the slot was empty.
    bool Pop(tagRINGITEM* item, win::BYTE* buffer);
    // As Pop, but the slot's picture buffer is exchanged with `buffer` (one
    // of LIVE_PICTURE_BYTES, as every slot holds) instead of copied out.
    bool PopExchange(tagRINGITEM* item, std::unique_ptr<win::BYTE[]>& buffer);

    // The window thread has taken the picture it was asked for.
    void Delivered();
    void SetRate(float rate) { m_fRate.store(rate); }
    float Rate() const { return m_fRate.load(); }
    // The counter frequency is read again (every 300 s, by the engine).
    void RequestFrequencyReread() { m_nState.store(1); }

    void StopThread();
    bool IsRunning() const { return m_bRun.load(); }

    int Capacity() const { return m_nCapacity; }
    int PutIndex() const { return m_nPut.load(); }
    int GetIndex() const { return m_nGet.load(); }
    // Pictures put over one not yet shown.
    std::uint64_t Overwrites() const { return m_uOverwrites.load(); }

    // ---- The pacing rule ----
    // Pictures waiting: put - get, or capacity - get + put when put <= get
    // (equal indexes count as a full ring).
    static int Queued(int put, int get, int capacity);
    // int(1000 / rate - 2); 0 while there is no rate.
    static int Threshold(float rate);
    // A picture waiting `elapsedMs` whole milliseconds is released when
    // queued x 200 / capacity + elapsed + 1 >= threshold.
    static bool Release(int queued, int capacity, long long elapsedMs, float rate);

private:
    struct tagSLOT {
        std::mutex mutex;
        tagRINGITEM item;
        bool bFull = false;
        std::unique_ptr<win::BYTE[]> pPicture;
    };

    // Pop's step; `take` gets the full slot's picture.
    template <typename Take>
    bool PopWith(tagRINGITEM* item, Take take);
    void ThreadMain();
    bool WaitFirst();
    void PaceOne();
    bool HandOff();

    std::vector<std::unique_ptr<tagSLOT>> m_slots;
    int m_nCapacity = 0;
    std::atomic<int> m_nPut{0};
    std::atomic<int> m_nGet{0};
    std::atomic<float> m_fRate{0.0f};
    std::atomic<int> m_nState{2};
    std::atomic<bool> m_bRun{false};
    std::atomic<std::uint64_t> m_uOverwrites{0};
    std::atomic<std::uint32_t> m_uSerial{0};

    std::mutex m_waitMutex; // guards the wake-up generation and the hand-off counters
    std::condition_variable m_wake;
    std::uint64_t m_uPutGeneration = 0;
    std::uint64_t m_uRequested = 0;
    std::uint64_t m_uDelivered = 0;
    PostFunction m_fnPost;
    std::thread m_thread;
};
