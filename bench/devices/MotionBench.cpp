// The live motion test's cost per picture against the cheapest work that
// touches the same bytes: one read pass over the picture, as fast as this
// processor reads (32 bytes a load with AVX2, where the detector, too, runs
// AVX2; 16 with SSE2 otherwise), summing the bytes with four sums in
// flight. Detection and read pass take turns, one picture each: the read
// pass reads the picture the detection has just read, so it finds it as
// warm in the caches as can be. The detector reads the picture once, into
// its 4 x 4 cell means. Every cell is active and motion is in a tenth of
// them; the list of cells is kept. Each detection row reports
// "vs_read_pass", its time over the read pass's for the same pictures; the
// target is at most 3. An iteration is one detection and its read pass,
// and the iteration's time is the detection's, so the library schedules
// iterations by what one costs. The earlier reference, a copy of the
// picture plus a byte-wise absolute difference of two pictures, is kept as
// its own row for comparison (it does more than the detector's work).

#include "BenchTarget.h"
#include "MotionDetector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

struct tagSHAPE {
    int width, height, format;
};

std::vector<std::uint8_t> Picture(const tagSHAPE& s, int seed)
{
    const int bpp = s.format == 1 ? 2 : 3;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(s.width) * s.height * bpp);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) & 0x3F);
    return p;
}

// Motion in every tenth cell row band: changes a tenth of the cells.
std::vector<std::uint8_t> Moved(const tagSHAPE& s, const std::vector<std::uint8_t>& base)
{
    std::vector<std::uint8_t> p = base;
    const int bpp = s.format == 1 ? 2 : 3;
    const int columns = s.width / 4;
    const int rows = s.height / 4;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if ((r * columns + c) % 10 != 0)
                continue;
            for (int y = r * 4; y < r * 4 + 4; ++y)
                for (int x = c * 4; x < c * 4 + 4; ++x)
                    for (int b = 0; b < bpp; ++b)
                        p[(static_cast<std::size_t>(y) * s.width + x) * bpp + b] ^= 0xC0;
        }
    return p;
}

// The reference's work: the copy, then |a - copy| into diff.
void CopyAndDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                       std::vector<std::uint8_t>& copy, std::vector<std::uint8_t>& diff)
{
    std::memcpy(copy.data(), b.data(), b.size());
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= a.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(diff.data() + i),
                         _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)));
    }
#endif
    for (; i < a.size(); ++i)
        diff[i] = static_cast<std::uint8_t>(std::abs(static_cast<int>(a[i]) - static_cast<int>(copy[i])));
}

// The reference's work: every byte of the picture read once, summed, as
// fast as this processor reads: 32 bytes a load with AVX2 (as the detector
// reads its pictures with AVX2 there), four sums in flight; 16 bytes a load
// with SSE2 otherwise.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define READ_PASS_AVX2 1
__attribute__((target("avx2"))) std::uint64_t ReadPassAvx2(const std::uint8_t* a, std::size_t size)
{
    // Four sums in named registers: as an array, the compiler keeps them in
    // memory and every add waits for the last.
    const __m256i zero = _mm256_setzero_si256();
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    auto at = [a](std::size_t i) __attribute__((always_inline, target("avx2"))) {
        return _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), _mm256_setzero_si256());
    };
    std::size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        s0 = _mm256_add_epi64(s0, at(i));
        s1 = _mm256_add_epi64(s1, at(i + 32));
        s2 = _mm256_add_epi64(s2, at(i + 64));
        s3 = _mm256_add_epi64(s3, at(i + 96));
    }
    for (; i + 32 <= size; i += 32)
        s0 = _mm256_add_epi64(s0, at(i));
    const __m256i all = _mm256_add_epi64(_mm256_add_epi64(s0, s1), _mm256_add_epi64(s2, s3));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    std::uint64_t total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
                          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    for (; i < size; ++i)
        total += a[i];
    return total;
}

bool ReadsWithAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool ReadsWithAvx2()
{
    return false;
}
#endif

std::uint64_t ReadPass(const std::vector<std::uint8_t>& a)
{
#if defined(READ_PASS_AVX2)
    if (ReadsWithAvx2())
        return ReadPassAvx2(a.data(), a.size());
#endif
    std::uint64_t total = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum0 = zero, sum1 = zero;
    for (; i + 32 <= a.size(); i += 32) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i + 16));
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(x, zero));
        sum1 = _mm_add_epi64(sum1, _mm_sad_epu8(y, zero));
    }
    const __m128i sum = _mm_add_epi64(sum0, sum1);
    total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
