/*
 * Windows-style system calls built on POSIX and Linux ones. Time readings and sleeps pass through
 * Clock(), which picks an injected clock or the real one; the calendar functions then split one
 * wall-clock reading, while ticks and the performance counter scale the monotonic reading. The
 * administrator check chooses its account source in the same way and compares group ids. The
 * affinity functions report failure through the calling thread's last error, so a caller must read
 * it before another call on that thread replaces it.
 */
#include "System.h"

#include "internal/AdminGroups.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sched.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace win {

namespace {
// One value per thread, so a failure on one thread never shows up on another. It stays until the
// next SetLastError; the successful paths below do not clear it.
thread_local DWORD t_dwLastError = 0;
}

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD error)
{
    t_dwLastError = error;
}

// ---- Time -----------------------------------------------------------------

namespace {

class CRealClock : public CClock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

    // std::chrono::steady_clock would not serve here: on Linux it normally reads CLOCK_MONOTONIC,
    // which stands still while the machine is suspended.
    std::chrono::nanoseconds Monotonic() override
    {
        timespec ts {};
        ::clock_gettime(CLOCK_BOOTTIME, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }

    void Sleep(DWORD milliseconds) override
    {
        // Zero gives up the rest of the time slice without waiting, as Sleep(0) does on Windows.
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

// Null selects the real clock. The pointer is not owned, so an injected clock must outlive its use
// here.
std::atomic<CClock*> g_pClock{nullptr};

CClock& Clock()
{
    // The acquire pairs with the release in SetClockForTesting, so a thread that sees the new
    // pointer also sees the finished object behind it.
    CClock* clock = g_pClock.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

// std::tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1: tm_year
// 125 with tm_mon 0 becomes 2025 and 1. Both count weekdays from Sunday as 0.
void FillSystemTime(const std::tm& tm, int milliseconds, SYSTEMTIME* time)
{
    time->wYear = static_cast<WORD>(tm.tm_year + 1900);
    time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time->wDay = static_cast<WORD>(tm.tm_mday);
    time->wHour = static_cast<WORD>(tm.tm_hour);
    time->wMinute = static_cast<WORD>(tm.tm_min);
    time->wSecond = static_cast<WORD>(tm.tm_sec);
    time->wMilliseconds = static_cast<WORD>(milliseconds);
}

void SplitNow(std::time_t& seconds, int& ms)
{
    // The clock is read once, so that the seconds and milliseconds belong to the same instant.
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(Clock().Now().time_since_epoch());
    // floor keeps the remainder within 0 to 999 even before 1970: -1500 ms becomes -2 s and 500
    // ms, where truncation would give -1 s and -500 ms.
    auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    seconds = static_cast<std::time_t>(whole.count());
    ms = static_cast<int>((sinceEpoch - whole).count());
}

} // namespace

CClock& SystemClock()
{
    // Built on first use, so the clock also works when called during static initialisation.
    static CRealClock clock;
    return clock;
}

CClock* SetClockForTesting(CClock* clock)
{
    return g_pClock.exchange(clock, std::memory_order_acq_rel);
}

LONGLONG _time64(LONGLONG* out)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(Clock().Now().time_since_epoch()).count();
    if (out)
        *out = static_cast<LONGLONG>(seconds);
    return static_cast<LONGLONG>(seconds);
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    std::time_t seconds = 0;
    int milliseconds = 0;
    SplitNow(seconds, milliseconds);
    // localtime_r does not look at TZ again by itself.
    ::tzset();
    std::tm tm {};
    ::localtime_r(&seconds, &tm);
    FillSystemTime(tm, milliseconds, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    std::time_t seconds = 0;
    int milliseconds = 0;
    SplitNow(seconds, milliseconds);
    std::tm tm {};
    ::gmtime_r(&seconds, &tm);
    FillSystemTime(tm, milliseconds, time);
}

ULONGLONG GetTickCount64()
{
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock().Monotonic()).count());
}

DWORD GetTickCount()
{
    // The cast keeps the low 32 bits: 4294967301 ms reads as 5. Unsigned subtraction of two
    // readings still gives the right interval across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    Clock().Sleep(milliseconds);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    // The raw nanosecond count; its unit must agree with the fixed value QueryPerformanceFrequency
    // reports.
    count->QuadPart = static_cast<LONGLONG>(Clock().Monotonic().count());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000;
    return TRUE;
}

// ---- Accounts --------------------------------------------------------------

namespace {

class CSystemAccounts : public CAccountSource {
public:
    std::uint32_t UserId() override { return ::getuid(); }

