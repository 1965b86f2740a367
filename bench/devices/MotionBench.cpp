// The live motion test's cost per picture against the cheapest work that
// touches the same bytes: one read pass over the picture, sixteen bytes at a
// time (SSE2 sums of absolute values, as a compiler vectorising a byte sum
// makes it), measured in the same run and in turns with the detection. The
// detector, too, reads the picture once, into its 4 x 4 cell sums. Every
// cell is active and motion is in a tenth of them; the list of cells is
// kept. Each detection row reports "vs_read_pass", its time over the read
// pass's for the same shape; the target is at most 3. The earlier
// reference, a copy of the picture plus a byte-wise absolute difference of
// two pictures, is kept as its own row for comparison (it does more than
// the detector's work).

#include "BenchTarget.h"
#include "MotionDetector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The reference's work: every byte of the picture read once, summed.
std::uint64_t ReadPass(const std::vector<std::uint8_t>& a)
{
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

// Seconds a picture of the reference takes, over a few dozen rounds, the
// two pictures in turn as the detection reads them.
double ReferenceSeconds(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    constexpr int kRounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
        std::uint64_t sum = ReadPass(r % 2 ? a : b);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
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
    // Detection and reference take turns, so that a change of load on the
    // machine weighs on both alike.
    double detect = 0, reference = 0;
    long pictures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 50; ++k) {
            cells.clear();
            detector.Detect(flip ? a.data() : b.data(), &cells);
            flip = !flip;
            benchmark::DoNotOptimize(cells.data());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        detect += seconds;
        pictures += 50;
        reference += ReferenceSeconds(a, b) * 50;
        state.SetIterationTime(seconds / 50);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
    state.counters["cells"] = static_cast<double>(cells.size());
    state.counters["read_pass_us"] = reference / static_cast<double>(pictures) * 1e6;
    ReportTarget(state, "detection against one read pass over the picture", "vs_read_pass", detect / reference,
                 ETarget::AtMost, 3.0);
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
    state.SetLabel("the reference itself: one read pass");
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int format : {0, 1})
        for (auto [w, h] : {std::pair{704, 576}, std::pair{352, 288}})
            b->Args({w, h, format});
}

} // namespace

BENCHMARK(BM_Detect)->Apply(Shapes)->ArgNames({"w", "h", "format"})->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_ReadPass)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK(BM_CopyAndDifference)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK_MAIN();