#endif
    for (; i < a.size(); ++i)
        total += a[i];
    return total;
}

const char* ReadPassKind()
{
    return ReadsWithAvx2() ? "an AVX2 read pass" : "an SSE2 read pass";
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Detect(benchmark::State& state)
{
    const tagSHAPE s{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2))};
    tagCAMERASETUP settings{};
    settings.nMdBase[0] = 358;
    settings.nMdBase[1] = 286;
    settings.nMdCompare = 1;  // every cell active
    settings.nMdValue = 10;
    settings.nMdPercent = 100000;  // never stops early: the whole list is built
    const win::RECT area{0, 0, 358, 286};
    CMotionDetector detector(win::TRUE, &settings, &area);
    detector.Configure(s.format, s.width, s.height, nullptr);
    const auto a = Picture(s, 1);
    const auto b = Moved(s, a);
    std::vector<win::RECT> cells;
    cells.reserve(static_cast<std::size_t>(s.width / 4) * (s.height / 4));
    bool flip = false;
    // One detection and one read pass an iteration, in turns, so that a
    // change of load on the machine weighs on both alike; the iteration's
    // time is the detection's alone, so that the library's count of
    // iterations follows it (an iteration takes about 1.5 times that). The
    // figure is the median over rounds of kRound pictures of the
    // detections' time over the read passes', which a time slice lost to
    // another process moves less than a sum.
    constexpr int kRound = 32;
    double detectRound = 0, readRound = 0, detect = 0, reference = 0;
    int inRound = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cells.clear();
        detector.Detect(flip ? a.data() : b.data(), &cells);
        benchmark::DoNotOptimize(cells.data());
        const auto detected = std::chrono::steady_clock::now();
        // The picture the detection has just read: as warm in the caches as
        // a picture can be.
        std::uint64_t sum = ReadPass(flip ? a : b);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
        const auto read = std::chrono::steady_clock::now();
        flip = !flip;
        const double detectSeconds = std::chrono::duration<double>(detected - start).count();
        const double readSeconds = std::chrono::duration<double>(read - detected).count();
        detectRound += detectSeconds;
        readRound += readSeconds;
        if (++inRound == kRound) {
            ratios.push_back(detectRound / readRound);
            detect += detectRound;
            reference += readRound;
            detectRound = readRound = 0;
            inRound = 0;
        }
        state.SetIterationTime(detectSeconds);
    }
    if (ratios.empty()) {
        ratios.push_back(readRound > 0 ? detectRound / readRound : 0);
        detect += detectRound;
        reference += readRound;
    }
    const double pictures = static_cast<double>(ratios.size()) * kRound;
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
    state.counters["cells"] = static_cast<double>(cells.size());
    state.counters["detect_us"] = detect / pictures * 1e6;
    state.counters["read_pass_us"] = reference / pictures * 1e6;
    state.counters["vs_read_pass_mean"] = reference > 0 ? detect / reference : 0;
    ReportTarget(state,
                 std::string("detection against ") + ReadPassKind() +
                     " of the same pictures, in turns, median of rounds of 32",
                 "vs_read_pass", Median(ratios), ETarget::AtMost, 3.0);
}

void BM_CopyAndDifference(benchmark::State& state)
{
    const tagSHAPE s{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2))};
    const auto a = Picture(s, 1);
    const auto b = Moved(s, a);
    std::vector<std::uint8_t> copy(a.size());
    std::vector<std::uint8_t> diff(a.size());
    for (auto _ : state) {
        CopyAndDifference(a, b, copy, diff);
        benchmark::DoNotOptimize(diff.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
    state.SetLabel("the earlier reference: a copy plus an absolute difference, no target");
}

void BM_ReadPass(benchmark::State& state)
{
    const tagSHAPE s{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2))};
    const auto a = Picture(s, 1);
    for (auto _ : state) {
        std::uint64_t sum = ReadPass(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
    state.SetLabel(std::string("the reference itself: ") + ReadPassKind());
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int format : {0, 1})
        for (auto [w, h] : {std::pair{704, 576}, std::pair{352, 288}})
            b->Args({w, h, format});
}

} // namespace

BENCHMARK(BM_Detect)->Apply(Shapes)->ArgNames({"w", "h", "format"})->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_ReadPass)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK(BM_CopyAndDifference)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK_MAIN();
