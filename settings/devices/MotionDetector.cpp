#include "MotionDetector.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MOTION_AVX2 1
#endif

Q_LOGGING_CATEGORY(lcMotion, "ostrel.motion", QtInfoMsg)

namespace {

constexpr int kCandidateDifference = 8;
constexpr int kListLimit = 1000;

void Trace(int step, int width, int height)
{
    qCDebug(lcMotion, "----------------- %d-----Motion Width : %d, Height : %d", step, width, height);
}

bool Listed(const win::RECT& r)
{
    return r.left >= 0 && r.left <= kListLimit && r.top >= 0 && r.top <= kListLimit && r.right >= 0 &&
           r.right <= kListLimit && r.bottom >= 0 && r.bottom <= kListLimit;
}

} // namespace

CMotionDetector::CMotionDetector(win::BOOL gridFlag, const tagCAMERASETUP* settings, const win::RECT* area)
    : m_pSettings(settings), m_bGrid(gridFlag != win::FALSE)
{
    if (area)
        m_rcArea = *area;
}

CMotionDetector::~CMotionDetector() = default;

long long CMotionDetector::PictureBytes(int formatFlag, int width, int height)
{
    return static_cast<long long>(width) * std::llabs(height) * (formatFlag == 1 ? 2 : 3);
}

void CMotionDetector::SetMotionSettings(const tagCAMERASETUP* settings)
{
    std::lock_guard guard(m_lock);
    m_pSettings = settings;
}

void CMotionDetector::Configure(int formatFlag, int width, int height, const win::RECT* area)
{
    std::lock_guard guard(m_lock);
    if (!m_pSettings)
        return;
    Trace(1, m_nWidth, m_nHeight);
    if (m_pSettings->nMdBase[0] == 0 || m_pSettings->nMdBase[1] == 0)
        return;
    Trace(2, m_nWidth, m_nHeight);
    if (width == m_nWidth && height == m_nHeight && formatFlag == m_nFormat)
        return;
    if (width <= 0 || height <= 0)
        return;
    m_nWidth = width;
    m_nHeight = height;
    m_nFormat = formatFlag;
    Trace(3, width, height);
    m_nColumns = width / kCellSize;
    m_nRows = height / kCellSize;
    const std::size_t cells = static_cast<std::size_t>(m_nColumns) * static_cast<std::size_t>(m_nRows);
    m_pGrid.reset();
    m_mask.assign(cells + 50, 0);
    m_current.assign(cells, 0);
    m_previous.assign(cells, 0);
    m_bHavePrevious = false;
    m_bConfigured = true;
    if (m_bGrid) {
        m_pGrid = std::make_unique<CMotionCellGrid>();
        m_pGrid->Init(area ? area : &m_rcArea, width, height, m_nColumns, m_nRows);
    }
    const int count = std::clamp(m_pSettings->nMdCount, 0, MAX_MOTION_AREA);
    SetZonesLocked(m_pSettings->nMdCompare, count, m_pSettings->mdAreas);
}

void CMotionDetector::SetZones(win::BOOL wholePicture, int count, const win::RECT* rects)
{
    std::lock_guard guard(m_lock);
    SetZonesLocked(wholePicture, count, rects);
}

void CMotionDetector::SetZonesLocked(win::BOOL wholePicture, int count, const win::RECT* rects)
{
    // Before a size and a base size are known there is nothing to scale by.
    if (!m_bConfigured || !m_pSettings || m_pSettings->nMdBase[0] == 0 || m_pSettings->nMdBase[1] == 0)
        return;
    const long long cells = static_cast<long long>(m_nColumns) * m_nRows;
    if (wholePicture) {
        std::fill(m_mask.begin(), m_mask.begin() + cells, 1);
        return;
    }
    std::fill(m_mask.begin(), m_mask.end(), 0);
    if (!rects || count <= 0)
        return;
    const double sx = static_cast<double>(m_nWidth) / m_pSettings->nMdBase[0];
    const float sy = static_cast<float>(m_nHeight) / static_cast<float>(m_pSettings->nMdBase[1]);
    for (int n = 0; n < count; ++n) {
        const win::RECT& r = rects[n];
        const int firstColumn = static_cast<int>(r.left * sx / 4 + 0.7);
        const int endColumn = static_cast<int>(r.right * sx / 4 + 1.0);
        int firstRow;
        int endRow;
        if (m_nFormat != 0) {
            firstRow = static_cast<int>(static_cast<float>(r.top) * sy / 4 + 0.5);
            endRow = static_cast<int>(static_cast<float>(r.bottom) * sy / 4 + 0.5);
        } else {
            firstRow = static_cast<int>((static_cast<float>(m_nHeight) - static_cast<float>(r.bottom) * sy) / 4 + 0.5);
            endRow = static_cast<int>((static_cast<float>(m_nHeight) - static_cast<float>(r.top) * sy) / 4 + 0.5);
        }
        for (int row = firstRow; row < endRow; ++row)
            for (int column = firstColumn; column < endColumn; ++column) {
                // A column past the last lands on the next row's first cells,
                // as the recorder's own test does.
                const long long index = static_cast<long long>(row) * m_nColumns + column;
                if (index >= 0 && index < cells)
                    m_mask[static_cast<std::size_t>(index)] = 1;
            }
    }
}

