#pragma once

// System services: the thread's last error, time, ticks and sleeping,
// the administrator check, and processor affinity.

#include "WinTypes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// The last error of the calling thread, as Windows keeps it.
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Time -----------------------------------------------------------------
//
// Every reading of the time and every Sleep goes through one clock, so that a
// test can drive time itself instead of waiting for it.
class CClock {
public:
    virtual ~CClock() = default;
    // Wall-clock time.
    virtual std::chrono::system_clock::time_point Now() = 0;
    // Time since an arbitrary fixed start (for the real clock: since boot,
    // counting suspended time as Windows' tick count does); never goes back.
    virtual std::chrono::nanoseconds Monotonic() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};

// The real clock of the machine.
CClock& SystemClock();

// Makes every time function below use `clock` (null: the real clock again).
// Returns the clock used before. Tests only.
CClock* SetClockForTesting(CClock* clock);

void GetLocalTime(SYSTEMTIME* time);   // local time zone (TZ)
void GetSystemTime(SYSTEMTIME* time);  // UTC
DWORD GetTickCount();                  // milliseconds, wraps after 2^32
ULONGLONG GetTickCount64();
// Seconds since 1970 (UTC), as the C runtime's time() gives them; follows the
// test clock, so code that seeds from the time is repeatable in tests.
LONGLONG _time64(LONGLONG* out);
void Sleep(DWORD milliseconds);        // a fake clock advances instead of sleeping

// The high-resolution counter counts nanoseconds of the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // 1 000 000 000

// ---- Accounts --------------------------------------------------------------
//
// The user is an administrator when running as root or when a member of an
// administrators' group. The groups are named by the environment variable
// OSTREL_ADMIN_GROUP, a comma-separated list of group names ("sudo" when it
// is unset or empty). Membership counts both the groups the process runs with
// and the groups the account database gives the user now.

// Where the administrator check learns about the account.
class CAccountSource {
public:
    virtual ~CAccountSource() = default;
    virtual std::uint32_t UserId() = 0;
    // Every group the user belongs to, primary and supplementary.
    virtual std::vector<std::uint32_t> GroupIds() = 0;
    // The id of the group of that name; false when there is no such group.
    virtual bool GroupIdByName(const std::string& name, std::uint32_t& id) = 0;
};

// Makes the check ask `source` (null: the system again); returns the previous
// one. Tests only.
CAccountSource* SetAccountSourceForTesting(CAccountSource* source);

BOOL IsCurrentUserAdministrator();

// ---- Processes -------------------------------------------------------------

// The pseudo-handle of the calling process, as Windows gives it (-1).
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();

// Binds every thread of a process (0: this process) to the processors in
// `mask` (bit n = processor n). FALSE with GetLastError() when that fails:
// ERROR_INVALID_PARAMETER for an empty mask, a mask without a usable
// processor or no such process; ERROR_ACCESS_DENIED when not permitted.
BOOL SetProcessAffinity(DWORD processId, DWORD_PTR mask);

// The same for a process handle; only GetCurrentProcess() is a process
// handle in this layer (ERROR_INVALID_HANDLE for anything else).
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);

// ---- Debugger output ---------------------------------------------------------

// A text for a watching debugger: written as it stands to standard error
// (the caller ends its own lines), in one write so lines of several threads
// do not mix.
void OutputDebugStringA(const char* text);

} // namespace win
