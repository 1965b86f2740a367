#pragma once

#include "System.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace testsupport {

// A clock that stands still until a test moves it. Sleep advances it by the
// time asked for and returns at once; every sleep is remembered.
class CFakeClock : public win::CClock {
public:
    explicit CFakeClock(std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{},
                        std::chrono::nanoseconds monotonic = std::chrono::nanoseconds{0})
        : m_tpNow(now), m_nsMonotonic(monotonic)
    {
    }

    std::chrono::system_clock::time_point Now() override
    {
        std::lock_guard lock(m_mutex);
        return m_tpNow;
    }

    std::chrono::nanoseconds Monotonic() override
    {
        std::lock_guard lock(m_mutex);
        return m_nsMonotonic;
    }

    void Sleep(win::DWORD milliseconds) override
    {
        std::lock_guard lock(m_mutex);
        m_vSleeps.push_back(milliseconds);
        AdvanceLocked(std::chrono::milliseconds(milliseconds));
    }

    void Advance(std::chrono::nanoseconds by)
    {
        std::lock_guard lock(m_mutex);
        AdvanceLocked(by);
    }

    std::vector<win::DWORD> Sleeps()
    {
        std::lock_guard lock(m_mutex);
        return m_vSleeps;
    }

private:
    void AdvanceLocked(std::chrono::nanoseconds by)
    {
        m_nsMonotonic += by;
        m_tpNow += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    }

    std::mutex m_mutex;
    std::chrono::system_clock::time_point m_tpNow;
    std::chrono::nanoseconds m_nsMonotonic;
    std::vector<win::DWORD> m_vSleeps;
};

// Puts a clock in place for the lifetime of the object.
class CScopedClock {
public:
    explicit CScopedClock(win::CClock& clock) : m_pOld(win::SetClockForTesting(&clock)) {}
    ~CScopedClock() { win::SetClockForTesting(m_pOld); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    win::CClock* m_pOld;
};

} // namespace testsupport
