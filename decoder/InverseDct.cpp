/*
 * Turns 8x8 blocks of 16-bit coefficients into sample values with a fixed-point row pass followed
 * by a column pass. The result replaces the coefficients, is stored as bytes around 128, or is
 * added to bytes already in the picture. The portable routine, the SSE2 path and the AVX2 path
 * share one arithmetic, down to where sums wrap or saturate, so a change to one has to be made in
 * the others. Callers of the row-counted functions state how many leading rows may hold
 * coefficients, 0 meaning the DC alone, and the rows after that must be zero.
 */
#include "InverseDct.h"

#include "CpuFeatures.h"
#include "XvidCore.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(UMBREK_AVX2)
#include <immintrin.h>
#endif

namespace umbrek {

namespace {

// Row coefficients of Intel's AP-945 integer IDCT: rows 0/4, 1/7, 2/6, 3/5.
// Each group of 32 holds, per output pair i, the weights of (x0, x2), (x4, x6),
// (x1, x3) and (x5, x7).
constexpr std::int16_t kRowTable[4][32] = {
    {16384, 21407, 16384, 8867, 16384, -8867, 16384, -21407, 16384, 8867, -16384, -21407,
     -16384, 21407, 16384, -8867, 22725, 19266, 19266, -4520, 12873, -22725, 4520, -12873,
     12873, 4520, -22725, -12873, 4520, 19266, 19266, -22725},
    {22725, 29692, 22725, 12299, 22725, -12299, 22725, -29692, 22725, 12299, -22725, -29692,
     -22725, 29692, 22725, -12299, 31521, 26722, 26722, -6270, 17855, -31521, 6270, -17855,
     17855, 6270, -31521, -17855, 6270, 26722, 26722, -31521},
    {21407, 27969, 21407, 11585, 21407, -11585, 21407, -27969, 21407, 11585, -21407, -27969,
     -21407, 27969, 21407, -11585, 29692, 25172, 25172, -5906, 16819, -29692, 5906, -16819,
     16819, 5906, -29692, -16819, 5906, 25172, 25172, -29692},
    {19266, 25172, 19266, 10426, 19266, -10426, 19266, -25172, 19266, 10426, -19266, -25172,
     -19266, 25172, 19266, -10426, 26722, 22654, 22654, -5315, 15137, -26722, 5315, -15137,
     15137, 5315, -26722, -15137, 5315, 22654, 22654, -26722},
};
// The column pass works with tangents, so each row's weights already carry the matching cosine
// factor: 22725 / 16384 is 1.387, or sqrt(2) * cos(pi/16), for rows 1 and 7 alike.
constexpr int kRowGroup[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Row 0's 65536 becomes 32 after the shift by 11, half of the 64 that the column pass divides by,
// so the final shift rounds. Rows 1 to 7 are left with 1, 1, 0, 0, 0, 0, 0, which is why a row
// without coefficients cannot simply count as zero.
constexpr std::int32_t kRowRounder[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

constexpr std::int16_t kTan1 = 13036;   // tan(pi/16) * 65536
constexpr std::int16_t kTan2 = 27146;   // tan(2pi/16) * 65536
// tan(3pi/16) * 65536 is 43790, too large for a signed 16-bit factor. One is taken off here, and
// the column pass adds the operand back after the multiplication.
constexpr std::int16_t kTan3m1 = -21746; // (tan(3pi/16) - 1) * 65536
constexpr std::int16_t kCos4 = 23170;   // cos(4pi/16) * 32768

constexpr std::int16_t Sat16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}
// The sum is formed in int, so it cannot wrap before the clamp; this matches _mm_adds_epi16.
inline std::int16_t AddS(std::int16_t a, std::int16_t b) { return Sat16(a + b); }
inline std::int16_t SubS(std::int16_t a, std::int16_t b) { return Sat16(a - b); }
// Keeps the upper half of the product and rounds towards minus infinity, as _mm_mulhi_epi16 does:
// MulHi(27146, -1) is -1, not 0.
inline std::int16_t MulHi(std::int16_t a, std::int16_t b)
{
    return static_cast<std::int16_t>((static_cast<std::int32_t>(a) * b) >> 16);
}
// A pair of 16x16 products summed in 32 bits, wrapping like the vector unit.
inline std::uint32_t MulAdd(std::int16_t a, std::int16_t wa, std::int16_t b, std::int16_t wb)
{
    // Adding as unsigned makes an overflow wrap, where a signed sum would be undefined.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(a) * wa) +
           static_cast<std::uint32_t>(static_cast<std::int32_t>(b) * wb);
}

// The column pass on one column x[0..7] (top to bottom) into out[0..7].
// Inlined so that the flat case folds its constant inputs.
[[gnu::always_inline]] inline void ColumnPass(const std::int16_t* x, std::int16_t* out)
{
    // The even inputs give a0..a3 and the odd ones b0..b3; outputs k and 7 - k are then a sum and
    // a difference of the two. The grouping of the saturating steps matters: a regrouped sum could
    // clamp at another point and part from ColumnPassVector.
    std::int16_t tp04 = AddS(x[0], x[4]);
    std::int16_t tm04 = SubS(x[0], x[4]);
    std::int16_t tm26 = SubS(MulHi(kTan2, x[2]), x[6]);
    std::int16_t tp26 = AddS(MulHi(kTan2, x[6]), x[2]);
    std::int16_t a0 = AddS(tp04, tp26);
    std::int16_t a1 = AddS(tm04, tm26);
    std::int16_t a2 = SubS(tm04, tm26);
    std::int16_t a3 = SubS(tp04, tp26);

    std::int16_t tm17 = SubS(MulHi(kTan1, x[1]), x[7]);
    std::int16_t tp17 = AddS(MulHi(kTan1, x[7]), x[1]);
    // Adding x[3] back restores the factor of tan(3pi/16): for 1000 the product is -332 and the
    // sum 668.
    std::int16_t tm35 = SubS(AddS(MulHi(kTan3m1, x[3]), x[3]), x[5]);
    std::int16_t tp35 = AddS(AddS(MulHi(kTan3m1, x[5]), x[5]), x[3]);
    std::int16_t b0 = AddS(tp17, tp35);
    std::int16_t b3 = SubS(tm17, tm35);
    std::int16_t t1 = SubS(tp17, tp35);
    std::int16_t t2 = AddS(tm17, tm35);
    // kCos4 is scaled by 32768 while MulHi divides by 65536, so the product has half its size and
    // is doubled below: a sum of 1000 gives 353, then 706. The lost low bit is part of the result
    // that the vector code reproduces.
    std::int16_t b1 = MulHi(kCos4, AddS(t1, t2));
    std::int16_t b2 = MulHi(SubS(t1, t2), kCos4);
    b1 = AddS(b1, b1);
    b2 = AddS(b2, b2);

    // The shift adds no rounding of its own; the 32 it needs came in with row 0.
    out[0] = static_cast<std::int16_t>(AddS(a0, b0) >> 6);
    out[7] = static_cast<std::int16_t>(SubS(a0, b0) >> 6);
    out[1] = static_cast<std::int16_t>(AddS(a1, b1) >> 6);
    out[6] = static_cast<std::int16_t>(SubS(a1, b1) >> 6);
    out[2] = static_cast<std::int16_t>(AddS(a2, b2) >> 6);
    out[5] = static_cast<std::int16_t>(SubS(a2, b2) >> 6);
    out[3] = static_cast<std::int16_t>(AddS(a3, b3) >> 6);
    out[4] = static_cast<std::int16_t>(SubS(a3, b3) >> 6);
}

} // namespace

// Transforms the eight rows whatever they hold, so an empty row still picks up its rounder's
// share. With a DC of 80 alone, (80 * 16384 + 65536) >> 11 puts 672 across row 0, and the shift by
// 6 then leaves 10 in each sample; the ones in rows 1 and 2 are too small to change that.
void InverseDctPortable(std::int16_t* block)
{
    for (int row = 0; row < 8; ++row) {
        std::int16_t* x = block + row * 8;
        const std::int16_t* t = kRowTable[kRowGroup[row]];
        std::int16_t out[8];
        // Outputs i and 7 - i have the same even part and opposite odd parts, so four rounds give
        // eight values. They are collected in out because later rounds still read x.
        for (int i = 0; i < 4; ++i) {
            std::uint32_t even = MulAdd(x[0], t[2 * i], x[2], t[2 * i + 1]) +
                                 MulAdd(x[4], t[8 + 2 * i], x[6], t[8 + 2 * i + 1]) +
                                 static_cast<std::uint32_t>(kRowRounder[row]);
            std::uint32_t odd = MulAdd(x[1], t[16 + 2 * i], x[3], t[16 + 2 * i + 1]) +
                                MulAdd(x[5], t[24 + 2 * i], x[7], t[24 + 2 * i + 1]);
            // The wrapped sum is read as signed and shifted first, then clamped, in the order of
            // _mm_srai_epi32 and _mm_packs_epi32.
            out[i] = Sat16(static_cast<std::int32_t>(even + odd) >> 11);
            out[7 - i] = Sat16(static_cast<std::int32_t>(even - odd) >> 11);
        }
        std::copy(out, out + 8, x);
    }

    // The row pass has to be complete before this starts, since a column takes one value from each
    // row.
    for (int col = 0; col < 8; ++col) {
        std::int16_t x[8], out[8];
        for (int i = 0; i < 8; ++i)
            x[i] = block[i * 8 + col];
        ColumnPass(x, out);
        for (int i = 0; i < 8; ++i)
            block[i * 8 + col] = out[i];
    }
}

// Reads block[0] and overwrites the whole block, so the other coefficients are taken as zero. The
// result need not be flat: a DC of 4 gives the column 64, 1, 1, 0, 0, 0, 0, 0 and the output rows
// 1, 1, 1, 0, 0, 1, 1, 1. Filling the block with one rounded value would therefore differ from
// InverseDctPortable. In an SSE2 build the block must be 16-byte aligned for the stores.
void InverseDctDcOnly(std::int16_t* block)
{
    // The row pass gives every column the same input: the first row's
    // weight times the DC plus its rounder, and below it what the other
    // rows' rounders leave of nothing. Each output row is one value.
    static constexpr std::int16_t kShare[8] = {0,
                                               Sat16(kRowRounder[1] >> 11),
                                               Sat16(kRowRounder[2] >> 11),
                                               Sat16(kRowRounder[3] >> 11),
                                               Sat16(kRowRounder[4] >> 11),
                                               Sat16(kRowRounder[5] >> 11),
                                               Sat16(kRowRounder[6] >> 11),
                                               Sat16(kRowRounder[7] >> 11)};
    // The weight and the shift make this 8 * DC + 32, which saturates from a DC of 4092 upwards.
    std::int16_t x[8] = {Sat16(static_cast<std::int32_t>(MulAdd(block[0], kRowTable[0][0], 0, 0) +
                                                         static_cast<std::uint32_t>(kRowRounder[0])) >> 11),
                         kShare[1], kShare[2], kShare[3], kShare[4], kShare[5], kShare[6], kShare[7]};
    std::int16_t out[8];
    ColumnPass(x, out);
#if defined(__SSE2__)
    for (int row = 0; row < 8; ++row)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + row * 8), _mm_set1_epi16(out[row]));
#else
    for (int row = 0; row < 8; ++row)
        std::fill(block + row * 8, block + row * 8 + 8, out[row]);
#endif
}

