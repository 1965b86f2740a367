// The motion test's cells: the zone-to-cell table of both row orders, the
// column overflow onto the next row, the candidate rule with its neighbours,
// the count threshold, the first picture after a change, the listed cell
// rectangles (flipped for bottom-up pictures, none beyond 1000 px), the grid
// limit and snapping; a line's cell brightness against the plain formula.

#include "MotionCellGrid.h"
#include "MotionDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A black test picture with rows packed without padding. Format 1 takes two bytes a pixel, the
// other formats three.
struct Picture {
    int width, height, bpp;
    std::vector<win::BYTE> bytes;
    Picture(int w, int h, int format) : width(w), height(h), bpp(format == 1 ? 2 : 3),
        bytes(static_cast<std::size_t>(w) * h * (format == 1 ? 2 : 3), 0) {}
    // Sets the brightness of cell (c, r) in buffer row order.
    void Cell(int c, int r, int value)
    {
        // A cell is 4 x 4 pixels, so cell (2, 1) covers x 8 to 11 and y 4 to 7. The cell must lie
        // inside the picture; nothing is checked here.
        for (int y = r * 4; y < r * 4 + 4; ++y)
            for (int x = c * 4; x < c * 4 + 4; ++x) {
                win::BYTE* p = &bytes[(static_cast<std::size_t>(y) * width + x) * bpp];
                // In the two-byte format the brightness is the second byte of a pixel; the first
                // one stays 0 and has no part in the mean.
                if (bpp == 2) {
                    p[1] = static_cast<win::BYTE>(value);
                } else {
                    // With three equal bytes (p0 + p1 + p2) / 3 is the value itself, so the cell's
                    // mean is exactly what the test asked for.
                    p[0] = p[1] = p[2] = static_cast<win::BYTE>(value);
                }
            }
    }
};

// The detector receives a plain pointer to these settings. The tests declare them before the
// detector, so they are destroyed after it.
std::unique_ptr<tagCAMERASETUP> Settings(int baseW, int baseH)
{
    auto s = std::make_unique<tagCAMERASETUP>();
    s->nMdBase[0] = baseW;
    s->nMdBase[1] = baseH;
    // A cell's difference must be greater than this to count: 6 can count, 5 cannot.
    s->nMdValue = 5;
    // Motion needs more than twice this number of counted cells, so 5 asks for at least 11,
    // whatever the picture's size.
    s->nMdPercent = 5;
    return s;
}

} // namespace

TEST(MotionDetector, ZoneToCellsInBothRowOrders)
{
    auto settings = Settings(352, 240);
    settings->nMdCount = 1;
    // In cells of 4 pixels the right edge 176 / 4 = 44 is included, while the bottom edge 120 / 4
    // = 30 is not: 45 columns by 30 rows.
    settings->mdAreas[0] = {0, 0, 176, 120};
    struct Case { int format; int firstRow; int lastRow; };
    // Format 0 keeps its rows bottom-up, so the zone's top rows 0 to 29 become buffer rows 59 down
    // to 30.
    for (const Case& c : {Case{0, 30, 59}, Case{2, 0, 29}}) {
        CMotionDetector detector(win::FALSE, settings.get(), nullptr);
        detector.Configure(c.format, 352, 240, nullptr);
        ASSERT_EQ(detector.GetColumns(), 88);
        ASSERT_EQ(detector.GetRows(), 60);
        for (int row = 0; row < 60; ++row)
            for (int column = 0; column < 88; ++column)
                ASSERT_EQ(detector.IsActive(column, row),
                          column <= 44 && row >= c.firstRow && row <= c.lastRow)
                    << "format " << c.format << " cell " << column << "," << row;
    }
}

