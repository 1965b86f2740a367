// How fast the clip reader walks a clip, forward by record lengths, backward
// by record links, and to the key frame of every predicted frame, each as a
// ratio against reading the same file's bytes front to back in plain 64 KiB
// reads in the same run ("vs_sequential": 1 = as fast as that, 2 = twice as
// long). The clip is a synthetic one (MPEG-4 video, sound of the three
// codecs, text blocks) written to a temporary folder; after writing it sits
// in the page cache, so the figures are about the reader's own work.

#include "ClipGenerator.h"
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
double g_dSequentialSeconds = 0; // one pass of the reference, this run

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

// Times the body of each iteration and reports the mean against the
// sequential reference.
template <typename Body>
void Run(benchmark::State& state, Body body, bool reference)
{
    const BenchClip& clip = Clip();
    double total = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++passes;
    }
    const double mean = total / static_cast<double>(passes);
    if (reference)
        g_dSequentialSeconds = mean;
    state.SetBytesProcessed(static_cast<std::int64_t>(clip.nBytes) * passes);
    state.counters["records"] = clip.nRecords;
    if (g_dSequentialSeconds > 0)
        state.counters["vs_sequential"] = mean / g_dSequentialSeconds;
}

void BM_SequentialBytes(benchmark::State& state)
{
    std::vector<char> buffer(64 * 1024);
    Run(
        state,
        [&] {
            const int fd = ::open(Clip().strPath.c_str(), O_RDONLY);
            ssize_t n;
            std::uint64_t sum = 0;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                sum += static_cast<std::uint64_t>(n);
            ::close(fd);
            benchmark::DoNotOptimize(sum);
        },
        true);
}

void BM_ReadForward(benchmark::State& state)
{
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE);
    Run(
        state,
        [&] {
            CClipFileReader reader;
            reader.Open(Clip().strPath);
            tagSAVEPARAM header{};
            tagTEXT_HEADER head{};
            int records = 0;
            for (bool ok = reader.ReadFirst(&header, payload.data(), &head, text.data()); ok;
                 ok = reader.ReadNext(&header, payload.data(), &head, text.data()))
                ++records;
            benchmark::DoNotOptimize(records);
        },
        false);
}

void BM_ReadBackward(benchmark::State& state)
{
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
    const BenchClip& clip = Clip();
    double total = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        toEnd();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int records = 0;
        while (reader.ReadPrevious(&header, payload.data(), &head, text.data()))
            ++records;
        benchmark::DoNotOptimize(records);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++passes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(clip.nBytes) * passes);
    state.counters["records"] = clip.nRecords;
    if (g_dSequentialSeconds > 0)
        state.counters["vs_sequential"] = total / static_cast<double>(passes) / g_dSequentialSeconds;
}

void BM_ReadKeyFrames(benchmark::State& state)
{
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    CClipFileReader reader;
    reader.Open(Clip().strPath);
    Run(
        state,
        [&] {
            tagSAVEPARAM key{};
            int read = 0;
            for (const tagSAVEPARAM& header : Clip().predicted)
                read += reader.ReadKeyFrame(&header, &key, payload.data());
            benchmark::DoNotOptimize(read);
        },
        false);
    state.counters["key_reads"] = static_cast<double>(Clip().predicted.size());
}

} // namespace

// The reference first: the others divide by its time.
BENCHMARK(BM_SequentialBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeyFrames)->Unit(benchmark::kMillisecond);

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