    // Joins the ids from the process and from the account database. Duplicates are left in, which
    // does not matter to a membership search.
    std::vector<std::uint32_t> GroupIds() override
    {
        std::vector<std::uint32_t> ids{::getgid()};
        // A size of zero asks just for the number of groups; the second call fills the list. If
        // either fails, the ids from the other sources still count.
        int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            count = ::getgroups(count, groups.data());
            if (count > 0)
                ids.insert(ids.end(), groups.begin(), groups.begin() + count);
        }
        // The account database knows memberships granted after this session began.
        std::vector<char> buf(16384);
        passwd pw {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
            std::vector<gid_t> groups(64);
            int n = static_cast<int>(groups.size());
            // getgrouplist fails when the array is too small and leaves the needed size in n. For
            // a user in 70 groups the first call fails with n = 70, the array grows from 64 to 70,
            // and the second call fills it.
            if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0 && n > 0) {
                groups.resize(static_cast<size_t>(n));
                if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0)
                    n = 0;
            }
            ids.insert(ids.end(), groups.begin(), groups.begin() + std::max(n, 0));
        }
        return ids;
    }

    bool GroupIdByName(const std::string& name, std::uint32_t& id) override
    {
        std::vector<char> buf(16384);
        for (;;) {
            group gr {};
            group* found = nullptr;
            int rc = ::getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &found);
            // ERANGE means the group's entry, with its member list, did not fit. The buffer
            // doubles from 16 KB up to 4 MB; an entry that is still too large counts as not found.
            if (rc == ERANGE && buf.size() < (1u << 22)) {
                buf.resize(buf.size() * 2);
                continue;
            }
            if (rc != 0 || !found)
                return false;
            id = gr.gr_gid;
            return true;
        }
    }
};

std::atomic<CAccountSource*> g_pAccounts{nullptr};

} // namespace

CAccountSource* SetAccountSourceForTesting(CAccountSource* source)
{
    return g_pAccounts.exchange(source, std::memory_order_acq_rel);
}

BOOL IsCurrentUserAdministrator()
{
    static CSystemAccounts system;
    CAccountSource* injected = g_pAccounts.load(std::memory_order_acquire);
    CAccountSource& accounts = injected ? *injected : system;

    // Root passes without any group lookup.
    if (accounts.UserId() == 0)
        return TRUE;
    std::vector<std::uint32_t> groups = accounts.GroupIds();
    for (const std::string& name : internal::AdminGroupNames()) {
        std::uint32_t id = 0;
        // id is meaningful only after a successful lookup, so the lookup must come first. A listed
        // name without a group is passed over and the next one tried.
        if (accounts.GroupIdByName(name, id) && std::find(groups.begin(), groups.end(), id) != groups.end())
            return TRUE;
    }
    return FALSE;
}

// ---- Processes -------------------------------------------------------------

HANDLE GetCurrentProcess()
{
    return -1;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

namespace {

// Errors other than EPERM, such as EINVAL for a mask without a usable processor, become an invalid
// parameter.
DWORD AffinityError(int error)
{
    return error == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
}

} // namespace

BOOL SetProcessAffinity(DWORD processId, DWORD_PTR mask)
{
    if (mask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Mask 5 (binary 101) selects processors 0 and 2. The 1 is widened to DWORD_PTR before the
    // shift, because an int could not reach the upper bits of a 64-bit mask.
    for (unsigned cpu = 0; cpu < sizeof(mask) * 8; ++cpu) {
        if (mask & (DWORD_PTR(1) << cpu))
            CPU_SET(cpu, &set);
    }

    // sched_setaffinity binds one thread; Windows binds the whole process.
    const pid_t pid = processId == 0 ? ::getpid() : static_cast<pid_t>(processId);
    // Linux lists the threads of a process here, one entry named by thread id for each.
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), ::closedir);
    if (!dir) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int bound = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        char* end = nullptr;
        long tid = std::strtol(entry->d_name, &end, 10);
        // The entries "." and ".." do not parse as a positive number and are skipped.
        if (tid <= 0 || *end != '\0')
            continue;
        // Threads are bound one by one; those done before a failure keep their new binding.
        if (::sched_setaffinity(static_cast<pid_t>(tid), sizeof(set), &set) == 0) {
            ++bound;
        } else if (errno != ESRCH) {  // a thread that ended meanwhile needs no binding
            SetLastError(AffinityError(errno));
            return FALSE;
        }
    }
    // No thread was bound, for instance because the process ended while its threads were being
    // listed.
    if (bound == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return SetProcessAffinity(0, mask);
}

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    const std::size_t length = std::strlen(text);
    std::size_t done = 0;
    // write may take part of the text: if 60 of 100 bytes go out, the next round sends 40 from
    // offset 60. An error ends the output silently.
    while (done < length) {
        const ssize_t n = ::write(2, text + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace win
