#pragma once

// Position and thumb of the skinned slider. Positions count from 0 to the
// span (|maximum - minimum|); the thumb offset p is tied to the position by
//   p = a + (int)(position * S / span + 0.5)
//   position = (int)((p - a) * span / S + 0.5), limited to [0, span]
// in floating point (see TrackModel.h for a, S and the thumb's limits).

#include <optional>

namespace skinslider {

// The thumb for a position, limited to the track; at the start when the span
// is 0. A position beyond the span (SetPos does not limit it) stops the thumb
// at the end of the track.
int ThumbFromPos(int pos, int span, int length);
// The position a thumb stands for (the thumb is limited first); nothing when
// the slider has no track span to divide by.
std::optional<int> PosFromThumb(int thumb, int span, int length);

} // namespace skinslider
