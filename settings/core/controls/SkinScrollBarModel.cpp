/*
 * Converts between the list's scroll position and the thumb offset, which counts from the start of
 * the bar, so ARROW is its first place.
 */
#include "SkinScrollBarModel.h"

#include "TrackModel.h"

namespace skinscroll {

using namespace skintrack;

int ThumbFromScroll(int pos, int limit, int length)
{
    if (limit == 0)
        return ClampThumb(ARROW, length);
    const double s = TrackSpan(length);
    const int p = ARROW + static_cast<int>(s / limit * pos + 0.5);
    return ClampThumb(p, length);
}

std::optional<win::SIZE> DragScroll(int thumb, int pos, int limit, int length, int itemHeight, bool horizontal)
{
    const int s = TrackSpan(length);
    if (s <= 0)
        return std::nullopt;
    const int p = ClampThumb(thumb, length);
    const double target = static_cast<double>(limit) / s * (p - ARROW);
    // Truncation differs by axis: with a target of 3.5 and pos 5, horizontal gives 3 - 5 = -2
    // pixels, vertical -1.5 cut to -1 item.
    if (horizontal)
        return win::SIZE{static_cast<int>(target) - pos, 0};
    return win::SIZE{0, static_cast<int>(target - pos) * itemHeight};
}

} // namespace skinscroll
