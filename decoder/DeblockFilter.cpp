/*
 * Smooths the steps at 8x8 block boundaries of a planar 4:2:0 picture in place. Each line across
 * an edge is judged on ten samples: a nearly flat one gets a low pass over eight samples, another
 * has just the two samples beside the edge moved together. Horizontal edges go first and vertical
 * ones work on their results, so the order is part of the output. The portable path looks
 * differences up in tables, so InitTables must run before it; the SSE2 path computes them in lanes
 * but hands widths that are not a multiple of 16 to the portable one.
 */
#include "DeblockFilter.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace umbrek {

void CDeblockFilter::InitTables()
{
    // Two byte samples differ by -255 to 255, so an offset of 255 makes each difference a valid
    // index into the 511 entries: -3 is found at 252.
    for (int d = -255; d <= 255; ++d) {
        m_abyAbs[d + 255] = static_cast<std::uint8_t>(std::abs(d));
        m_abyFlat[d + 255] = std::abs(d) <= 1 ? 1 : 0;
    }
}

void CDeblockFilter::FilterLine(std::uint8_t* p, int step) const
{
    // The copy keeps the inputs fixed while p is overwritten; otherwise later taps would read
    // samples already filtered.
    int s[10];
    for (int i = 0; i < 10; ++i)
        s[i] = p[i * step];

    // Eight of the nine neighbour pairs are counted; the pair of the last two samples is left out.
    int flatness = 0;
    for (int i = 0; i < 8; ++i)
        flatness += m_abyFlat[s[i] - s[i + 1] + 255];

    // A line that is flat but spans 32 or more is left untouched and does not fall through to the
    // edge correction below.
    if (flatness >= 6) {
        int high = *std::max_element(s + 1, s + 9);
        int low = *std::min_element(s + 1, s + 9);
        if (high - low >= 2 * kQuantiser)
            return;
        // The outer sample continues the line past its end only if it is within the quantiser of
        // its neighbour; a larger jump is taken as picture content and the end sample is repeated
        // instead.
        const int p0 = Abs(s[1] - s[0]) < kQuantiser ? s[0] : s[1];
        const int p9 = Abs(s[8] - s[9]) < kQuantiser ? s[9] : s[8];
        auto at = [&](int m) { return m < 1 ? p0 : m > 8 ? p9 : s[m]; };
        for (int n = 1; n <= 8; ++n) {
            // The weights 1 1 2 2 4 2 2 1 1 add up to 16, and the 8 rounds. With five samples of
            // 10 followed by five of 20, n = 4 gives 228 >> 4 = 14 and n = 5 gives 268 >> 4 = 16,
            // so the step of 10 becomes a ramp.
            int sum = at(n - 4) + at(n - 3) + 2 * at(n - 2) + 2 * at(n - 1) + 4 * at(n) + 2 * at(n + 1) +
                      2 * at(n + 2) + at(n + 3) + at(n + 4) + 8;
            p[n * step] = static_cast<std::uint8_t>(sum >> 4);
        }
        return;
    }

    if (Abs(s[4] - s[5]) >= kQuantiser)
        return;
    // The same 2, -5, 5, -2 kernel measures the roughness across the edge (a0) and inside the
    // block on either side (a1, a2). The smallest magnitude, with the sign of a0, is what the edge
    // is allowed to keep.
    const int a0 = 2 * s[3] - 5 * s[4] + 5 * s[5] - 2 * s[6];
    const int a1 = 2 * s[1] - 5 * s[2] + 5 * s[3] - 2 * s[4];
    const int a2 = 2 * s[5] - 5 * s[6] + 5 * s[7] - 2 * s[8];
    int m = std::min({std::abs(a0), std::abs(a1), std::abs(a2)});
    if (a0 <= 0)
        m = -m;
    // For 10 12 14 16 18 | 30 32 34 36 38, a0 is 28 and a1 and a2 are -2, so m is 2 and d = (-130
    // + 32) >> 6 = -2; the pair 18, 30 becomes 20, 28.
    int d = (5 * (m - a0) + 32) >> 6;
    const int h = (s[4] - s[5]) / 2;
    // Limiting d to the range between zero and half the step stops the two samples from crossing,
    // and keeps both results between the old values and so within a byte.
    d = h > 0 ? std::clamp(d, 0, h) : std::clamp(d, h, 0);
    p[4 * step] = static_cast<std::uint8_t>(s[4] - d);
    p[5 * step] = static_cast<std::uint8_t>(s[5] + d);
}

