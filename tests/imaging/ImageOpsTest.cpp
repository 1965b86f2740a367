/*
 * Checks the picture routines on small pictures whose results can be worked out by hand, then the
 * edit list that applies such routines step by step. The first tests pass raw packed pixels, three
 * bytes each, straight to the imaging functions and compare single channels with expected numbers.
 * The edit list tests start from repeatable noise, load it with SetPicture before any edit, and
 * compare whole copies of the working picture taken before and after each call.
 */
#include "ImageOps.h"
#include "imageedit/ImageEditList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    int width;
    int height;
    Bytes bytes;
    // The cast comes before the multiplication, so the byte count is worked out in size_t rather
    // than int. The fill value goes into all three channels.
    Picture(int w, int h, std::uint8_t fill = 0) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 3, fill) {}
    // Rows follow each other without padding: in a picture 200 wide, pixel (3, 5) starts at byte
    // (5 * 200 + 3) * 3 = 3009. Coordinates are not checked, so they must lie inside the picture.
    std::uint8_t* At(int x, int y) { return bytes.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    void Set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        At(x, y)[0] = b;
        At(x, y)[1] = g;
        At(x, y)[2] = r;
    }
    // With equal channels, the blue values that Row reads by default describe the whole input
    // pixel.
    void Grey(int x, int y, std::uint8_t v) { Set(x, y, v, v, v); }
};

// One channel of each pixel of a row.
std::vector<int> Row(Picture& p, int y, int channel = 0)
{
    std::vector<int> out;
    for (int x = 0; x < p.width; ++x)
        out.push_back(p.At(x, y)[channel]);
    return out;
}

} // namespace