// Takes no row count, so coefficients may stand anywhere in the block. The build decides whether
// the Xvid routine or the portable code does the work.
void InverseDct(std::int16_t* block)
{
#if UMBREK_HAVE_XVIDCORE
    idct_sse2_dmitry(block);
#else
    InverseDctPortable(block);
#endif
}

#if defined(__SSE2__)

namespace {

// The row table as the vector unit takes it: per group, the weights of
// (x0, x2), (x4, x6), (x1, x3) and (x5, x7) for the outputs 0..3, each an
// operand of one pair-wise multiply-add.
struct alignas(16) tagROW_WEIGHTS {
    // Indexed by group, part and lane. RowPassVector loads each part as one register with aligned
    // loads, hence the alignment of the type.
    std::int16_t w[4][4][8];
};
constexpr tagROW_WEIGHTS MakeRowWeights()
{
    tagROW_WEIGHTS t {};
    // Part 2 of a group, lanes 0 and 1, receives entries 16 and 17: the weights of x1 and x3 for
    // output 0, the same ones InverseDctPortable finds at t[16 + 2 * i].
    for (int g = 0; g < 4; ++g)
        for (int part = 0; part < 4; ++part)
            for (int i = 0; i < 8; ++i)
                t.w[g][part][i] = kRowTable[g][8 * part + i];
    return t;
}
constexpr tagROW_WEIGHTS kRowWeights = MakeRowWeights();

// What a row without coefficients turns into: its rounder's share alone.
constexpr std::int16_t kEmptyRow[8] = {Sat16(kRowRounder[0] >> 11), Sat16(kRowRounder[1] >> 11),
                                       Sat16(kRowRounder[2] >> 11), Sat16(kRowRounder[3] >> 11),
                                       Sat16(kRowRounder[4] >> 11), Sat16(kRowRounder[5] >> 11),
                                       Sat16(kRowRounder[6] >> 11), Sat16(kRowRounder[7] >> 11)};

// The row pass of one row: the 32-bit sums wrap, the shift is arithmetic and
// the pack saturates, as in InverseDctPortable.
[[gnu::always_inline]] inline __m128i RowPassVector(const std::int16_t* x, int row)
{
    const __m128i* w = reinterpret_cast<const __m128i*>(kRowWeights.w[kRowGroup[row]]);
    // An aligned load: a 16-byte aligned block gives each of its rows that alignment.
    const __m128i in = _mm_load_si128(reinterpret_cast<const __m128i*>(x));
    // (x0, x2, x0, x2, x4, x6, x4, x6) and the same of the odd samples.
    const __m128i evens = _mm_shufflehi_epi16(_mm_shufflelo_epi16(in, _MM_SHUFFLE(2, 0, 2, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i odds = _mm_shufflehi_epi16(_mm_shufflelo_epi16(in, _MM_SHUFFLE(3, 1, 3, 1)), _MM_SHUFFLE(3, 1, 3, 1));
    // 0x00 spreads the pair (x0, x2) over the four 32-bit lanes and 0xAA the pair (x4, x6), so one
    // multiply-add works on outputs 0..3 together.
    const __m128i even = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(evens, 0x00), _mm_load_si128(w + 0)),
                      _mm_madd_epi16(_mm_shuffle_epi32(evens, 0xAA), _mm_load_si128(w + 1))),
        _mm_set1_epi32(kRowRounder[row]));
    const __m128i odd = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(odds, 0x00), _mm_load_si128(w + 2)),
                                      _mm_madd_epi16(_mm_shuffle_epi32(odds, 0xAA), _mm_load_si128(w + 3)));
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(even, odd), 11);                              // outputs 0..3
    // The differences arrive as outputs 7, 6, 5, 4; 0x1B reverses the lanes so that the pack below
    // yields them in rising order.
    const __m128i last = _mm_shuffle_epi32(_mm_srai_epi32(_mm_sub_epi32(even, odd), 11), 0x1B);  // 4..7
    return _mm_packs_epi32(first, last);
}

