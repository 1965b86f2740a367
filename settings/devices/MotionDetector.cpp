#include "MotionDetector.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <bit>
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
// Zeroed bytes on either side of the cell means: a neighbour outside the
// picture reads as no difference, and the vector loads that take a cell's
// neighbours may run over the ends.
constexpr std::size_t kMeanPad = 32;

void Trace(int step, int width, int height)
{
    qCDebug(lcMotion, "----------------- %d-----Motion Width : %d, Height : %d", step, width, height);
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
    m_current.assign(cells + 2 * kMeanPad, 0);
    m_previous.assign(cells + 2 * kMeanPad, 0);
    m_counted.assign((cells + 31) / 32, 0);
    m_bHavePrevious = false;
    m_bConfigured = true;
    m_columnEdges.clear();
    m_rowEdges.clear();
    if (m_bGrid) {
        m_pGrid = std::make_unique<CMotionCellGrid>();
        m_pGrid->Init(area ? area : &m_rcArea, width, height, m_nColumns, m_nRows);
        TakeCellEdges();
    }
    const int count = std::clamp(m_pSettings->nMdCount, 0, MAX_MOTION_AREA);
    SetZonesLocked(m_pSettings->nMdCompare, count, m_pSettings->mdAreas);
}

void CMotionDetector::TakeCellEdges()
{
    // A cell's left and right depend on its column alone, its top and bottom
    // on its row alone: the grid's first row and column give every cell's
    // rectangle, and whether it is listed, from two short tables.
    if (!m_pGrid->HasTable())
        return;
    auto edges = [](win::LONG low, win::LONG high) {
        return tagCELL_EDGES{low, high, low >= 0 && low <= kListLimit && high >= 0 && high <= kListLimit};
    };
    m_columnEdges.resize(static_cast<std::size_t>(m_nColumns));
    for (int c = 0; c < m_nColumns; ++c) {
        const win::RECT* cell = m_pGrid->GetCell(c, 0);
        m_columnEdges[static_cast<std::size_t>(c)] = edges(cell->left, cell->right);
    }
    // In picture order: a bottom-up picture's first row is the grid's last.
    m_rowEdges.resize(static_cast<std::size_t>(m_nRows));
    for (int r = 0; r < m_nRows; ++r) {
        const win::RECT* cell = m_pGrid->GetCell(0, m_nFormat != 0 ? r : m_nRows - 1 - r);
        m_rowEdges[static_cast<std::size_t>(r)] = edges(cell->top, cell->bottom);
    }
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

// The constants of the brightness: a byte shuffle that lays four pixels
// out (MakeShuffle) from byte 0 or 4 of each lane as a pair is read, the
// ones that add byte pairs and word pairs, and the multiplier that divides
// by three.
struct tagBRIGHTNESS_CONSTANTS {
    __m256i first, middle, last;
    __m256i byteOnes, wordOnes, third;
};

__attribute__((target("avx2"))) inline tagBRIGHTNESS_CONSTANTS BrightnessConstants()
{
    const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(kFromStart.data()));
    const __m128i four = _mm_load_si128(reinterpret_cast<const __m128i*>(kFromFour.data()));
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(start), start, 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(four), start, 1),
            _mm256_inserti128_si256(_mm256_castsi128_si256(four), four, 1),
            _mm256_set1_epi8(1),
            _mm256_set1_epi16(1),
            _mm256_set1_epi16(21846)};
}

// The brightness ((a + b + c) / 3, rounded down) of the same four pixels
// of two lines, each line's lanes laid out by the shuffle: in each lane,
// words 0-3 are the first line's, words 4-7 the second's.
__attribute__((target("avx2"), always_inline)) inline __m256i Brightness(__m256i first, __m256i second,
                                                                        const tagBRIGHTNESS_CONSTANTS& k)
{
    const __m256i pairs = _mm256_unpacklo_epi64(first, second);
    const __m256i thirds = _mm256_unpackhi_epi64(first, second);
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, k.byteOnes), thirds);
    // Division by three, exact for sums below 32768.
    return _mm256_mulhi_epu16(sum, k.third);
}

// How the two cells of a pair are read from a line: the pair's 24 bytes at
// byte 4 of the low lane and byte 0 of the high one, in one load that starts
// 4 bytes before the pair and ends 4 bytes after it; the first pair of a
// row, which has nothing before it, at byte 0 of both lanes; the last,
// which may have nothing after it, at byte 4 of both.
enum class EPairRead { First, Middle, Last };

