#pragma once

// Where a rectangle drawn on the picture area, or the digital zoom's window,
// lies in the picture: the image tools work in memory rows, so a bottom-up
// picture (positive height) counts its rows from the area's bottom.

#include "WinTypes.h"

#include <optional>

struct PictureRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const PictureRect&) const = default;
};

// The screen rectangle (x1, y1)-(x2, y2) in the picture area `area` mapped to
// picture pixels with fx = width / (r - l - 1), fy = |height| / (b - t - 1),
// truncated, the smaller value first and cut to the picture. Nothing for an
// area of one pixel or less, a picture without size, or an empty result.
std::optional<PictureRect> MapAreaRectToPicture(const win::RECT& area, int x1, int y1, int x2, int y2, int width,
                                                int height);

// The digital zoom's window in area coordinates for level 1 (2/3 of the area
// less one pixel) or 2 (1/2), centred on `centre` and pushed back inside the
// area; `centre` moves with it. Nothing at level 0 or for a degenerate area.
std::optional<win::RECT> DigitalZoomWindow(const win::RECT& area, int level, win::POINT& centre);

// The recording position the image tools accept: year 2001-2999, month 1-12,
// day 1-31, hour, minute, second and camera not negative.
bool IsPositionValid(int year, int month, int day, int hour, int minute, int second, int camera);