// ColumnPass on all eight columns at once, in place on the rows.
[[gnu::always_inline]] inline void ColumnPassVector(__m128i (&x)[8])
{
    // Lane c of x[r] is row r of column c, so no transposition is needed. The operands and their
    // grouping follow ColumnPass step by step.
    auto adds = [](__m128i a, __m128i b) { return _mm_adds_epi16(a, b); };
    auto subs = [](__m128i a, __m128i b) { return _mm_subs_epi16(a, b); };
    auto mulhi = [](std::int16_t k, __m128i a) { return _mm_mulhi_epi16(_mm_set1_epi16(k), a); };
    const __m128i tp04 = adds(x[0], x[4]);
    const __m128i tm04 = subs(x[0], x[4]);
    const __m128i tm26 = subs(mulhi(kTan2, x[2]), x[6]);
    const __m128i tp26 = adds(mulhi(kTan2, x[6]), x[2]);
    const __m128i a0 = adds(tp04, tp26);
    const __m128i a1 = adds(tm04, tm26);
    const __m128i a2 = subs(tm04, tm26);
    const __m128i a3 = subs(tp04, tp26);

    const __m128i tm17 = subs(mulhi(kTan1, x[1]), x[7]);
    const __m128i tp17 = adds(mulhi(kTan1, x[7]), x[1]);
    const __m128i tm35 = subs(adds(mulhi(kTan3m1, x[3]), x[3]), x[5]);
    const __m128i tp35 = adds(adds(mulhi(kTan3m1, x[5]), x[5]), x[3]);
    const __m128i b0 = adds(tp17, tp35);
    const __m128i b3 = subs(tm17, tm35);
    const __m128i t1 = subs(tp17, tp35);
    const __m128i t2 = adds(tm17, tm35);
    __m128i b1 = mulhi(kCos4, adds(t1, t2));
    __m128i b2 = mulhi(kCos4, subs(t1, t2));
    b1 = adds(b1, b1);
    b2 = adds(b2, b2);

    // Overwriting x is harmless from here on, as the remaining steps read the a and b values
    // alone.
    x[0] = _mm_srai_epi16(adds(a0, b0), 6);
    x[7] = _mm_srai_epi16(subs(a0, b0), 6);
    x[1] = _mm_srai_epi16(adds(a1, b1), 6);
    x[6] = _mm_srai_epi16(subs(a1, b1), 6);
    x[2] = _mm_srai_epi16(adds(a2, b2), 6);
    x[5] = _mm_srai_epi16(subs(a2, b2), 6);
    x[3] = _mm_srai_epi16(adds(a3, b3), 6);
    x[4] = _mm_srai_epi16(subs(a3, b3), 6);
}

