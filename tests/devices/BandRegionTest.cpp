// The banded union that zone and mask counts and rectangles come from.

#include "BandRegion.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Turns rectangles into arrays, which compare element by element, so one EXPECT_EQ can check a
// whole list including its order.
std::vector<std::array<int, 4>> Plain(const std::vector<win::RECT>& rects)
{
    std::vector<std::array<int, 4>> out;
    for (const win::RECT& r : rects)
        out.push_back({r.left, r.top, r.right, r.bottom});
    return out;
}

} // namespace

TEST(BandRegion, CountTable)
{
    struct Case {
        const char* name;
        std::vector<win::RECT> rects;
        int count;
    };
    // Counts are of bands, not inputs. The corner overlap splits at y 5 and 10 into spans 0-10,
    // 0-15 and 5-15, hence 3. Neighbouring bands with equal spans merge, so two stacked squares
    // count as 1.
    const Case cases[] = {
        {"corner overlap", {{0, 0, 10, 10}, {5, 5, 15, 15}}, 3},
        {"equal", {{0, 0, 10, 10}, {0, 0, 10, 10}}, 1},
        {"stacked equal spans", {{0, 0, 10, 10}, {0, 10, 10, 20}}, 1},
        {"side by side touching", {{0, 0, 10, 10}, {10, 0, 20, 10}}, 1},
        {"side by side apart", {{0, 0, 10, 10}, {12, 0, 20, 10}}, 2},
        {"a cross", {{10, 0, 20, 30}, {0, 10, 30, 20}}, 3},
        {"inside", {{0, 0, 30, 30}, {10, 10, 20, 20}}, 1},
        {"empty adds nothing", {{5, 5, 5, 10}}, 0},
        {"stacked with a gap", {{0, 0, 10, 10}, {0, 12, 10, 20}}, 2},
    };
    for (const Case& c : cases) {
        CBandRegion region;
        for (const win::RECT& r : c.rects)
            region.Union(r);
        EXPECT_EQ(region.CountRects(), c.count) << c.name;
    }
}

TEST(BandRegion, RectanglesAreBandedTopToBottomLeftToRight)
{
    CBandRegion region;
    // The lower right square goes in first, so the sorted result cannot come from insertion order.
    region.Union({5, 5, 15, 15});
    region.Union({0, 0, 10, 10});
    const std::vector<std::array<int, 4>> expected{{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}};
    EXPECT_EQ(Plain(region.Rects()), expected);
    EXPECT_TRUE(region.Contains(12, 7));
    // At y 2 the band reaches only from 0 to 10, although the band below it extends to 15.
    EXPECT_FALSE(region.Contains(12, 2));
    EXPECT_FALSE(region.Contains(15, 12)) << "right edges are exclusive";
}

TEST(BandRegion, GetRectsWithASmallerMaximumIsMinusOne)
{
    CBandRegion region;
    region.Union({0, 0, 10, 10});
    region.Union({5, 5, 15, 15});
    // Zeroed so that an untouched entry can be recognised after the refused call.
    win::RECT out[3] = {};
    EXPECT_EQ(region.GetRects(out, 2), -1);
    EXPECT_EQ(out[0].right, 0) << "nothing copied";
    // The refusal leaves the region usable: the same call with enough room returns all three.
    EXPECT_EQ(region.GetRects(out, 3), 3);
    EXPECT_EQ(out[2].bottom, 15);
}
