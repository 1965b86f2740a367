// Live pictures delivered to a callback per second, through the network
// library and the simulated recorder over loopback, for 1, 16 and 36
// channels of CIF (352 x 288) and D1 (704 x 576) MPEG-4 at 30 pictures a
// second each, beside the decode-only rate of the same frames in the same run
// on as many threads as the library decodes on (each site decodes its
// cameras on "lanes" threads side by side, one per processor the process may
// use), each camera's stream with its own decoder. "delivered_per_s" is what
// the callbacks saw; "asked_per_s" what the paced cameras were asked for;
// "decode_only_per_s" the reference (the mean of a measure before the delivery
// and one after it, both shown); "decode_one_stream_each_per_s" the same
// threads with one stream each (all in cache: more than any number of
// cameras can have); "decode_one_thread_per_s" one thread alone; "vs_decode"
// delivered per second as a share of the reference; "cpu_vs_decode" the
// processor time the whole program spent a picture delivered against what
// the decoding threads spent a picture decoded, which a busy machine sways
// less than either rate. The paced rows ask 30
// pictures a second of every camera and count what arrives in 5 s: every
// picture delivered, and no more than asked, since a surplus is a backlog
// flushed late ("vs_asked" from 0.99 to 1.01; one picture a camera more or
// less at the window's edges is 0.7 %). Their window opens once the link has
// caught up with its start (at least 2 s for the log-in and the first key
// frames, and then a stretch in which no picture came later than kOnTime
// after the recorder stamped it): a decoder is made for each camera's first
// picture, and on a busy machine making dozens of them can take longer than
// the 2 s, leaving a backlog that would be counted as a surplus of the
// steady state. How long that took is shown ("warmup_s"), and so is the
// latest any picture of the window came ("late_max_ms"). The unpaced ones let the recorder send as fast as the link
// takes them, so what the library delivers shows its own ceiling against
// decoding alone (targets: "vs_decode" >= 0.9 for 36 CIF, >= 0.95 for 16
// D1).

#include "BenchClips.h"
#include "BenchFrames.h"
#include "BenchRecorder.h"
#include "BenchTarget.h"
#include "CivilTime.h"
#include "ClipGenerator.h"
#include "NetSDK.h"
#include "PictureDecoder.h"
#include "SiteLink.h"
#include "clip/ClipFileReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCamerasPerSite = 18;
constexpr int kFps = 30;

struct Size {
    const char* name;
    int resolution;
};
const Size kSizes[] = {{"CIF", 1}, {"D1", 12}};

// One data root per picture size: clips of 18 cameras and the configuration.
std::map<int, fs::path> g_roots;

