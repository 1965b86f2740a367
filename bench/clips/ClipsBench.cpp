// How fast the clip reader walks a clip, forward by record lengths, backward
// by record links, and to the key frame of every predicted frame, each as a
// ratio against reading the same file's bytes front to back in plain 64 KiB
// reads, one such pass measured beside every pass of the walk
// ("vs_sequential": 1 = as fast as that, 2 = twice as long). The walks that
// copy every payload into the caller's buffer are the ones the clip player
// and the clip source make, and are judged against 1.5; walks with views
// (payloads left in the reader) are shown beside them. The clip is a synthetic one (MPEG-4 video, sound of the three
// codecs, text blocks) written to a temporary folder; after writing it sits
// in the page cache, so the figures are about the reader's own work.

#include "ClipGenerator.h"
#include "BenchTarget.h"
#include "clip/ClipFileReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct BenchClip {
    std::string strPath;
    std::uint64_t nBytes = 0;
    int nRecords = 0;
    std::vector<tagSAVEPARAM> predicted; // headers of the predicted frames
};

std::filesystem::path g_folder;
BenchClip g_clip;

const BenchClip& Clip()
{
    if (!g_clip.strPath.empty())
        return g_clip;
    char pattern[] = "/tmp/bench_clips.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_folder = pattern;
    tagCLIPPLAN plan;
    plan.nResolution = 1;
    plan.nFrames = 900; // 90 seconds at 10 frames a second
    plan.nFps = 10;
    plan.nKeyInterval = 20;
    plan.audio = ClipAudio::Mixed;
    plan.nTextEvery = 3;
    CClipGenerator generator;
    std::string error;
    g_clip.strPath = (g_folder / "bench.mp4").string();
    if (!generator.Generate(plan, g_clip.strPath, error)) {
        std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
        std::exit(1);
    }
    g_clip.nBytes = std::filesystem::file_size(g_clip.strPath);
    g_clip.nRecords = static_cast<int>(generator.GetRecords().size());

    // The predicted frames' headers as the reader gives them (with their
    // key-frame offsets filled in).
    CClipFileReader reader;
    reader.Open(g_clip.strPath);
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE);
    tagSAVEPARAM header{};
    tagTEXT_HEADER head{};
    for (bool ok = reader.ReadFirst(&header, payload.data(), &head, text.data()); ok;
         ok = reader.ReadNext(&header, payload.data(), &head, text.data()))
        if (!header.byAudio && header.byFrameKind == CLIP_FRAME_PREDICTED)
            g_clip.predicted.push_back(header);
    return g_clip;
}

// One pass of the reference: the same file's bytes front to back in plain
// 64 KiB reads. Seconds.
double SequentialPass()
{
    static std::vector<char> buffer(64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(Clip().strPath.c_str(), O_RDONLY);
    ssize_t n;
    std::uint64_t sum = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        sum += static_cast<std::uint64_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `body` (its own seconds) and, in every iteration, one pass of the
// reference beside it, so that each run and each repetition is judged
// against the reference measured with it. `prepare` runs untimed first.
template <typename Prepare, typename Body>
void Run(benchmark::State& state, Prepare prepare, Body body, const std::string& what, double target)
{
    const BenchClip& clip = Clip();
    double total = 0, reference = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        prepare();
        const double seconds = body();
        total += seconds;
        reference += SequentialPass();
        ++passes;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(clip.nBytes) * passes);
    state.counters["records"] = clip.nRecords;
    state.counters["sequential_ms"] = reference / static_cast<double>(passes) * 1e3;
    if (target > 0)
        ReportTarget(state, what, "vs_sequential", total / reference, ETarget::AtMost, target);
    else
        state.SetLabel(what + "; vs_sequential " + std::to_string(total / reference) + " (no target)");
    state.counters["vs_sequential"] = total / reference;
}

template <typename Walk>
double Timed(Walk walk)
{
    const auto start = std::chrono::steady_clock::now();
    walk();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SequentialBytes(benchmark::State& state)
{
    Clip();
    double total = 0;
    for (auto _ : state) {
        const double seconds = SequentialPass();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(Clip().nBytes) * state.iterations());
    state.SetLabel("the reference itself");
}

// range(0): 1 = views into the reader, 0 = payloads copied into the
// caller's buffer, as the programs read (the target applies).
void BM_ReadForward(benchmark::State& state)
{
    const bool view = state.range(0) != 0;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE);
    Run(
        state, [] {},
        [&] {
            return Timed([&] {
                CClipFileReader reader;
                reader.Open(Clip().strPath);
                tagSAVEPARAM header{};
                tagTEXT_HEADER head{};
                int records = 0;
                std::uint64_t bytes = 0;
                if (view) {
                    const win::BYTE* at = nullptr;
                    for (bool ok = reader.ReadFirstView(&header, &at, &head, text.data()); ok;
                         ok = reader.ReadNextView(&header, &at, &head, text.data())) {
                        ++records;
                        bytes += at ? at[0] : 0;
                    }
                } else {
                    for (bool ok = reader.ReadFirst(&header, payload.data(), &head, text.data()); ok;
                         ok = reader.ReadNext(&header, payload.data(), &head, text.data()))
                        ++records;
                }
                benchmark::DoNotOptimize(records);
                benchmark::DoNotOptimize(bytes);
            });
        },
        view ? "views, against plain reads of the file"
             : "copies, as the player reads, against plain reads of the file",
        view ? 0 : 1.5);
}

void BM_ReadBackward(benchmark::State& state)
{
    const bool view = state.range(0) != 0;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE);
    CClipFileReader reader;
    tagSAVEPARAM header{};
    tagTEXT_HEADER head{};
    // Backward walks start at the last record; getting there is not timed.
    auto toEnd = [&] {
        reader.Open(Clip().strPath);
        for (bool ok = reader.ReadFirst(&header, nullptr, nullptr, nullptr); ok;
             ok = reader.ReadNext(&header, nullptr, nullptr, nullptr)) {
        }
    };
    Run(
        state, toEnd,
        [&] {
            return Timed([&] {
                int records = 0;
                std::uint64_t bytes = 0;
                if (view) {
                    const win::BYTE* at = nullptr;
                    while (reader.ReadPreviousView(&header, &at, &head, text.data())) {
                        ++records;
                        bytes += at ? at[0] : 0;
                    }
                } else {
                    while (reader.ReadPrevious(&header, payload.data(), &head, text.data()))
                        ++records;
                }
                benchmark::DoNotOptimize(records);
                benchmark::DoNotOptimize(bytes);
            });
        },
        view ? "views, against plain reads of the file"
             : "copies, as the player reads, against plain reads of the file",
        view ? 0 : 1.5);
}

void BM_ReadKeyFrames(benchmark::State& state)
{
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    CClipFileReader reader;
    reader.Open(Clip().strPath);
    Run(
        state, [] {},
        [&] {
            return Timed([&] {
                tagSAVEPARAM key{};
                int read = 0;
                for (const tagSAVEPARAM& header : Clip().predicted)
                    read += reader.ReadKeyFrame(&header, &key, payload.data());
                benchmark::DoNotOptimize(read);
            });
        },
        "a key frame per predicted frame (no target)", 0);
    state.counters["key_reads"] = static_cast<double>(Clip().predicted.size());
}

} // namespace

BENCHMARK(BM_SequentialBytes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForward)->Arg(1)->Arg(0)->ArgName("view")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackward)->Arg(1)->Arg(0)->ArgName("view")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeyFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_folder.empty())
        std::filesystem::remove_all(g_folder);
    return 0;
}
