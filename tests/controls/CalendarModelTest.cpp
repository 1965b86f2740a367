// The calendar's date rule, layout and hit test, with injected text metrics.

#include "CalendarModel.h"

#include <gtest/gtest.h>

using namespace zandrik;
using win::DATE;

namespace {

std::string Ymd(DATE d)
{
    return DateText(d);
}

// A date that can't be made is reported as a failure, and the caller goes on with 0.
DATE Date(int y, int m, int d)
{
    DATE date = 0;
    EXPECT_TRUE(win::DateFromYmd(y, m, d, &date));
    return date;
}

// TW("0") = 7, TW("00") = 14 (7 per character), TH = 13.
tagTEXTMEASURE Fixed()
{
    // Fixed sizes let the expected positions be worked out by hand, with no font or screen
    // involved.
    return {[](std::string_view s) { return static_cast<int>(7 * s.size()); }, [](std::string_view) { return 13; }};
}

} // namespace

TEST(CalendarModelTest, NearestRoundsHalvesToEven)
{
    // Only exact halves go to the even neighbour: 1.5 and 2.5 both give 2, while 2.4999 and 2.5001
    // go to the nearer number. Negative halves follow the same rule, so -1.5 gives -2.
    const struct {
        double v;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {15.5, 16}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Nearest(c.v), c.expected) << c.v;
}

TEST(CalendarModelTest, TheDateRuleOfYearMonthAndDayPuts)
{
    DATE d = 0;
    // DD = 0 is the last day of the previous month.
    ASSERT_TRUE(DateSerial(2004, 3, 0, &d));
    EXPECT_EQ(Ymd(d), "20040229");
    ASSERT_TRUE(DateSerial(2003, 1, 0, &d));
    EXPECT_EQ(Ymd(d), "20021231");
    // DateUpDown(2) on 31 December.
    ASSERT_TRUE(DateSerial(2003, 12, 32, &d));
    EXPECT_EQ(Ymd(d), "20040101");
    // MM + 1 on 31 January keeps the day and runs over.
    ASSERT_TRUE(DateSerial(2003, 2, 31, &d));
    // February 2003 has 28 days, so day 31 runs 3 days into March. In the leap year below it runs
    // over by 2.
    EXPECT_EQ(Ymd(d), "20030303");
    ASSERT_TRUE(DateSerial(2004, 2, 31, &d));
    EXPECT_EQ(Ymd(d), "20040302");
    // Months outside 1..12 move years.
    ASSERT_TRUE(DateSerial(2004, 0, 15, &d));
    EXPECT_EQ(Ymd(d), "20031215");
    ASSERT_TRUE(DateSerial(2004, 13, 15, &d));
    EXPECT_EQ(Ymd(d), "20050115");
    ASSERT_TRUE(DateSerial(2004, -11, 1, &d));
    // Month 0 is December 2003, so month -11 is January 2003, and -12 goes one further back into
    // 2002.
    EXPECT_EQ(Ymd(d), "20030101");
    ASSERT_TRUE(DateSerial(2004, -12, 1, &d));
    EXPECT_EQ(Ymd(d), "20021201");
    // Two-digit years.
    const struct {
        int year;
        const char* expected;
    } years[] = {{0, "20000101"}, {5, "20050101"}, {29, "20290101"}, {30, "19300101"}, {99, "19990101"}, {100, "01000101"}};
    // Years 0 to 29 are placed in the 2000s and 30 to 99 in the 1900s. From 100 on a year stands
    // for itself.
    for (const auto& y : years) {
        ASSERT_TRUE(DateSerial(y.year, 1, 1, &d)) << y.year;
        EXPECT_EQ(Ymd(d), y.expected) << y.year;
    }
    // Year 10000 is past the last year a DATE can hold, and a negative year is refused, not taken
    // as a two-digit one.
    EXPECT_FALSE(DateSerial(10000, 1, 1, &d));
    EXPECT_FALSE(DateSerial(-5, 1, 1, &d));
}