TEST(MotionDetector, AColumnPastTheLastLandsOnTheNextRow)
{
    auto settings = Settings(352, 240);
    settings->nMdCount = 1;
    // The zone starts in column 340 / 4 = 85 and its right edge lies beyond column 87, the last
    // one. Its rows are 0 and 1.
    settings->mdAreas[0] = {340, 0, 356, 8};  // ends past the right edge
    CMotionDetector detector(win::FALSE, settings.get(), nullptr);
    detector.Configure(2, 352, 240, nullptr);
    EXPECT_TRUE(detector.IsActive(87, 0));
    EXPECT_TRUE(detector.IsActive(0, 1)) << "index row x 88 + 88 is the next row's first cell";
    // Row 1 overflows in the same way: 1 x 88 + 88 = 176 is the first cell of row 2.
    EXPECT_TRUE(detector.IsActive(0, 2));
    // Row 1 is the zone's last, so its overflow reaches row 2 at most and row 3 stays inactive.
    EXPECT_FALSE(detector.IsActive(1, 3));
}

TEST(MotionDetector, ZonesWaitForASizeAndABase)
{
    auto settings = Settings(0, 0);
    CMotionDetector detector(win::FALSE, settings.get(), nullptr);
    const win::RECT zone{0, 0, 100, 100};
    // This call comes before Configure on purpose: without a picture size there is no cell table
    // to mark the zone in.
    detector.SetZones(win::FALSE, 1, &zone);  // nothing configured: nothing happens
    detector.Configure(2, 64, 64, nullptr);
    EXPECT_EQ(detector.GetColumns(), 0) << "a base size of 0 configures nothing";
    EXPECT_FALSE(detector.IsActive(0, 0));
    std::vector<win::BYTE> picture(64 * 64 * 3);
    // Without a configuration a picture must give no motion, even when a buffer is passed.
    EXPECT_FALSE(detector.Detect(picture.data(), nullptr));
}

TEST(MotionDetector, CountThresholdAndFirstPicture)
{
    auto settings = Settings(64, 64);
    settings->nMdCompare = 1;  // whole picture
    settings->nMdPercent = 5;  // motion needs 11 counted cells
    CMotionDetector detector(win::FALSE, settings.get(), nullptr);
    detector.Configure(2, 64, 64, nullptr);
    Picture still(64, 64, 2);
    Picture ten(64, 64, 2);
    Picture eleven(64, 64, 2);
    // Both pictures brighten cells in row 3: ten of them in one, eleven in the other, which puts
    // them on either side of the threshold of 10.
    for (int c = 0; c < 11; ++c) {
        if (c < 10)
            ten.Cell(c, 3, 200);
        eleven.Cell(c, 3, 200);
    }
    EXPECT_FALSE(detector.Detect(eleven.bytes.data(), nullptr)) << "the first picture only keeps its means";
    // The same picture again differs nowhere from the kept means, so nothing counts.
    EXPECT_FALSE(detector.Detect(eleven.bytes.data(), nullptr));
    // The result is left open by the && false; the call is there to make the black picture the one
    // the next call compares with.
    EXPECT_FALSE(detector.Detect(still.bytes.data(), nullptr) && false);
    detector.Configure(2, 64, 64, nullptr);  // the same size forgets nothing
    EXPECT_FALSE(detector.Detect(ten.bytes.data(), nullptr)) << "10 counted cells are not more than 10";
    // Going back to black changes the same ten cells by 200 each. This is still not more than 10,
    // and black is the kept picture again.
    EXPECT_FALSE(detector.Detect(still.bytes.data(), nullptr));
    EXPECT_TRUE(detector.Detect(eleven.bytes.data(), nullptr)) << "11 counted cells";

    // 128 pixels give 32 columns instead of 16, so the means kept for the old size no longer match
    // cell for cell.
    detector.Configure(2, 128, 64, nullptr);
    Picture wide(128, 64, 2);
    std::vector<win::RECT> cells;
    EXPECT_FALSE(detector.Detect(wide.bytes.data(), &cells)) << "the first picture after a size change";
    EXPECT_TRUE(cells.empty());
}