void CDeblockFilter::DeblockHorizontalEdge(std::uint8_t* plane, int stride, int width, int line) const
{
    for (int x = 0; x < width; ++x)
        FilterLine(plane + (line - 5) * stride + x, stride);
}

void CDeblockFilter::DeblockVerticalEdge(std::uint8_t* plane, int stride, int height, int column) const
{
    for (int y = 0; y < height; ++y)
        FilterLine(plane + y * stride + column - 5, 1);
}

void CDeblockFilter::FilterPicturePortable(std::uint8_t* picture, int w, int h) const
{
    const int rows = h / 16;
    const int columns = w / 16;
    const int lumaSize = w * h;
    std::uint8_t* planes[2] = {picture + lumaSize, picture + lumaSize + lumaSize / 4};
    const int chromaStride = w / 2;

    // Edges start at 8 and stop 8 short of the last whole macroblock row, so the five samples on
    // either side exist. Each edge reads from five lines above to four below and writes four each
    // way, so it sees one line its predecessor changed; the loops must run upward.
    for (int line = 8; line <= 8 * (2 * rows - 1); line += 8)
        DeblockHorizontalEdge(picture, w, w, line);
    for (int line = 8; line <= 8 * (rows - 1); line += 8)
        for (std::uint8_t* plane : planes)
            DeblockHorizontalEdge(plane, chromaStride, chromaStride, line);
    for (int column = 8; column <= 8 * (2 * columns - 1); column += 8)
        DeblockVerticalEdge(picture, w, 16 * rows, column);
    for (int column = 8; column <= 8 * (columns - 1); column += 8)
        for (std::uint8_t* plane : planes)
            DeblockVerticalEdge(plane, chromaStride, 8 * rows, column);
}

#if defined(__SSE2__)