// The row pass's result for a block of the DC alone: every weight of x0 in
// the first row is the same.
[[gnu::always_inline]] inline __m128i DcRow(const std::int16_t* block)
{
    const std::uint32_t sum = static_cast<std::uint32_t>(static_cast<std::int32_t>(block[0]) * kRowTable[0][0]) +
                              static_cast<std::uint32_t>(kRowRounder[0]);
    return _mm_set1_epi16(Sat16(static_cast<std::int32_t>(sum) >> 11));
}

// The whole transform into eight rows of results.
[[gnu::always_inline]] inline void TransformSse2(const std::int16_t* block, int rows, __m128i (&x)[8])
{
    // Rows at or beyond the count are not read. They keep the values set here, which equal what
    // RowPassVector makes of a row of zeros; a coefficient left in such a row would be dropped.
    for (int row = 0; row < 8; ++row)
        x[row] = _mm_set1_epi16(kEmptyRow[row]);
    // One jump into the row passes the block needs.
    switch (rows) {
    // Reads block[0] alone, so the other seven values of row 0 are ignored here, unlike in case 1.
    case 0:
        x[0] = DcRow(block);
        break;
    // Takes 8 and also counts outside 0..7, for which the full set of rows is transformed. A count
    // of 3 enters at case 3, fills x[2], x[1] and x[0], and leaves the other five as preset.
    default:
        x[7] = RowPassVector(block + 56, 7);
        [[fallthrough]];
    case 7:
        x[6] = RowPassVector(block + 48, 6);
        [[fallthrough]];
    case 6:
        x[5] = RowPassVector(block + 40, 5);
        [[fallthrough]];
    case 5:
        x[4] = RowPassVector(block + 32, 4);
        [[fallthrough]];
    case 4:
        x[3] = RowPassVector(block + 24, 3);
        [[fallthrough]];
    case 3:
        x[2] = RowPassVector(block + 16, 2);
        [[fallthrough]];
    case 2:
        x[1] = RowPassVector(block + 8, 1);
        [[fallthrough]];
    case 1:
        x[0] = RowPassVector(block, 0);
        break;
    }
    ColumnPassVector(x);
}

