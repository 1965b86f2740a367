/*
 * Checks three free functions against worked values: mapping a rectangle on a drawn area to
 * picture columns and rows, choosing the window a digital zoom shows, and accepting or refusing a
 * date and time. The mapping scales by picture size over area size less one, so a 705 by 481 area
 * gives factors of exactly 1 for a 704 by 480 picture. The zoom also moves the centre it is
 * handed, so window and centre are compared together.
 */
#include "ImageToolMapping.h"

#include <gtest/gtest.h>

TEST(ImageToolMappingTest, AreaRectanglesToPictureRows)
{
    struct Case {
        const char* name;
        win::RECT area;
        // The sign of height carries the row order: positive is bottom-up, so y 20 to 70 in a
        // 481-high area becomes rows 481 - 70 = 411 to 481 - 20 = 461.
        int x1, y1, x2, y2, width, height;
        std::optional<PictureRect> expected;
    } cases[] = {
        {"bottom-up rows count from the bottom", {0, 0, 705, 481}, 10, 20, 110, 70, 704, 480, PictureRect{10, 411, 110, 461}},
        {"top-down rows count from the top", {0, 0, 705, 481}, 10, 20, 110, 70, 704, -480, PictureRect{10, 20, 110, 70}},
        {"drawn right to left, bottom to top", {0, 0, 705, 481}, 110, 70, 10, 20, 704, -480, PictureRect{10, 20, 110, 70}},
        {"whole offset area, cut to the picture", {100, 50, 452, 338}, 100, 50, 452, 338, 352, 288, PictureRect{0, 0, 352, 288}},
        {"half-size picture", {0, 0, 705, 481}, 100, 100, 300, 200, 352, -240, PictureRect{50, 50, 150, 100}},
        {"area of one pixel", {0, 0, 1, 1}, 0, 0, 1, 1, 352, 240, std::nullopt},
        {"empty rectangle", {0, 0, 705, 481}, 50, 20, 50, 70, 704, 480, std::nullopt},
        {"entirely outside", {0, 0, 705, 481}, 800, 20, 900, 70, 704, 480, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapAreaRectToPicture(c.area, c.x1, c.y1, c.x2, c.y2, c.width, c.height), c.expected) << c.name;
}

TEST(ImageToolMappingTest, DigitalZoomWindowStaysInsideTheArea)
{
    const win::RECT area{0, 0, 705, 481};
    struct Case {
        int level;
        // Level 1 keeps two thirds of the 704 by 480 span (469 by 320), level 2 half. Near an edge
        // the window slides inward: centre x 700 becomes 469.
        win::POINT centre;
        win::RECT window;
        win::POINT moved;
    } cases[] = {
        {1, {352, 240}, {118, 80, 587, 400}, {352, 240}},
        {2, {0, 0}, {0, 0, 352, 240}, {176, 120}},
        {2, {704, 480}, {352, 240, 704, 480}, {528, 360}},
        {1, {700, 10}, {235, 0, 704, 320}, {469, 160}},
    };
    for (const Case& c : cases) {
        // The call writes to its centre argument, so it gets a copy of the const case.
        win::POINT centre = c.centre;
        const auto window = DigitalZoomWindow(area, c.level, centre);
        ASSERT_TRUE(window) << c.level;
        EXPECT_EQ(window->left, c.window.left);
        EXPECT_EQ(window->top, c.window.top);
        EXPECT_EQ(window->right, c.window.right);
        EXPECT_EQ(window->bottom, c.window.bottom);
        EXPECT_EQ(centre.x, c.moved.x);
        EXPECT_EQ(centre.y, c.moved.y);
    }
    win::POINT centre{5, 5};
    EXPECT_FALSE(DigitalZoomWindow(area, 0, centre));
    EXPECT_FALSE(DigitalZoomWindow({0, 0, 2, 2}, 1, centre));
}

TEST(ImageToolMappingTest, PositionsTheToolsAccept)
{
    EXPECT_TRUE(IsPositionValid(2007, 10, 11, 0, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(2000, 10, 11, 0, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(3000, 10, 11, 0, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(2007, 13, 11, 0, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(2007, 10, 0, 0, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(2007, 10, 11, -1, 0, 0, 0));
    EXPECT_FALSE(IsPositionValid(2007, 10, 11, 0, 0, 0, -1));
}