void CMotionDetector::AddLineCells24(const win::BYTE* line, std::size_t readable, int cells, int* sums)
{
    int c = 0;
#if defined(__SSE2__)
    // Four cells (sixteen pixels, 48 bytes) a step. Three loads one byte
    // apart, widened and added, give the sum of every three bytes in a row;
    // the sums that start a pixel are kept by a mask repeating every 24
    // bytes, divided by three (a 16-bit multiply, exact below 32768) and
    // added up per cell. A step reads two bytes past its 48.
    const __m128i zero = _mm_setzero_si128();
    const __m128i third = _mm_set1_epi16(21846);
    const __m128i ones = _mm_set1_epi16(1);
    // Pixel starts among bytes 0-7, 8-15 and 16-23 of a 24-byte run, the
    // middle split between the run's two cells.
    const __m128i m0 = _mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i m1First = _mm_setr_epi16(0, -1, 0, 0, 0, 0, 0, 0);
    const __m128i m1Second = _mm_setr_epi16(0, 0, 0, 0, -1, 0, 0, -1);
    const __m128i m2 = _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0);
    auto thirds = [&](const win::BYTE* p, __m128i& low, __m128i& high) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                            _mm_unpacklo_epi8(d, zero));
        high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                             _mm_unpackhi_epi8(d, zero));
        low = _mm_mulhi_epu16(low, third);
        high = _mm_mulhi_epu16(high, third);
    };
    for (; c + 4 <= cells && static_cast<std::size_t>(c) * 12 + 50 <= readable; c += 4) {
        const win::BYTE* p = line + static_cast<std::size_t>(c) * 12;
        __m128i r0, r1, r2, r3, r4, r5;  // bytes 0-7, 8-15, ..., 40-47
        thirds(p, r0, r1);
        thirds(p + 16, r2, r3);
        thirds(p + 32, r4, r5);
        const __m128i cell0 = _mm_add_epi16(_mm_and_si128(r0, m0), _mm_and_si128(r1, m1First));
        const __m128i cell1 = _mm_add_epi16(_mm_and_si128(r1, m1Second), _mm_and_si128(r2, m2));
        const __m128i cell2 = _mm_add_epi16(_mm_and_si128(r3, m0), _mm_and_si128(r4, m1First));
        const __m128i cell3 = _mm_add_epi16(_mm_and_si128(r4, m1Second), _mm_and_si128(r5, m2));
        // Each cell's eight lanes to one: pairs, then a 4 x 4 transpose-add.
        const __m128i s0 = _mm_madd_epi16(cell0, ones);
        const __m128i s1 = _mm_madd_epi16(cell1, ones);
        const __m128i s2 = _mm_madd_epi16(cell2, ones);
        const __m128i s3 = _mm_madd_epi16(cell3, ones);
        const __m128i t01 = _mm_add_epi32(_mm_unpacklo_epi32(s0, s1), _mm_unpackhi_epi32(s0, s1));
        const __m128i t23 = _mm_add_epi32(_mm_unpacklo_epi32(s2, s3), _mm_unpackhi_epi32(s2, s3));
        const __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(t01, t23), _mm_unpackhi_epi64(t01, t23));
        __m128i* out = reinterpret_cast<__m128i*>(sums + c);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), total));
    }
