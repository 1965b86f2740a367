/*
 * Tests a Win32-style layer for time, the administrator check and processor affinity on Linux. The
 * clock tests mostly install a fake clock, so that ticks, sleeps and wall time move without
 * waiting; one test measures the real clock against the C library. The administrator tests swap
 * the account source for a table in memory and vary an environment variable, then ask the real
 * accounts. The affinity tests bind this process and a child process and read the result back from
 * the kernel. Clock and account source are process-wide settings, so scope guards install them,
 * and a guard must go before the object it points to.
 */
#include "System.h"
#include "ChildProcess.h"
#include "FakeClock.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <map>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>

using namespace win;
using namespace std::chrono;
using testsupport::CFakeClock;
using testsupport::CScopedClock;

namespace {

// timegm reads the fields as UTC whatever TZ says, so the zone cases below cannot shift their own
// starting point. Milliseconds are added afterwards because std::tm ends at whole seconds.
system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second, int ms)
{
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return system_clock::from_time_t(::timegm(&tm)) + milliseconds(ms);
}

// Flattens the structure so that one assertion compares and prints all eight values. The weekday
// stands before the day and counts from Sunday = 0: 2024-02-29, a Thursday, gives 2024, 2, 4, 29.
std::vector<WORD> Fields(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

} // namespace

TEST(Clock, FakeClockDrivesTicksAndSleepWithoutWaiting)
{
    // Just below the 32-bit wrap of the tick count.
    CFakeClock clock(system_clock::time_point{}, milliseconds(0xFFFFFFFFull - 4));
    CScopedClock use(clock);

    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu - 4);
    auto realStart = steady_clock::now();
    Sleep(10);
    Sleep(600000);
    EXPECT_LT(steady_clock::now() - realStart, seconds(5)) << "a fake clock must not really sleep";

    // The start is 5 ms short of 2^32 and the sleeps add 600010 ms, so the 32-bit count ends at
    // 600010 - 5 = 600005 while the 64-bit count goes on.
    EXPECT_EQ(GetTickCount(), 600005u) << "the tick count wraps at 2^32 ms";
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull - 4 + 600010);
    EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{10, 600000}));

    // Elapsed time across the wrap is still right in unsigned arithmetic.
    DWORD before = 0xFFFFFFF0u;
    // 0xFFFFFFF0 lies 16 below the wrap, so 16 ms before it and 600005 after it make 600021. The
    // cast keeps the difference modulo 2^32.
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - before), 600005u + 16);
}

TEST(Clock, PerformanceCounterCountsNanosecondsOfTheClock)
{
    CFakeClock clock(system_clock::time_point{}, nanoseconds(5000));
    CScopedClock use(clock);
    LARGE_INTEGER frequency {}, first {}, second {};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    clock.Advance(nanoseconds(1234));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_EQ(second.QuadPart - first.QuadPart, 1234);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Clock, LocalAndSystemTimeFollowTheClockAndTimeZone)
{
    // 2024-02-29 23:59:59.987 UTC, a Thursday: zones move it across day,
    // month and weekday boundaries.
    CFakeClock clock(Utc(2024, 2, 29, 23, 59, 59, 987));
    CScopedClock use(clock);

    SYSTEMTIME utc {};
    GetSystemTime(&utc);
    EXPECT_EQ(Fields(utc), (std::vector<WORD>{2024, 2, 4, 29, 23, 59, 59, 987}));

    struct Case {
        const char* tz;
        std::vector<WORD> local;
    };
    // POSIX zone strings count hours west of UTC as positive: EST5 is five hours behind (18:59 the
    // same day), JST-9 nine hours ahead (08:59 on Friday, March 1).
    const Case cases[] = {
        {"UTC0", {2024, 2, 4, 29, 23, 59, 59, 987}},
        {"EST5", {2024, 2, 4, 29, 18, 59, 59, 987}},
        {"JST-9", {2024, 3, 5, 1, 8, 59, 59, 987}},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv tz("TZ", c.tz);
        SYSTEMTIME local {};
        GetLocalTime(&local);
        EXPECT_EQ(Fields(local), c.local) << c.tz;
    }

    // A Sleep on the fake clock moves the wall clock too: into 2024-03-01.
    Sleep(13);
    // 987 + 13 ms is exactly one second, so the carry runs through every field up to the month,
    // and the weekday goes from 4 to 5.
    GetSystemTime(&utc);
    EXPECT_EQ(Fields(utc), (std::vector<WORD>{2024, 3, 5, 1, 0, 0, 0, 0}));
}