// The sinks of a finished transform.
[[gnu::always_inline]] inline void StoreValues(const __m128i (&x)[8], std::int16_t* block)
{
    for (int row = 0; row < 8; ++row)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + row * 8), x[row]);
}

// Moves signed results into the byte range: -128 becomes 0, 0 becomes 128 and 200 ends at 255. One
// pack holds two rows, the low half for the first line and the high half for the second. dst needs
// no alignment.
[[gnu::always_inline]] inline void StoreShifted(const __m128i (&x)[8], std::uint8_t* dst, int stride)
{
    const __m128i bias = _mm_set1_epi16(128);
    for (int row = 0; row < 8; row += 2) {
        const __m128i packed = _mm_packus_epi16(_mm_adds_epi16(x[row], bias), _mm_adds_epi16(x[row + 1], bias));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + row * stride), packed);
        _mm_storeh_pd(reinterpret_cast<double*>(dst + (row + 1) * stride), _mm_castsi128_pd(packed));
    }
}

// The bytes at dst take part in the sum, so the picture there must be in place before the call.
// Saturation and the unsigned pack clamp the result: 250 + 20 gives 255 and 10 - 30 gives 0. Eight
// bytes of each line are read and written.
[[gnu::always_inline]] inline void AddClamped(const __m128i (&x)[8], std::uint8_t* dst, int stride)
{
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row) {
        std::uint8_t* line = dst + row * stride;
        const __m128i pixels = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero);
        const __m128i sum = _mm_adds_epi16(pixels, x[row]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(sum, sum));
    }
}