template <EPairRead Read>
__attribute__((target("avx2"), always_inline)) inline __m256i PairLine(const win::BYTE* pair)
{
    if constexpr (Read == EPairRead::First)
        return TwoLanes(pair, pair + 12);
    else if constexpr (Read == EPairRead::Last)
        return TwoLanes(pair - 4, pair + 8);
    else
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair - 4));
}

// The sums of the brightness of two cells, four parts each (words of the
// same pixel column added over the line pairs, then word pairs), the
// first cell's in the low lane and the second's in the high one.
template <EPairRead Read>
__attribute__((target("avx2"), always_inline)) inline __m256i PairSums(const win::BYTE* pair, std::size_t stride,
                                                                      const tagBRIGHTNESS_CONSTANTS& k)
{
    const __m256i shuffle = Read == EPairRead::First ? k.first : Read == EPairRead::Last ? k.last : k.middle;
    const __m256i l0 = _mm256_shuffle_epi8(PairLine<Read>(pair), shuffle);
    const __m256i l1 = _mm256_shuffle_epi8(PairLine<Read>(pair + stride), shuffle);
    const __m256i l2 = _mm256_shuffle_epi8(PairLine<Read>(pair + 2 * stride), shuffle);
    const __m256i l3 = _mm256_shuffle_epi8(PairLine<Read>(pair + 3 * stride), shuffle);
    // Brightness values are at most 255: two lines' sums fit a word.
    return _mm256_madd_epi16(_mm256_add_epi16(Brightness(l0, l1, k), Brightness(l2, l3, k)), k.wordOnes);
}

// The means of the cells of four pairs (PairSums each) into out[0..7].
__attribute__((target("avx2"))) inline void StoreEightMeans(win::BYTE* out, __m256i s0, __m256i s1, __m256i s2,
                                                           __m256i s3)
{
    // Parts added in twos, then twos of those: cells 0, 2, 4, 6 in the low
    // lane, 1, 3, 5, 7 in the high one.
    const __m256i t01 = _mm256_add_epi32(_mm256_unpacklo_epi32(s0, s1), _mm256_unpackhi_epi32(s0, s1));
    const __m256i t23 = _mm256_add_epi32(_mm256_unpacklo_epi32(s2, s3), _mm256_unpackhi_epi32(s2, s3));
    const __m256i sums = _mm256_add_epi32(_mm256_unpacklo_epi64(t01, t23), _mm256_unpackhi_epi64(t01, t23));
    const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(sums, 4), _mm256_setzero_si256());
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_unpacklo_epi8(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}

// Cells from `c` on, eight (the 96 bytes of each of the four lines) a step,
// up to `end`: the first pair read as the row's first when `c` is 0, the last
// as the row's last when `lastRead` says so.
template <EPairRead FirstRead, EPairRead LastRead>
__attribute__((target("avx2"), always_inline)) inline void EightMeans(const win::BYTE* p, std::size_t stride,
                                                                     win::BYTE* out, const tagBRIGHTNESS_CONSTANTS& k)
{
    StoreEightMeans(out, PairSums<FirstRead>(p, stride, k), PairSums<EPairRead::Middle>(p + 24, stride, k),
                    PairSums<EPairRead::Middle>(p + 48, stride, k), PairSums<LastRead>(p + 72, stride, k));
}

// Eight cells (the 96 bytes of each of the four lines) a step, then four if
// that many are left; nothing is read before the first cell or past the
// last. Returns the cells done.
__attribute__((target("avx2"))) int CellRowMeans24Avx2(const win::BYTE* top, std::size_t stride, int cells,
                                                      win::BYTE* out)
{
    const int eights = cells / 8;
    const bool four = cells % 8 >= 4;
    auto at = [top](int c) { return top + static_cast<std::size_t>(c) * 12; };
    const tagBRIGHTNESS_CONSTANTS k = BrightnessConstants();
    int c = 0;
    if (eights == 1 && !four) {
        EightMeans<EPairRead::First, EPairRead::Last>(top, stride, out, k);
        return 8;
    }
    if (eights > 0) {
        EightMeans<EPairRead::First, EPairRead::Middle>(top, stride, out, k);
        c = 8;
    }
    // The last step of eight reads as the row's last unless four follow.
    const int middleEnd = four ? eights * 8 : (eights - 1) * 8;
    for (; c < middleEnd; c += 8)
        EightMeans<EPairRead::Middle, EPairRead::Middle>(at(c), stride, out + c, k);
    if (c < eights * 8) {
        EightMeans<EPairRead::Middle, EPairRead::Last>(at(c), stride, out + c, k);
        c += 8;
    }
    if (four) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i first =
            c == 0 ? PairSums<EPairRead::First>(top, stride, k) : PairSums<EPairRead::Middle>(at(c), stride, k);
        alignas(8) win::BYTE means[8];
        StoreEightMeans(means, first, PairSums<EPairRead::Last>(at(c) + 24, stride, k), zero, zero);
        std::memcpy(out + c, means, 4);
        c += 4;
    }
    return c;
}