namespace {

// The filter across eight edges at once: s[0..9] hold the ten samples of
// each line in 16-bit lanes; s[1..8] get the filtered ones. The same rules
// as FilterLine, each lane choosing its own branch by masks.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i AbsDiff(__m128i a, __m128i b)
{
    const __m128i d = _mm_sub_epi16(a, b);
    // SSE2 has no 16-bit absolute value, so the larger of d and -d is taken.
    return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
}

__attribute__((always_inline)) inline void FilterLanes(__m128i s[10])
{
    constexpr int q = CDeblockFilter::kQuantiser;
    const __m128i zero = _mm_setzero_si128();

    // Flatness: how many neighbour pairs differ by at most one.
    __m128i flat = zero;
    #pragma GCC unroll 17
    // A true comparison is -1 in its lane, so subtracting the mask counts up by one.
    for (int i = 0; i < 8; ++i)
        flat = _mm_sub_epi16(flat, _mm_cmplt_epi16(AbsDiff(s[i], s[i + 1]), _mm_set1_epi16(2)));
    const __m128i smooth = _mm_cmpgt_epi16(flat, _mm_set1_epi16(5));

    // Flat lines: a nine-tap low pass when the eight samples span less than
    // twice the quantiser, with the outer samples standing in past the ends.
    __m128i high = s[1], low = s[1];
    #pragma GCC unroll 17
    for (int i = 2; i <= 8; ++i) {
        high = _mm_max_epi16(high, s[i]);
        low = _mm_min_epi16(low, s[i]);
    }
    const __m128i smoothApply = _mm_and_si128(smooth, _mm_cmplt_epi16(_mm_sub_epi16(high, low), _mm_set1_epi16(2 * q)));
    const __m128i quant = _mm_set1_epi16(q);
    __m128i low9[9];
    // The low pass is worked out only if some lane needs it; low9 stays unset otherwise, and the
    // final merge tests the same flag.
    const bool anySmooth = _mm_movemask_epi8(smoothApply) != 0;
    if (anySmooth) {
        const __m128i p0 = Select(_mm_cmplt_epi16(AbsDiff(s[1], s[0]), quant), s[0], s[1]);
        const __m128i p9 = Select(_mm_cmplt_epi16(AbsDiff(s[8], s[9]), quant), s[9], s[8]);
        __m128i v[17]; // v[k] is the sample at position k - 4, positions -4..12
        #pragma GCC unroll 17
        for (int k = 0; k < 17; ++k) {
            const int m = k - 4;
            v[k] = m < 1 ? p0 : m > 8 ? p9 : s[m];
        }
        #pragma GCC unroll 17
        for (int n = 1; n <= 8; ++n) {
            // Here c[0] is position n. The taps reach v[1] for n = 1 and v[16] for n = 8, so they
            // stay inside the array.
            const __m128i* c = v + n + 4;
            __m128i sum = _mm_add_epi16(_mm_add_epi16(c[-4], c[-3]), _mm_add_epi16(c[3], c[4]));
            __m128i twice = _mm_add_epi16(_mm_add_epi16(c[-2], c[-1]), _mm_add_epi16(c[1], c[2]));
            sum = _mm_add_epi16(sum, _mm_slli_epi16(twice, 1));
            sum = _mm_add_epi16(sum, _mm_slli_epi16(c[0], 2));
            // The sum is at most 16 x 255 + 8 = 4088, so 16-bit lanes hold it and a logical shift
            // is enough.
            low9[n] = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(8)), 4);
        }
    }

    // Other lines: the edge pair moves toward each other when the step
    // across the edge is below the quantiser.
    const __m128i edgeApply = _mm_andnot_si128(smooth, _mm_cmplt_epi16(AbsDiff(s[4], s[5]), quant));
    if (_mm_movemask_epi8(edgeApply) != 0) {
        const auto energy = [](__m128i a, __m128i b, __m128i c, __m128i d) {
            // 2a - 5b + 5c - 2d
            const __m128i twice = _mm_slli_epi16(_mm_sub_epi16(a, d), 1);
            const __m128i cb = _mm_sub_epi16(c, b);
            return _mm_add_epi16(twice, _mm_add_epi16(_mm_slli_epi16(cb, 2), cb));
        };
        const __m128i a0 = energy(s[3], s[4], s[5], s[6]);
        const __m128i a1 = energy(s[1], s[2], s[3], s[4]);
        const __m128i a2 = energy(s[5], s[6], s[7], s[8]);
        const auto abs16 = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
        __m128i m = _mm_min_epi16(abs16(a0), _mm_min_epi16(abs16(a1), abs16(a2)));
        m = Select(_mm_cmplt_epi16(a0, _mm_set1_epi16(1)), _mm_sub_epi16(zero, m), m);
        const __m128i diff = _mm_sub_epi16(m, a0);
        // m has the sign of a0 and no greater magnitude, so diff stays within 7 x 255 = 1785 and
        // five times that still fits a signed lane.
        __m128i d = _mm_srai_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(diff, 2), diff), _mm_set1_epi16(32)), 6);
        // Half the step, rounded toward zero, bounds the correction.
        const __m128i step = _mm_sub_epi16(s[4], s[5]);
        // Adding the sign bit before the shift matches C++ division: -7 becomes -6 and then -3,
        // where a bare shift would give -4.
        const __m128i half = _mm_srai_epi16(_mm_add_epi16(step, _mm_srli_epi16(step, 15)), 1);
        // One of the two bounds is always zero, so this covers both signs of the scalar clamp
        // without a branch.
        d = _mm_min_epi16(_mm_max_epi16(d, _mm_min_epi16(half, zero)), _mm_max_epi16(half, zero));
        d = _mm_and_si128(edgeApply, d);
        s[4] = _mm_sub_epi16(s[4], d);
        s[5] = _mm_add_epi16(s[5], d);
    }
    if (anySmooth)
        #pragma GCC unroll 17
        for (int n = 1; n <= 8; ++n)
            s[n] = Select(smoothApply, low9[n], s[n]);
}