#if defined(UMBREK_AVX2)

// The row table for two rows in one 256-bit register: rows 2p and 2p + 1,
// the first in the low half.
struct alignas(32) tagROW_PAIR_WEIGHTS {
    // The two halves hold different groups, since neighbouring rows do not share a table; the
    // rounders differ per half for the same reason. _mm256_load_si256 needs the 32-byte alignment.
    std::int16_t w[4][4][16];   // [pair][part][lane]
    std::int32_t rounder[4][8];  // [pair][lane]
};
constexpr tagROW_PAIR_WEIGHTS MakeRowPairWeights()
{
    tagROW_PAIR_WEIGHTS t {};
    for (int pair = 0; pair < 4; ++pair)
        for (int half = 0; half < 2; ++half) {
            // Row 5, for example, lands in the upper half of pair 2: the weights of group 3 in
            // lanes 8..15 and the rounder 120 in lanes 4..7.
            const int row = 2 * pair + half;
            for (int part = 0; part < 4; ++part)
                for (int i = 0; i < 8; ++i)
                    t.w[pair][part][8 * half + i] = kRowTable[kRowGroup[row]][8 * part + i];
            for (int i = 0; i < 4; ++i)
                t.rounder[pair][4 * half + i] = kRowRounder[row];
        }
    return t;
}
constexpr tagROW_PAIR_WEIGHTS kRowPairWeights = MakeRowPairWeights();

