// The pie chart: end points on the diamond, the add and set rules, and what
// a 100 x 100 chart shows.

#include "ControlTestSupport.h"
#include "PieChart.h"
#include "PieChartModel.h"

#include <gtest/gtest.h>

using namespace piechart;

TEST(PieChartModel, EndPointTable)
{
    const tagPIEGEOMETRY g = Geometry(win::RECT{0, 0, 100, 100});
    EXPECT_EQ(g.ptCentre.x, 50);
    EXPECT_EQ(g.nStepX, 2);
    const struct {
        int t, x, y;
    } cases[] = {
        {0, 50, 0},    {10, 70, 20},  {25, 100, 50}, {26, 98, 52}, {50, 50, 100}, {51, 48, 98}, {75, 0, 50},
        {76, 2, 48},   {99, 48, 2},   {100, 50, 0},  {-1, 0, 0},   {130, 50, 0},  // above 100: as 100
    };
    for (const auto& c : cases) {
        const win::POINT p = EndPoint(c.t, g);
        EXPECT_EQ(p.x, c.x) << c.t;
        EXPECT_EQ(p.y, c.y) << c.t;
    }
    // Steps are whole pixels per percent: a 120 x 80 chart has steps 2 and 1,
    // so its diamond does not reach the sides.
    const tagPIEGEOMETRY wide = Geometry(win::RECT{0, 0, 120, 80});
    EXPECT_EQ(EndPoint(25, wide).x, 60 + 50);
    EXPECT_EQ(EndPoint(25, wide).y, 25);
    EXPECT_EQ(EndPoint(100, wide).x, 50);
    EXPECT_EQ(EndPoint(100, wide).y, 15);
}

TEST(PieChartModel, AddAndSetRules)
{
    const tagPIEGEOMETRY g = Geometry(win::RECT{0, 0, 100, 100});
    std::vector<tagPIESEGMENT> s;
    EXPECT_EQ(AddSegment(s, 20, 1, g), 0);
    EXPECT_EQ(AddSegment(s, 30, 2, g), 1);
    EXPECT_EQ(AddSegment(s, 60, 3, g), -1);  // 110
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].ptStart.x, 50);
    EXPECT_EQ(s[0].ptStart.y, 0);
    EXPECT_EQ(s[1].ptStart.x, s[0].ptEnd.x);
    EXPECT_EQ(s[1].ptEnd.y, 100);  // at 50 %
    EXPECT_EQ(AddSegment(s, 50, 3, g), 2);  // exactly 100 is fine

    std::vector<tagPIESEGMENT> t;
    AddSegment(t, 20, 1, g);
    AddSegment(t, 40, 2, g);
    EXPECT_TRUE(SetSegment(t, 1, 70, g));
    ASSERT_EQ(t.size(), 1u);  // 70 + 40 passes 100 at the second
    EXPECT_EQ(t[0].nPercent, 70);
    EXPECT_EQ(t[0].ptEnd.x, EndPoint(70, g).x);
    EXPECT_FALSE(SetSegment(t, 3, 10, g));
    EXPECT_FALSE(SetSegment(t, 0, 10, g));
    AddSegment(t, 10, 2, g);
    EXPECT_TRUE(SetSegment(t, 1, 30, g));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].ptStart.x, EndPoint(30, g).x);
    EXPECT_EQ(t[1].ptEnd.y, EndPoint(40, g).y);
    // The first segment is never dropped: above 100 it fills the pie.
    EXPECT_TRUE(SetSegment(t, 1, 130, g));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].ptEnd.x, 50);
    EXPECT_EQ(t[0].ptEnd.y, 0);
}

namespace {

struct CPieFixture : ::testing::Test {
    CControlWindow window{QColor(0x20, 0x30, 0x40)};
    CPieChart pie;
    const win::COLORREF kBlue = win::RGB(0x2A, 0x7F, 0x99), kOrange = win::RGB(0xE0, 0x8A, 0x2C);
    void SetUp() override
    {
        window.resize(140, 140);
        const win::RECT r{20, 20, 120, 120};
        ASSERT_TRUE(pie.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, &r, &window, 3007));
        ShowAndWait(window);
    }
    QRgb At(int x, int y) { return PixelAt(window.grab().toImage(), 20 + x, 20 + y); }
};

} // namespace

TEST_F(CPieFixture, TwentyFiveFiftyAndTheRest)
{
    EXPECT_EQ(pie.AddSegment(25, kBlue), 0);
    pie.SetRestColor(win::RGB(255, 255, 255));
    EXPECT_EQ(pie.AddSegment(50, kOrange), 1);
    EXPECT_EQ(At(75, 25), Rgb(kBlue));        // twelve to three
    EXPECT_EQ(At(50, 80), Rgb(kOrange));      // three to nine, through six
    EXPECT_EQ(At(25, 25), 0xFFFFFFu);         // nine to twelve: the rest
    EXPECT_EQ(At(1, 1), 0x203040u);           // outside the ellipse: the parent
    Shoot(window, QStringLiteral("control-pie.png"));
}

TEST_F(CPieFixture, ZeroSegmentsShowTheRestAndAFullChartShowsNone)
{
    pie.AddSegment(0, kBlue);
    pie.SetRestColor(win::RGB(0xC0, 0xC8, 0xD0));
    pie.AddSegment(0, kOrange);
    for (auto [x, y] : {std::pair{75, 25}, {50, 80}, {25, 25}, {50, 50}})
        EXPECT_EQ(At(x, y), 0xC0C8D0u) << x << "," << y;
    EXPECT_TRUE(pie.SetSegment(1, 60));
    EXPECT_TRUE(pie.SetSegment(2, 40));
    EXPECT_EQ(At(75, 25), Rgb(kBlue));
    EXPECT_EQ(At(25, 25), Rgb(kOrange));  // 60 % ends past nine o'clock
    EXPECT_EQ(At(40, 85), Rgb(kBlue));     // 60 % ends at (30, 80)
    EXPECT_EQ(At(20, 60), Rgb(kOrange));
    EXPECT_EQ(pie.GetSegments().size(), 2u);
}