TEST(MotionDetector, CandidateRuleWithNeighbours)
{
    // Only cell (4, 4) is active; it changes by 6 with MD_Value 5 and counts
    // when its difference is 8 or more, or when both neighbours in index
    // order (active or not) changed by less than 8.
    struct Case { int cell; int left; int right; bool counts; };
    // With 6 and 8/0 one neighbour reaches 8 and the cell drops out; with 7/7 both stay below and
    // it counts. 9 is large enough to ignore neighbours at 30, and 5 fails because it is not more
    // than the value 5.
    const Case cases[] = {{6, 0, 0, true}, {6, 7, 7, true}, {6, 8, 0, false}, {6, 0, 20, false},
                          {9, 30, 30, true}, {5, 0, 0, false}};
    for (const Case& k : cases) {
        auto settings = Settings(64, 64);
        settings->nMdCount = 1;
        // Column 16 / 4 = 4 and rows 16 / 4 to 18 / 4, both 4, leave one active cell.
        settings->mdAreas[0] = {16, 16, 16, 18};
        settings->nMdPercent = 0;  // one counted cell is motion
        settings->nMdValue = 5;
        CMotionDetector detector(win::FALSE, settings.get(), nullptr);
        detector.Configure(2, 64, 64, nullptr);
        ASSERT_TRUE(detector.IsActive(4, 4));
        // The left neighbour is outside the zone, yet its change still decides whether the active
        // cell counts.
        ASSERT_FALSE(detector.IsActive(3, 4));
        Picture before(64, 64, 2);
        Picture after(64, 64, 2);
        after.Cell(4, 4, k.cell);
        after.Cell(3, 4, k.left);
        after.Cell(5, 4, k.right);
        // The black picture fills the kept means, so each brightness set in the second picture is
        // also that cell's difference.
        detector.Detect(before.bytes.data(), nullptr);
        EXPECT_EQ(detector.Detect(after.bytes.data(), nullptr) != win::FALSE, k.counts)
            << k.cell << " with " << k.left << "/" << k.right;
    }
}

TEST(MotionDetector, ListedCellsAreFlippedForBottomUpPictures)
{
    const win::RECT area{0, 0, 64, 64};
    for (int format : {0, 2}) {
        auto settings = Settings(64, 64);
        settings->nMdCompare = 1;
        settings->nMdPercent = 0;
        // A detector that lists cells is given TRUE and a display area; the tests that need just
        // the result pass FALSE and no area.
        CMotionDetector detector(win::TRUE, settings.get(), &area);
        detector.Configure(format, 64, 64, nullptr);
        Picture before(64, 64, format);
        Picture after(64, 64, format);
        after.Cell(2, 1, 200);
        detector.Detect(before.bytes.data(), nullptr);
        std::vector<win::RECT> cells;
        EXPECT_TRUE(detector.Detect(after.bytes.data(), &cells));
        ASSERT_EQ(cells.size(), 1u) << format;
        // Sixteen rows are numbered 0 to 15, so buffer row 1 of a bottom-up picture is displayed
        // as row 14, with its top at 56; in format 2 it stays row 1, with its top at 4.
        const int row = format == 0 ? 16 - 1 - 1 : 1;
        // The area is 64 pixels wide for 16 columns, so column 2 begins at 2 x 4 = 8.
        EXPECT_EQ(cells[0].left, 8);
        EXPECT_EQ(cells[0].top, row * 4) << format;
        EXPECT_EQ(cells[0].bottom, row * 4 + 4);
    }
}

TEST(MotionDetector, NoCellsListedBeyond1000Pixels)
{
    // 1200 pixels over 16 columns make 75 for each, which puts the last column's right edge beyond
    // 1000.
    const win::RECT area{0, 0, 1200, 64};
    auto settings = Settings(64, 64);
    settings->nMdCompare = 1;
    settings->nMdPercent = 0;
    CMotionDetector detector(win::TRUE, settings.get(), &area);
    detector.Configure(2, 64, 64, nullptr);
    Picture before(64, 64, 2);
    Picture after(64, 64, 2);
    after.Cell(0, 0, 200);
    after.Cell(15, 0, 200);  // its grid cell spans 1125..1200
    detector.Detect(before.bytes.data(), nullptr);
    std::vector<win::RECT> cells;
    EXPECT_TRUE(detector.Detect(after.bytes.data(), &cells));
    // Both cells changed, but the list leaves out the one whose rectangle passes 1000.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].left, 0);
}