TEST(Clock, RealClockAgreesWithTheSystem)
{
    ASSERT_EQ(SetClockForTesting(nullptr), nullptr) << "no fake clock may outlive its test";
    SYSTEMTIME now {};
    // The two time() calls bracket GetSystemTime. The comparison is in whole seconds, as the
    // milliseconds are not copied into tm.
    std::time_t before = std::time(nullptr);
    GetSystemTime(&now);
    std::time_t after = std::time(nullptr);
    std::tm tm {};
    tm.tm_year = now.wYear - 1900;
    tm.tm_mon = now.wMonth - 1;
    tm.tm_mday = now.wDay;
    tm.tm_hour = now.wHour;
    tm.tm_min = now.wMinute;
    tm.tm_sec = now.wSecond;
    std::time_t seen = ::timegm(&tm);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);

    DWORD start = GetTickCount();
    Sleep(20);
    DWORD elapsed = GetTickCount() - start;
    // One millisecond of slack for the tick's granularity; the upper bound is wide so that a busy
    // machine does not fail the test.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

// ---- Administrator check ---------------------------------------------------

namespace {

// Accounts held in memory, so a case can be root or a member of sudo without any such user on the
// machine. An unknown group name returns false and leaves id untouched.
class CTableAccounts : public CAccountSource {
public:
    std::uint32_t m_nUid = 1000;
    std::vector<std::uint32_t> m_vGroups;
    std::map<std::string, std::uint32_t> m_mapGroupDb;

    std::uint32_t UserId() override { return m_nUid; }
    std::vector<std::uint32_t> GroupIds() override { return m_vGroups; }
    bool GroupIdByName(const std::string& name, std::uint32_t& id) override
    {
        auto it = m_mapGroupDb.find(name);
        if (it == m_mapGroupDb.end())
            return false;
        id = it->second;
        return true;
    }
};

// Installs a source and puts the previous one back at the end of the scope. It keeps bare
// pointers, so the source has to outlive it.
class CScopedAccounts {
public:
    explicit CScopedAccounts(CAccountSource& source) : m_pOld(SetAccountSourceForTesting(&source)) {}
    ~CScopedAccounts() { SetAccountSourceForTesting(m_pOld); }

private:
    CAccountSource* m_pOld;
};

} // namespace

TEST(Administrator, RootOrMemberOfTheConfiguredGroups)
{
    const std::map<std::string, std::uint32_t> db{{"sudo", 27}, {"wheel", 10}, {"users", 100}};
    struct Case {
        const char* what;
        std::uint32_t uid;
        std::vector<std::uint32_t> groups;
        const char* setting;  // null: unset
        bool admin;
    };
    // An unset or empty setting falls back to sudo, but " , " is set and names no group, so nobody
    // except root qualifies. In "admins, wheel" the unknown first name is passed over and wheel,
    // id 10, matches.
    const Case cases[] = {
        {"root without groups", 0, {}, nullptr, true},
        {"root, whatever the setting", 0, {100}, "nosuchgroup", true},
        {"member of sudo by default", 1000, {1000, 27, 100}, nullptr, true},
        {"sudo as primary group", 1000, {27}, nullptr, true},
        {"no admin group", 1000, {1000, 100}, nullptr, false},
        {"empty setting means sudo", 1000, {27}, "", true},
        {"wheel configured, member", 1000, {10}, "wheel", true},
        {"wheel configured, only sudo", 1000, {27}, "wheel", false},
        {"list of groups", 1000, {10}, "admins, wheel", true},
        {"group that does not exist", 1000, {27}, "admins", false},
        {"setting without names", 1000, {27}, " , ", false},
    };
    for (const Case& c : cases) {
        CTableAccounts accounts;
        accounts.m_nUid = c.uid;
        accounts.m_vGroups = c.groups;
        accounts.m_mapGroupDb = db;
        // Declared after accounts and therefore destroyed first: the old source is back before the
        // table goes.
        CScopedAccounts use(accounts);
        testsupport::ScopedEnv setting("OSTREL_ADMIN_GROUP", c.setting);
        EXPECT_EQ(IsCurrentUserAdministrator(), c.admin ? TRUE : FALSE) << c.what;
    }
}

TEST(Administrator, RealAccountsAreAsked)
{
    // The user's own primary group made the administrators' group: a member.
    std::vector<char> buf(16384);
    group gr {};
    group* found = nullptr;
    ASSERT_EQ(::getgrgid_r(::getgid(), &gr, buf.data(), buf.size(), &found), 0);
    // getgrgid_r returns 0 even when there is no entry; a null result pointer is the sign of that.
    // gr.gr_name points into buf, which must stay alive while the name is used.
    ASSERT_NE(found, nullptr);
    {
        testsupport::ScopedEnv setting("OSTREL_ADMIN_GROUP", gr.gr_name);
        EXPECT_TRUE(IsCurrentUserAdministrator());
    }
    {
        testsupport::ScopedEnv setting("OSTREL_ADMIN_GROUP", "ostrel-no-such-group");
        // Root passes without any group, so the expected answer depends on who runs the tests.
        EXPECT_EQ(IsCurrentUserAdministrator(), ::getuid() == 0 ? TRUE : FALSE);
    }
}