// RowPassVector on two rows at once: every step stays within its half.
__attribute__((target("avx2"), always_inline)) inline void RowPassPairAvx2(const std::int16_t* block, int row,
                                                                                 __m128i (&x)[8])
{
    // row must be even: the weights are stored for rows 2p and 2p + 1, and both x[row] and x[row +
    // 1] are written.
    const int pair = row / 2;
    const __m256i* w = reinterpret_cast<const __m256i*>(kRowPairWeights.w[pair]);
    // An unaligned load, so a block aligned to 16 bytes is enough.
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * row));
    const __m256i evens =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(in, _MM_SHUFFLE(2, 0, 2, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256i odds =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(in, _MM_SHUFFLE(3, 1, 3, 1)), _MM_SHUFFLE(3, 1, 3, 1));
    const __m256i even = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi32(evens, 0x00), _mm256_load_si256(w + 0)),
                         _mm256_madd_epi16(_mm256_shuffle_epi32(evens, 0xAA), _mm256_load_si256(w + 1))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kRowPairWeights.rounder[pair])));
    const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi32(odds, 0x00), _mm256_load_si256(w + 2)),
                                         _mm256_madd_epi16(_mm256_shuffle_epi32(odds, 0xAA), _mm256_load_si256(w + 3)));
    const __m256i first = _mm256_srai_epi32(_mm256_add_epi32(even, odd), 11);
    const __m256i last = _mm256_shuffle_epi32(_mm256_srai_epi32(_mm256_sub_epi32(even, odd), 11), 0x1B);
    // The pack stays within each 128-bit half, so the low half is the finished first row and the
    // high half the second, with no permutation between them.
    const __m256i rowsOut = _mm256_packs_epi32(first, last);
    x[row] = _mm256_castsi256_si128(rowsOut);
    x[row + 1] = _mm256_extracti128_si256(rowsOut, 1);
}

// Keeps TransformSse2's contract on the row count. An odd count above 1 is rounded up to a whole
// pair: a count of 3 also transforms row 3, whose zeros give just the preset value, so the results
// agree.
__attribute__((target("avx2"), always_inline)) inline void TransformAvx2(const std::int16_t* block, int rows,
                                                                               __m128i (&x)[8])
{
    // TransformSse2's jump, two rows to a pass.
    for (int row = 0; row < 8; ++row)
        x[row] = _mm_set1_epi16(kEmptyRow[row]);
    switch (rows) {
    case 0:
        x[0] = DcRow(block);
        break;
    case 1:
        x[0] = RowPassVector(block, 0);
        break;
    default:
        RowPassPairAvx2(block, 6, x);
        [[fallthrough]];
    case 6:
    case 5:
        RowPassPairAvx2(block, 4, x);
        [[fallthrough]];
    case 4:
    case 3:
        RowPassPairAvx2(block, 2, x);
        [[fallthrough]];
    case 2:
        RowPassPairAvx2(block, 0, x);
        break;
    }
    ColumnPassVector(x);
}

// The always_inline AVX2 helpers need a caller built for the same target, which this function and
// the two after it provide. They execute AVX2 instructions unconditionally, so the choice has to
// be made before the call.
__attribute__((target("avx2"))) void InverseDctRowsAvx2Impl(std::int16_t* block, int rows)
{
    __m128i x[8];
    TransformAvx2(block, rows, x);
    StoreValues(x, block);
}
__attribute__((target("avx2"))) void StoreShiftedAvx2(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
    __m128i x[8];
    TransformAvx2(block, rows, x);
    StoreShifted(x, dst, stride);
}
__attribute__((target("avx2"))) void AddClampedAvx2(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
    __m128i x[8];
    TransformAvx2(block, rows, x);
    AddClamped(x, dst, stride);
}

#endif

} // namespace

// Writes the results over the coefficients. The block must be 16-byte aligned, for the row loads
// as well as for the stores.
void InverseDctRowsSse2(std::int16_t* block, int rows)
{
    __m128i x[8];
    TransformSse2(block, rows, x);
    StoreValues(x, block);
}

#if defined(UMBREK_AVX2)
namespace {
// Read once at load: every block asks.
const bool g_bAvx2 = HaveAvx2();
} // namespace

// Does not look at g_bAvx2: the caller must know that the CPU has AVX2.
void InverseDctRowsAvx2(std::int16_t* block, int rows)
{
    InverseDctRowsAvx2Impl(block, rows);
}
#endif

