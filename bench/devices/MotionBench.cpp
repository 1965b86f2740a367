// The live motion test's cost per picture against the cheapest work that
// touches the same bytes: a memcpy of the picture plus a byte-wise absolute
// difference of two such pictures, measured in the same run. Every cell is
// active and motion is in a tenth of them; the list of cells is kept.

#include "MotionDetector.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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
    for (auto _ : state) {
        cells.clear();
        detector.Detect(flip ? a.data() : b.data(), &cells);
        flip = !flip;
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
    state.counters["cells"] = static_cast<double>(cells.size());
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
        std::memcpy(copy.data(), b.data(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            diff[i] = static_cast<std::uint8_t>(std::abs(static_cast<int>(a[i]) - static_cast<int>(copy[i])));
        benchmark::DoNotOptimize(diff.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(a.size()));
}

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int format : {0, 1})
        for (auto [w, h] : {std::pair{704, 576}, std::pair{352, 288}})
            b->Args({w, h, format});
}

} // namespace

BENCHMARK(BM_Detect)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK(BM_CopyAndDifference)->Apply(Shapes)->ArgNames({"w", "h", "format"});
BENCHMARK_MAIN();
