/*
 * Sorts a picture's header into one fault or none, and drops the faulty ones at a gate.
 * CFrameGate::Pass runs CheckFrame, which stops at the first test that fails, and takes the lock
 * only for a faulty picture, to count it. GetDropped reads that count under the same lock.
 */
#include "FrameCheck.h"

#include <QLoggingCategory>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcFrames, "ostrel.frames", QtInfoMsg)

EFrameFault CheckFrame(const tagFRAMEINFO& frame, int channelCount, long long capacity)
{
    if (frame.nCamera < 0 || frame.nCamera >= channelCount)
        return EFrameFault::Camera;
    const long long width = frame.nWidth;
    // Widened before the absolute value is taken, because the most negative int has no positive
    // counterpart in an int.
    const long long height = std::llabs(static_cast<long long>(frame.nHeight));
    if (width <= 0 || height <= 0 || width > kFrameMaxWidth || height > kFrameMaxHeight)
        return EFrameFault::Dimensions;
    // At 720 x 576 this gives 829440 bytes for format 1 and 1244160 for the others.
    const long long bytes = width * height * (frame.nFormat == 1 ? 2 : 3);
    if (frame.nSize < bytes)
        return EFrameFault::TooShort;
    if (frame.nSize > capacity)
        return EFrameFault::TooLarge;
    return EFrameFault::None;
}

const char* FrameFaultText(EFrameFault fault)
{
    switch (fault) {
    case EFrameFault::None: return "valid";
    case EFrameFault::Camera: return "a camera outside the channels";
    case EFrameFault::Dimensions: return "a width or height of 0 or beyond 720 x 576";
    case EFrameFault::TooShort: return "fewer bytes than its size needs";
    case EFrameFault::TooLarge: return "more bytes than the buffer holds";
    }
    return "";
}

bool CFrameGate::Pass(const tagFRAMEINFO& frame, int channelCount, long long capacity)
{
    const EFrameFault fault = CheckFrame(frame, channelCount, capacity);
    if (fault == EFrameFault::None)
        return true;
    std::lock_guard guard(m_lock);
    if (m_nDropped++ == 0)
        qCWarning(lcFrames, "%s: a picture was dropped (%s: camera %d, %d x %d, %lld bytes); later ones are counted",
                  m_strSource.c_str(), FrameFaultText(fault), frame.nCamera, frame.nWidth, frame.nHeight,
                  frame.nSize);
    return false;
}

long long CFrameGate::GetDropped() const
{
    std::lock_guard guard(m_lock);
    return m_nDropped;
}
