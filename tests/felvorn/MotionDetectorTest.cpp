// The simulated recorder's motion detection: its two rules are monotone,
// areas scale from the client's view to the picture, and a still picture's
// coding noise is no motion while a block over a quarter of an area is.

#include "MotionDetector.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<win::BYTE> Grey(int width, int height, win::BYTE value)
{
    return std::vector<win::BYTE>(static_cast<std::size_t>(width) * height * 3, value);
}

void Block(std::vector<win::BYTE>& bgr, int width, int height, int x, int y, int w, int h, win::BYTE value)
{
    for (int row = y; row < y + h && row < height; ++row)
        for (int col = x; col < x + w && col < width; ++col)
            for (int c = 0; c < 3; ++c)
                bgr[(static_cast<std::size_t>(row) * width + col) * 3 + c] = value;
}

TEST(MotionDetector, RulesAreMonotone)
{
    for (int s = 1; s <= 99; ++s)
        EXPECT_LE(CMotionDetector::BlockThreshold(s), CMotionDetector::BlockThreshold(s - 1));
    for (int r = 1; r <= 99; ++r)
        EXPECT_LE(CMotionDetector::RequiredPercent(r), CMotionDetector::RequiredPercent(r - 1));
    EXPECT_EQ(CMotionDetector::BlockThreshold(-5), CMotionDetector::BlockThreshold(0));
    EXPECT_EQ(CMotionDetector::BlockThreshold(500), CMotionDetector::BlockThreshold(99));
    EXPECT_GE(CMotionDetector::RequiredPercent(99), 1);
    // The defaults see a block covering a quarter of an area.
    EXPECT_LE(CMotionDetector::RequiredPercent(80), 25);
}

TEST(MotionDetector, AreasScaleToThePicture)
{
    struct {
        int y1, x1, x2, y2, w, h;
        long l, t, r, b;
    } cases[] = {
        {10, 10, 30, 25, 352, 288, 40, 40, 120, 100},
        {10, 10, 30, 25, 704, 576, 80, 80, 240, 200},
        {10, 10, 30, 25, 176, 144, 20, 20, 60, 50},
        {25, 30, 10, 10, 352, 288, 40, 40, 120, 100}, // turned over
        {0, 0, 1000, 1000, 352, 288, 0, 0, 352, 288}, // clipped
        {-5, -5, 10, 10, 352, 288, 0, 0, 40, 40},
    };
    for (const auto& c : cases) {
        const win::RECT r = CMotionDetector::ScaleArea(c.y1, c.x1, c.x2, c.y2, c.w, c.h);
        EXPECT_EQ(r.left, c.l);
        EXPECT_EQ(r.top, c.t);
        EXPECT_EQ(r.right, c.r);
        EXPECT_EQ(r.bottom, c.b);
    }
}

// Pictures here are stored top-down (negative height), as the blocks are placed.
TEST(MotionDetector, NoiseIsStillAQuarterMoves)
{
    const int w = 352, h = 288;
    const std::vector<int> area{10, 10, 50, 50}; // 40..200 both ways: 400 blocks
    std::mt19937 random(7);
    auto noisy = [&] {
        auto picture = Grey(w, h, 100);
        for (auto& b : picture)
            b = static_cast<win::BYTE>(b + static_cast<int>(random() % 7) - 3);
        return picture;
    };
    CMotionDetector detector(area, 80, 80);
    EXPECT_FALSE(detector.Feed(noisy(), w, -h)); // the first only sets the reference
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(detector.Feed(noisy(), w, -h));
    // A block over a quarter of the area (100 of 400 blocks) appears.
    auto object = noisy();
    Block(object, w, h, 40, 40, 80, 80, 235);
    EXPECT_TRUE(detector.Feed(object, w, -h));
    // The same block outside the area is no motion.
    CMotionDetector other(area, 80, 80);
    other.Feed(noisy(), w, -h);
    auto outside = noisy();
    Block(outside, w, h, 240, 200, 80, 80, 235);
    EXPECT_FALSE(other.Feed(outside, w, -h));
    // Without areas nothing moves; a size change starts a new reference.
    CMotionDetector none({}, 99, 99);
    none.Feed(Grey(w, h, 0), w, -h);
    EXPECT_FALSE(none.Feed(Grey(w, h, 255), w, -h));
    CMotionDetector resized(area, 99, 99);
    resized.Feed(Grey(w, h, 0), w, -h);
    EXPECT_FALSE(resized.Feed(Grey(176, 144, 255), 176, 144));
    // Rows stored bottom-up are turned the right way up first.
    CMotionDetector upright(area, 80, 80);
    auto plain = Grey(w, h, 100);
    upright.Feed(plain, w, h);
    auto low = plain;
    Block(low, w, h, 40, 288 - 120, 80, 80, 235); // stored at the bottom: seen at the top
    EXPECT_TRUE(upright.Feed(low, w, h));
    // A picture shorter than its size is refused.
    EXPECT_FALSE(resized.Feed(std::vector<win::BYTE>(10), 176, 144));
}

TEST(MotionDetector, SmallObjectNeedsAHighRate)
{
    const int w = 352, h = 288;
    const std::vector<int> area{10, 10, 50, 50};
    auto base = Grey(w, h, 100);
    auto small = base;
    Block(small, w, h, 40, 40, 40, 40, 235); // 25 of 400 blocks
    CMotionDetector defaults(area, 80, 80);
    defaults.Feed(base, w, -h);
    EXPECT_FALSE(defaults.Feed(small, w, -h));
    CMotionDetector eager(area, 80, 99);
    eager.Feed(base, w, -h);
    EXPECT_TRUE(eager.Feed(small, w, -h));
    // A faint change needs a high sensitivity.
    auto faint = Grey(w, h, 110);
    CMotionDetector dull(area, 0, 99);
    dull.Feed(base, w, -h);
    EXPECT_FALSE(dull.Feed(faint, w, -h));
    CMotionDetector keen(area, 99, 99);
    keen.Feed(base, w, -h);
    EXPECT_TRUE(keen.Feed(faint, w, -h));
}

} // namespace
