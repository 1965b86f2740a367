// The simulated recorder's motion detection: its two rules are monotone,
// areas scale from the client's view to the picture, and a still picture's
// coding noise is no motion while a block over a quarter of an area is.

#include "MotionDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// The test as plainly as it can be said: luma of every pixel, then every
// area's whole blocks summed pixel by pixel.
struct tagPLAIN {
    std::vector<int> areas;
    int threshold = 0, percent = 0;
    std::vector<int> previous;
    int width = 0, height = 0;

    static std::vector<int> Luma(const std::vector<win::BYTE>& bgr, int width, int height)
    {
        const int rows = std::abs(height);
        std::vector<int> luma(static_cast<std::size_t>(width) * rows);
        for (int y = 0; y < rows; ++y) {
            const int stored = height > 0 ? rows - 1 - y : y;
            for (int x = 0; x < width; ++x) {
                const win::BYTE* p = &bgr[(static_cast<std::size_t>(stored) * width + x) * 3];
                luma[static_cast<std::size_t>(y) * width + x] = (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
            }
        }
        return luma;
    }

    bool Feed(const std::vector<win::BYTE>& bgr, int w, int h)
    {
        const int rows = std::abs(h);
        if (w <= 0 || rows == 0 || bgr.size() < static_cast<std::size_t>(w) * rows * 3)
            return false;
        std::vector<int> now = Luma(bgr, w, h);
        const bool comparable = width == w && height == rows;
        std::swap(previous, now);
        width = w;
        height = rows;
        if (!comparable)
            return false;
        for (std::size_t a = 0; a + 3 < areas.size(); a += 4) {
            const win::RECT r = CMotionDetector::ScaleArea(areas[a], areas[a + 1], areas[a + 2], areas[a + 3], w, rows);
            int blocks = 0, changed = 0;
            for (int by = r.top; by + 8 <= r.bottom; by += 8)
                for (int bx = r.left; bx + 8 <= r.right; bx += 8) {
                    int sum = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x)
                            sum += std::abs(previous[static_cast<std::size_t>(y) * w + x] -
                                            now[static_cast<std::size_t>(y) * w + x]);
                    ++blocks;
                    changed += sum >= threshold * 64 ? 1 : 0;
                }
            if (blocks > 0 && changed * 100 >= percent * blocks)
                return true;
        }
        return false;
    }
};

// Pictures of many sizes, both row orders, areas anywhere (turned over,
// outside, empty), changes from none to wild and near every threshold: the
// detector's decisions, fed whole or in its two steps, and the luma it keeps
// are the plain rule's, picture for picture.
TEST(MotionDetector, MatchesThePlainRuleOnRandomPictures)
{
    std::mt19937 random(44);
    const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
    const struct {
        int w, h;
    } sizes[] = {{352, 288}, {704, 576}, {720, 480}, {176, 144}, {350, 290}, {17, 9}, {8, 8}, {1, 1}};
    int moved = 0, still = 0;
    for (int round = 0; round < 96; ++round) {
        const auto size = sizes[round % std::size(sizes)];
        std::vector<int> areas;
        const int count = pick(0, 4);
        for (int a = 0; a < count * 4; ++a)
            areas.push_back(pick(-10, 100));
        if (round % 5 == 0)
            areas = {0, 0, 88, 72}; // the whole view
        const int sensitivity = pick(-5, 105), rate = pick(-5, 105);
        CMotionDetector whole(areas, sensitivity, rate), steps(areas, sensitivity, rate);
        tagPLAIN plain;
        plain.areas = areas;
        plain.threshold = CMotionDetector::BlockThreshold(sensitivity);
        plain.percent = CMotionDetector::RequiredPercent(rate);
        std::vector<win::BYTE> picture(static_cast<std::size_t>(size.w) * size.h * 3);
        for (auto& b : picture)
            b = static_cast<win::BYTE>(random());
        CMotionDetector::tagLUMA luma;
        for (int frame = 0; frame < 6; ++frame) {
            // Every byte moved by up to `spread`, around the block threshold.
            const int spread = frame == 0 ? 0 : pick(0, 3) == 0 ? 255 : pick(0, 2 * plain.threshold + 8);
            for (auto& b : picture)
                b = static_cast<win::BYTE>(std::clamp(b + pick(-spread, spread), 0, 255));
            const int height = (round + frame) % 3 == 0 ? size.h : -size.h;
            const bool expected = plain.Feed(picture, size.w, height);
            ASSERT_EQ(whole.Feed(picture, size.w, height), expected) << "round " << round << " frame " << frame;
            ASSERT_TRUE(steps.TakeLuma(picture, size.w, height, luma));
            // The luma kept is the plain one inside the rectangle of the areas.
            long left = size.w, top = size.h, right = 0, bottom = 0;
            for (std::size_t a = 0; a + 3 < areas.size(); a += 4) {
                const win::RECT r =
                    CMotionDetector::ScaleArea(areas[a], areas[a + 1], areas[a + 2], areas[a + 3], size.w, size.h);
                left = std::min<long>(left, r.left);
                top = std::min<long>(top, r.top);
                right = std::max<long>(right, r.right);
                bottom = std::max<long>(bottom, r.bottom);
            }
            const long boxWidth = std::max(0L, right - left), boxHeight = std::max(0L, bottom - top);
            ASSERT_EQ(luma.bytes.size(), static_cast<std::size_t>(boxWidth * boxHeight));
            for (long y = 0; y < boxHeight; ++y)
                for (long x = 0; x < boxWidth; ++x)
                    ASSERT_EQ(luma.bytes[static_cast<std::size_t>(y * boxWidth + x)],
                              plain.previous[static_cast<std::size_t>((top + y) * size.w + left + x)])
                        << "round " << round << " at " << x << "," << y;
            ASSERT_EQ(steps.Compare(luma), expected) << "round " << round << " frame " << frame;
            (expected ? moved : still) += 1;
        }
        // A picture shorter than its size changes nothing.
        EXPECT_FALSE(steps.TakeLuma(std::vector<win::BYTE>(3), size.w, size.h, luma) && size.w * size.h > 1);
    }
    // Both answers came up often enough for the comparison to mean something.
    EXPECT_GT(moved, 60) << still;
    EXPECT_GT(still, 60) << moved;
}

} // namespace
