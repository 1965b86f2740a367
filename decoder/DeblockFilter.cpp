#include "DeblockFilter.h"

#include <algorithm>
#include <cstdlib>

namespace umbrek {

void CDeblockFilter::InitTables()
{
    for (int d = -255; d <= 255; ++d) {
        m_abyAbs[d + 255] = static_cast<std::uint8_t>(std::abs(d));
        m_abyFlat[d + 255] = std::abs(d) <= 1 ? 1 : 0;
    }
}

void CDeblockFilter::FilterLine(std::uint8_t* p, int step) const
{
    int s[10];
    for (int i = 0; i < 10; ++i)
        s[i] = p[i * step];

    int flatness = 0;
    for (int i = 0; i < 8; ++i)
        flatness += m_abyFlat[s[i] - s[i + 1] + 255];

    if (flatness >= 6) {
        int high = *std::max_element(s + 1, s + 9);
        int low = *std::min_element(s + 1, s + 9);
        if (high - low >= 2 * kQuantiser)
            return;
        const int p0 = Abs(s[1] - s[0]) < kQuantiser ? s[0] : s[1];
        const int p9 = Abs(s[8] - s[9]) < kQuantiser ? s[9] : s[8];
        auto at = [&](int m) { return m < 1 ? p0 : m > 8 ? p9 : s[m]; };
        for (int n = 1; n <= 8; ++n) {
            int sum = at(n - 4) + at(n - 3) + 2 * at(n - 2) + 2 * at(n - 1) + 4 * at(n) + 2 * at(n + 1) +
                      2 * at(n + 2) + at(n + 3) + at(n + 4) + 8;
            p[n * step] = static_cast<std::uint8_t>(sum >> 4);
        }
        return;
    }

    if (Abs(s[4] - s[5]) >= kQuantiser)
        return;
    const int a0 = 2 * s[3] - 5 * s[4] + 5 * s[5] - 2 * s[6];
    const int a1 = 2 * s[1] - 5 * s[2] + 5 * s[3] - 2 * s[4];
    const int a2 = 2 * s[5] - 5 * s[6] + 5 * s[7] - 2 * s[8];
    int m = std::min({std::abs(a0), std::abs(a1), std::abs(a2)});
    if (a0 <= 0)
        m = -m;
    int d = (5 * (m - a0) + 32) >> 6;
    const int h = (s[4] - s[5]) / 2;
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

void CDeblockFilter::FilterPicture(std::uint8_t* picture, int w, int h) const
{
    const int rows = h / 16;
    const int columns = w / 16;
    const int lumaSize = w * h;
    std::uint8_t* planes[2] = {picture + lumaSize, picture + lumaSize + lumaSize / 4};
    const int chromaStride = w / 2;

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

} // namespace umbrek