#else
    (void)readable;
#endif
    for (; c < cells; ++c) {
        const win::BYTE* p = line + static_cast<std::size_t>(c) * 12;
        int sum = 0;
        for (int k = 0; k < kCellSize; ++k, p += 3)
            sum += (p[0] + p[1] + p[2]) / 3;
        sums[c] += sum;
    }
}

namespace {

#if defined(MOTION_AVX2)
// A byte shuffle that lays the four three-byte pixels starting at byte
// `from` of a 16-byte lane out as their first two bytes side by side (bytes
// 0-7), then their third bytes alone as 16-bit words (bytes 8-15).
constexpr std::array<signed char, 16> MakeShuffle(int from)
{
    std::array<signed char, 16> m{};
    for (int j = 0; j < 4; ++j) {
        m[2 * j] = static_cast<signed char>(from + 3 * j);
        m[2 * j + 1] = static_cast<signed char>(from + 3 * j + 1);
        m[8 + 2 * j] = static_cast<signed char>(from + 3 * j + 2);
        m[8 + 2 * j + 1] = static_cast<signed char>(-128);
    }
    return m;
}

alignas(16) constexpr std::array<signed char, 16> kFromStart = MakeShuffle(0);
alignas(16) constexpr std::array<signed char, 16> kFromFour = MakeShuffle(4);

__attribute__((target("avx2"))) inline __m256i TwoLanes(const win::BYTE* low, const win::BYTE* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The brightness ((a + b + c) / 3, rounded down) of the same four pixels
// of two lines, each line's lanes laid out by the shuffle: in each lane,
// words 0-3 are the first line's, words 4-7 the second's.
__attribute__((target("avx2"))) inline __m256i Brightness(__m256i first, __m256i second)
{
    const __m256i pairs = _mm256_unpacklo_epi64(first, second);
    const __m256i thirds = _mm256_unpackhi_epi64(first, second);
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, _mm256_set1_epi8(1)), thirds);
    // Division by three, exact for sums below 32768.
    return _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));
}

// Four cells (16 pixels, the 48 bytes of a line read as 16 bytes at 0, 12,
// 24 and 32) a step over the four lines, two at a time; nothing is read
// past the 48.
__attribute__((target("avx2"))) int CellRowMeans24Avx2(const win::BYTE* top, std::size_t stride, int cells,
                                                      win::BYTE* out)
{
    const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(kFromStart.data()));
    const __m128i four = _mm_load_si128(reinterpret_cast<const __m128i*>(kFromFour.data()));
    const __m256i firstShuffle = _mm256_inserti128_si256(_mm256_castsi128_si256(start), start, 1);
    const __m256i secondShuffle = _mm256_inserti128_si256(_mm256_castsi128_si256(start), four, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    int c = 0;
    for (; c + 4 <= cells; c += 4) {
        // Cells 0 and 1 in the lanes of `first`, 2 and 3 in those of `second`.
        __m256i first = _mm256_setzero_si256(), second = _mm256_setzero_si256();
        for (int y = 0; y < 4; y += 2) {
            const win::BYTE* p = top + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c) * 12;
            const win::BYTE* q = p + stride;
            first = _mm256_add_epi16(first, Brightness(_mm256_shuffle_epi8(TwoLanes(p, p + 12), firstShuffle),
                                                       _mm256_shuffle_epi8(TwoLanes(q, q + 12), firstShuffle)));
            second =
                _mm256_add_epi16(second, Brightness(_mm256_shuffle_epi8(TwoLanes(p + 24, p + 32), secondShuffle),
                                                    _mm256_shuffle_epi8(TwoLanes(q + 24, q + 32), secondShuffle)));
        }
        // Word pairs, then twice pairs of those: every dword of a lane of
        // `sums` is then a whole cell's sum, dwords 0 and 1 of the first's
        // and the second's cell.
        const __m256i pairs = _mm256_hadd_epi32(_mm256_madd_epi16(first, ones), _mm256_madd_epi16(second, ones));
        const __m256i sums = _mm256_hadd_epi32(pairs, pairs);
        const __m128i low = _mm256_castsi256_si128(sums), high = _mm256_extracti128_si256(sums, 1);
        const __m128i cellSums = _mm_unpacklo_epi32(low, high);
        const __m128i means = _mm_srli_epi32(cellSums, 4);
        const __m128i words = _mm_packs_epi32(means, means);
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + c, &packed, 4);
    }
    return c;
}