TEST(MotionCellGrid, TableEdgesLimitAndSnapping)
{
    CMotionCellGrid grid;
    const win::RECT area{0, 0, 358, 286};
    ASSERT_TRUE(grid.Init(&area, 352, 240, 88, 60));
    // About 4.07 pixels a column: the widths are not whole, so the edges are cut to integers and
    // neighbouring cells can differ by a pixel.
    const float w = 358.0f / 88;
    EXPECT_EQ(grid.GetCell(1, 0)->left, static_cast<int>(w));
    EXPECT_EQ(grid.GetCell(87, 59)->right, 358) << "the last column ends at the area's edge";
    EXPECT_EQ(grid.GetCell(87, 59)->bottom, 286);
    // Columns run from 0 to 87, so 88 must give no cell rather than the first one of the next row.
    EXPECT_EQ(grid.GetCell(88, 0), nullptr);
    int out[2] = {-1, -1};
    // At about 4.07 by 4.77 pixels a cell, the point (5, 5) falls into cell (1, 1). TRUE gives its
    // left and top edge, FALSE its far edge.
    grid.SnapPoint(5, 5, out, win::TRUE);
    EXPECT_EQ(out[0], grid.GetCell(1, 1)->left);
    EXPECT_EQ(out[1], grid.GetCell(1, 1)->top);
    grid.SnapPoint(5, 5, out, win::FALSE);
    EXPECT_EQ(out[0], grid.GetCell(1, 1)->right);
    // 77 is no result of the earlier calls, so a write for the missed point would show.
    out[0] = out[1] = 77;
    // x = 400 lies beyond the area's right edge of 358, so no cell contains the point.
    grid.SnapPoint(400, 5, out, win::TRUE);
    EXPECT_EQ(out[0], 77) << "no cell: unchanged";

    EXPECT_TRUE(grid.Init(&area, 0, 0, 32759, 1));
    EXPECT_FALSE(grid.Init(&area, 0, 0, 32760, 1)) << "from 32,760 cells on there is no grid";
    // The Init just before succeeded, so this also shows that a refused Init does not leave the
    // earlier table in place.
    EXPECT_FALSE(grid.HasTable());
}