// Both paths give equal results, so the choice affects speed alone.
void InverseDctRows(std::int16_t* block, int rows)
{
#if defined(UMBREK_AVX2)
    if (g_bAvx2) {
        InverseDctRowsAvx2Impl(block, rows);
        return;
    }
#endif
    InverseDctRowsSse2(block, rows);
}

// Gives the bytes of InverseDctRows followed by StoreBlockShifted, but the values go from
// registers straight to dst and the coefficients in block survive.
void InverseDctStoreShifted(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
#if defined(UMBREK_AVX2)
    if (g_bAvx2) {
        StoreShiftedAvx2(block, rows, dst, stride);
        return;
    }
#endif
    __m128i x[8];
    TransformSse2(block, rows, x);
    StoreShifted(x, dst, stride);
}

// Corresponds to InverseDctRows followed by AddBlockClamped, again leaving the coefficients as
// they were.
void InverseDctAddClamped(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
#if defined(UMBREK_AVX2)
    if (g_bAvx2) {
        AddClampedAvx2(block, rows, dst, stride);
        return;
    }
#endif
    __m128i x[8];
    TransformSse2(block, rows, x);
    AddClamped(x, dst, stride);
}

#else

// A count other than 0 runs the full transform, which gives empty rows their rounder's share by
// itself. It reads the rows beyond the count too, so it agrees with the vector paths as long as
// those are zero.
void InverseDctRows(std::int16_t* block, int rows)
{
    if (rows == 0)
        InverseDctDcOnly(block);
    else
        InverseDctPortable(block);
}

void InverseDctStoreShifted(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
    // InverseDctRows works in place, so the copy keeps the caller's coefficients intact.
    alignas(16) std::int16_t values[64];
    std::copy(block, block + 64, values);
    InverseDctRows(values, rows);
    StoreBlockShifted(values, dst, stride);
}

void InverseDctAddClamped(const std::int16_t* block, int rows, std::uint8_t* dst, int stride)
{
    alignas(16) std::int16_t values[64];
    std::copy(block, block + 64, values);
    InverseDctRows(values, rows);
    AddBlockClamped(values, dst, stride);
}

#endif

// Expects a block that has already been transformed, 16-byte aligned in an SSE2 build. The
// saturating addition gives the same bytes as the scalar clamp even at the limit: 32767 + 128
// stays at 32767 and packs to 255.
void StoreBlockShifted(const std::int16_t* block, std::uint8_t* dst, int stride)
{
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(128);
    for (int row = 0; row < 8; row += 2) {
        __m128i a = _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block + row * 8)), bias);
        __m128i b = _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block + row * 8 + 8)), bias);
        __m128i packed = _mm_packus_epi16(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + row * stride), packed);
        // The second row sits in the upper eight bytes and has to be shifted down, because this
        // store writes the lower half.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (row + 1) * stride), _mm_srli_si128(packed, 8));
    }
#else
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            dst[row * stride + col] =
                static_cast<std::uint8_t>(std::clamp(block[row * 8 + col] + 128, 0, 255));
#endif
}

// Expects transformed values, aligned like those for StoreBlockShifted, and a dst that already
// holds the picture to add to.
void AddBlockClamped(const std::int16_t* block, std::uint8_t* dst, int stride)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row) {
        std::uint8_t* line = dst + row * stride;
        __m128i pixels = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero);
        __m128i sum = _mm_adds_epi16(pixels, _mm_load_si128(reinterpret_cast<const __m128i*>(block + row * 8)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packus_epi16(sum, sum));
    }
    // An SSE2 build is finished here; the loop below does the work in other builds.
    return;
#endif
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            std::uint8_t& pixel = dst[row * stride + col];
            // The sum is an int, so it cannot wrap before it is clamped to a byte.
            pixel = static_cast<std::uint8_t>(std::clamp(pixel + block[row * 8 + col], 0, 255));
        }
}

} // namespace umbrek
