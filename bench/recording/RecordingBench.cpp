// The recording volume database's cost, each as a ratio against a reference
// measured in the same run:
//  - AddVolume into a fresh database, 1,000 and then 10,000 volumes, against
//    creating and allocating the same files directly ("vs_direct"; the goal
//    is at most 1.5), and the time per volume at 10,000 against that at 1,000
//    ("vs_thousand"; within 10 %: nothing is rewritten per volume), also with
//    the file system's own growth, as the direct reference shows it, taken out
//    ("vs_thousand_net": a folder of 10,000 files is slower to add to on some
//    file systems, whoever adds);
//  - a drive scan of 10,000 volumes on two drives against reading the index
//    file once, in one read into a buffer of its size ("vs_read_index"; at
//    most 10). The scan's floor is its system calls, not the index's bytes:
//    the row counts the system calls of one scan and of one index read
//    ("scan_syscalls", "read_index_syscalls"), in a child process traced
//    for it.
// Each iteration measures its reference beside it, so that every run and
// every repetition is judged against its own.
// Volumes are 16 KB here (OSTREL_VOLUME_KB), in a data root of its own.

#include "BenchTarget.h"
#include "MP4DB.h"
#include "Paths.h"
#include "VolumeScanner.h"
#include "internal/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path g_root;
std::map<std::string, double> g_perVolume;  // seconds, by benchmark and count

void MakeRoot()
{
    if (!g_root.empty())
        return;
    char pattern[] = "/tmp/bench_recording.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = pattern;
    setenv("OSTREL_ROOT", pattern, 1);
    setenv("OSTREL_VOLUME_KB", "16", 1);
}

void FreshDrives()
{
    for (const char* drive : {"c", "d"}) {
        fs::remove_all(g_root / "drives" / drive);
        fs::create_directories(g_root / "drives" / drive / "M4DATA");
    }
}

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The reference: the same files, created and allocated in full directly.
// Seconds.
double DirectPass(unsigned long n, benchmark::State& state)
{
    const off_t size = static_cast<off_t>(CMP4DB::VolumeBytes());
    FreshDrives();
    const auto start = Clock::now();
    const std::string folder = win::NativePath("C:\\M4DATA");
    for (unsigned long v = 1; v <= n; ++v) {
        char name[32];
        std::snprintf(name, sizeof(name), "/VOL%06lu.dat", v);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::posix_fallocate(fd, 0, size) != 0 || ::pwrite(fd, "OM4VOL", 6, 0) != 6)
            state.SkipWithError("direct create failed");
        if (fd >= 0)
            ::close(fd);
    }
    return Seconds(start);
}