TEST(CalendarModelTest, DateTextPutReadsNumbersAndIgnoresBadMonths)
{
    DATE d = 0;
    // The text is cut into four, two and two characters. A day too large for its month is carried
    // over, as in DateSerial: 29 February 2003 becomes 1 March.
    ASSERT_TRUE(DateFromText("20030229", &d));
    EXPECT_EQ(Ymd(d), "20030301");
    ASSERT_TRUE(DateFromText("20041231", &d));
    EXPECT_EQ(Ymd(d), "20041231");
    ASSERT_TRUE(DateFromText("00040507", &d));  // year 4 is 2004
    EXPECT_EQ(Ymd(d), "20040507");
    ASSERT_TRUE(DateFromText("2004 7 9", &d));  // blanks before each number
    EXPECT_EQ(Ymd(d), "20040709");
    ASSERT_TRUE(DateFromText("200412", &d));  // no day: day 0 is the month before's last
    EXPECT_EQ(Ymd(d), "20041130");
    // Months 0 and 13 fail here although DateSerial accepts them. A month that is absent or has no
    // leading digits reads as 0, so "2003" and "2003xx01" fail for the same reason.
    for (const char* bad : {"2003", "20031301", "20030001", "", "abcdefgh", "2003xx01"})
        EXPECT_FALSE(DateFromText(bad, &d)) << bad;
    EXPECT_EQ(Ymd(Date(2004, 2, 15)), "20040215");
    EXPECT_EQ(LeadingNumber(" 12abc"), 12);
    EXPECT_EQ(LeadingNumber("x5"), 0);
    // An exponent is read as part of the number, but a hexadecimal prefix is not: reading stops at
    // the x and leaves 0.
    EXPECT_EQ(LeadingNumber("1e2"), 100);
    EXPECT_EQ(LeadingNumber("0x10"), 0);
}

TEST(CalendarModelTest, LayoutWithInjectedMetrics)
{
    const tagCALLAYOUT L = ComputeLayout(240, 200, Fixed(), Fixed());
    EXPECT_EQ(L.W, 32);
    EXPECT_EQ(L.H, 23);  // (200 - 10) div 8 is more than 13 + 3
    EXPECT_EQ(L.R, 23);
    // y = nearest(8.5 + 7) = 16
    EXPECT_EQ((std::vector<int>{L.leftArrow[0].x, L.leftArrow[0].y, L.leftArrow[1].x, L.leftArrow[1].y,
                                L.leftArrow[2].x, L.leftArrow[2].y}),
              (std::vector<int>{164, 16, 182, 10, 182, 22}));
    EXPECT_EQ((std::vector<int>{L.rightArrow[0].x, L.rightArrow[0].y, L.rightArrow[1].x, L.rightArrow[1].y,
                                L.rightArrow[2].x, L.rightArrow[2].y}),
              (std::vector<int>{220, 16, 202, 10, 202, 22}));
    const int weekdayX[7] = {18, 50, 82, 114, 146, 178, 210};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(L.weekday[i].x, weekdayX[i]) << i;
        EXPECT_EQ(L.weekday[i].y, 33) << i;
    }
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < 7; ++i) {
            const win::RECT& c = L.cells[k * 7 + i];
            // Each cell is 33 wide but starts 32 after the one before, so neighbours share one
            // column. Down the grid a cell is 19 high in steps of 23, which leaves a gap between
            // the rows.
            EXPECT_EQ(c.top, 51 + 23 * k);
            EXPECT_EQ(c.bottom, c.top + 19);
            EXPECT_EQ(c.left, 9 + 32 * i);
            EXPECT_EQ(c.right, c.left + 33);
        }
    }
    // Four digits of 7 pixels take 28, so the year ends at 154, ten before the arrow tip at 164.
    // The smaller face below keeps that gap: 36 + 28 = 64 against 74.
    EXPECT_EQ(L.nYearX, 126);
    EXPECT_EQ(L.nMonthX, 189);
    EXPECT_EQ(L.nHeaderY, 10);

    // A smaller face: halves of the cell tops and the header go to even.
    const tagCALLAYOUT S = ComputeLayout(150, 100, Fixed(), Fixed());
    EXPECT_EQ(S.W, 20);
    // (100 - 10) div 8 is 11, less than 13 + 3, so the text decides here.
    EXPECT_EQ(S.H, 16);
    EXPECT_EQ(S.R, 10);
    EXPECT_EQ(S.leftArrow[0].x, 74);
    EXPECT_EQ(S.leftArrow[0].y, 12);
    EXPECT_EQ(S.rightArrow[0].x, 130);
    // The value in the comment is the one before rounding: 11.5 and 31.5 go up to an even number,
    // 24.5 and 34.5 go down to one.
    EXPECT_EQ(S.weekday[0].x, 12);   // 11.5
    EXPECT_EQ(S.weekday[1].x, 32);   // 31.5
    EXPECT_EQ(S.weekday[0].y, 20);   // 19.5
    EXPECT_EQ(S.cells[0].top, 24);   // 24.5
    EXPECT_EQ(S.cells[7].top, 34);   // 34.5
    // The bottom is the rounded top plus 19. As the second row starts at 34, rows overlap on a
    // face this small.
    EXPECT_EQ(S.cells[0].bottom, 43);
    EXPECT_EQ(S.cells[0].left, 3);
    EXPECT_EQ(S.cells[1].left, 23);
    EXPECT_EQ(S.nYearX, 36);
    EXPECT_EQ(S.nHeaderY, 6);        // 6.5
    EXPECT_EQ(S.nMonthX, 99);

    // Too narrow for the year: it starts at 0.
    EXPECT_EQ(ComputeLayout(60, 100, Fixed(), Fixed()).nYearX, 0);
    // Tall and short: the text decides H.
    EXPECT_EQ(ComputeLayout(240, 60, Fixed(), Fixed()).H, 16);
}

