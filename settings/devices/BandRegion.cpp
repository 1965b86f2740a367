/*
 * Rebuilds the band list from scratch on each Union and swaps it in at the end, so the readers
 * meet only finished bands. GetRects depends on CountRects and Rects walking the same bands, which
 * keeps its size check and its copying in step.
 */
#include "BandRegion.h"

#include <algorithm>
#include <set>

void CBandRegion::Union(const win::RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Between neighbouring edges the coverage cannot change, so each strip is solved alone. Adding
    // 5,5,15,15 to 0,0,10,10 gives edges 0, 5, 10, 15 and bands with spans 0..10, 0..15 and 5..15.
    std::set<win::LONG> edges{rect.top, rect.bottom};
    for (const tagBAND& band : m_bands) {
        edges.insert(band.top);
        edges.insert(band.bottom);
    }
    std::vector<tagBAND> bands;
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        const auto next = std::next(it);
        if (next == edges.end())
            break;
        const win::LONG top = *it;
        const win::LONG bottom = *next;
        std::vector<tagSPAN> spans;
        for (const tagBAND& band : m_bands)
            if (band.top <= top && bottom <= band.bottom)
                spans.insert(spans.end(), band.spans.begin(), band.spans.end());
        if (rect.top <= top && bottom <= rect.bottom)
            spans.push_back({rect.left, rect.right});
        if (spans.empty())
            continue;
        std::sort(spans.begin(), spans.end(), [](const tagSPAN& a, const tagSPAN& b) { return a.left < b.left; });
        std::vector<tagSPAN> merged;
        for (const tagSPAN& s : spans) {
            // Needs the spans sorted by left edge; touching is enough, so 0..10 and 10..20 become
            // 0..20.
            if (!merged.empty() && s.left <= merged.back().right)
                merged.back().right = std::max(merged.back().right, s.right);
            else
                merged.push_back(s);
        }
        // Equal spans join only without a vertical gap between them.
        if (!bands.empty() && bands.back().bottom == top && bands.back().spans == merged)
            bands.back().bottom = bottom;
        else
            bands.push_back({top, bottom, std::move(merged)});
    }
    m_bands = std::move(bands);
}

int CBandRegion::CountRects() const
{
    int count = 0;
    for (const tagBAND& band : m_bands)
        count += static_cast<int>(band.spans.size());
    return count;
}

std::vector<win::RECT> CBandRegion::Rects() const
{
    std::vector<win::RECT> rects;
    for (const tagBAND& band : m_bands)
        for (const tagSPAN& s : band.spans)
            rects.push_back({s.left, band.top, s.right, band.bottom});
    return rects;
}

int CBandRegion::GetRects(win::RECT* out, int maxCount) const
{
    const int count = CountRects();
    // A null out is accepted for an empty region, which returns 0.
    if (count > maxCount || (count > 0 && !out))
        return -1;
    int i = 0;
    for (const win::RECT& r : Rects())
        out[i++] = r;
    return count;
}

bool CBandRegion::Contains(int x, int y) const
{
    for (const tagBAND& band : m_bands) {
        if (y < band.top || y >= band.bottom)
            continue;
        for (const tagSPAN& s : band.spans)
            if (s.left <= x && x < s.right)
                return true;
    }
    return false;
}
