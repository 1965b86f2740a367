/*
 * Decides whether a picture shows motion against the one fed before it. Each picture is reduced to
 * luma inside the box that encloses the watched areas, then every area is compared block by block,
 * and one area with enough changed blocks is sufficient. The detector keeps the previous luma and
 * a work buffer and swaps them on each comparison, so pictures must be fed in order and by one
 * thread at a time. The x86 kernels must give the same numbers as the plain ones.
 */
#include "MotionDetector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define MOTION_X86 1
#endif

namespace {

using win::BYTE;

inline BYTE LumaOf(const BYTE* p)
{
    // The weights add up to 256, so the shift brings the sum back to a byte: white gives 255 * 256
    // >> 8 = 255. Bytes come in the order blue, green, red.
    return static_cast<BYTE>((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
}

void LumaRowPlain(const BYTE* bgr, BYTE* out, int count)
{
    for (int x = 0; x < count; ++x)
        out[x] = LumaOf(bgr + 3 * x);
}

[[maybe_unused]] int BlockSadPlain(const BYTE* a, const BYTE* b, int stride)
{
    int sum = 0;
    for (int y = 0; y < CMotionDetector::kBlock; ++y, a += stride, b += stride)
        for (int x = 0; x < CMotionDetector::kBlock; ++x)
            sum += std::abs(static_cast<int>(a[x]) - static_cast<int>(b[x]));
    return sum;
}

#ifdef MOTION_X86
// Sixteen pixels at a time: the three colours gathered from 48 bytes, the
// weighted sum in 16-bit lanes (at most 256 * 255, so exact), the top byte
// kept; the same bytes as LumaOf.
__attribute__((target("ssse3"))) void LumaRowSsse3(const BYTE* bgr, BYTE* out, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i cb = _mm_set1_epi16(29), cg = _mm_set1_epi16(150), cr = _mm_set1_epi16(77);
    // Where each colour's bytes lie in the three loads (-1 clears the byte).
    const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Blue of pixel 6 is byte 18 of the 48, hence byte 2 of the second load, placed in lane 6. The
    // three masks of a colour fill separate lanes, so OR joins them.
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    int x = 0;
    // Runs only while 16 whole pixels remain, so the 48 bytes loaded stay inside the row; the
    // plain version finishes the rest.
    for (; x + 16 <= count; x += 16) {
        const BYTE* p = bgr + 3 * x;
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i b = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)),
                                       _mm_shuffle_epi8(v2, b2));
        const __m128i g = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)),
                                       _mm_shuffle_epi8(v2, g2));
        const __m128i r = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)),
                                       _mm_shuffle_epi8(v2, r2));
        // The sum can reach 65280, above the signed 16-bit range, so the shift has to be the
        // logical one. Its results fit in a byte, and the later pack therefore never saturates.
        const __m128i low = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), cb),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(g, zero), cg)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(r, zero), cr)),
            8);
        const __m128i high = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), cb),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(g, zero), cg)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(r, zero), cr)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    LumaRowPlain(bgr + 3 * x, out + x, count - x);
}

// Each load takes exactly eight bytes of a row, so this equals the plain version only while kBlock
// is 8.
int BlockSadSse2(const BYTE* a, const BYTE* b, int stride)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < CMotionDetector::kBlock; ++y, a += stride, b += stride)
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
    return _mm_cvtsi128_si32(sum);
}
#endif

void LumaRow(const BYTE* bgr, BYTE* out, int count)
{
#ifdef MOTION_X86
    // The processor is asked once; SSSE3 may be absent even where this code was built in.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return LumaRowSsse3(bgr, out, count);
#endif
    LumaRowPlain(bgr, out, count);
}

int BlockSad(const BYTE* a, const BYTE* b, int stride)
{
#ifdef MOTION_X86
    return BlockSadSse2(a, b, stride);
#else
    return BlockSadPlain(a, b, stride);
#endif
}

} // namespace

// The mean luma change per pixel at which a block counts as changed. Higher sensitivity lowers it:
// 0 gives 64, 50 gives 4 + 49 * 60 / 99 = 33, and 99 gives 4.
int CMotionDetector::BlockThreshold(int sensitivity)
{
    const int s = std::clamp(sensitivity, 0, 99);
    return 4 + (99 - s) * 60 / 99;
}

// The share of an area's blocks that must change, falling as the rate rises: rate 0 asks for 100
// percent, rate 70 for 30, rate 99 for 1.
int CMotionDetector::RequiredPercent(int rate)
{
    const int r = std::clamp(rate, 0, 99);
    return std::max(1, 100 - r);
}

CMotionDetector::CMotionDetector(const std::vector<int>& areas, int sensitivity, int rate)
    : m_areas(areas), m_nThreshold(BlockThreshold(sensitivity)), m_nPercent(RequiredPercent(rate))
{
    // Areas are groups of four numbers in the order y1, x1, x2, y2; an incomplete group at the end
    // is dropped.
    m_areas.resize(m_areas.size() / 4 * 4);
}

