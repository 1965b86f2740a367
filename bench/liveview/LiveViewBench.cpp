// The live-view client's picture path.
//
// Headline: the engine in an offscreen 1024 x 768 window against recorder-sim
// processes over loopback, every camera sending 25 pictures a second for 30 s
// (LiveFrames=750): 36 panes of CIF from 4 sites x 9 cameras (multi-site,
// drawn on the library's threads), and 16 panes of D1 from one site
// (single-site, paced through the frame ring). sent = the simulators' SENT
// lines; painted = distinct pictures a paint showed; dropped = 1 - painted /
// sent. A run whose cameras sent fewer than 24.75 a second says it is invalid.
// Reference in the same run: one thread decoding the same frames back to back.
// Targets: under 0.5 % dropped for the 36 CIF panes, under 1 % for 16 D1.
//
// Beside it: ring Put+Pop of a D1 picture and the pane renderer's Update+Draw
// of CIF and D1 into 1/36, 1/4 and the whole of 1024 x 768, each against a
// memcpy of the picture; and the pacing thread's CPU time, idle and at 25 a
// second.
//
// And the profile store: saving a profile of 16 sites and 36 positions
// (SaveSites + SavePositions, about 300 registry values) into a real hive,
// against one replacement of the same hive (one value written) in the same
// run. Target: the whole save under 100 ms on two cores.
//
// Run as: taskset -c 0,1 build-bench/bench/bench_liveview

#include "BenchClips.h"
#include "BenchFrames.h"
#include "BenchRecorder.h"
#include "BenchTarget.h"
#include "ClipGenerator.h"
#include "PictureDecoder.h"
#include "QtBenchMain.h"
#include "clip/ClipFileReader.h"
#include "engine/FrameRing.h"
#include "engine/LiveEngine.h"
#include "pane/PaneRenderer.h"
#include "profile/ProfileStore.h"
#include "scrambler/RegString.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 25;
constexpr int kFrames = 750;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// ---- Micro ------------------------------------------------------------------

void BM_MemcpyPicture(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 3;
    std::vector<win::BYTE> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyPicture)->Args({352, 288})->Args({704, 576})->ArgNames({"w", "h"});

void BM_RingPutPop(benchmark::State& state)
{
    CFrameRing ring;
    ring.Resize(FRAME_RING_SLOTS);
    ring.StopThread();
    std::vector<win::BYTE> picture(704 * 576 * 3, 7), out(LIVE_PICTURE_BYTES);
    win::SYSTEMTIME t{};
    tagRINGITEM item;
    for (auto _ : state) {
        ring.Put(t, 1, 704, -576, picture.data(), 0, 1, 1);
        ring.Pop(&item, out.data());
    }
    state.SetLabel("D1, two copies");
}
BENCHMARK(BM_RingPutPop);

void BM_RendererUpdateDraw(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int divisor = static_cast<int>(state.range(2)); // panes per side: 6, 2, 1
    const QSize pane(1024 / divisor, 768 / divisor);
    std::vector<win::BYTE> picture(static_cast<std::size_t>(w * h * 3), 90);
    CPaneRenderer renderer;
    renderer.SetCaptionBits(1 | 2 | 16);
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    for (auto _ : state)
        renderer.Update(pane, false, false, 0, 1, 0, "Site", &t, "Camera", 0, picture.data(), w, -h);
    state.SetLabel(std::to_string(pane.width()) + "x" + std::to_string(pane.height()));
}
BENCHMARK(BM_RendererUpdateDraw)
    ->ArgsProduct({{352}, {288}, {6, 2, 1}})
    ->ArgsProduct({{704}, {576}, {6, 2, 1}})
    ->ArgNames({"w", "h", "per_side"});

