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
//    file once ("vs_read_index"; at most 3).
// Volumes are 16 KB here (OSTREL_VOLUME_KB), in a data root of its own.

#include "MP4DB.h"
#include "Paths.h"
#include "VolumeScanner.h"
#include "internal/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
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

void BM_AddVolume(benchmark::State& state)
{
    MakeRoot();
    const auto n = static_cast<unsigned long>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrives();
        state.ResumeTiming();
        const auto start = Clock::now();
        CMP4DB db;
        if (!db.MakeNewDataBase())
            state.SkipWithError("no database");
        for (unsigned long v = 1; v <= n; ++v)
            if (!db.AddVolume('C', v))
                state.SkipWithError("AddVolume failed");
        db.CloseUtilDataBase(1);
        total += Seconds(start);
    }
    const double perVolume = total / static_cast<double>(state.iterations()) / static_cast<double>(n);
    g_perVolume["add" + std::to_string(n)] = perVolume;
    state.counters["us_per_volume"] = perVolume * 1e6;
    if (const auto it = g_perVolume.find("direct" + std::to_string(n)); it != g_perVolume.end())
        state.counters["vs_direct"] = perVolume / it->second;
    if (n == 10000)
        if (const auto it = g_perVolume.find("add1000"); it != g_perVolume.end()) {
            state.counters["vs_thousand"] = perVolume / it->second;
            // The file system's own growth taken out: the same ratio of the
            // direct reference divides it.
            const auto d1 = g_perVolume.find("direct1000");
            const auto d10 = g_perVolume.find("direct10000");
            if (d1 != g_perVolume.end() && d10 != g_perVolume.end())
                state.counters["vs_thousand_net"] = (perVolume / it->second) / (d10->second / d1->second);
        }
}

// The reference: the same files, created and allocated in full directly.
void BM_Direct(benchmark::State& state)
{
    MakeRoot();
    const auto n = static_cast<unsigned long>(state.range(0));
    const off_t size = static_cast<off_t>(CMP4DB::VolumeBytes());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrives();
        state.ResumeTiming();
        const auto start = Clock::now();
        const std::string folder = win::NativePath("C:\\M4DATA");
        for (unsigned long v = 1; v <= n; ++v) {
            char name[32];
            std::snprintf(name, sizeof(name), "/VOL%06lu.dat", v);
            const std::string path = folder + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::posix_fallocate(fd, 0, size) != 0 || ::pwrite(fd, "OM4VOL", 6, 0) != 6)
                state.SkipWithError("direct create failed");
            ::close(fd);
        }
        total += Seconds(start);
    }
    const double perVolume = total / static_cast<double>(state.iterations()) / static_cast<double>(n);
    g_perVolume["direct" + std::to_string(n)] = perVolume;
    state.counters["us_per_volume"] = perVolume * 1e6;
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

double g_readIndexSeconds = 0;

void BM_ReadIndex(benchmark::State& state)
{
    MakeRoot();
    MakeTenThousand();
    const std::string index = win::NativePath(CMP4DB::kIndexFile);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string bytes;
        win::internal::ReadWholeFile(index, bytes);
        benchmark::DoNotOptimize(bytes.data());
        total += Seconds(start);
    }
    g_readIndexSeconds = total / static_cast<double>(state.iterations());
}

void BM_Scan(benchmark::State& state)
{
    MakeRoot();
    MakeTenThousand();
    CBenchDrives drives;
    CVolumeScanner scanner(&drives);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        scanner.Scan();
        total += Seconds(start);
        if (scanner.m_drives[0].nVolumes + scanner.m_drives[1].nVolumes != 10000)
            state.SkipWithError("the scan did not count the volumes");
    }
    const double perScan = total / static_cast<double>(state.iterations());
    state.counters["ms_per_scan"] = perScan * 1e3;
    if (g_readIndexSeconds > 0)
        state.counters["vs_read_index"] = perScan / g_readIndexSeconds;
}

BENCHMARK(BM_Direct)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddVolume)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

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
