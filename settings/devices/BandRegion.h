#pragma once

// A union of rectangles kept as the recorder's region data keeps it: bands
// from top to bottom, each a y-range holding x-sorted, non-touching spans;
// touching or overlapping spans merge, and a band equal in spans to the one
// right above it joins it. Counts and rectangles of this form are what the
// settings file stores for motion zones ("MD_Count", "MD_POS%d") and masks.
// Right and bottom edges are exclusive.

#include "WinTypes.h"

#include <vector>

class CBandRegion {
public:
    void Clear() { m_bands.clear(); }
    bool IsEmpty() const { return m_bands.empty(); }
    // Adds a rectangle; an empty one (right <= left or bottom <= top) adds nothing.
    void Union(const win::RECT& rect);
    // Number of rectangles of the banded form.
    int CountRects() const;
    // The rectangles, band by band, left to right.
    std::vector<win::RECT> Rects() const;
    // Copies the rectangles into `out` when they fit in maxCount; returns
    // their number, or -1 (nothing copied) when they do not.
    int GetRects(win::RECT* out, int maxCount) const;
    // Whether the point lies inside.
    bool Contains(int x, int y) const;

private:
    struct tagSPAN {
        win::LONG left;
        win::LONG right;
        bool operator==(const tagSPAN&) const = default;
    };
    struct tagBAND {
        win::LONG top;
        win::LONG bottom;
        std::vector<tagSPAN> spans;
    };
    std::vector<tagBAND> m_bands;
};
