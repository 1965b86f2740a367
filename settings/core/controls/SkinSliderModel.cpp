/*
 * Converts slider positions to thumb offsets and back, rounding both ways by adding 0.5 before the
 * cut.
 */
#include "SkinSliderModel.h"

#include "TrackModel.h"

#include <algorithm>

namespace skinslider {

using namespace skintrack;

int ThumbFromPos(int pos, int span, int length)
{
    if (span == 0)
        return ClampThumb(ARROW, length);
    const double s = TrackSpan(length);
    // With span 10 and s 105, position 3 gives 31.5 + 0.5 = 32 past ARROW; PosFromThumb turns 32
    // into about 3.55, cut to 3.
    const int p = ARROW + static_cast<int>(static_cast<double>(pos) * s / span + 0.5);
    return ClampThumb(p, length);
}

std::optional<int> PosFromThumb(int thumb, int span, int length)
{
    const int s = TrackSpan(length);
    if (s <= 0)
        return std::nullopt;
    const int p = ClampThumb(thumb, length);
    const int pos = static_cast<int>(static_cast<double>(p - ARROW) * span / s + 0.5);
    return std::clamp(pos, 0, std::max(span, 0));
}

} // namespace skinslider
