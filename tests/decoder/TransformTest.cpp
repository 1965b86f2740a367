// The inverse DCT: xvidcore's SSE2 transform and the portable one agree to
// the bit, and both are accurate.

#include "CpuFeatures.h"
#include "InverseDct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>

namespace {

struct tagBASIS {
    double forward[8][8];  // forward[u][x] = C(u) / 2 cos((2x + 1) u pi / 16)
    double inverse[8][8];  // inverse[x][u], the transpose
};

const tagBASIS& Basis()
{
    static const tagBASIS basis = [] {
        tagBASIS b;
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                b.forward[u][x] = (u ? 1.0 : std::sqrt(0.5)) / 2 * std::cos((2 * x + 1) * u * pi / 16);
                b.inverse[x][u] = b.forward[u][x];
            }
        return b;
    }();
    return basis;
}

// out = M in M^T for an 8x8 block.
void Separable(const double (&m)[8][8], const double* in, double* out)
{
    double rows[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += m[u][x] * in[y * 8 + x];
            rows[y * 8 + u] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += m[v][y] * rows[y * 8 + u];
            out[v * 8 + u] = sum;
        }
}

} // namespace

TEST(InverseDct, VectorAndPortableTransformsAgreeToTheBit)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 100000; ++trial) {
        alignas(16) std::int16_t a[64], b[64];
        const int mode = trial % 4;
        for (int i = 0; i < 64; ++i) {
            int v;
            if (mode == 0)
                v = static_cast<int>(rng() % 4096) - 2048;            // the IEEE 1180 input range
            else if (mode == 1)
                v = static_cast<std::int16_t>(rng());                  // anything a wrapped product gives
            else if (mode == 2)
                v = rng() % 8 == 0 ? static_cast<int>(rng() % 600) - 300 : 0;
            else
                v = i == 0 ? static_cast<std::int16_t>(rng()) : 0;    // DC only
            a[i] = b[i] = static_cast<std::int16_t>(v);
        }
        umbrek::InverseDct(a);
        umbrek::InverseDctPortable(b);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(a[i], b[i]) << "trial " << trial << " sample " << i;
    }
}

// Every possible DC alone: the shortcut gives the transform's integers.
TEST(InverseDct, DcOnlyShortcutMatchesTheTransformForEveryDc)
{
    for (int dc = -32768; dc <= 32767; ++dc) {
        alignas(16) std::int16_t a[64] = {}, b[64] = {}, c[64] = {};
        a[0] = b[0] = c[0] = static_cast<std::int16_t>(dc);
        umbrek::InverseDctDcOnly(a);
        umbrek::InverseDct(b);
        umbrek::InverseDctPortable(c);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(a[i], b[i]) << "dc " << dc << " sample " << i;
            ASSERT_EQ(a[i], c[i]) << "dc " << dc << " sample " << i;
        }
    }
}

// The IEEE 1180 procedure: random pixel blocks in [-L, L], their exact DCT
// rounded and clipped to [-2048, 2047], then both transforms' outputs clipped
// to [-256, 255] and compared.
TEST(InverseDct, AccurateOnIeee1180Blocks)
{
    std::mt19937 rng(1180);
    const auto& c = Basis();
    for (int range : {256, 5, 300}) {
        double peak = 0, squared = 0, mean = 0;
        const int blocks = 4000;
        for (int trial = 0; trial < blocks; ++trial) {
            double pixels[64], coefficients[64];
            for (double& p : pixels)
                p = static_cast<int>(rng() % (2 * range + 1)) - range;
            Separable(c.forward, pixels, coefficients);
            alignas(16) std::int16_t block[64];
            for (int i = 0; i < 64; ++i)
                block[i] = static_cast<std::int16_t>(std::clamp(std::round(coefficients[i]), -2048.0, 2047.0));
            double input[64], reference[64];
            for (int i = 0; i < 64; ++i)
                input[i] = block[i];
            Separable(c.inverse, input, reference);
            umbrek::InverseDct(block);
            for (int i = 0; i < 64; ++i) {
                const double error = std::clamp<double>(block[i], -256, 255) -
                                     std::clamp(std::round(reference[i]), -256.0, 255.0);
                peak = std::max(peak, std::abs(error));
                squared += error * error;
                mean += error;
            }
        }
        std::printf("[ idct ] L=%d peak %.0f mse %.4f mean %.5f\n", range, peak, squared / (64.0 * blocks),
                    mean / (64.0 * blocks));
        // IEEE 1180's limits for the whole run.
        EXPECT_LE(peak, 1.0) << "range " << range;
        EXPECT_LE(squared / (64.0 * blocks), 0.02) << "range " << range;
        EXPECT_LE(std::abs(mean / (64.0 * blocks)), 0.0015) << "range " << range;
    }
}

