/*
 * Checks where the panes of each layout go, which panes a page shows, and which cameras are then
 * requested from each site. The geometry test compares computed rectangles with a table for two
 * window sizes. The paging test walks one layout model through changes of count, page and pane
 * order. The mask tests build a channel table from a profile and combine it with a layout model,
 * so the masks follow the page and the swaps.
 */
#include "LiveFixtures.h"

#include "engine/LayoutModel.h"
#include "engine/MaskBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using win::RECT;

namespace {

using Rects = std::vector<RECT>;

// A grid from its column and row edges, slots row by row.
Rects Grid(std::vector<std::pair<int, int>> cols, std::vector<std::pair<int, int>> rows)
{
    // Rows are the outer loop, so slot numbers run left to right and then down.
    Rects r;
    for (auto [t, b] : rows)
        for (auto [l, rr] : cols)
            r.push_back(RECT{l, t, rr, b});
    return r;
}

// Strict comparisons: rectangles that merely share an edge do not overlap.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct GeometryCase {
    RECT client;
    int count;
    int size;
    Rects expected;
};

// The first window divides evenly by four; 1001 x 767 does not and shows the rounding. Four
// columns are 1001 / 4 = 250 wide, each later one starts one past its neighbour's right edge, and
// the last runs to the window's edge: 751 to 1001.
std::vector<GeometryCase> GeometryCases()
{
    const RECT a{0, 0, 704, 576};
    const RECT b{0, 0, 1001, 767};
    const auto cols4a = std::vector<std::pair<int, int>>{{0, 176}, {177, 352}, {353, 528}, {529, 704}};
    const auto cols4b = std::vector<std::pair<int, int>>{{0, 250}, {251, 500}, {501, 750}, {751, 1001}};
    // Ten panes are two large ones over the upper half and two rows of four small ones below.
    Rects ten_a = {{0, 0, 352, 288}, {353, 0, 704, 288}};
    for (const RECT& r : Grid(cols4a, {{289, 432}, {433, 576}}))
        ten_a.push_back(r);
    Rects ten_b = {{0, 0, 500, 383}, {501, 0, 1001, 383}};
    for (const RECT& r : Grid(cols4b, {{384, 574}, {575, 767}}))
        ten_b.push_back(r);
    // With a single pane, size 0 takes half of each side, size 1 two thirds and size 2 the whole
    // window: 704 gives 176-528, 117-585 and 0-704. With six panes the large one takes two thirds
    // of each side, 704 * 2 / 3 = 469.
    return {
        {a, 1, 0, {{176, 144, 528, 432}}},
        {a, 1, 1, {{117, 96, 585, 480}}},
        {a, 1, 2, {a}},
        {a, 4, 2, {{0, 0, 352, 288}, {353, 0, 704, 288}, {0, 289, 352, 576}, {353, 289, 704, 576}}},
        {a, 6, 2,
         {{0, 0, 469, 384}, {470, 0, 704, 192}, {470, 193, 704, 384}, {0, 385, 234, 576}, {235, 385, 469, 576},
          {470, 385, 704, 576}}},
        {a, 9, 2, Grid({{0, 234}, {235, 468}, {469, 704}}, {{0, 192}, {193, 384}, {385, 576}})},
        {a, 10, 2, ten_a},
        {a, 16, 2, Grid(cols4a, {{0, 144}, {145, 288}, {289, 432}, {433, 576}})},
        {a, 36, 2,
         Grid({{0, 117}, {118, 234}, {235, 351}, {352, 468}, {469, 585}, {586, 704}},
              {{0, 96}, {97, 192}, {193, 288}, {289, 384}, {385, 480}, {481, 576}})},
        {b, 1, 0, {{250, 191, 750, 574}}},
        {b, 1, 1, {{166, 127, 832, 637}}},
        {b, 1, 2, {b}},
        {b, 4, 2, {{0, 0, 500, 383}, {501, 0, 1001, 383}, {0, 384, 500, 767}, {501, 384, 1001, 767}}},
        {b, 6, 2,
         {{0, 0, 667, 511}, {668, 0, 1001, 255}, {668, 256, 1001, 511}, {0, 512, 333, 767}, {334, 512, 667, 767},
          {668, 512, 1001, 767}}},
        {b, 9, 2, Grid({{0, 333}, {334, 666}, {667, 1001}}, {{0, 255}, {256, 510}, {511, 767}})},
        {b, 10, 2, ten_b},
        {b, 16, 2, Grid(cols4b, {{0, 191}, {192, 382}, {383, 573}, {574, 767}})},
        {b, 36, 2,
         Grid({{0, 166}, {167, 332}, {333, 498}, {499, 664}, {665, 830}, {831, 1001}},
              {{0, 127}, {128, 254}, {255, 381}, {382, 508}, {509, 635}, {636, 767}})},
    };
}

} // namespace

