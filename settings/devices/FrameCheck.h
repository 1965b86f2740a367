#pragma once

// The checks every picture passes before anything copies, draws or tests it
// for motion: pictures come from outside (the board driver, the network, the
// web-camera library, the shared-memory segment) and their width, height,
// size and camera are not trusted. A picture fails when its camera is not
// one of the channels, a side is 0 or beyond 720 x 576, its bytes (2 a pixel
// for format 1, else 3) exceed what it claims to hold, or it claims more
// than the buffer it goes into. All arithmetic is 64-bit.

#include <cstdint>
#include <mutex>
#include <string>

struct tagFRAMEINFO {
    int nCamera;
    int nWidth;
    int nHeight;   // negative: rows top-down
    long long nSize;
    int nFormat;   // 1: two bytes a pixel; others three
};

enum class EFrameFault { None, Camera, Dimensions, TooShort, TooLarge };

inline constexpr int kFrameMaxWidth = 720;
inline constexpr int kFrameMaxHeight = 576;

EFrameFault CheckFrame(const tagFRAMEINFO& frame, int channelCount, long long capacity);
const char* FrameFaultText(EFrameFault fault);

// One source's gate: counts what it drops and logs the first drop only.
class CFrameGate {
public:
    explicit CFrameGate(std::string source) : m_strSource(std::move(source)) {}
    bool Pass(const tagFRAMEINFO& frame, int channelCount, long long capacity);
    long long GetDropped() const;

private:
    std::string m_strSource;
    mutable std::mutex m_lock;
    long long m_nDropped = 0;
};