TEST(InverseDct, DcOnlyBlocksAreFlat)
{
    for (int dc : {-1024, -8, 0, 8, 16, 400, 1016}) {
        alignas(16) std::int16_t block[64] = {};
        block[0] = static_cast<std::int16_t>(dc);
        umbrek::InverseDct(block);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], dc / 8) << "dc " << dc;
    }
}

namespace {

// A block whose coefficients lie in its first `rows` rows (0: the DC alone),
// drawn the way the mode says.
void FillBlock(std::mt19937& rng, int mode, int rows, std::int16_t* block)
{
    std::fill(block, block + 64, std::int16_t {0});
    const int used = rows == 0 ? 1 : 8 * rows;
    for (int i = 0; i < used; ++i) {
        int v = 0;
        switch (mode) {
        case 0: v = static_cast<int>(rng() % 4096) - 2048; break;              // coded range
        case 1: v = static_cast<std::int16_t>(rng()); break;                    // any 16-bit value
        case 2: v = rng() % 6 == 0 ? static_cast<int>(rng() % 600) - 300 : 0; break;  // sparse
        case 3: {                                                               // the extremes
            static constexpr int kEdges[] = {-32768, -32767, -2048, -1, 0, 1, 2047, 32766, 32767};
            v = kEdges[rng() % std::size(kEdges)];
            break;
        }
        default: v = i == static_cast<int>(rng() % used) ? static_cast<std::int16_t>(rng()) : 0; break;
        }
        block[i] = static_cast<std::int16_t>(v);
    }
}

} // namespace

// The transform told how many rows are coded computes what the full one does,
// on every row count, in place, stored as a picture block and added to one.
TEST(InverseDct, RowLimitedTransformsMatchThePortableOneToTheBit)
{
    std::mt19937 rng(44);
    for (int trial = 0; trial < 60000; ++trial) {
        const int rows = trial % 9;
        const int mode = (trial / 9) % 5;
        alignas(16) std::int16_t coefficients[64], expected[64], inPlace[64], given[64];
        FillBlock(rng, mode, rows, coefficients);
        std::copy(coefficients, coefficients + 64, expected);
        std::copy(coefficients, coefficients + 64, inPlace);
        std::copy(coefficients, coefficients + 64, given);
        umbrek::InverseDctPortable(expected);
        umbrek::InverseDctRows(inPlace, rows);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(inPlace[i], expected[i]) << "trial " << trial << " rows " << rows << " sample " << i;
#if defined(__SSE2__)
        // Both vector kernels, whichever the processor picks above.
        alignas(32) std::int16_t kernel[64];
        std::copy(coefficients, coefficients + 64, kernel);
        umbrek::InverseDctRowsSse2(kernel, rows);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(kernel[i], expected[i]) << "SSE2, trial " << trial << " rows " << rows << " sample " << i;
#if defined(UMBREK_AVX2)
        if (umbrek::HaveAvx2()) {
            std::copy(coefficients, coefficients + 64, kernel);
            umbrek::InverseDctRowsAvx2(kernel, rows);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(kernel[i], expected[i]) << "AVX2, trial " << trial << " rows " << rows << " sample " << i;
        }
#endif
#endif

        // Pictures of a stride wider than the block, with bytes around it
        // that must stay.
        constexpr int kStride = 24;
        std::uint8_t stored[8 * kStride], added[8 * kStride], picture[8 * kStride];
        for (std::uint8_t& byte : picture)
            byte = static_cast<std::uint8_t>(rng());
        std::copy(picture, picture + 8 * kStride, stored);
        std::copy(picture, picture + 8 * kStride, added);
        umbrek::InverseDctStoreShifted(given, rows, stored + 8, kStride);
        umbrek::InverseDctAddClamped(given, rows, added + 8, kStride);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(given[i], coefficients[i]) << "the stored transform changed its input";
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < kStride; ++x) {
                const int at = y * kStride + x;
                const bool inside = x >= 8 && x < 16;
                const int value = inside ? expected[y * 8 + x - 8] : 0;
                ASSERT_EQ(stored[at], inside ? std::clamp(value + 128, 0, 255) : picture[at])
                    << "trial " << trial << " rows " << rows << " at " << y << "," << x;
                ASSERT_EQ(added[at], inside ? std::clamp(picture[at] + value, 0, 255) : picture[at])
                    << "trial " << trial << " rows " << rows << " at " << y << "," << x;
            }
    }
}