TEST(LayoutTest, GeometryOfEveryCount)
{
    for (const GeometryCase& c : GeometryCases()) {
        std::array<RECT, 36> rects{};
        ASSERT_TRUE(CLayoutModel::ComputeRects(c.count, c.size, c.client, rects));
        ASSERT_EQ(static_cast<int>(c.expected.size()), c.count);
        for (int i = 0; i < c.count; ++i) {
            const RECT& e = c.expected[static_cast<std::size_t>(i)];
            const RECT& g = rects[static_cast<std::size_t>(i)];
            EXPECT_TRUE(e.left == g.left && e.top == g.top && e.right == g.right && e.bottom == g.bottom)
                << "client " << c.client.right << "x" << c.client.bottom << " count " << c.count << " slot " << i
                << ": got " << g.left << "," << g.top << "," << g.right << "," << g.bottom;
            // Compares with the earlier slots only, which meets every pair once.
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(Overlap(g, rects[static_cast<std::size_t>(j)])) << c.count << ": " << i << "/" << j;
        }
    }
    // A count without a layout is refused and must leave the caller's rectangles as they were.
    std::array<RECT, 36> untouched{};
    untouched[0] = RECT{1, 2, 3, 4};
    EXPECT_FALSE(CLayoutModel::ComputeRects(7, 2, RECT{0, 0, 100, 100}, untouched));
    EXPECT_EQ(untouched[0].right, 3);
}

TEST(LayoutTest, PagingAndFirstSlots)
{
    // There are 36 slots, so 4 panes need 9 pages and the last is 8. Ten panes need a fourth page
    // although 36 is no multiple of 10.
    const std::pair<int, int> lastPages[] = {{1, 35}, {4, 8}, {6, 5}, {9, 3}, {10, 3}, {16, 2}, {36, 0}};
    for (auto [count, last] : lastPages)
        EXPECT_EQ(CLayoutModel::LastPage(count), last) << count;

    CLayoutModel m;
    EXPECT_EQ(m.Count(), 4);
    EXPECT_TRUE(m.SetLayout(16, 2));
    // The last page is pulled back so that it is full: 2 * 16 = 32 would leave only four slots, so
    // it starts at 36 - 16 = 20. In the same way ten panes on page 3 start at 26 and not at 30.
    EXPECT_EQ(m.First(), 20) << "16 on page 2 shows slots 20-35";
    // Asking for the count and page already set reports no change.
    EXPECT_FALSE(m.SetLayout(16, 2));
    EXPECT_TRUE(m.SetLayout(10, 3));
    EXPECT_EQ(m.First(), 26);
    EXPECT_EQ(m.NextPageNumber(), 0) << "past the last page back to 0";
    EXPECT_TRUE(m.SetLayout(9, -1));
    EXPECT_EQ(m.Page(), 0) << "a new count without a page starts at page 0";
    EXPECT_TRUE(m.SetLayout(9, 2));
    EXPECT_TRUE(m.SetLayout(9, -1)) << "the same count without a page keeps the page";
    EXPECT_EQ(m.Page(), 2);
    EXPECT_TRUE(m.SetLayout(36, 0));
    EXPECT_EQ(m.NextPageNumber(), 0);

    m.SetLayout(4, 0);
    // Pane 13 starts in slot 13, and 13 / 4 is page 3. The swap trades the slots of two panes, so
    // afterwards pane 0 sits on page 3 and is hidden.
    EXPECT_EQ(m.PageOfPane(13), 3);
    EXPECT_TRUE(m.Swap(13, 0));
    EXPECT_EQ(m.PageOfPane(13), 0);
    EXPECT_EQ(m.SlotOf(0), 13);
    EXPECT_TRUE(m.IsShown(13));
    EXPECT_FALSE(m.IsShown(0));
    EXPECT_FALSE(m.Swap(5, 5));
}

