/*
 * Turns percentages into the points that bound each pie segment. Geometry derives the centre and
 * steps, EndPoint maps a running total to a point, and AddSegment and SetSegment keep the list
 * chained, each segment starting where the one before it ends.
 */
#include "PieChartModel.h"

namespace piechart {

tagPIEGEOMETRY Geometry(const win::RECT& client)
{
    tagPIEGEOMETRY g{};
    g.rc = client;
    g.ptCentre = win::POINT{client.left + (client.right - client.left) / 2, client.top + (client.bottom - client.top) / 2};
    g.nStepX = (client.right - client.left) / 50;
    g.nStepY = (client.bottom - client.top) / 50;
    return g;
}

win::POINT EndPoint(int total, const tagPIEGEOMETRY& g)
{
    const win::RECT& r = g.rc;
    const int cx = g.ptCentre.x, cy = g.ptCentre.y, sx = g.nStepX, sy = g.nStepY;
    int t = total;
    if (t < 0)
        return win::POINT{0, 0};
    if (t > 100)
        t = 100;  // only a first segment gets here; it fills the pie
    // In a 100 by 100 rectangle at the origin both steps are 2, so 10 gives (70, 20), 40 gives
    // (70, 80), 60 gives (30, 80) and 80 gives (10, 40).
    if (t <= 25)
        return win::POINT{cx + t * sx, r.top + t * sy};
    if (t <= 50)
        return win::POINT{r.right - (t - 25) * sx, cy + (t - 25) * sy};
    if (t <= 75)
        return win::POINT{cx - (t - 50) * sx, r.bottom - (t - 50) * sy};
    if (t <= 99)
        return win::POINT{r.left + (t - 75) * sx, cy - (t - 75) * sy};
    return win::POINT{r.left + 25 * sx, cy - 25 * sy};
}

int AddSegment(std::vector<tagPIESEGMENT>& segments, int percent, win::COLORREF colour, const tagPIEGEOMETRY& g)
{
    int sum = 0;
    for (const tagPIESEGMENT& s : segments)
        sum += s.nPercent;
    // Checked before anything is stored: after 60, another 40 is accepted and 50 is refused.
    if (sum + percent > 100)
        return -1;
    const win::POINT start = segments.empty() ? win::POINT{g.ptCentre.x, g.rc.top} : segments.back().ptEnd;
    segments.push_back(tagPIESEGMENT{percent, EndPoint(sum + percent, g), start, colour});
    return static_cast<int>(segments.size()) - 1;
}

win::BOOL SetSegment(std::vector<tagPIESEGMENT>& segments, int n, int percent, const tagPIEGEOMETRY& g)
{
    if (n < 1 || n > static_cast<int>(segments.size()))
        return win::FALSE;
    // Stored before the loop below, which adds it to the running total.
    segments[static_cast<std::size_t>(n - 1)].nPercent = percent;
    int running = 0;
    for (int i = 0; i < n - 1; ++i)
        running += segments[static_cast<std::size_t>(i)].nPercent;
    for (std::size_t i = static_cast<std::size_t>(n - 1); i < segments.size(); ++i) {
        running += segments[i].nPercent;
        // With 40, 30, 20 and the second set to 50, the totals run 40, 90, 110, so the third is
        // dropped. The first segment stays even above 100, since EndPoint caps its total.
        if (running > 100 && i > 0) {
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i), segments.end());
            break;
        }
        // Front-to-back order matters: the previous end point has already been updated here.
        segments[i].ptStart = i == 0 ? win::POINT{g.ptCentre.x, g.rc.top} : segments[i - 1].ptEnd;
        segments[i].ptEnd = EndPoint(running, g);
    }
    return win::TRUE;
}

} // namespace piechart