// Interleaves 16-bit, then 32-bit, then 64-bit units, so that r[k] ends up holding lane k of every
// row. Applying it twice restores the input, which is how the vertical edge gets its rows back.
inline void Transpose8x8(__m128i r[8])
{
    __m128i a[8], b[8];
    #pragma GCC unroll 17
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    b[0] = _mm_unpacklo_epi32(a[0], a[2]);
    b[1] = _mm_unpackhi_epi32(a[0], a[2]);
    b[2] = _mm_unpacklo_epi32(a[1], a[3]);
    b[3] = _mm_unpackhi_epi32(a[1], a[3]);
    b[4] = _mm_unpacklo_epi32(a[4], a[6]);
    b[5] = _mm_unpackhi_epi32(a[4], a[6]);
    b[6] = _mm_unpacklo_epi32(a[5], a[7]);
    b[7] = _mm_unpackhi_epi32(a[5], a[7]);
    #pragma GCC unroll 17
    for (int i = 0; i < 4; ++i) {
        r[2 * i] = _mm_unpacklo_epi64(b[i], b[i + 4]);
        r[2 * i + 1] = _mm_unpackhi_epi64(b[i], b[i + 4]);
    }
}

// The edge above `line`, eight columns at a time (widths are multiples of 8).
void HorizontalEdgeSse2(std::uint8_t* plane, int stride, int width, int line)
{
    const __m128i zero = _mm_setzero_si128();
    std::uint8_t* top = plane + (line - 5) * stride;
    for (int x = 0; x < width; x += 8) {
        __m128i s[10];
        #pragma GCC unroll 17
        for (int i = 0; i < 10; ++i)
            s[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + i * stride + x)), zero);
        FilterLanes(s);
        #pragma GCC unroll 17
        for (int i = 1; i <= 8; ++i)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(top + i * stride + x), _mm_packus_epi16(s[i], s[i]));
    }
}

// The edge left of `column` (a multiple of 8, at least 8), eight rows at a
// time: the rows' bytes column-8..column+7 are turned into lanes, filtered,
// and turned back.
void VerticalEdgeSse2(std::uint8_t* plane, int stride, int height, int column)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < height; y += 8) {
        std::uint8_t* rows = plane + y * stride + column;
        __m128i left[8], right[8];
        #pragma GCC unroll 17
        for (int r = 0; r < 8; ++r) {
            left[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + r * stride - 8)), zero);
            right[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + r * stride)), zero);
        }
        Transpose8x8(left);  // left[k]: column - 8 + k of each row
        Transpose8x8(right); // right[k]: column + k
        __m128i s[10];
        #pragma GCC unroll 17
        for (int i = 0; i < 10; ++i) {
            const int k = i + 3; // sample i sits at column - 5 + i
            s[i] = k < 8 ? left[k] : right[k - 8];
        }
        FilterLanes(s);
        __m128i out[8];
        #pragma GCC unroll 17
        for (int i = 0; i < 8; ++i)
            out[i] = s[i + 1]; // columns column - 4 .. column + 3
        Transpose8x8(out);
        #pragma GCC unroll 17
        // Just the eight filtered bytes of each row go back, from four left of the edge, although
        // sixteen were loaded.
        for (int r = 0; r < 8; ++r)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + r * stride - 4), _mm_packus_epi16(out[r], out[r]));
    }
}

} // namespace

void CDeblockFilter::FilterPicture(std::uint8_t* picture, int w, int h) const
{
    // The lanes need whole groups of eight along each edge.
    if (w % 16 != 0) {
        FilterPicturePortable(picture, w, h);
        return;
    }
    const int rows = h / 16;
    const int columns = w / 16;
    const int lumaSize = w * h;
    std::uint8_t* planes[2] = {picture + lumaSize, picture + lumaSize + lumaSize / 4};
    const int chromaStride = w / 2;

    for (int line = 8; line <= 8 * (2 * rows - 1); line += 8)
        HorizontalEdgeSse2(picture, w, w, line);
    for (int line = 8; line <= 8 * (rows - 1); line += 8)
        for (std::uint8_t* plane : planes)
            HorizontalEdgeSse2(plane, chromaStride, chromaStride, line);
    for (int column = 8; column <= 8 * (2 * columns - 1); column += 8)
        VerticalEdgeSse2(picture, w, 16 * rows, column);
    for (int column = 8; column <= 8 * (columns - 1); column += 8)
        for (std::uint8_t* plane : planes)
            VerticalEdgeSse2(plane, chromaStride, 8 * rows, column);
}

#else

void CDeblockFilter::FilterPicture(std::uint8_t* picture, int w, int h) const
{
    FilterPicturePortable(picture, w, h);
}

#endif

} // namespace umbrek