// The line kernel gives the plain formula's sums for every width, whatever
// the bytes (all 255 included, the largest sums), up to the last byte the
// picture holds.
TEST(MotionDetector, LineCellsOfThreeBytePixelsMatchThePlainFormula)
{
    // With a fixed seed mt19937 gives the same numbers in every run, so a failing width fails
    // again.
    std::mt19937 random(7);
    for (int cells : {1, 3, 4, 5, 8, 25, 88, 176}) {
        for (bool saturated : {false, true}) {
            // A cell's share of one line is four pixels of three bytes, which makes 12 bytes.
            const std::size_t bytes = static_cast<std::size_t>(cells) * 12;
            // The line is the picture's last: nothing can be read past it.
            auto line = std::make_unique<win::BYTE[]>(bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                line[i] = saturated ? 255 : static_cast<win::BYTE>(random());
            // The sums start at 1000 because the kernel has to add to what is there; one that
            // overwrote them would fall short by 1000.
            std::vector<int> sums(static_cast<std::size_t>(cells), 1000);
            CMotionDetector::AddLineCells24(line.get(), bytes, cells, sums.data());
            for (int c = 0; c < cells; ++c) {
                int expected = 1000;
                for (int k = 0; k < 4; ++k) {
                    const win::BYTE* p = &line[static_cast<std::size_t>(c) * 12 + static_cast<std::size_t>(k) * 3];
                    // The division cuts off for each pixel before adding. Four pixels with byte
                    // sums of 2 give 0, while dividing their total 8 by 3 would give 2, so the
                    // order matters.
                    expected += (p[0] + p[1] + p[2]) / 3;
                }
                ASSERT_EQ(sums[static_cast<std::size_t>(c)], expected) << cells << " cells, cell " << c;
            }
        }
    }
}

// A row of cells gives the plain formula's means in both pixel formats, for
// every width (a line longer than its cells included), whatever the bytes,
// reading nothing past the last cell of its fourth line.
TEST(MotionDetector, CellRowMeansMatchThePlainFormula)
{
    std::mt19937 random(11);
    for (int bpp : {2, 3})
        for (int cells : {1, 3, 4, 5, 7, 8, 25, 88, 176})
            for (int extraPixels : {0, 3})
                for (bool saturated : {false, true}) {
                    // The extra pixels lie between the end of the last cell and the next line.
                    // Three cells with 3 extra pixels of 3 bytes give (12 + 3) x 3 = 45 bytes a
                    // line.
                    const std::size_t stride = static_cast<std::size_t>(cells * 4 + extraPixels) * bpp;
                    // The buffer ends with the fourth line's last cell.
                    const std::size_t bytes = 3 * stride + static_cast<std::size_t>(cells) * 4 * bpp;
                    auto top = std::make_unique<win::BYTE[]>(bytes);
                    for (std::size_t i = 0; i < bytes; ++i)
                        top[i] = saturated ? 255 : static_cast<win::BYTE>(random());
                    std::vector<win::BYTE> out(static_cast<std::size_t>(cells), 0);
                    CMotionDetector::CellRowMeans(top.get(), stride, bpp, cells, out.data());
                    for (int c = 0; c < cells; ++c) {
                        int sum = 0;
                        for (int y = 0; y < 4; ++y)
                            for (int k = 0; k < 4; ++k) {
                                const win::BYTE* p = &top[static_cast<std::size_t>(y) * stride +
                                                          static_cast<std::size_t>(c * 4 + k) * bpp];
                                sum += bpp == 2 ? p[1] : (p[0] + p[1] + p[2]) / 3;
                            }
                        // Sixteen pixels of at most 255 sum to 4080, so the mean always fits a
                        // byte. Its fraction is cut off, not rounded.
                        ASSERT_EQ(out[static_cast<std::size_t>(c)], sum / 16)
                            << bpp << " bytes a pixel, " << cells << " cells, cell " << c;
                    }
                }
}

// The whole test against the plain rule, written out cell by cell: random
// pictures with changes in clusters and scattered, random zones, both row
// orders and both pixel formats, widths whose rows end on every kind of run
// of cells (and one with cells past 1000 px in the preview), some cells'
// rectangles beyond 1000 px: the result, the list and its order.
TEST(MotionDetector, DetectMatchesThePlainRuleOnRandomPictures)
{
    struct Shape { int width, height; win::RECT area; };
    const Shape shapes[] = {{704, 576, {0, 0, 358, 286}}, {352, 288, {0, 0, 358, 286}},
                            {720, 288, {0, 0, 720, 288}},  {48, 40, {0, 0, 1100, 90}},
                            {100, 52, {10, 20, 410, 230}}, {56, 16, {0, 0, 56, 16}}};
    std::mt19937 random(23);
    for (const Shape& shape : shapes)
        for (int format : {0, 1, 2}) {
            const int bpp = format == 1 ? 2 : 3;
            const int columns = shape.width / 4, rows = shape.height / 4;
            auto settings = Settings(shape.width, shape.height);
            // Values from 0 to 11 lie on both sides of the limit 8: above 7 the value alone
            // decides which of the large differences count.
            settings->nMdValue = static_cast<int>(random() % 12);
            settings->nMdPercent = static_cast<int>(random() % 40);
            settings->nMdCount = 3;
            for (int n = 0; n < 3; ++n) {
                // Declarators and braced lists are evaluated from left to right, so the random
                // draws, and with them the zones, are the same in every run.
                const int left = static_cast<int>(random() % shape.width), top = static_cast<int>(random() % shape.height);
                // Right and bottom may lie beyond the picture, which brings the overflow onto
                // following rows into the comparison.
                settings->mdAreas[n] = {left, top, left + static_cast<int>(random() % shape.width),
                                        top + static_cast<int>(random() % shape.height)};
            }
            CMotionDetector detector(win::TRUE, settings.get(), &shape.area);
            detector.Configure(format, shape.width, shape.height, nullptr);
            // A second grid, built from the same area and cell counts, supplies the rectangles the
            // list is compared with.
            CMotionCellGrid grid;
            grid.Init(&shape.area, shape.width, shape.height, columns, rows);
            // The plain means of a picture.
            auto means = [&](const std::vector<win::BYTE>& bytes) {
                std::vector<int> out(static_cast<std::size_t>(columns) * rows);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < columns; ++c) {
                        int sum = 0;
                        for (int y = r * 4; y < r * 4 + 4; ++y)
                            for (int x = c * 4; x < c * 4 + 4; ++x) {
                                const win::BYTE* p = &bytes[(static_cast<std::size_t>(y) * shape.width + x) * bpp];
                                sum += bpp == 2 ? p[1] : (p[0] + p[1] + p[2]) / 3;
                            }
                        out[static_cast<std::size_t>(r) * columns + c] = sum / 16;
                    }
                return out;
            };
            std::vector<win::BYTE> picture(static_cast<std::size_t>(shape.width) * shape.height * bpp);
            for (auto& b : picture)
                b = static_cast<win::BYTE>(random());
            // The detector keeps this picture's means without reporting motion, and the plain
            // means taken next start from the same picture.
            ASSERT_FALSE(detector.Detect(picture.data(), nullptr));
            std::vector<int> before = means(picture);
            for (int round = 0; round < 4; ++round) {
                // Small changes everywhere, larger ones in a few blocks.
                for (auto& b : picture)
                    b = static_cast<win::BYTE>(std::clamp(b + static_cast<int>(random() % 9) - 4, 0, 255));
                for (int block = 0; block < 3; ++block) {
                    const int x0 = static_cast<int>(random() % shape.width), y0 = static_cast<int>(random() % shape.height);
                    // The change stays below 128, so the XOR touches the lower seven bits and the
                    // result remains within a byte without clamping.
                    const int delta = static_cast<int>(random() % 120);
                    // A block covers up to 24 rows and 40 pixels, about 6 by 10 cells, cut at the
                    // picture's edges. Such clusters give cells with strongly changed neighbours.
                    for (int y = y0; y < std::min(shape.height, y0 + 24); ++y)
                        for (int x = x0; x < std::min(shape.width, x0 + 40); ++x)
                            for (int k = 0; k < bpp; ++k) {
                                win::BYTE& b = picture[(static_cast<std::size_t>(y) * shape.width + x) * bpp + k];
                                b = static_cast<win::BYTE>(b ^ delta);
                            }
                }
                const std::vector<int> after = means(picture);
                const int total = columns * rows;
                // Neighbours are taken by index, so the last cell of a row and the first of the
                // next one are neighbours. Outside the picture the difference is 0, which lets the
                // first and last cell count as calm on that side.
                auto difference = [&](int i) { return i < 0 || i >= total ? 0 : std::abs(before[i] - after[i]); };
                int counted = 0;
                std::vector<win::RECT> expected;
                // Walking in index order also fixes the order of the expected list, even where
                // format 0 displays the rows upside down.
                for (int i = 0; i < total; ++i) {
                    // The active cells come from the detector itself, so this comparison checks
                    // the counting and listing, not the marking of zones.
                    if (!detector.IsActive(i % columns, i / columns))
                        continue;
                    const int d = difference(i);
                    // With value 5, a difference of 6 between neighbours at 3 and 9 is skipped. A
                    // difference of 9 passes the neighbour rule but is skipped when the value is 9
                    // or more.
                    if (!(d >= 8 || (difference(i - 1) < 8 && difference(i + 1) < 8)) || d <= settings->nMdValue)
                        continue;
                    // Counted before the rectangle is looked at: a cell too far out to be listed
                    // still adds to the motion count.
                    ++counted;
                    const int row = format != 0 ? i / columns : rows - 1 - i / columns;
                    const win::RECT* cell = grid.GetCell(i % columns, row);
                    ASSERT_NE(cell, nullptr);
                    // In the 48 x 40 shape 1100 pixels over 12 columns give about 91.7 each;
                    // column 10 ends at 1008, so columns 10 and 11 are not listed.
                    if (cell->left >= 0 && cell->left <= 1000 && cell->top >= 0 && cell->top <= 1000 &&
                        cell->right >= 0 && cell->right <= 1000 && cell->bottom >= 0 && cell->bottom <= 1000)
                        expected.push_back(*cell);
                }
                std::vector<win::RECT> cells(2, win::RECT{1, 2, 3, 4});  // what was there stays
                const bool motion = detector.Detect(picture.data(), &cells) != win::FALSE;
                const std::string where = std::to_string(shape.width) + "x" + std::to_string(shape.height) + " format " +
                                          std::to_string(format) + " round " + std::to_string(round);
                EXPECT_EQ(motion, counted > 2 * settings->nMdPercent) << where << ", " << counted << " counted";
                // The list is compared whether or not the count reached the threshold: counted
                // cells are listed even when the result is no motion.
                ASSERT_EQ(cells.size(), expected.size() + 2) << where;
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    // The first two entries are the markers put in before the call, so the
                    // detector's own start at index 2.
                    const win::RECT& got = cells[k + 2];
                    const win::RECT& want = expected[k];
                    ASSERT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                                got.bottom == want.bottom)
                        << where << ", cell " << k;
                }
                // The detector now holds this round's means, so the reference must move on with it
                // or the next differences would not agree.
                before = after;
            }
        }
}

