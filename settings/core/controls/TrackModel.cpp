/*
 * Maps client coordinates of a control onto its axis and decides which part they hit. Once ToAxis,
 * AxisLength and AxisThickness have swapped x and y as needed, the same comparisons serve both
 * orientations.
 */
#include "TrackModel.h"

#include <algorithm>

namespace skintrack {

int AxisLength(const win::RECT& client, bool horizontal)
{
    return horizontal ? client.right - client.left : client.bottom - client.top;
}

int AxisThickness(const win::RECT& client, bool horizontal)
{
    return horizontal ? client.bottom - client.top : client.right - client.left;
}

SAxisPoint ToAxis(int x, int y, bool horizontal)
{
    return horizontal ? SAxisPoint{x, y} : SAxisPoint{y, x};
}

int TrackSpan(int length)
{
    return length - 3 * ARROW;
}

int ClampThumb(int thumb, int length)
{
    const int last = length - 2 * ARROW;
    // std::clamp needs a lower bound no greater than the upper one. A length of 60 gives last =
    // 10, so the thumb rests at 25.
    if (last < ARROW)
        return ARROW;
    return std::clamp(thumb, ARROW, last);
}

namespace {

bool Across(int across, int thickness)
{
    return across >= 0 && across < thickness;
}

} // namespace

bool OnFirstArrow(int along, int across, int thickness)
{
    return Across(across, thickness) && along >= 0 && along < ARROW;
}

bool OnSecondArrow(int along, int across, int length, int thickness)
{
    return Across(across, thickness) && along >= length - ARROW && along < length;
}

EHit HitTest(int along, int across, int thumb, int length, int thickness)
{
    // Tested first, so the thumb wins where it overlaps an arrow.
    if (Across(across, thickness) && along >= thumb && along < thumb + ARROW)
        return EHit::Thumb;
    if (OnSecondArrow(along, across, length, thickness))
        return EHit::SecondArrow;
    if (!OnFirstArrow(along, across, thickness))
        return EHit::Track;
    return EHit::FirstArrow;
}

} // namespace skintrack
