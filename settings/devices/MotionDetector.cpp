#include "MotionDetector.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>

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
    m_lineLuma.assign(static_cast<std::size_t>(m_nColumns) * kCellSize, 0);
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

void CMotionDetector::ComputeMeans(const win::BYTE* picture)
{
    const int bpp = m_nFormat == 1 ? 2 : 3;
    const std::size_t stride = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(bpp);
    for (int r = 0; r < m_nRows; ++r) {
        std::fill(m_rowSums.begin(), m_rowSums.end(), 0);
        for (int y = r * kCellSize; y < r * kCellSize + kCellSize; ++y) {
            const win::BYTE* line = picture + static_cast<std::size_t>(y) * stride;
            if (bpp == 3) {
                // The whole line's brightness first, in a loop plain enough
                // to run as vector code, then summed per cell.
                const std::size_t pixels = m_lineLuma.size();
                std::uint16_t* luma = m_lineLuma.data();
                for (std::size_t x = 0; x < pixels; ++x)
                    luma[x] = static_cast<std::uint16_t>((line[3 * x] + line[3 * x + 1] + line[3 * x + 2]) / 3);
                for (int c = 0; c < m_nColumns; ++c) {
                    const std::uint16_t* p = luma + static_cast<std::size_t>(c) * kCellSize;
                    m_rowSums[static_cast<std::size_t>(c)] += p[0] + p[1] + p[2] + p[3];
                }
                continue;
            }
            for (int c = 0; c < m_nColumns; ++c) {
                const win::BYTE* p = line + static_cast<std::size_t>(c) * kCellSize * static_cast<std::size_t>(bpp);
                int sum = 0;
                if (bpp == 2)
                    sum = p[1] + p[3] + p[5] + p[7];
                else
                    for (int k = 0; k < kCellSize; ++k, p += 3)
                        sum += (p[0] + p[1] + p[2]) / 3;
                m_rowSums[static_cast<std::size_t>(c)] += sum;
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