TEST(LayoutTest, SingleSiteMaskMarksTheCamerasOfTheShownSlots)
{
    SiteProfile p;
    livetest::MakeSingleSite(p);
    std::vector<ChannelEntry> table(LIVE_CHANNELS);
    CProfileStore store;
    const int n = store.BuildChannelTable(&p, table.data(), LIVE_CHANNELS);
    CLayoutModel m;
    m.SetLayout(16, 2);
    auto rows = CMaskBuilder::Build(p, table.data(), n, m);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nSite, 0);
    // Slots 20 to 35 are shown, but only 20 to 31 set a character: 20 zeros, 12 ones and a closing
    // 0 make 33.
    EXPECT_EQ(rows[0].strMask, std::string(20, '0') + std::string(12, '1') + "0");

    // A pane swapped in brings its camera along; the one swapped out goes off.
    m.Swap(20, 3);
    // Pane 3 now sits in slot 20 and is shown, while pane 20 has gone to the hidden slot 3.
    rows = CMaskBuilder::Build(p, table.data(), n, m);
    EXPECT_EQ(rows[0].strMask[3], '1');
    EXPECT_EQ(rows[0].strMask[20], '0');
    FreeProfileSites(&p);
}

TEST(LayoutTest, MultiSiteMasksMergeOneRowPerSiteAndSkipCyclingSites)
{
    SiteProfile p;
    livetest::MakeMultiSite(p, 3);
    // Positions 0 to 3 are shown: cameras 5 and 7 of site 0 must merge into one row, site 1 gets
    // its own, and the cycling site 2 gets none.
    livetest::SetPosition(p, 0, 0, {5});
    livetest::SetPosition(p, 1, 1, {1});
    livetest::SetPosition(p, 2, 0, {7}); // site 0 again after site 1: still one row
    livetest::SetPosition(p, 3, 2, {0, 1}, true);
    livetest::SetPosition(p, 4, 0, {9});
    std::vector<ChannelEntry> table(LIVE_CHANNELS);
    CProfileStore store;
    const int n = store.BuildChannelTable(&p, table.data(), LIVE_CHANNELS);
    CLayoutModel m; // 4 panes: positions 0-3 shown
    auto rows = CMaskBuilder::Build(p, table.data(), n, m);
    ASSERT_EQ(rows.size(), 2u) << "site 2 cycles cameras";
    EXPECT_EQ(rows[0].nSite, 0);
    EXPECT_EQ(rows[0].strMask.size(), 33u);
    EXPECT_EQ(rows[0].strMask[5], '1');
    EXPECT_EQ(rows[0].strMask[7], '1');
    EXPECT_EQ(rows[0].strMask[9], '0') << "position 4 is not shown";
    EXPECT_EQ(rows[0].strMask[32], '0');
    EXPECT_EQ(rows[1].nSite, 1);
    EXPECT_EQ(rows[1].strMask[1], '1');
    // MakeMultiSite allocates the site array with new, so the profile has to be released here.
    FreeProfileSites(&p);
}