// Rows of cells whose runs of eight end with four, or with fewer, or with
// none, next to the plain formula: every way a row's first and last cells
// are read.
TEST(MotionDetector, CellRowMeansOfEveryRowEnding)
{
    std::mt19937 random(5);
    // Going through 1 to 40 meets every remainder of eight, from 0 to 7, both with and without
    // full runs before it.
    for (int bpp : {2, 3})
        for (int cells = 1; cells <= 40; ++cells) {
            const std::size_t stride = static_cast<std::size_t>(cells) * 4 * bpp;
            const std::size_t bytes = 4 * stride;
            auto top = std::make_unique<win::BYTE[]>(bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                top[i] = static_cast<win::BYTE>(random());
            // One byte more than the row needs, preset to 77, shows a write beyond the last cell.
            std::vector<win::BYTE> out(static_cast<std::size_t>(cells) + 1, 77);
            CMotionDetector::CellRowMeans(top.get(), stride, bpp, cells, out.data());
            for (int c = 0; c < cells; ++c) {
                int sum = 0;
                for (int y = 0; y < 4; ++y)
                    for (int k = 0; k < 4; ++k) {
                        const win::BYTE* p = &top[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(c * 4 + k) * bpp];
                        // The plain formula reads pixel by pixel and so does not depend on how the
                        // row is split into runs.
                        sum += bpp == 2 ? p[1] : (p[0] + p[1] + p[2]) / 3;
                    }
                ASSERT_EQ(out[static_cast<std::size_t>(c)], sum / 16) << bpp << " bytes a pixel, " << cells << " cells, cell " << c;
            }
            ASSERT_EQ(out[static_cast<std::size_t>(cells)], 77) << "nothing written past the row";
        }
}
