#pragma once

// Thumb and scroll requests of the list scroll bar, from the list's scroll
// position and limit (see TrackModel.h for a, S and the thumb's limits):
//   thumb = a + (int)(S / limit * pos + 0.5)
//   drag, horizontal: dx = (int)(limit / S * (p - a)) - pos
//   drag, vertical:   dy = (int)(limit / S * (p - a) - pos) * h
// in floating point, conversions truncating; h is the height of the list's
// first item (0 for an empty list).

#include "WinTypes.h"

#include <optional>

namespace skinscroll {

// The thumb for the list's position; at the start when the list cannot
// scroll (limit 0).
int ThumbFromScroll(int pos, int limit, int length);
// The LVM_SCROLL distances that bring the list to the place the thumb
// stands for (the thumb is limited first); nothing when the bar has no track
// span to divide by.
std::optional<win::SIZE> DragScroll(int thumb, int pos, int limit, int length, int itemHeight, bool horizontal);

} // namespace skinscroll