fs::path Root(int resolution)
{
    if (auto it = g_roots.find(resolution); it != g_roots.end())
        return it->second;
    tagCLIPPLAN plan;
    plan.nResolution = resolution;
    plan.nFrames = 60;
    plan.nFps = kFps;
    plan.nKeyInterval = kFps;
    plan.bReferenceStart = false;
    const fs::path root = MakeRecorderRoot("bench_net", kCamerasPerSite, plan);
    for (const char* pace : {"paced", "unpaced"})
        WritePrivateFile(root / "drives/c" / (std::string(pace) + ".ini"),
                         "[Recorder]\nCameraCount=32\nRecordings=D:\\rec\nPictures=recorded\nLiveFps=" +
                             std::to_string(kFps) + "\nLivePace=" + pace +
                             "\n[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    g_roots[resolution] = root;
    return root;
}

std::atomic<long> g_nDelivered{0};
// The latest a picture came, in ms after the recorder stamped it, since the
// last reset.
std::atomic<long long> g_llLateMaxMs{0};

void OnPicture(void*, int, int code, int, int, int, int, const win::BYTE*, int, const tagFRAME_TIME* time, int,
               const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    if (code != STATEDEFINE_DATA_IMAGE)
        return;
    ++g_nDelivered;
    if (!time)
        return;
    const long long late = NowCivilMs() - CivilToMs(*time);
    for (long long seen = g_llLateMaxMs.load(std::memory_order_relaxed);
         late > seen && !g_llLateMaxMs.compare_exchange_weak(seen, late, std::memory_order_relaxed);) {
    }
}

// Pictures later than this after their stamp are a backlog, not the link's
// own delay.
constexpr long long kOnTimeMs = 250;

// Waits the 2 s of the log-in and first key frames and then, for paced
// streams, until a whole half second went by with pictures arriving and none
// of them late (at most 20 s in all). Returns the seconds it took.
double WarmUp(bool bPaced)
{
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!bPaced)
        return std::chrono::duration<double>(Clock::now() - start).count();
    int onTime = 0;
    while (onTime < 2 && Clock::now() - start < std::chrono::seconds(20)) {
        g_llLateMaxMs = 0;
        const long before = g_nDelivered.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        onTime = g_nDelivered.load() > before && g_llLateMaxMs.load() <= kOnTimeMs ? onTime + 1 : 0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pictures a second `threads` threads decode together from the recorded
// frames of `cameras` cameras, camera c being the site's camera
// c % kCamerasPerSite.
double DecodeOnlyRate(const fs::path& root, int threads, int cameras, double* cpuPerPicture = nullptr)
{
    return DecodeRateOnThreads(LoadCameraFrames(root, cameras, kCamerasPerSite), threads, cpuPerPicture);
}

void BM_LiveDelivery(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const Size& size = kSizes[state.range(1)];
    const bool bUnpaced = state.range(2) != 0;
    const fs::path root = Root(size.resolution);
    const int sites = (channels + kCamerasPerSite - 1) / kCamerasPerSite;
    const int lanes = std::min(CSiteLink::LaneCount(), std::min(channels, kCamerasPerSite));
    const int threads = sites * lanes;
    // The reference is measured before the delivery and again after it, and
    // the two are averaged: a change of load on the machine during the run
    // weighs on both sides alike.
    double decodeCpuBefore = 0, decodeCpuAfter = 0;
    const double decodeOnlyBefore = DecodeOnlyRate(root, threads, channels, &decodeCpuBefore);
    const double decodeOneStreamEach = DecodeOnlyRate(root, threads, threads);
    const double decodeOneThread = DecodeOnlyRate(root, 1, 1);
    CBenchRecorder recorder(root, (root / "drives/c" / (bUnpaced ? "unpaced.ini" : "paced.ini")).string());
    double delivered = 0;
    double warmUp = 0;
    double lateMax = 0;
    double cpuPerPicture = 0;
    for (auto _ : state) {
        CNetSDK sdk;
        sdk.Initialize(nullptr);
        sdk.SetGeneralProcEx2(OnPicture);
        for (int site = 0; site < sites; ++site)
            sdk.AddSiteInfo("bench", "127.0.0.1", "bench", "bench", 0, recorder.port, 0, 0, 0);
        for (int channel = 0; channel < channels; ++channel) {
            sdk.SetChannelInfo(channel, channel / kCamerasPerSite, channel % kCamerasPerSite);
            sdk.StartChannel(channel, nullptr, nullptr, 1);
        }
        warmUp = WarmUp(!bUnpaced);
        g_nDelivered = 0;
        g_llLateMaxMs = 0;
        const auto start = Clock::now();
        const long long cpuStart = ProcessCpuNs();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long count = g_nDelivered.load();
        delivered = static_cast<double>(count) / seconds;
        cpuPerPicture = count > 0 ? static_cast<double>(ProcessCpuNs() - cpuStart) * 1e-9 / static_cast<double>(count) : 0;
        lateMax = static_cast<double>(g_llLateMaxMs.load());
        sdk.Uninitialize();
        state.SetIterationTime(seconds);
    }
    const double decodeOnlyAfter = DecodeOnlyRate(root, threads, channels, &decodeCpuAfter);
    const double decodeCpu = (decodeCpuBefore + decodeCpuAfter) / 2;
    const double decodeOnly = (decodeOnlyBefore + decodeOnlyAfter) / 2;
    const std::string what = std::string(size.name) + (bUnpaced ? " unpaced" : " paced");
    state.counters["delivered_per_s"] = delivered;
    state.counters["decode_only_per_s"] = decodeOnly;
    state.counters["decode_only_before_per_s"] = decodeOnlyBefore;
    state.counters["decode_only_after_per_s"] = decodeOnlyAfter;
    state.counters["decode_one_stream_each_per_s"] = decodeOneStreamEach;
    state.counters["decode_one_thread_per_s"] = decodeOneThread;
    state.counters["vs_decode"] = delivered / decodeOnly;
    state.counters["lanes"] = lanes;
    // Processor time a picture, the whole program's against the decoding
    // threads': what the library costs besides decoding, whatever share of
    // the processors a busy machine left either side.
    state.counters["cpu_us_per_picture"] = cpuPerPicture * 1e6;
    state.counters["decode_cpu_us_per_picture"] = decodeCpu * 1e6;
    if (decodeCpu > 0)
        state.counters["cpu_vs_decode"] = cpuPerPicture / decodeCpu;
    if (!bUnpaced) {
        state.counters["asked_per_s"] = channels * kFps;
        state.counters["warmup_s"] = warmUp;
        state.counters["late_max_ms"] = lateMax;
        ReportRange(state, what + ", delivered against asked", "vs_asked", delivered / (channels * kFps), 0.99, 1.01);
    } else if ((channels == 36 && size.resolution == 1) || (channels == 16 && size.resolution == 12)) {
        ReportTarget(state, what + ", delivered against decoding alone on as many threads", "vs_decode",
                     delivered / decodeOnly, ETarget::AtLeast, size.resolution == 12 ? 0.95 : 0.9);
    } else {
        state.SetLabel(what + ", delivered against decoding alone on as many threads (no target)");
    }
}

} // namespace

BENCHMARK(BM_LiveDelivery)
    ->ArgsProduct({{1, 16, 36}, {0, 1}, {0}})
    ->ArgsProduct({{1, 16, 36}, {0}, {1}})
    ->Args({16, 1, 1})
    ->ArgNames({"channels", "size", "unpaced"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [resolution, root] : g_roots)
        fs::remove_all(root);
    return 0;
}
