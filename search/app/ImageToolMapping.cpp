/*
 * Converts between screen coordinates and picture coordinates for the image tools, and checks a
 * search position. The functions keep no state. Both mappings treat the usable span as one less
 * than the area's size and return nothing when the area is too small.
 */
#include "ImageToolMapping.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

std::optional<PictureRect> MapAreaRectToPicture(const win::RECT& area, int x1, int y1, int x2, int y2, int width,
                                                int height)
{
    const int spanX = area.right - area.left - 1;
    const int spanY = area.bottom - area.top - 1;
    const int rows = std::abs(height);
    if (spanX <= 0 || spanY <= 0 || width <= 0 || rows == 0)
        return std::nullopt;
    const double fx = static_cast<double>(width) / spanX;
    const double fy = static_cast<double>(rows) / spanY;
    int px1 = static_cast<int>((x1 - area.left) * fx);
    int px2 = static_cast<int>((x2 - area.left) * fx);
    int py1, py2;
    // A positive height means bottom-up rows, so y is flipped: with bottom 101, 200 rows and a
    // scale of 2, y 1 to 51 becomes 100 to 200.
    if (height > 0) {
        py1 = static_cast<int>((area.bottom - y2) * fy);
        py2 = static_cast<int>((area.bottom - y1) * fy);
    } else {
        py1 = static_cast<int>((y1 - area.top) * fy);
        py2 = static_cast<int>((y2 - area.top) * fy);
    }
    if (px1 > px2)
        std::swap(px1, px2);
    if (py1 > py2)
        std::swap(py1, py2);
    PictureRect r{std::clamp(px1, 0, width), std::clamp(py1, 0, rows), std::clamp(px2, 0, width),
                  std::clamp(py2, 0, rows)};
    // A selection wholly outside the picture collapses when clamped and is rejected here.
    if (r.x2 <= r.x1 || r.y2 <= r.y1)
        return std::nullopt;
    return r;
}

std::optional<win::RECT> DigitalZoomWindow(const win::RECT& area, int level, win::POINT& centre)
{
    if (level != 1 && level != 2)
        return std::nullopt;
    const int spanX = area.right - area.left - 1;
    const int spanY = area.bottom - area.top - 1;
    if (spanX <= 1 || spanY <= 1)
        return std::nullopt;
    // A span of 300 gives a window of 200 at level 1 and 150 at level 2.
    const int w = level == 1 ? spanX * 2 / 3 : spanX / 2;
    const int h = level == 1 ? spanY * 2 / 3 : spanY / 2;
    int left = std::clamp(centre.x - w / 2, area.left, area.left + spanX - w);
    int top = std::clamp(centre.y - h / 2, area.top, area.top + spanY - h);
    // Written back to the caller after clamping: with left 0 and width 200, a centre at 10 moves
    // to 100.
    centre.x = left + w / 2;
    centre.y = top + h / 2;
    return win::RECT{left, top, left + w, top + h};
}

bool IsPositionValid(int year, int month, int day, int hour, int minute, int second, int camera)
{
    // A zeroed position already fails on the year.
    return year >= 2001 && year <= 2999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
           minute >= 0 && second >= 0 && camera >= 0;
}