// One area unit is four pixels of the kViewWidth by kViewHeight view, so in a picture of that size
// unit 10 lies at pixel 40. Results are clamped to the picture, and corners given in reverse are
// put in order.
win::RECT CMotionDetector::ScaleArea(int y1, int x1, int x2, int y2, int width, int height)
{
    const auto sx = [width](int units) {
        return static_cast<int>(std::clamp<long long>(4LL * units * width / kViewWidth, 0, width));
    };
    const auto sy = [height](int units) {
        return static_cast<int>(std::clamp<long long>(4LL * units * height / kViewHeight, 0, height));
    };
    win::RECT r{std::min(sx(x1), sx(x2)), std::min(sy(y1), sy(y2)), std::max(sx(x1), sx(x2)),
                std::max(sy(y1), sy(y2))};
    return r;
}

win::RECT CMotionDetector::Bounds(int width, int height) const
{
    // Starts inside out so that the first area sets all four sides. With no areas, the last two
    // lines turn it into an empty box.
    win::RECT box{width, height, 0, 0};
    for (std::size_t a = 0; a + 3 < m_areas.size(); a += 4) {
        const win::RECT r = ScaleArea(m_areas[a], m_areas[a + 1], m_areas[a + 2], m_areas[a + 3], width, height);
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    box.right = std::max(box.right, box.left);
    box.bottom = std::max(box.bottom, box.top);
    return box;
}

bool CMotionDetector::TakeLuma(const std::vector<win::BYTE>& bgr, int width, int height, tagLUMA& luma) const
{
    // A positive height means the rows are stored bottom-up, a negative one top-down. Rows are
    // taken as packed, without padding, and a buffer too short for that is refused before anything
    // in luma changes.
    const int rows = std::abs(height);
    if (width <= 0 || rows == 0 || bgr.size() < static_cast<std::size_t>(width) * rows * 3)
        return false;
    // Only what the areas cover is compared, so only that is turned to luma.
    const win::RECT box = Bounds(width, rows);
    const int boxWidth = box.right - box.left;
    luma.bytes.resize(static_cast<std::size_t>(boxWidth) * (box.bottom - box.top));
    luma.box = box;
    luma.nWidth = width;
    luma.nHeight = rows;
    for (long y = box.top; y < box.bottom; ++y) {
        // Top-down whatever the stored order.
        const long stored = height > 0 ? rows - 1 - y : y;
        const win::BYTE* p = bgr.data() + (static_cast<std::size_t>(stored) * width + box.left) * 3;
        LumaRow(p, luma.bytes.data() + static_cast<std::size_t>(y - box.top) * boxWidth, boxWidth);
    }
    return true;
}

bool CMotionDetector::Compare(tagLUMA& luma)
{
    const bool comparable = m_previous.nWidth == luma.nWidth && m_previous.nHeight == luma.nHeight;
    // The new picture is the next one's reference; the old one's buffer
    // serves the caller's next picture.
    std::swap(m_previous, luma);
    // After a change of size the new picture has already become the reference, so comparison
    // resumes with the next picture of that size.
    if (!comparable)
        return false;
    const int width = m_previous.nWidth;
    const int rows = m_previous.nHeight;
    const win::RECT& box = m_previous.box;
    const int stride = box.right - box.left;
    const win::BYTE* now = m_previous.bytes.data();
    const win::BYTE* before = luma.bytes.data();
    for (std::size_t a = 0; a + 3 < m_areas.size(); a += 4) {
        const win::RECT r = ScaleArea(m_areas[a], m_areas[a + 1], m_areas[a + 2], m_areas[a + 3], width, rows);
        int blocks = 0, changed = 0;
        for (int by = r.top; by + kBlock <= r.bottom; by += kBlock)
            for (int bx = r.left; bx + kBlock <= r.right; bx += kBlock) {
                // One offset serves both buffers: the areas stay fixed after construction, so
                // pictures of equal size have the same box. Blocks that would cross an area's
                // right or bottom edge are left out.
                const std::size_t at = static_cast<std::size_t>(by - box.top) * stride + (bx - box.left);
                ++blocks;
                if (BlockSad(now + at, before + at, stride) >= m_nThreshold * kBlock * kBlock)
                    ++changed;
            }
        // Without the check for zero blocks, an area smaller than one block would pass as 0 >= 0
        // and report motion every time. Multiplying instead of dividing avoids rounding down: 30
        // percent of 7 blocks needs 3 changed, since 300 >= 210 but 200 is not.
        if (blocks > 0 && changed * 100 >= m_nPercent * blocks)
            return true;
    }
    return false;
}

// A refused picture stops here and leaves the reference alone, so the next good one is compared
// with the last good one. After a comparison m_work holds the older picture's buffer, which the
// next call overwrites.
bool CMotionDetector::Feed(const std::vector<win::BYTE>& bgr, int width, int height)
{
    return TakeLuma(bgr, width, height, m_work) && Compare(m_work);
}