// Eight cells (32 pixels, 64 bytes a line) a step over the four lines:
// the brightness bytes kept, the others cleared, a sum of absolute values
// adds each cell's four pixels of a line into a quadword.
__attribute__((target("avx2"))) int CellRowMeans16Avx2(const win::BYTE* top, std::size_t stride, int cells,
                                                      win::BYTE* out)
{
    const __m256i brightness = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i zero = _mm256_setzero_si256();
    // Cell order after the packs below: 0 4 2 6 1 5 3 7.
    const __m128i order = _mm_setr_epi8(0, 4, 2, 6, 1, 5, 3, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int c = 0;
    for (; c + 8 <= cells; c += 8) {
        const win::BYTE* p = top + static_cast<std::size_t>(c) * 8;
        auto line = [p, stride, brightness, zero](int y, int half) __attribute__((always_inline, target("avx2"))) {
            const __m256i bytes = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(p + static_cast<std::size_t>(y) * stride + 32 * half));
            return _mm256_sad_epu8(_mm256_and_si256(bytes, brightness), zero);
        };
        // Quadwords: cells 0, 1 | 2, 3 and 4, 5 | 6, 7.
        const __m256i low = _mm256_add_epi64(_mm256_add_epi64(line(0, 0), line(1, 0)),
                                             _mm256_add_epi64(line(2, 0), line(3, 0)));
        const __m256i high = _mm256_add_epi64(_mm256_add_epi64(line(0, 1), line(1, 1)),
                                              _mm256_add_epi64(line(2, 1), line(3, 1)));
        // Doublewords 0 4 1 5 | 2 6 3 7, each sum below 4096.
        const __m256i means = _mm256_srli_epi32(_mm256_or_si256(low, _mm256_slli_epi64(high, 32)), 4);
        const __m256i words = _mm256_packs_epi32(means, means);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i mixed = _mm_unpacklo_epi16(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_shuffle_epi8(mixed, order));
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
                     m_current.data() + kMeanPad + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nColumns));
}

namespace {

#if defined(__SSE2__)
// The cells that count among sixteen from `previous` and `current` on: bit
// k is set when cell k is active, its difference passes `value` (0 to 254)
// and it is a candidate (a difference of at least 8, or neighbours' both
// below 8). The bytes just before and after the sixteen are read.
inline unsigned CountedCells16(const win::BYTE* previous, const win::BYTE* current, const win::BYTE* mask,
                               __m128i value)
{
    auto difference = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + at));
        return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i seven = _mm_set1_epi8(kCandidateDifference - 1);
    const __m128i d = difference(0);
    // Each of these is a reason for the cell not to count.
    const __m128i small = _mm_cmpeq_epi8(_mm_subs_epu8(d, seven), zero);
    const __m128i quietSides = _mm_and_si128(_mm_cmpeq_epi8(_mm_subs_epu8(difference(-1), seven), zero),
                                             _mm_cmpeq_epi8(_mm_subs_epu8(difference(1), seven), zero));
    const __m128i notCandidate = _mm_andnot_si128(quietSides, small);
    const __m128i belowValue = _mm_cmpeq_epi8(_mm_subs_epu8(d, value), zero);
    const __m128i inactive = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)), zero);
    const __m128i out = _mm_or_si128(_mm_or_si128(notCandidate, belowValue), inactive);
    return static_cast<unsigned>(_mm_movemask_epi8(out)) ^ 0xFFFFu;
}
#endif

#if defined(MOTION_AVX2)
// CountedCells16 of thirty-two cells.
__attribute__((target("avx2"))) inline std::uint32_t CountedCells32(const win::BYTE* previous,
                                                                   const win::BYTE* current, const win::BYTE* mask,
                                                                   __m256i value)
{
    auto difference = [previous, current](int at) __attribute__((target("avx2"), always_inline)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(current + at));
        return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
    };
    const __m256i zero = _mm256_setzero_si256();
    const __m256i seven = _mm256_set1_epi8(kCandidateDifference - 1);
    const __m256i d = difference(0);
    const __m256i small = _mm256_cmpeq_epi8(_mm256_subs_epu8(d, seven), zero);
    const __m256i quietSides = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(difference(-1), seven), zero),
                                                _mm256_cmpeq_epi8(_mm256_subs_epu8(difference(1), seven), zero));
    const __m256i notCandidate = _mm256_andnot_si256(quietSides, small);
    const __m256i belowValue = _mm256_cmpeq_epi8(_mm256_subs_epu8(d, value), zero);
    const __m256i inactive =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask)), zero);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(notCandidate, belowValue), inactive);
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(out));
}