TEST(CalendarModelTest, HitTestIsStrictAtCellEdges)
{
    const tagCALLAYOUT L = ComputeLayout(240, 200, Fixed(), Fixed());
    const tagCALGRID g = ComputeGrid(2004, 2);  // starts on a Sunday
    // Cell 0: left 9, right 42, top 51, bottom 70.
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{9, 60, false}, {10, 60, true}, {41, 60, true}, {42, 60, false},
                 {20, 51, false}, {20, 52, true}, {20, 69, true}, {20, 70, false}};
    for (const auto& c : cases) {
        const tagCALHIT hit = HitTest(L, g, c.x, c.y);
        // The cell number is compared too, because a point outside cell 0 may lie in its
        // neighbour: x = 42 misses cell 0 but is inside cell 1, which runs from 41 to 74. The
        // strict test also gives the shared column x = 41 to cell 0 alone.
        EXPECT_EQ(hit.kind == HitKind::Day && hit.nCell == 0, c.hit) << c.x << "," << c.y;
    }
    // Between cells nothing is hit.
    EXPECT_EQ(HitTest(L, g, 5, 60).kind, HitKind::None);
    // The arrows, tip and middle of the base included.
    EXPECT_EQ(HitTest(L, g, 176, 16).kind, HitKind::LeftArrow);
    // The tip is a corner of the triangle and still counts, unlike the edges of a cell.
    EXPECT_EQ(HitTest(L, g, 164, 16).kind, HitKind::LeftArrow);
    EXPECT_EQ(HitTest(L, g, 208, 16).kind, HitKind::RightArrow);
    // This point lies between the bases of the two arrows, at 182 and 202.
    EXPECT_EQ(HitTest(L, g, 190, 16).kind, HitKind::None);
}