TEST(ImageOpsTest, BlurOfOneBrightPixelSpreadsANinthRoundedAndKeepsTheBorder)
{
    Picture in(5, 5);
    in.Grey(2, 2, 255);
    // Filled with 7 so that a border the blur left unwritten would show up as 7 instead of the
    // source's 0.
    Picture out(5, 5, 7);
    ASSERT_TRUE(imaging::BoxBlur3x3(in.bytes.data(), out.bytes.data(), 5, 5));
    // (255 + 4) / 9 = 28 wherever the bright pixel is a neighbour.
    EXPECT_EQ(Row(out, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    for (int y = 1; y <= 3; ++y)
        EXPECT_EQ(Row(out, y), (std::vector<int>{0, 28, 28, 28, 0})) << y;
    EXPECT_EQ(Row(out, 4), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(ImageOpsTest, SharpenOfAStepEdgeOvershootsAndSaturates)
{
    struct Case {
        std::uint8_t high;
        std::vector<int> middle;
    } cases[] = {
        // Left of the edge: (0 - 300) >> 3 clamps to 0; right: (1600 - 500) >> 3 = 137.
        {100, {0, 0, 0, 137, 100, 100}},
        // (3200 - 1000) >> 3 = 275 saturates at 255.
        {200, {0, 0, 0, 255, 200, 200}},
    };
    for (const Case& c : cases) {
        Picture in(6, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 3; x < 6; ++x)
                in.Grey(x, y, c.high);
        Picture out(6, 3);
        ASSERT_TRUE(imaging::Sharpen3x3(in.bytes.data(), out.bytes.data(), 6, 3));
        // At x = 4 all eight neighbours equal the pixel, so (1600 - 800) >> 3 = 100: flat areas
        // keep their value. Columns 0 and 5 are border and come straight from the input.
        EXPECT_EQ(Row(out, 1), c.middle) << int(c.high);
        EXPECT_EQ(Row(out, 0), Row(in, 0));
        EXPECT_EQ(Row(out, 2), Row(in, 2));
    }
}

TEST(ImageOpsTest, GreyOfPureColours)
{
    Picture p(4, 1);
    p.Set(0, 0, 255, 0, 0); // blue
    p.Set(1, 0, 0, 255, 0); // green
    p.Set(2, 0, 0, 0, 255); // red
    p.Set(3, 0, 255, 255, 255);
    ASSERT_TRUE(imaging::Luminance(p.bytes.data(), 4, 1));
    // The usual luma weights, rounded to nearest: 0.114 * 255 = 29.07, 0.587 * 255 = 149.69 and
    // 0.299 * 255 = 76.25. Cutting off the fraction would turn green into 149.
    const int expected[] = {29, 150, 76, 255};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.At(x, 0)[c], expected[x]) << x << " " << c;
}

TEST(ImageOpsTest, ZoomMapsTheRegionOntoTheWholePictureByNearestPixel)
{
    // Each pixel carries its own coordinates: blue = x, green = y.
    Picture in(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            in.Set(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0);
    Picture out(200, 100);
    ASSERT_TRUE(imaging::ZoomRegion(in.bytes.data(), 200, 100, 10, 20, 100, 50, out.bytes.data(), 200, 100));
    // The region is half the output's size each way, so two output pixels share one source pixel:
    // (3, 5) reads x = 10 + 3 * 100 / 200 = 11 and y = 20 + 5 * 50 / 100 = 22, both rounded down.
    struct {
        int dx, dy, sx, sy;
    } table[] = {{0, 0, 10, 20}, {1, 1, 10, 20}, {3, 5, 11, 22}, {199, 99, 109, 69}, {100, 50, 60, 45}};
    for (const auto& t : table) {
        EXPECT_EQ(out.At(t.dx, t.dy)[0], t.sx) << t.dx << "," << t.dy;
        EXPECT_EQ(out.At(t.dx, t.dy)[1], t.sy) << t.dx << "," << t.dy;
    }
}

TEST(ImageOpsTest, SizesThatDescribeNoPictureAreRefused)
{
    // 300 bytes hold exactly one 10 by 10 picture. The 2s in the output buffer let the last check
    // prove that a refused call wrote nothing.
    Bytes a(300, 1), b(300, 2);
    EXPECT_FALSE(imaging::BoxBlur3x3(a.data(), b.data(), 0, 10));
    EXPECT_FALSE(imaging::Sharpen3x3(a.data(), b.data(), 10, -1));
    EXPECT_FALSE(imaging::Luminance(nullptr, 10, 10));
    // A region reaching past the source.
    EXPECT_FALSE(imaging::ZoomRegion(a.data(), 10, 10, 5, 5, 6, 2, b.data(), 10, 10));
    EXPECT_FALSE(imaging::ZoomRegion(a.data(), 10, 10, 0, 0, 0, 2, b.data(), 10, 10));
    EXPECT_EQ(b, Bytes(300, 2));
}

namespace {

Picture Noise(int w, int h)
{
    Picture p(w, h);
    // A fixed seed gives the same picture on every run. The unsigned product wraps by definition,
    // and the byte is taken from bits 16 to 23 because the lowest bits of such a generator repeat
    // quickly.
    std::uint32_t s = 12345;
    for (auto& byte : p.bytes) {
        s = s * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(s >> 16);
    }
    return p;
}

Bytes WorkingOf(const CImageEditList& list)
{
    // A copy, so later edits to the list cannot change a result kept for comparison.
    return Bytes(list.Working(), list.Working() + list.PictureBytes());
}

} // namespace

TEST(ImageEditListTest, UndoReplaysFromTheOriginal)
{
    Picture p = Noise(16, 12);
    CImageEditList list;
    ASSERT_EQ(list.SetPicture(p.bytes.data(), 16, 12), 1);
    ASSERT_EQ(list.Soften(1), 1);
    const Bytes softened = WorkingOf(list);
    ASSERT_EQ(list.Sharpen(1), 1);
    EXPECT_NE(WorkingOf(list), softened);
    list.Undo();
    EXPECT_EQ(WorkingOf(list), softened);
    EXPECT_EQ(list.Steps().size(), 1u);
    // The unedited picture stays as it was through every step.
    EXPECT_EQ(Bytes(list.Base(), list.Base() + list.PictureBytes()), p.bytes);
}

TEST(ImageEditListTest, UndoWithoutStepsChangesNothing)
{
    Picture p = Noise(8, 6);
    CImageEditList list;
    // A negative height is accepted and reported as its magnitude, 6.
    list.SetPicture(p.bytes.data(), 8, -6);
    EXPECT_EQ(list.Height(), 6);
    ASSERT_EQ(list.BlackAndWhite(0), 1); // applied but not recorded
    const Bytes grey = WorkingOf(list);
    // With no recorded step, Undo must leave the unrecorded grey in place rather than go back to
    // the loaded picture.
    list.Undo();
    EXPECT_EQ(WorkingOf(list), grey);
    EXPECT_TRUE(list.Steps().empty());
}

TEST(ImageEditListTest, ZoomRegionsAreCutToThePicture)
{
    Picture p = Noise(40, 30);
    CImageEditList list;
    list.SetPicture(p.bytes.data(), 40, 30);
    // Reaching past the right and bottom edges: cut to (30, 20)..(40, 30).
    ASSERT_EQ(list.Zoom(30, 20, 90, 70, 1), 1);
    CImageEditList reference;
    reference.SetPicture(p.bytes.data(), 40, 30);
    ASSERT_EQ(reference.Zoom(30, 20, 40, 30, 1), 1);
    EXPECT_EQ(WorkingOf(list), WorkingOf(reference));
    // Empty regions do nothing and record nothing.
    const Bytes before = WorkingOf(list);
    EXPECT_EQ(list.Zoom(10, 10, 10, 20, 1), 0);
    // Starts right of the 40 pixel wide picture, so nothing is left after cutting.
    EXPECT_EQ(list.Zoom(45, 0, 50, 10, 1), 0);
    EXPECT_EQ(WorkingOf(list), before);
    EXPECT_EQ(list.Steps().size(), 1u);
    // A negative start counts by its magnitude; the size stays x2 - x1 by
    // y2 - y1, as the rectangle was given.
    CImageEditList negative;
    negative.SetPicture(p.bytes.data(), 40, 30);
    reference.SetPicture(p.bytes.data(), 40, 30);
    // The start becomes (5, 4) and the size is 15 - (-5) = 20 by 14 - (-4) = 18, which gives the
    // end (25, 22) used for the reference.
    ASSERT_EQ(negative.Zoom(-5, -4, 15, 14, 1), 1);
    ASSERT_EQ(reference.Zoom(5, 4, 25, 22, 1), 1);
    EXPECT_EQ(WorkingOf(negative), WorkingOf(reference));
}

TEST(ImageEditListTest, PicturesLargerThanTheBuffersAndNoPictureAreRefused)
{
    Bytes big(721 * 576 * 3, 9);
    CImageEditList list;
    EXPECT_EQ(list.SetPicture(big.data(), 721, 576), 0);
    EXPECT_EQ(list.Soften(1), 0);
    EXPECT_TRUE(list.Steps().empty());
    // 720 by 576 still fits, and the earlier refusal does not stop the same list from taking a
    // picture.
    EXPECT_EQ(list.SetPicture(big.data(), 720, 576), 1);
    EXPECT_EQ(list.Soften(1), 1);
}