// The reference alone, for its own figures.
void BM_Direct(benchmark::State& state)
{
    MakeRoot();
    const auto n = static_cast<unsigned long>(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(DirectPass(n, state));
    state.SetLabel("the reference itself");
}

// Every iteration adds the volumes and, beside it, makes the same files
// directly: each run and repetition is judged against its own reference.
void BM_AddVolume(benchmark::State& state)
{
    MakeRoot();
    const auto n = static_cast<unsigned long>(state.range(0));
    double total = 0, direct = 0;
    for (auto _ : state) {
        FreshDrives();
        const auto start = Clock::now();
        CMP4DB db;
        if (!db.MakeNewDataBase())
            state.SkipWithError("no database");
        for (unsigned long v = 1; v <= n; ++v)
            if (!db.AddVolume('C', v))
                state.SkipWithError("AddVolume failed");
        db.CloseUtilDataBase(1);
        const double seconds = Seconds(start);
        total += seconds;
        direct += DirectPass(n, state);
        state.SetIterationTime(seconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double perVolume = total / iterations / static_cast<double>(n);
    const double directPerVolume = direct / iterations / static_cast<double>(n);
    g_perVolume["add" + std::to_string(n)] = perVolume;
    g_perVolume["direct" + std::to_string(n)] = directPerVolume;
    state.counters["us_per_volume"] = perVolume * 1e6;
    state.counters["direct_us_per_volume"] = directPerVolume * 1e6;
    std::string label = TargetText("vs_direct", perVolume / directPerVolume, ETarget::AtMost, 1.5);
    state.counters["vs_direct"] = perVolume / directPerVolume;
    if (n == 10000)
        if (const auto it = g_perVolume.find("add1000"); it != g_perVolume.end()) {
            state.counters["vs_thousand"] = perVolume / it->second;
            // The file system's own growth taken out: the same ratio of the
            // direct reference divides it.
            const double net = (perVolume / it->second) / (directPerVolume / g_perVolume["direct1000"]);
            state.counters["vs_thousand_net"] = net;
            label += "; " + TargetText("vs_thousand_net", net, ETarget::AtMost, 1.1);
        }
    state.SetLabel(label);
}

// Drives C and D are fixed disks whatever this machine mounts under /tmp.
class CBenchDrives : public CDriveQueries {
public:
    win::UINT GetDriveType(const char*) override { return win::DRIVE_FIXED; }
};

void MakeTenThousand()
{
    static bool made = false;
    if (made)
        return;
    FreshDrives();
    CMP4DB db;
    db.MakeNewDataBase();
    for (unsigned long v = 1; v <= 5000; ++v) {
        db.AddVolume('C', v);
        db.AddVolume('D', v);
    }
    db.CloseUtilDataBase(1);
    made = true;
}

// One read of the index file, the reference of the scan. Seconds: the mean
// of a few reads, as one is too short to time alone.
double ReadIndexOnce()
{
    const std::string index = win::NativePath(CMP4DB::kIndexFile);
    constexpr int kReads = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kReads; ++i) {
        std::string bytes;
        win::internal::ReadWholeFile(index, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    return Seconds(start) / kReads;
}

void BM_ReadIndex(benchmark::State& state)
{
    MakeRoot();
    MakeTenThousand();
    for (auto _ : state)
        state.SetIterationTime(ReadIndexOnce());
    state.SetLabel("the scan's reference itself");
}

// The system calls `work` makes, counted in a child process that its parent
// traces (the child's own exit not counted); -1 when tracing is not allowed.
long CountSystemCalls(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(2);
        ::raise(SIGSTOP);
        work();
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        ::waitpid(child, &status, 0);
        return -1;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD));
    long stops = 0;
    bool workDone = false;
    while (true) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (!workDone)
                ++stops;
        } else if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) {
            workDone = true;
            ::kill(child, SIGKILL);
            ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
            ::waitpid(child, &status, 0);
            break;
        }
    }
    // Each call is two stops; the raise() calls around the work add the
    // same few every time, taken off below by counting an empty work.
    return stops / 2;
}

// The calls of `work` alone: those around it counted for an empty work and
// taken off.
long CountSystemCallsNet(const std::function<void()>& work)
{
    const long bare = CountSystemCalls([] {});
    const long total = CountSystemCalls(work);
    return bare < 0 || total < 0 ? -1 : total - bare;
}

// Every scan is judged against index reads made right beside it.
void BM_Scan(benchmark::State& state)
{
    MakeRoot();
    MakeTenThousand();
    CBenchDrives drives;
    CVolumeScanner scanner(&drives);
    double total = 0, reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        scanner.Scan();
        const double seconds = Seconds(start);
        total += seconds;
        reference += ReadIndexOnce();
        state.SetIterationTime(seconds);
        if (scanner.m_drives[0].nVolumes + scanner.m_drives[1].nVolumes != 10000)
            state.SkipWithError("the scan did not count the volumes");
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ms_per_scan"] = total / iterations * 1e3;
    state.counters["read_index_ms"] = reference / iterations * 1e3;
    const long scanCalls = CountSystemCallsNet([&] {
        CVolumeScanner child(&drives);
        child.Scan();
    });
    const long readCalls = CountSystemCallsNet([] {
        std::string bytes;
        win::internal::ReadWholeFile(win::NativePath(CMP4DB::kIndexFile), bytes);
    });
    state.counters["scan_syscalls"] = static_cast<double>(scanCalls);
    state.counters["read_index_syscalls"] = static_cast<double>(readCalls);
    ReportTarget(state,
                 "scan against one read of the index; " + std::to_string(scanCalls) + " system calls against " +
                     std::to_string(readCalls),
                 "vs_read_index", total / reference, ETarget::AtMost, 10);
}

BENCHMARK(BM_Direct)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_AddVolume)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_root.empty())
        fs::remove_all(g_root);
    return 0;
}