// ---- Affinity --------------------------------------------------------------

namespace {

// Picks a processor the kernel already allows, since a container or taskset may exclude processor
// 0. Looks at the 64 that fit a DWORD_PTR mask; -1 means the query failed or none of them is
// allowed. A pid of 0 is the calling thread.
int FirstAllowedCpu(pid_t pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid, sizeof(set), &set) != 0)
        return -1;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            return cpu;
    }
    return -1;
}

// Returns 0 on failure, which can never equal the one-bit masks expected below.
DWORD_PTR MaskOf(pid_t tid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(tid, sizeof(set), &set) != 0)
        return 0;
    DWORD_PTR mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            mask |= DWORD_PTR(1) << cpu;
    }
    return mask;
}

} // namespace

TEST(Affinity, BindsEveryThreadOfThisProcess)
{
    int cpu = FirstAllowedCpu(0);
    ASSERT_GE(cpu, 0);
    const DWORD_PTR original = MaskOf(0);
    const DWORD_PTR one = DWORD_PTR(1) << cpu;

    // A thread that already runs must be bound too, as Windows binds the process.
    std::mutex mutex;
    std::condition_variable cv;
    bool bDone = false;
    std::atomic<pid_t> workerTid{0};
    std::thread worker([&] {
        workerTid = ::gettid();
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return bDone; });
    });
    // The worker's id must be known before its mask can be read.
    while (workerTid == 0)
        std::this_thread::yield();

    // The checks from here to the join are EXPECTs: an ASSERT would return with the thread still
    // joinable, and its destructor would terminate the program.
    EXPECT_TRUE(SetProcessAffinity(0, one));
    EXPECT_EQ(MaskOf(0), one);
    // Linux keeps affinity per thread, so binding the main thread alone would leave this one as it
    // was.
    EXPECT_EQ(MaskOf(workerTid), one);

    EXPECT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), original));
    EXPECT_EQ(MaskOf(0), original);
    EXPECT_EQ(MaskOf(workerTid), original);

    {
        // Set under the mutex, so the change cannot fall between the worker's test of bDone and
        // its wait, where the notification would be lost.
        std::lock_guard lock(mutex);
        bDone = true;
    }
    cv.notify_all();
    worker.join();
}

TEST(Affinity, FailuresAreReported)
{
    int cpu = FirstAllowedCpu(0);
    ASSERT_GE(cpu, 0);
    const DWORD_PTR original = MaskOf(0);

    // Cleared before each failing call, so that an error left by an earlier one cannot pass for
    // the expected code.
    SetLastError(0);
    EXPECT_FALSE(SetProcessAffinity(0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SetLastError(0);
    EXPECT_FALSE(SetProcessAffinity(0x7FFFFFFF, DWORD_PTR(1) << cpu)) << "no such process";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SetLastError(0);
    EXPECT_FALSE(SetProcessAffinityMask(1234, DWORD_PTR(1) << cpu));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Processors the machine does not have: the binding stays as it was.
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    // Shifting a 64-bit value by 64 is undefined, hence the upper limit. With 8 processors the
    // mask has bits 8 to 63 set, none of them real.
    if (configured > 0 && configured < 64) {
        SetLastError(0);
        EXPECT_FALSE(SetProcessAffinity(0, ~DWORD_PTR(0) << configured));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(MaskOf(0), original);
}

// std::endl flushes, so the parent sees "ready" through the pipe at once. The child then blocks
// until it gets a line or its input ends.
TEST_CHILD_MAIN(WaitForStdin)
{
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

TEST(Affinity, BindsAnotherProcessById)
{
    auto child = testsupport::StartChild("WaitForStdin");
    ASSERT_EQ(testsupport::ReadChildLine(*child), "ready");
    const pid_t pid = static_cast<pid_t>(child->processId());
    int cpu = FirstAllowedCpu(pid);
    ASSERT_GE(cpu, 0);
    const DWORD_PTR own = MaskOf(0);

    EXPECT_TRUE(SetProcessAffinity(static_cast<DWORD>(pid), DWORD_PTR(1) << cpu));
    EXPECT_EQ(MaskOf(pid), DWORD_PTR(1) << cpu);
    EXPECT_EQ(MaskOf(0), own) << "only the named process is bound";

    // Closing the pipe ends the child's input: getline returns and the child exits by itself.
    child->closeWriteChannel();
    EXPECT_TRUE(child->waitForFinished(10000));
}