// Eight cells (32 pixels, 64 bytes a line) a step over the four lines.
__attribute__((target("avx2"))) int CellRowMeans16Avx2(const win::BYTE* top, std::size_t stride, int cells,
                                                      win::BYTE* out)
{
    const __m256i ones = _mm256_set1_epi16(1);
    // hadd leaves cells 0, 1, 4, 5 in the low lane and 2, 3, 6, 7 in the high.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    int c = 0;
    for (; c + 8 <= cells; c += 8) {
        __m256i first = _mm256_setzero_si256(), second = _mm256_setzero_si256();
        for (int y = 0; y < 4; ++y) {
            const win::BYTE* p = top + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c) * 8;
            // The second byte of each pixel, as a 16-bit lane.
            first = _mm256_add_epi16(first,
                                     _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 8));
            second = _mm256_add_epi16(
                second, _mm256_srli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), 8));
        }
        // Pixel pairs, then pairs of those: a cell each.
        const __m256i sums = _mm256_permutevar8x32_epi32(
            _mm256_hadd_epi32(_mm256_madd_epi16(first, ones), _mm256_madd_epi16(second, ones)), order);
        const __m256i means = _mm256_srli_epi32(sums, 4);
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(means), _mm256_extracti128_si256(means, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(words, words));
    }
    return c;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#if defined(__SSE2__)
// Four cells (16 pixels, 32 bytes a line) a step over the four lines, from
// cell `c` on.
int CellRowMeans16Sse2(const win::BYTE* top, std::size_t stride, int c, int cells, win::BYTE* out)
{
    const __m128i ones = _mm_set1_epi16(1);
    for (; c + 4 <= cells; c += 4) {
        __m128i first = _mm_setzero_si128(), second = _mm_setzero_si128();
        for (int y = 0; y < 4; ++y) {
            const win::BYTE* p = top + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c) * 8;
            // The second byte of each pixel, as a 16-bit lane.
            first = _mm_add_epi16(first, _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8));
            second =
                _mm_add_epi16(second, _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), 8));
        }
        // Lanes of pixel pairs: cells 0 and 1 from the first, 2 and 3 from
        // the second; their even and odd lanes added make the cells.
        const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(first, ones));
        const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(second, ones));
        const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                           _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        const __m128i means = _mm_srli_epi32(sums, 4);
        const __m128i words = _mm_packs_epi32(means, means);
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + c, &packed, 4);
    }
    return c;
}
#endif

} // namespace

void CMotionDetector::CellRowMeans(const win::BYTE* top, std::size_t stride, int bpp, int cells, win::BYTE* out)
{
    int c = 0;
    if (bpp == 3) {
#if defined(MOTION_AVX2)
        if (HasAvx2())
            c = CellRowMeans24Avx2(top, stride, cells, out);
#endif
        if (c == 0 && cells > 0) {
            int sums[4];
            // Without AVX2: the line kernel, four cells at a time, each line
            // read only where the four cells lie.
            for (; c < cells; c += 4) {
                const int n = std::min(4, cells - c);
                std::fill(sums, sums + 4, 0);
                for (int y = 0; y < 4; ++y) {
                    const win::BYTE* line = top + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c) * 12;
                    const std::size_t readable =
                        y < 3 ? stride * static_cast<std::size_t>(3 - y) + static_cast<std::size_t>(cells - c) * 12
                              : static_cast<std::size_t>(cells - c) * 12;
                    AddLineCells24(line, readable, n, sums);
                }
                for (int k = 0; k < n; ++k)
                    out[c + k] = static_cast<win::BYTE>(sums[k] / 16);
            }
            return;
        }
    } else {
#if defined(MOTION_AVX2)
        if (HasAvx2())
            c = CellRowMeans16Avx2(top, stride, cells, out);
#endif
#if defined(__SSE2__)
        c = CellRowMeans16Sse2(top, stride, c, cells, out);
#endif
    }
    for (; c < cells; ++c) {
        int sum = 0;
        for (int y = 0; y < 4; ++y) {
            const win::BYTE* p = top + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c) * kCellSize * bpp;
            for (int k = 0; k < kCellSize; ++k, p += bpp)
                sum += bpp == 2 ? p[1] : (p[0] + p[1] + p[2]) / 3;
        }
        out[c] = static_cast<win::BYTE>(sum / 16);
    }
}