TEST(CalendarModelTest, FebruaryTwoThousandFourAndTheNeighbourQuirk)
{
    const tagCALGRID g = ComputeGrid(2004, 2);
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(g.nDay[i], i + 1);
        EXPECT_EQ(g.month[i], CellMonth::Shown);
    }
    // The 29 days fill cells 0 to 28, so cell 29 holds 1 March and cell 41 holds 13 March.
    for (int i = 29; i < 42; ++i) {
        EXPECT_EQ(g.nDay[i], i - 28);
        EXPECT_EQ(g.month[i], CellMonth::Next);
    }
    const tagCALLAYOUT L = ComputeLayout(240, 200, Fixed(), Fixed());
    auto centre = [&](int cell) {
        return std::make_pair((L.cells[cell].left + L.cells[cell].right) / 2, (L.cells[cell].top + L.cells[cell].bottom) / 2);
    };
    // March 1..9 are ignored, March 10..13 pass as days 10..13.
    for (int cell = 29; cell < 42; ++cell) {
        auto [x, y] = centre(cell);
        const tagCALHIT hit = HitTest(L, g, x, y);
        // The hit test turns away the following month's days by their number, not by the grid's
        // month mark. A click on 10 March therefore counts as day 10, and callers can't tell it
        // from 10 February by kind and day.
        if (g.nDay[cell] <= 9) {
            EXPECT_EQ(hit.kind, HitKind::None) << cell;
        } else {
            EXPECT_EQ(hit.kind, HitKind::Day) << cell;
            EXPECT_EQ(hit.nDay, g.nDay[cell]);
        }
    }
}

TEST(CalendarModelTest, NeighbouringMonthCells)
{
    // August 2004 starts on a Sunday: day 1 in the first cell.
    const tagCALGRID aug = ComputeGrid(2004, 8);
    EXPECT_EQ(aug.nDay[0], 1);
    EXPECT_EQ(aug.month[0], CellMonth::Shown);
    // December 2004 starts on a Wednesday: 28, 29, 30 November first; January after the 31st.
    const tagCALGRID dec = ComputeGrid(2004, 12);
    EXPECT_EQ((std::vector<int>{dec.nDay[0], dec.nDay[1], dec.nDay[2], dec.nDay[3]}), (std::vector<int>{28, 29, 30, 1}));
    EXPECT_EQ(dec.month[2], CellMonth::Previous);
    EXPECT_EQ(dec.nDay[33], 31);
    EXPECT_EQ(dec.nDay[36], 3);
    EXPECT_EQ(dec.month[36], CellMonth::Next);
    const tagCALLAYOUT L = ComputeLayout(240, 200, Fixed(), Fixed());
    // Cell 2 is 30 November and is refused although its number has two digits, so days before the
    // shown month do not get through as later ones can. Cell 36 is 3 January.
    for (int cell : {2, 36}) {
        const int x = (L.cells[cell].left + L.cells[cell].right) / 2, y = (L.cells[cell].top + L.cells[cell].bottom) / 2;
        EXPECT_EQ(HitTest(L, dec, x, y).kind, HitKind::None) << cell;
    }
    // January: the previous month is December of the year before.
    const tagCALGRID jan = ComputeGrid(2005, 1);
    // January 2005 starts on a Saturday, so six December days, 26 to 31, come before it.
    EXPECT_EQ(jan.nDay[0], 26);
    EXPECT_EQ(jan.nDay[6], 1);
}

TEST(CalendarModelTest, TheFrameAfterAClickIsTwoPixelsWider)
{
    // This is cell 0 of the 240 by 200 layout. The frame's right edge is 42 - 10 in a repaint and
    // 42 - 8 after a click; the bottom is 70 - 2 in both.
    const win::RECT cell{9, 51, 42, 70};
    const win::RECT repaint = FrameRect(cell, false);
    const win::RECT click = FrameRect(cell, true);
    EXPECT_EQ(repaint.right, 32);
    EXPECT_EQ(click.right, 34);
    EXPECT_EQ(click.right - repaint.right, 2);
    EXPECT_EQ(repaint.bottom, 68);
    EXPECT_EQ(click.bottom, 68);
    const tagCALLAYOUT L = ComputeLayout(240, 200, Fixed(), Fixed());
    // A single digit is moved right by one digit's width, 7, so that it lines up with the units of
    // two-digit days: day 5 starts at 17 and day 15 at 10.
    EXPECT_EQ(DayTextPosition(L, 0, 5).x, L.cells[0].left + 1 + 7);
    EXPECT_EQ(DayTextPosition(L, 0, 15).x, L.cells[0].left + 1);
    EXPECT_EQ(DayTextPosition(L, 0, 15).y, L.cells[0].top + 1);
}
