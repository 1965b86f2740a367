#pragma once

// The pie chart's arithmetic apart from its window: segments in whole
// percent, clockwise from twelve o'clock. A segment's edge runs from the
// centre through a point on the diamond through the midpoints of the pie
// rectangle's sides, at integer steps of size / 50 per percent (linear along
// the diamond, not in angle).

#include "WinTypes.h"

#include <vector>

struct tagPIESEGMENT {
    int nPercent;
    win::POINT ptEnd;
    win::POINT ptStart;
    win::COLORREF crColor;
};

namespace piechart {

struct tagPIEGEOMETRY {
    win::RECT rc;         // the client rectangle
    win::POINT ptCentre;  // halves truncated toward zero
    int nStepX;           // width / 50
    int nStepY;           // height / 50
};
tagPIEGEOMETRY Geometry(const win::RECT& client);

// The end point of a running total t: per quarter of the diamond; t = 100
// gives (left + 25 sx, cy - 25 sy); a negative total (0, 0). A total above
// 100, which only the first segment can reach, is taken as 100.
win::POINT EndPoint(int total, const tagPIEGEOMETRY& g);

// Appends a segment unless the sum would pass 100 (then -1 and nothing
// changes); returns its index.
int AddSegment(std::vector<tagPIESEGMENT>& segments, int percent, win::COLORREF colour, const tagPIEGEOMETRY& g);
// Segment n (from 1) takes the percentage; the points of it and all later
// segments follow the new running totals, and from the segment (not the
// first) where the total passes 100 on, segments are dropped. FALSE when n is
// outside 1..count.
win::BOOL SetSegment(std::vector<tagPIESEGMENT>& segments, int n, int percent, const tagPIEGEOMETRY& g);

} // namespace piechart
