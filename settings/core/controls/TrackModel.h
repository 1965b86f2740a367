#pragma once

// The geometry shared by the skinned slider and the list scroll bar, along
// the control's axis: an arrow of length a at each end ([0, a) and
// [L - a, L)), a thumb of length a at offset p, and the track between the
// arrows. The thumb stays within [a, L - 2a], so the track span is
// S = L - 3a. Controls shorter than 3a have no span: the thumb then rests at
// the start.

#include "WinTypes.h"

namespace skintrack {

inline constexpr int ARROW = 25;
inline constexpr int MIN_LENGTH = 3 * ARROW;

// S = L - 3a (may be 0 or negative for short controls).
int TrackSpan(int length);
// The thumb kept within [a, L - 2a]; at the start when that range is empty.
int ClampThumb(int thumb, int length);

// What a press at `along` (client coordinate along the axis) and `across`
// (the other coordinate, inside [0, thickness) to count) hits, tested in the
// controls' order: thumb, second arrow, first arrow, else the track. A press
// outside the thickness hits no arrow and no thumb.
enum class EHit { Thumb, SecondArrow, Track, FirstArrow };
EHit HitTest(int along, int across, int thumb, int length, int thickness);
bool OnFirstArrow(int along, int across, int thickness);
bool OnSecondArrow(int along, int across, int length, int thickness);

// A client rectangle or point seen along the control's axis and across it.
int AxisLength(const win::RECT& client, bool horizontal);
int AxisThickness(const win::RECT& client, bool horizontal);
struct SAxisPoint {
    int along;
    int across;
};
SAxisPoint ToAxis(int x, int y, bool horizontal);

} // namespace skintrack
