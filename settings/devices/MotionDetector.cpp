#include "MotionDetector.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    m_rowSums.assign(static_cast<std::size_t>(m_nColumns), 0);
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

void CMotionDetector::ComputeMeans(const win::BYTE* picture)
{
    const int bpp = m_nFormat == 1 ? 2 : 3;
    const std::size_t stride = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(bpp);
    for (int r = 0; r < m_nRows; ++r) {
        std::fill(m_rowSums.begin(), m_rowSums.end(), 0);
        for (int y = r * kCellSize; y < r * kCellSize + kCellSize; ++y) {
            const win::BYTE* line = picture + static_cast<std::size_t>(y) * stride;
            if (bpp == 3) {
                const std::size_t readable = static_cast<std::size_t>(m_nHeight - y) * stride;
                AddLineCells24(line, readable, m_nColumns, m_rowSums.data());
                continue;
            }
            // Two bytes a pixel: the second of each is its brightness.
            for (int c = 0; c < m_nColumns; ++c) {
                const win::BYTE* p = line + static_cast<std::size_t>(c) * kCellSize * 2;
                m_rowSums[static_cast<std::size_t>(c)] += p[1] + p[3] + p[5] + p[7];
            }
        }
        win::BYTE* out = m_current.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nColumns);
        for (int c = 0; c < m_nColumns; ++c)
            out[c] = static_cast<win::BYTE>(m_rowSums[static_cast<std::size_t>(c)] / 16);
    }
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
    win::BOOL motion = win::FALSE;
    int counted = 0;
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nColumns; ++c) {
            const int i = r * m_nColumns + c;
            if (!m_mask[static_cast<std::size_t>(i)])
                continue;
            const int d = difference(i);
            const bool candidate = d >= kCandidateDifference ||
                                   (difference(i - 1) < kCandidateDifference &&
                                    difference(i + 1) < kCandidateDifference);
            if (!candidate || d <= m_pSettings->nMdValue)
                continue;
            if (++counted > threshold) {
                motion = win::TRUE;
                if (!cells) {
                    m_previous.swap(m_current);
                    return win::TRUE;
                }
            }
            if (cells && m_pGrid) {
                const win::RECT* cell = m_pGrid->GetCell(c, m_nFormat != 0 ? r : m_nRows - 1 - r);
                if (cell && Listed(*cell))
                    cells->push_back(*cell);
            }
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
