#include "MotionDetector.h"

#include <algorithm>
#include <cstdlib>

int CMotionDetector::BlockThreshold(int sensitivity)
{
    const int s = std::clamp(sensitivity, 0, 99);
    return 4 + (99 - s) * 60 / 99;
}

int CMotionDetector::RequiredPercent(int rate)
{
    const int r = std::clamp(rate, 0, 99);
    return std::max(1, 100 - r);
}

CMotionDetector::CMotionDetector(const std::vector<int>& areas, int sensitivity, int rate)
    : m_areas(areas), m_nThreshold(BlockThreshold(sensitivity)), m_nPercent(RequiredPercent(rate))
{
    m_areas.resize(m_areas.size() / 4 * 4);
}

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

bool CMotionDetector::Feed(const std::vector<win::BYTE>& bgr, int width, int height)
{
    const int rows = std::abs(height);
    if (width <= 0 || rows == 0 || bgr.size() < static_cast<std::size_t>(width) * rows * 3)
        return false;
    std::vector<win::BYTE> luma(static_cast<std::size_t>(width) * rows);
    for (int y = 0; y < rows; ++y) {
        // Top-down whatever the stored order.
        const int stored = height > 0 ? rows - 1 - y : y;
        const win::BYTE* p = bgr.data() + static_cast<std::size_t>(stored) * width * 3;
        win::BYTE* out = luma.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<win::BYTE>((29 * p[3 * x] + 150 * p[3 * x + 1] + 77 * p[3 * x + 2]) >> 8);
    }
    const bool comparable = m_nWidth == width && m_nHeight == rows;
    std::swap(m_previous, luma);
    const std::vector<win::BYTE>& now = m_previous;
    const std::vector<win::BYTE>& before = luma;
    m_nWidth = width;
    m_nHeight = rows;
    if (!comparable)
        return false;
    for (std::size_t a = 0; a + 3 < m_areas.size(); a += 4) {
        const win::RECT r = ScaleArea(m_areas[a], m_areas[a + 1], m_areas[a + 2], m_areas[a + 3], width, rows);
        int blocks = 0, changed = 0;
        for (int by = r.top; by + kBlock <= r.bottom; by += kBlock)
            for (int bx = r.left; bx + kBlock <= r.right; bx += kBlock) {
                int sum = 0;
                for (int y = by; y < by + kBlock; ++y) {
                    const std::size_t row = static_cast<std::size_t>(y) * width;
                    for (int x = bx; x < bx + kBlock; ++x)
                        sum += std::abs(static_cast<int>(now[row + x]) - static_cast<int>(before[row + x]));
                }
                ++blocks;
                if (sum >= m_nThreshold * kBlock * kBlock)
                    ++changed;
            }
        if (blocks > 0 && changed * 100 >= m_nPercent * blocks)
            return true;
    }
    return false;
}