// The pacing thread's CPU: idle (an empty ring) and paced at 25 a second.
void BM_PacingThreadCpu(benchmark::State& state)
{
    const bool feeding = state.range(0) != 0;
    for (auto _ : state) {
        CFrameRing ring;
        std::atomic<int> handed{0};
        std::vector<win::BYTE> taken(LIVE_PICTURE_BYTES);
        // The "window thread": takes the picture, then answers.
        ring.SetPostFunction([&] {
            ++handed;
            tagRINGITEM item;
            ring.Pop(&item, taken.data());
            ring.Delivered();
        });
        ring.SetRate(25.0f);
        const double before = ProcessCpuSeconds();
        const double mine = ThreadCpuSeconds();
        ring.Resize(FRAME_RING_SLOTS);
        std::vector<win::BYTE> picture(352 * 288 * 3, 3);
        win::SYSTEMTIME t{};
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(2)) {
            if (feeding)
                ring.Put(t, 0, 352, -288, picture.data(), 0, 0, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ring.StopThread();
        const double cpu = (ProcessCpuSeconds() - before) - (ThreadCpuSeconds() - mine);
        state.SetIterationTime(2.0);
        state.counters["pacing_cpu_share"] = cpu / 2.0;
        state.counters["handed_per_s"] = handed.load() / 2.0;
    }
}
BENCHMARK(BM_PacingThreadCpu)->Arg(0)->Arg(1)->ArgName("feeding")->Iterations(1)->UseManualTime();

// ---- Profile store --------------------------------------------------------------

// A profile of 16 sites and 36 positions; `variant` changes every value the
// save writes, so a save over the other variant rewrites them all.
void FillProfile(int variant, std::vector<SiteRecord>& sites, std::vector<PositionRecord>& positions)
{
    sites.assign(16, SiteRecord{});
    for (int s = 0; s < 16; ++s) {
        SiteRecord& site = sites[static_cast<std::size_t>(s)];
        std::snprintf(site.Key, sizeof site.Key, "Branch %02d%c", s, 'a' + variant);
        std::snprintf(site.Address, sizeof site.Address, "192.168.%d.%d", s, 10 + s + variant);
        std::snprintf(site.siteUser, sizeof site.siteUser, "operator%d%c", s, 'a' + variant);
        std::snprintf(site.sitePassword, sizeof site.sitePassword, "secret%d%c", s, 'a' + variant);
        site.Method = static_cast<std::uint8_t>((s + variant) % 2 == 0 ? 0 : 2);
        site.Port1 = 3000 + variant;
        site.Port2 = 3001 + variant;
        site.Port3 = 8800 + variant;
        site.Port4 = 3003 + variant;
        site.Port5 = 3005 + variant;
        site.Port6 = 4000 + variant;
        site.Port7 = 3007 + variant;
    }
    positions.assign(LIVE_POSITIONS, PositionRecord{});
    for (int j = 0; j < LIVE_POSITIONS; ++j) {
        PositionRecord& p = positions[static_cast<std::size_t>(j)];
        std::snprintf(p.SiteKey, sizeof p.SiteKey, "Branch %02d%c", j % 16, 'a' + variant);
        p.CameraCount = static_cast<std::uint16_t>(1 + (j + variant) % 4);
        for (int k = 0; k < p.CameraCount; ++k)
            p.cameras[k] = static_cast<std::uint8_t>((j + 5 * k + variant) % 32);
    }
}

// Arg 0: the whole save, every value changed; arg 1: the whole save with one
// value changed (the rest are compared and left); arg 2: one value written
// into the same hive, i.e. one replacement of the file.
void BM_ProfileSave(benchmark::State& state)
{
    char pattern[] = "/tmp/bench_profile.XXXXXX";
    if (!mkdtemp(pattern))
        std::exit(1);
    const fs::path root = pattern;
    const std::string previous = getenv("OSTREL_ROOT") ? getenv("OSTREL_ROOT") : "";
    setenv("OSTREL_ROOT", root.c_str(), 1);
    const int slot = CProfileStore::SaveProfile(-1, "Bench", "bench");
    std::vector<SiteRecord> sites[2];
    std::vector<PositionRecord> positions[2];
    FillProfile(0, sites[0], positions[0]);
    FillProfile(1, sites[1], positions[1]);
    // The hive as a user's would be: the profile already stored once.
    CProfileStore::SaveSites(slot, 16, sites[0].data());
    CProfileStore::SavePositions(slot, 1, "", LIVE_POSITIONS, positions[0].data());
    const int mode = static_cast<int>(state.range(0));
    const std::string key = "SOFTWARE\\Tulvar\\Profile\\" + std::to_string(slot) + "\\";
    int round = 0;
    double seconds = 0;
    for (auto _ : state) {
        ++round;
        const auto start = Clock::now();
        if (mode == 2) {
            CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, key.c_str(), "SiteCount",
                                   static_cast<win::DWORD>(16 + round % 2));
        } else {
            const int variant = mode == 0 ? round % 2 : 0;
            if (mode == 1)
                sites[0][0].Port1 = 3000 + round % 2;
            if (!CProfileStore::SaveSites(slot, 16, sites[variant].data()) ||
                !CProfileStore::SavePositions(slot, 1, "", LIVE_POSITIONS, positions[variant].data()))
                state.SkipWithError("the save failed");
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["hive_bytes"] = static_cast<double>(fs::file_size(root / "registry/HKLM.reg"));
    static const char* const kLabels[] = {"SaveSites(16) + SavePositions(36), every value changed",
                                          "the same save, one value changed", "one value = one hive replacement"};
    const double ms = seconds / static_cast<double>(state.iterations()) * 1e3;
    if (mode == 2) {
        state.counters["save_ms"] = ms;
        state.SetLabel(std::string(kLabels[mode]) + " (the reference)");
    } else {
        ReportTarget(state, kLabels[mode], "save_ms", ms, ETarget::Below, 100);
    }
    if (previous.empty())
        unsetenv("OSTREL_ROOT");
    else
        setenv("OSTREL_ROOT", previous.c_str(), 1);
    fs::remove_all(root);
}
BENCHMARK(BM_ProfileSave)->DenseRange(0, 2)->ArgName("case")->Unit(benchmark::kMillisecond);

// ---- End to end ----------------------------------------------------------------

// The simulator reads its configuration under the root; its output is kept
// for the SENT lines it prints when it ends.
struct Recorder : CBenchRecorder {
    explicit Recorder(const fs::path& root) : CBenchRecorder(root, {}, 90, true) {}
    // Ends the recorder and adds up its SENT lines.
    long Finish()
    {
        long sent = 0;
        Stop([&](const std::string& line) {
            if (line.rfind("SENT ", 0) == 0)
                sent += std::stol(line.substr(line.rfind(' ') + 1));
        });
        return sent;
    }
};

fs::path MakeRoot(int resolution, int cameras)
{
    tagCLIPPLAN plan;
    plan.nResolution = resolution;
    plan.nFrames = 50;
    plan.nFps = kFps;
    plan.nKeyInterval = kFps;
    plan.bReferenceStart = false;
    const fs::path root = MakeRecorderRoot("bench_liveview", cameras, plan);
    WritePrivateFile(root / "drives/c/recorder-sim.ini",
                     "[Recorder]\nCameraCount=" + std::to_string(cameras) +
                         "\nRecordings=D:\\rec\nPictures=recorded\nLiveFps=" + std::to_string(kFps) +
                         "\nLiveFrames=" + std::to_string(kFrames) +
                         "\nSound=0\n[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    return root;
}

double DecodeOnlyRate(const fs::path& root)
{
    return DecodeRate(LoadRecordedFrames((root / "drives/d/rec/cam0.mp4").string()));
}

// range(0): 0 = 36 CIF panes from 4 sites (multi-site), 1 = 16 D1 panes of one site.
void BM_LiveEngine(benchmark::State& state)
{
    const bool d1 = state.range(0) == 1;
    const int sites = d1 ? 1 : 4;
    const int camerasPerSite = d1 ? 16 : 9;
    const fs::path root = MakeRoot(d1 ? 12 : 1, camerasPerSite);
    const double decodeOnly = DecodeOnlyRate(root);
    // The engine keeps its own files (journal, registry) in a data root of
    // its own beside the simulators', removed with it.
    const std::string previousRoot = getenv("OSTREL_ROOT") ? getenv("OSTREL_ROOT") : "";
    fs::create_directories(root / "viewer");
    setenv("OSTREL_ROOT", (root / "viewer").c_str(), 1);
    for (auto _ : state) {
        std::vector<std::unique_ptr<Recorder>> recorders;
        for (int i = 0; i < sites; ++i)
            recorders.push_back(std::make_unique<Recorder>(root));
        SiteProfile profile;
        CProfileStore store;
        store.MakeCommandLineProfile(&profile, "bench", "127.0.0.1", "bench", "bench", recorders[0]->port, 3001,
                                     8800, 3003, 3007);
        if (!d1) {
            FreeProfileSites(&profile);
            profile.Connection = 1;
            profile.SiteCount = static_cast<std::uint16_t>(sites);
            profile.sites = new SiteRecord[static_cast<std::size_t>(sites)]{};
            for (int s = 0; s < sites; ++s) {
                SiteRecord& site = profile.sites[s];
                site.siteIndex = static_cast<std::uint16_t>(s);
                std::snprintf(site.Key, sizeof site.Key, "S%d", s);
                std::snprintf(site.Address, sizeof site.Address, "127.0.0.1");
                std::snprintf(site.siteUser, sizeof site.siteUser, "bench");
                std::snprintf(site.sitePassword, sizeof site.sitePassword, "bench");
                site.Port1 = recorders[static_cast<std::size_t>(s)]->port;
            }
            for (int j = 0; j < LIVE_POSITIONS; ++j) {
                PositionRecord& p = profile.positions[j];
                p = PositionRecord{};
                p.siteIndex = static_cast<std::int16_t>(j / camerasPerSite);
                std::snprintf(p.SiteKey, sizeof p.SiteKey, "S%d", j / camerasPerSite);
                p.CameraCount = 1;
                p.cameras[0] = static_cast<std::uint8_t>(j % camerasPerSite);
            }
        }
        CLiveEngine engine;
        engine.Create(nullptr, &profile);
        engine.resize(1024, 768);
        engine.SetLayout(d1 ? 16 : 36, 0);
        const double cpu0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        engine.Start();
        // Until every camera has sent its pictures (30 s), and a little more.
        PumpEvents({}, std::chrono::seconds(kFrames / kFps + 3), std::chrono::milliseconds(20));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpu0;
        const long rss = ResidentKb();
        const long long delivered = engine.DeliveredPictures();
        engine.Stop();
        unsigned long long painted = 0;
        for (int pane = 0; pane < (d1 ? 16 : 36); ++pane)
            painted += engine.Pane(pane)->PaintedPictures();
        long sent = 0;
        for (auto& r : recorders)
            sent += r->Finish();
        const int cameras = sites * camerasPerSite;
        const double sentPerCamera = static_cast<double>(sent) / cameras / (kFrames / static_cast<double>(kFps));
        state.SetIterationTime(seconds);
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["delivered"] = static_cast<double>(delivered);
        state.counters["painted"] = static_cast<double>(painted);
        state.counters["sent_per_camera_per_s"] = sentPerCamera;
        state.counters["process_cpu_s"] = cpu;
        state.counters["rss_mb"] = rss / 1024.0;
        state.counters["decode_only_per_s"] = decodeOnly;
        state.counters["painted_per_s_vs_decode"] = decodeOnly > 0 ? painted / seconds / decodeOnly : 0;
        const double dropped = sent ? 100.0 * (1.0 - static_cast<double>(painted) / sent) : 100.0;
        ReportTarget(state,
                     std::string(d1 ? "16 x D1 single-site" : "36 x CIF multi-site") +
                         ", pictures painted against pictures sent" +
                         (sentPerCamera < 24.75 ? " INVALID: cameras sent under 24.75 a second" : ""),
                     "dropped_pct", dropped, ETarget::Below, d1 ? 1.0 : 0.5);
        FreeProfileSites(&profile);
    }
    if (previousRoot.empty())
        unsetenv("OSTREL_ROOT");
    else
        setenv("OSTREL_ROOT", previousRoot.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_LiveEngine)->Arg(0)->Arg(1)->ArgName("d1")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        std::string cores;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores += (cores.empty() ? "" : ",") + std::to_string(c);
        std::printf("running on cores %s\n", cores.c_str());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