void CMotionDetector::ComputeMeans(const win::BYTE* picture)
{
    const int bpp = m_nFormat == 1 ? 2 : 3;
    const std::size_t stride = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(bpp);
    for (int r = 0; r < m_nRows; ++r)
        CellRowMeans(picture + static_cast<std::size_t>(r) * kCellSize * stride, stride, bpp, m_nColumns,
                     m_current.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nColumns));
}

win::BOOL CMotionDetector::Detect(const win::BYTE* picture, std::vector<win::RECT>* cells)
{
    std::lock_guard guard(m_lock);
    if (!m_pSettings || !picture || !m_bConfigured)
        return win::FALSE;
    const int threshold = 2 * m_pSettings->nMdPercent;
    ComputeMeans(picture);
    if (!m_bHavePrevious) {
        m_previous = m_current;
        m_bHavePrevious = true;
        return win::FALSE;
    }
    const int total = m_nColumns * m_nRows;
    auto difference = [this, total](int i) {
        if (i < 0 || i >= total)
            return 0;
        return std::abs(static_cast<int>(m_previous[static_cast<std::size_t>(i)]) -
                        static_cast<int>(m_current[static_cast<std::size_t>(i)]));
    };
    const int value = m_pSettings->nMdValue;
    win::BOOL motion = win::FALSE;
    int counted = 0;
    // One cell in picture order; true when the count is passed and no list
    // is wanted, which ends the test.
    // The row and column of the cells looked at, which come in picture
    // order: followed along instead of divided out for every cell.
    int row = 0, rowStart = 0;
    auto consider = [&](int i) __attribute__((always_inline)) {
        if (!m_mask[static_cast<std::size_t>(i)])
            return false;
        const int d = difference(i);
        const bool candidate = d >= kCandidateDifference ||
                               (difference(i - 1) < kCandidateDifference && difference(i + 1) < kCandidateDifference);
        if (!candidate || d <= value)
            return false;
        if (++counted > threshold) {
            motion = win::TRUE;
            if (!cells)
                return true;
        }
        if (cells && m_pGrid) {
            while (i - rowStart >= m_nColumns) {
                rowStart += m_nColumns;
                ++row;
            }
            const win::RECT* cell = m_pGrid->GetCell(i - rowStart, m_nFormat != 0 ? row : m_nRows - 1 - row);
            if (cell && Listed(*cell))
                cells->push_back(*cell);
        }
        return false;
    };
    int i = 0;
#if defined(__SSE2__)
    // Only a cell whose difference passes the value can count: sixteen cells
    // at a time are compared first, and only those that pass are looked at,
    // in the same order.
    if (value >= 0 && value <= 254) {
        const __m128i limit = _mm_set1_epi8(static_cast<char>(value));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= total; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_previous.data() + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_current.data() + i));
            const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
            unsigned passing =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d, limit), zero))) ^ 0xFFFFu;
            for (; passing != 0; passing &= passing - 1)
                if (consider(i + __builtin_ctz(passing))) {
                    m_previous.swap(m_current);
                    return win::TRUE;
                }
        }
    }
#endif
    for (; i < total; ++i)
        if (consider(i)) {
            m_previous.swap(m_current);
            return win::TRUE;
        }
    m_previous.swap(m_current);
    return motion;
}

void CMotionDetector::SnapPoint(int x, int y, int out[2], win::BOOL topLeft)
{
    std::lock_guard guard(m_lock);
    if (m_pGrid)
        m_pGrid->SnapPoint(x, y, out, topLeft);
}

bool CMotionDetector::IsActive(int column, int row)
{
    std::lock_guard guard(m_lock);
    if (column < 0 || row < 0 || column >= m_nColumns || row >= m_nRows)
        return false;
    return m_mask[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nColumns) +
                  static_cast<std::size_t>(column)] != 0;
}

bool CMotionDetector::HasGrid()
{
    std::lock_guard guard(m_lock);
    return m_pGrid && m_pGrid->HasTable();
}