// CountedCells32 of the whole runs of thirty-two cells from 0 on, run k
// into counted[k]; `number` grows by the cells that count. Returns the
// first cell not looked at.
__attribute__((target("avx2,popcnt"))) int CountedRuns32(const win::BYTE* previous, const win::BYTE* current,
                                                         const win::BYTE* mask, int total, int value,
                                                         std::uint32_t* counted, int& number)
{
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(value));
    int i = 0;
    for (; i + 32 <= total; i += 32) {
        const std::uint32_t bits = CountedCells32(previous + i, current + i, mask + i, limit);
        counted[i / 32] = bits;
        number += _mm_popcnt_u32(bits);
    }
    return i;
}
#endif

} // namespace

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
    const int counted = FindCountedCells();
    // Listed are the counted cells' rectangles, in picture order, those
    // lying within 0..1000.
    if (cells && counted > 0 && !m_columnEdges.empty()) {
        const std::size_t at = cells->size();
        cells->resize(at + static_cast<std::size_t>(counted));
        win::RECT* out = cells->data() + at;
        // The row is followed along instead of divided out for every cell.
        int rowStart = 0;
        const tagCELL_EDGES* row = m_rowEdges.data();
        for (std::size_t k = 0; k < m_counted.size(); ++k)
            for (std::uint32_t bits = m_counted[k]; bits != 0; bits &= bits - 1) {
                const int i = static_cast<int>(k) * 32 + __builtin_ctz(bits);
                while (i - rowStart >= m_nColumns) {
                    rowStart += m_nColumns;
                    ++row;
                }
                const tagCELL_EDGES& column = m_columnEdges[static_cast<std::size_t>(i - rowStart)];
                // Written whether listed or not: the next one listed goes
                // over it.
                *out = win::RECT{column.nLow, row->nLow, column.nHigh, row->nHigh};
                out += static_cast<int>(column.bListed) & static_cast<int>(row->bListed);
            }
        cells->resize(static_cast<std::size_t>(out - cells->data()));
    }
    m_previous.swap(m_current);
    return counted > threshold ? win::TRUE : win::FALSE;
}

int CMotionDetector::FindCountedCells()
{
    const int total = m_nColumns * m_nRows;
    // The pads read as no difference outside the picture.
    const win::BYTE* previous = m_previous.data() + kMeanPad;
    const win::BYTE* current = m_current.data() + kMeanPad;
    const win::BYTE* mask = m_mask.data();
    std::uint32_t* counted = m_counted.data();
    const int value = m_pSettings->nMdValue;
    // The cells counted so far, and the runs they lie in.
    int number = 0;
    int counted32 = 0;
    int i = 0;
    // Only a cell whose difference passes the value can count: whole runs
    // of cells are tested at once.
    if (value >= 0 && value <= 254) {
#if defined(MOTION_AVX2)
        if (HasAvx2())
            i = CountedRuns32(previous, current, mask, total, value, counted, number);
#endif
        std::fill(m_counted.begin() + i / 32, m_counted.end(), 0u);
        counted32 = i / 32;
#if defined(__SSE2__)
        const __m128i limit = _mm_set1_epi8(static_cast<char>(value));
        for (; i + 16 <= total; i += 16)
            counted[i / 32] |= CountedCells16(previous + i, current + i, mask + i, limit) << (i % 32);
#endif
    } else {
        std::fill(m_counted.begin(), m_counted.end(), 0u);
    }
    auto difference = [previous, current](int at) {
        return std::abs(static_cast<int>(previous[at]) - static_cast<int>(current[at]));
    };
    for (; i < total; ++i) {
        const int d = difference(i);
        // A candidate has a difference of at least 8, or neighbours' both
        // below 8 (a neighbour outside the picture has none).
        const bool candidate = d >= kCandidateDifference ||
                               (difference(i - 1) < kCandidateDifference && difference(i + 1) < kCandidateDifference);
        if (mask[i] && candidate && d > value)
            counted[i / 32] |= 1u << (i % 32);
    }
    for (std::size_t k = static_cast<std::size_t>(counted32); k < m_counted.size(); ++k)
        number += std::popcount(m_counted[k]);
    return number;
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
