// The skinned list control with its bars, corner, lines and header: the
// creation geometry for every border and bar combination, the pieces
// following the list, the list-view facade and its notifications, and the
// scroll bars' arithmetic and repeat, driven by real mouse input.

#include "ControlTestSupport.h"
#include "FakeWindowTimers.h"
#include "SkinListCtrl.h"
#include "SkinListLayout.h"
#include "SkinScrollBarModel.h"
#include "TrackModel.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

using namespace skinlist;

namespace {

// The four edges are compared one by one. Right and bottom are exclusive here, so {20, 20, 320,
// 220} stands for 300 x 200 pixels.
bool Same(const win::RECT& a, const win::RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives "left,top,right,bottom" for failure messages. Going through std::to_string keeps the
// numbers decimal even after std::hex was put into the same message for the style.
std::string Text(const win::RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Holds none of the border or scroll bar bits, so a test can check that AdjustCreate takes those
// three out and leaves these four in place.
const win::DWORD kBase = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS;

// One expected result: the bits added to kBase, the rectangle left for the list itself, and the
// pieces that are then visible. The pure layout test and the test with real widgets read the same
// rows, so a change of the rules has to satisfy both.
struct tagCOMBO {
    win::DWORD style;
    win::RECT list;  // for the asked rectangle {20, 20, 320, 220}
    tagLISTSHOWN shown;
};

// A border moves the left edge in by 1 and takes 1 pixel at the right or bottom only where no bar
// stands on that side; a bar takes 15. The top stays put. Border and vertical bar: left 20 + 1 =
// 21, right 320 - 15 = 305, bottom 220 - 1 = 219. The corner needs both bars, and the right and
// bottom lines appear only where a border has no bar beside it.
const tagCOMBO kCombos[] = {
    {WS_BORDER | WS_HSCROLL | WS_VSCROLL, {21, 20, 305, 205}, {true, true, true, true, false, false}},
    {WS_BORDER | WS_VSCROLL, {21, 20, 305, 219}, {true, false, false, true, true, false}},
    {WS_BORDER | WS_HSCROLL, {21, 20, 319, 205}, {false, true, false, true, false, true}},
    {WS_BORDER, {21, 20, 319, 219}, {false, false, false, true, true, true}},
    {WS_HSCROLL | WS_VSCROLL, {20, 20, 305, 205}, {true, true, true, false, false, false}},
    {WS_VSCROLL, {20, 20, 305, 220}, {true, false, false, false, false, false}},
    {WS_HSCROLL, {20, 20, 320, 205}, {false, true, false, false, false, false}},
    {0, {20, 20, 320, 220}, {false, false, false, false, false, false}},
};

} // namespace

TEST(SkinListLayout, CreateRectangleForEveryBorderAndBar)
{
    for (const tagCOMBO& c : kCombos) {
        // The layout functions take a style and a rectangle and need no window, so this test
        // isolates an arithmetic error from one in the widgets.
        const tagLISTCREATE made = AdjustCreate(kBase | c.style, win::RECT{20, 20, 320, 220});
        EXPECT_TRUE(Same(made.rc, c.list)) << std::hex << c.style << ": " << Text(made.rc);
        // The bits must be gone from the adjusted style: the bars and lines are separate pieces,
        // and a list that kept the bits would be asked for its own border and scroll bars as well.
        EXPECT_EQ(made.dwStyle & (WS_BORDER | WS_HSCROLL | WS_VSCROLL), 0u);
        EXPECT_EQ(made.dwStyle & kBase, kBase);
        // This takes the style as asked for, not made.dwStyle, which no longer tells which border
        // and bars were wanted.
        const tagLISTSHOWN s = ShownPieces(kBase | c.style);
        EXPECT_EQ(s.bVBar, c.shown.bVBar) << std::hex << c.style;
        EXPECT_EQ(s.bHBar, c.shown.bHBar) << std::hex << c.style;
        EXPECT_EQ(s.bCorner, c.shown.bCorner) << std::hex << c.style;
        EXPECT_EQ(s.bLeft, c.shown.bLeft) << std::hex << c.style;
        EXPECT_EQ(s.bBottom, c.shown.bBottom) << std::hex << c.style;
        EXPECT_EQ(s.bRight, c.shown.bRight) << std::hex << c.style;
    }
    // LayoutPieces knows only the list's rectangle, so it places all six pieces whether they are
    // shown or not. The bars are 15 thick. The horizontal one runs from 21 - 1 = 20 to 305 + 1 =
    // 306 and so shares one pixel column with the corner, which begins at 305. The bottom and
    // right lines lie on the first pixels of the places the bars would take.
    const tagLISTPIECES p = LayoutPieces(win::RECT{21, 20, 305, 205});
    EXPECT_TRUE(Same(p.rcVBar, win::RECT{305, 20, 320, 205}));
    EXPECT_TRUE(Same(p.rcHBar, win::RECT{20, 205, 306, 220}));
    EXPECT_TRUE(Same(p.rcCorner, win::RECT{305, 205, 320, 220}));
    EXPECT_TRUE(Same(p.rcLeft, win::RECT{20, 20, 21, 205}));
    EXPECT_TRUE(Same(p.rcBottom, win::RECT{20, 205, 306, 206}));
    EXPECT_TRUE(Same(p.rcRight, win::RECT{305, 20, 306, 205}));
}

TEST(SkinScrollBarModel, ThumbAndDragMapping)
{
    using namespace skinscroll;
    // A 200-pixel bar: S = 125.
    const struct {
        // S is the length less two arrows and the thumb, 25 pixels each. The thumb is at 25 + pos
        // * S / limit, rounded: 16 of 32 gives 25 + 62.5 = 87.5, so 88, and 1 of 3 gives 66.67, so
        // 67. A limit of 0 puts it at the start, and a position past the limit stops at 200 - 50 =
        // 150.
        int pos, limit, thumb;
    } thumbs[] = {{0, 32, 25}, {32, 32, 150}, {16, 32, 88}, {1, 3, 67}, {5, 0, 25}, {40, 32, 150}};
    for (const auto& t : thumbs)
        EXPECT_EQ(ThumbFromScroll(t.pos, t.limit, 200), t.thumb) << t.pos << "/" << t.limit;
    // Horizontal: dx = (int)(limit / S * (p - a)) - pos.
    auto dx = DragScroll(88, 0, 500, 200, 0, true);
    // The result is an optional, and reading an empty one is undefined, so the test has to stop
    // here if there is no value.
    ASSERT_TRUE(dx);
    EXPECT_EQ(dx->cx, 252);  // 500 / 125 * 63 = 252
    EXPECT_EQ(dx->cy, 0);
    // The thumb is brought into 25..150 before the mapping: 400 becomes 150, which is 500 / 125 *
    // 125 = 500, less the current 100. In the next line -50 becomes 25, which maps to 0, so the
    // whole 100 is scrolled back.
    EXPECT_EQ(DragScroll(400, 100, 500, 200, 0, true)->cx, 400);  // limited to the end first
    EXPECT_EQ(DragScroll(-50, 100, 500, 200, 0, true)->cx, -100);
    // Vertical: dy = (int)(limit / S * (p - a) - pos) * h.
    auto dy = DragScroll(88, 3, 32, 200, 18, false);
    ASSERT_TRUE(dy);
    // The fraction is dropped before multiplying by the row height, so the result is 234 and not
    // 13.128 * 18 = 236. The vertical direction therefore moves by whole rows, while the
    // horizontal one counts single pixels.
    EXPECT_EQ(dy->cy, 13 * 18);  // 32 / 125 * 63 = 16.128; - 3 = 13.128
    EXPECT_EQ(DragScroll(88, 3, 32, 200, 0, false)->cy, 0);  // an empty list: no item height
    // Shorter than 75 pixels: nothing to divide by; the thumb rests at the start.
    EXPECT_FALSE(DragScroll(30, 0, 10, 74, 18, false).has_value());
    // At 75 the divisor S is exactly 0 and at 74 it is negative; both must give no value, which a
    // caller has to test for before using the distance. The thumb functions below have no such
    // empty result and answer 25 instead.
    EXPECT_FALSE(DragScroll(30, 0, 10, 75, 18, false).has_value());
    EXPECT_EQ(ThumbFromScroll(5, 10, 60), 25);
    EXPECT_EQ(skintrack::ClampThumb(40, 60), 25);
}

namespace {

// Time in these tests moves only through timers.Advance, so holding a button for seconds costs no
// waiting and each repeat falls on a known millisecond. Members are destroyed in reverse order,
// which takes the window down before the timer hub. The tests delete their lists themselves.
struct CListFixture : CDefaultSkinTest {
    CFakeTimerHub timers;
    CControlWindow window;
    void SetUp() override
    {
        CDefaultSkinTest::SetUp();
        window.m_notifyKind = 'L';
        window.resize(460, 320);
    }
    // Builds a list from the common skin. With header set to false one part rectangle is null,
    // which is the way to make Create fail. The list is returned in that case too, so the caller
    // has to delete it either way.
    CSkinListCtrl* Make(win::DWORD style, win::RECT& rect, int id = 3201, bool header = true)
    {
        const QImage* skin = Vinchar_GetCommonBitmap(SKINKIND_LIST);
        auto part = [](int n) { return Vinchar_GetCommonImageRect(SKINKIND_LIST, n); };
        auto* list = new CSkinListCtrl;
        // Create writes the adjusted rectangle back through &rect. A caller that makes a second
        // list must therefore start from a fresh rectangle, or the insets would be applied twice.
        const win::BOOL made = list->Create(style, &rect, &window, static_cast<win::UINT>(id), skin, part(1), part(2),
                                            part(3), part(4), part(5), part(6), part(7), part(8),
                                            header ? part(9) : nullptr, part(10), part(11));
        EXPECT_EQ(made, header ? win::TRUE : win::FALSE);
        return list;
    }
    static win::RECT Geometry(QWidget* w) { return gdi::FromQRect(w->geometry()); }
    static void Fill(CSkinListCtrl* list, int rows, int columns = 3, int width = 90)
    {
        // The columns have to come first, because SetItemText refuses a column that does not
        // exist. InsertItem supplies the text of column 0, so the inner loop starts at 1.
        for (int c = 0; c < columns; ++c)
            list->InsertColumn(c, ("Column " + std::to_string(c)).c_str(), LVCFMT_LEFT, width);
        for (int i = 0; i < rows; ++i) {
            list->InsertItem(i, ("Camera " + std::to_string(i + 1)).c_str());
            for (int c = 1; c < columns; ++c)
                list->SetItemText(i, c, ("cell " + std::to_string(i) + "." + std::to_string(c)).c_str());
        }
    }
    // A point on the vertical bar: `along` pixels from its top.
    static QPoint OnBar(CSkinScrollBar* bar, int along)
    {
        // The point is in the parent's coordinates, as geometry() is, and lies in the middle of
        // the bar's thickness; for a horizontal bar the distance runs from its left end. A
        // negative or too large distance is allowed and gives the points beyond the ends that the
        // drag test needs.
        const QRect g = bar->geometry();
        return bar->IsHorizontal() ? QPoint(g.x() + along, g.y() + g.height() / 2)
                                   : QPoint(g.x() + g.width() / 2, g.y() + along);
    }
};

void ExpectShown(CSkinListCtrl* list, const tagLISTSHOWN& s, const char* when, win::DWORD style)
{
    // isVisibleTo asks whether the piece would show if its parent did. isVisible would be false
    // for all six while the window itself has not been shown, as in the geometry test.
    EXPECT_EQ(list->GetVerticalBar()->isVisibleTo(list->parentWidget()), s.bVBar) << when << std::hex << style;
    EXPECT_EQ(list->GetHorizontalBar()->isVisibleTo(list->parentWidget()), s.bHBar) << when << std::hex << style;
    EXPECT_EQ(list->GetCorner()->isVisibleTo(list->parentWidget()), s.bCorner) << when << std::hex << style;
    EXPECT_EQ(list->GetLeftLine()->isVisibleTo(list->parentWidget()), s.bLeft) << when << std::hex << style;
    EXPECT_EQ(list->GetBottomLine()->isVisibleTo(list->parentWidget()), s.bBottom) << when << std::hex << style;
    EXPECT_EQ(list->GetRightLine()->isVisibleTo(list->parentWidget()), s.bRight) << when << std::hex << style;
}

} // namespace

TEST_F(CListFixture, GeometryAndVisibilityForEveryBorderAndBar)
{
    for (const tagCOMBO& c : kCombos) {
        // Declared inside the loop because Create changes it; each combination has to start from
        // the same asked rectangle.
        win::RECT asked{20, 20, 320, 220};
        CSkinListCtrl* list = Make(kBase | c.style, asked);
        EXPECT_TRUE(Same(asked, c.list)) << std::hex << c.style;
        EXPECT_TRUE(Same(Geometry(list), c.list)) << Text(Geometry(list));
        // The expected places are computed from the table's rectangle rather than from the widget,
        // so a misplaced list cannot hide misplaced pieces.
        const tagLISTPIECES p = LayoutPieces(c.list);
        EXPECT_TRUE(Same(Geometry(list->GetVerticalBar()), p.rcVBar));
        EXPECT_TRUE(Same(Geometry(list->GetHorizontalBar()), p.rcHBar));
        EXPECT_TRUE(Same(Geometry(list->GetCorner()), p.rcCorner));
        EXPECT_TRUE(Same(Geometry(list->GetLeftLine()), p.rcLeft));
        EXPECT_TRUE(Same(Geometry(list->GetBottomLine()), p.rcBottom));
        EXPECT_TRUE(Same(Geometry(list->GetRightLine()), p.rcRight));
        EXPECT_EQ(GetDlgCtrlID(list->GetCorner()), 0xFFFF);
        EXPECT_EQ(GetDlgCtrlID(list->GetVerticalBar()), 0xFFFF);
        ExpectShown(list, c.shown, "created ", c.style);
        list->hide();
        // An empty tagLISTSHOWN has all flags false: the pieces are siblings of the list, not its
        // children, so Qt does not hide them along with it and the list has to do so.
        ExpectShown(list, tagLISTSHOWN{}, "hidden ", c.style);
        list->show();
        // Showing must bring back just the pieces of this combination. A plain "show all" would
        // pass for no row of the table, since no row has all six.
        ExpectShown(list, c.shown, "shown again ", c.style);
        delete list;
        EXPECT_TRUE(window.findChildren<CSkinScrollBar*>().isEmpty());  // the pieces go with the list
    }
}

TEST_F(CListFixture, ABorderedListWithBothBarsFillsTheAskedRectangle)
{
    win::RECT asked{20, 20, 320, 220};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_HSCROLL | WS_VSCROLL, asked);
    ShowAndWait(window);
    QRegion covered;
    // The right and bottom lines are left out because the bars stand there. The left line ends at
    // 205, and the horizontal bar, which begins at 20, fills the pixel below it.
    for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(list->GetVerticalBar()),
                       static_cast<QWidget*>(list->GetHorizontalBar()), static_cast<QWidget*>(list->GetCorner()),
                       list->GetLeftLine()})
        covered += w->geometry();
    // Comparing regions works in both directions: a gap between two pieces fails, and so does a
    // piece reaching outside the asked rectangle. Overlaps, such as that of bar and corner, do not
    // matter.
    EXPECT_EQ(covered, QRegion(QRect(20, 20, 300, 200)));
    Shoot(window, QStringLiteral("control-list-empty.png"));
    delete list;
}

TEST_F(CListFixture, PiecesFollowAMove)
{
    win::RECT asked{20, 20, 320, 220};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL, asked);
    ShowAndWait(window);
    // Only the position changes; the list keeps its 284 x 199 pixels. It now ends at 344 and 249,
    // so the vertical bar has to begin at (344, 50) and the left line at 59.
    list->move(60, 50);
    const tagLISTPIECES p = LayoutPieces(Geometry(list));
    EXPECT_EQ(list->GetVerticalBar()->geometry().topLeft(), QPoint(p.rcVBar.left, p.rcVBar.top));
    EXPECT_TRUE(Same(Geometry(list->GetLeftLine()), p.rcLeft));
    EXPECT_TRUE(Same(Geometry(list->GetBottomLine()), p.rcBottom));
    // The corner is not visible without a horizontal bar, yet it has to follow as well, so that
    // hidden pieces do not keep stale places.
    EXPECT_TRUE(Same(Geometry(list->GetCorner()), p.rcCorner));
    delete list;
}

TEST_F(CListFixture, AMissingHeaderPartFailsWithTheListAndNoPieces)
{
    win::RECT asked{20, 20, 320, 220};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_HSCROLL | WS_VSCROLL, asked, 3202, false);
    // A failed Create still leaves the list as a child of the window. Only the pieces are absent,
    // so code that reaches them through the getters has to expect null.
    EXPECT_EQ(list->parentWidget(), &window);
    EXPECT_EQ(list->GetVerticalBar(), nullptr);
    EXPECT_EQ(list->GetHorizontalBar(), nullptr);
    EXPECT_EQ(list->GetCorner(), nullptr);
    EXPECT_EQ(list->GetLeftLine(), nullptr);
    EXPECT_TRUE(window.findChildren<CSkinScrollBar*>().isEmpty());
    // Hiding and showing a list without bars leaves the (absent) pieces alone.
    list->hide();
    list->show();
    delete list;

    // A header made on its own starts with height 15; the one inside a finished list has 17, so
    // creation sets the font as well. The last check makes sure the skinned header is the one the
    // view really uses, not a second one beside it.
    CSkinHeaderCtrl fresh;
    EXPECT_EQ(fresh.GetFontHeight(), 15);
    EXPECT_EQ(fresh.GetFontFace(), "Microsoft Sans Serif");
    win::RECT again{20, 20, 320, 220};
    list = Make(kBase | WS_BORDER, again);
    ASSERT_NE(list->GetSkinHeader(), nullptr);
    EXPECT_EQ(list->GetSkinHeader()->GetFontHeight(), 17);
    EXPECT_EQ(list->header(), list->GetSkinHeader());
    delete list;
}

TEST_F(CListFixture, ListViewFacade)
{
    win::RECT asked{20, 20, 420, 220};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL, asked);
    EXPECT_EQ(list->InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list->InsertColumn(1, "Address", LVCFMT_LEFT, 140), 1);
    // Inserting at 1 pushes "Address" to column 2, which is why the widths below read 60 and then
    // 140.
    EXPECT_EQ(list->InsertColumn(1, "Port", LVCFMT_RIGHT, 60), 1);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(1), 60);
    EXPECT_EQ(list->GetColumnWidth(2), 140);
    EXPECT_EQ(list->InsertItem(0, "Lobby"), 0);
    EXPECT_EQ(list->InsertItem(5, "Yard"), 1);  // past the end: appended
    // The rows are now Gate, Lobby, Yard. The later checks count on this order: row 1 is Lobby and
    // row 2 is Yard.
    EXPECT_EQ(list->InsertItem(0, "Gate"), 0);
    EXPECT_EQ(list->InsertItem(-1, "Nowhere"), -1);
    EXPECT_TRUE(list->SetItemText(1, 2, "10.0.0.5"));
    EXPECT_TRUE(list->SetItemText(1, 1, "7001"));
    // Three rows and three columns exist, so row 7 and column 3 are both out of range. Writing
    // there returns false, and reading a missing row gives an empty text.
    EXPECT_FALSE(list->SetItemText(7, 1, "x"));
    EXPECT_FALSE(list->SetItemText(1, 3, "x"));
    EXPECT_EQ(list->GetItemText(1, 0), "Lobby");
    EXPECT_EQ(list->GetItemText(1, 2), "10.0.0.5");
    EXPECT_EQ(list->GetItemText(9, 0), "");
    // The value is stored on Yard and comes back further down as lParam in the report about its
    // check box.
    EXPECT_TRUE(list->SetItemData(2, 0xABCD));
    EXPECT_EQ(list->GetItemData(2), 0xABCDu);
    // A column inserted in front moves the texts with it.
    EXPECT_EQ(list->InsertColumn(0, "No.", LVCFMT_CENTER, 40), 0);
    EXPECT_EQ(list->GetItemText(1, 1), "Lobby");
    EXPECT_EQ(list->GetItemText(1, 3), "10.0.0.5");
    EXPECT_EQ(list->GetItemText(1, 0), "");
    EXPECT_TRUE(list->DeleteColumn(0));
    EXPECT_EQ(list->GetItemText(1, 0), "Lobby");
    EXPECT_EQ(list->GetColumnWidth(0), 120);
    EXPECT_TRUE(window.Of('N').empty());  // inserting and filling notifies nothing

    // States: a program's selection change is reported, as the list view does.
    EXPECT_TRUE(list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(list->GetSelectedCount(), 1u);
    // The search begins after the given index, so -1 includes row 0, and starting at the selected
    // row 1 finds nothing more.
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list->GetNextItem(1, LVNI_SELECTED), -1);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
    auto changed = window.Of('N');
    // Selection and focus set in one call must arrive as one report with both bits in uNewState,
    // not as two.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].nCode, LVN_ITEMCHANGED);
    EXPECT_EQ(changed[0].list->iItem, 1);
    EXPECT_EQ(changed[0].list->uOldState, 0u);
    EXPECT_EQ(changed[0].list->uNewState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(changed[0].list->uChanged, LVIF_STATE);

    // Check boxes through the state image.
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(list->GetCheck(0));
    // Cleared after the check boxes are switched on, so that only what SetCheck sends is counted.
    window.reports.clear();
    EXPECT_TRUE(list->SetCheck(2));
    EXPECT_TRUE(list->GetCheck(2));
    // The check state sits in the state image bits: image 1 is unchecked and image 2 is checked.
    // The report below therefore has image 1 as its old state, not 0.
    EXPECT_EQ(list->GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    changed = window.Of('N');
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].list->iItem, 2);
    EXPECT_EQ(changed[0].list->uOldState, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(changed[0].list->lParam, 0xABCD);

    // Removing Gate moves Yard from row 2 to row 1, and its check mark has to move with it.
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "Lobby");
    EXPECT_TRUE(list->GetCheck(1));
    EXPECT_TRUE(list->DeleteAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_ALL), -1);
    delete list;
}

TEST_F(CListFixture, UserClicksAreReportedAndCustomDrawNeverIs)
{
    win::RECT asked{20, 20, 420, 220};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL | LVS_SINGLESEL, asked);
    Fill(list, 5);
    list->SetItemData(3, 33);
    ShowAndWait(window);
    // visualItemRect is in viewport coordinates, which begin below the header. Mapping from the
    // viewport keeps the click on the row; mapping from the list would land too high.
    const QRect row = list->visualItemRect(list->topLevelItem(3));
    Click(window, list->viewport()->mapTo(&window, row.center()));
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 3);
    std::vector<int> codes;
    for (const auto& r : window.Of('N')) {
        codes.push_back(r.nCode);
        EXPECT_NE(r.nCode, NM_CUSTOMDRAW);
    }
    ASSERT_FALSE(codes.empty());
    // The click is reported after the selection change it causes, so a handler of NM_CLICK already
    // finds the new row selected.
    EXPECT_EQ(codes.back(), NM_CLICK);
    EXPECT_EQ(window.Of('N').back().list->iItem, 3);
    EXPECT_EQ(window.Of('N').back().list->lParam, 33);
    bool selected = false;
    for (const auto& r : window.Of('N'))
        selected |= r.nCode == LVN_ITEMCHANGED && r.list->iItem == 3 && (r.list->uNewState & LVIS_SELECTED);
    EXPECT_TRUE(selected);

    // Another row: the old one is reported losing its selection first.
    window.reports.clear();
    const QRect other = list->visualItemRect(list->topLevelItem(1));
    Click(window, list->viewport()->mapTo(&window, other.center()));
    std::vector<std::pair<int, bool>> changes;
    for (const auto& r : window.Of('N'))
        if (r.nCode == LVN_ITEMCHANGED)
            changes.emplace_back(r.list->iItem, (r.list->uNewState & LVIS_SELECTED) != 0);
    // At least two, not exactly two, because focus and selection may be reported separately. What
    // counts is that the first change is row 3 without its selected bit.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes.front(), std::make_pair(3, false));
    EXPECT_EQ(list->GetSelectedCount(), 1u);

    window.reports.clear();
    // Emits the header's signal directly, so this checks the way from the signal to the
    // notification without depending on where the section lies on screen.
    list->GetSkinHeader()->sectionClicked(2);
    ASSERT_EQ(window.Of('N').size(), 1u);
    EXPECT_EQ(window.Of('N')[0].nCode, LVN_COLUMNCLICK);
    EXPECT_EQ(window.Of('N')[0].list->iSubItem, 2);
    delete list;
}

TEST_F(CListFixture, ArrowsStepOnReleaseAndRepeatWhileHeld)
{
    win::RECT asked{20, 20, 420, 260};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL, asked);
    Fill(list, 40);
    ShowAndWait(window);
    CSkinScrollBar* bar = list->GetVerticalBar();
    ASSERT_GT(list->GetScrollLimit(SB_VERT), 10);
    const int length = bar->height();

    // Five pixels from the end is inside the last 25 pixels, the down arrow.
    Press(window, OnBar(bar, length - 5));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 0);  // a press alone does not scroll
    Release(window, OnBar(bar, length - 5));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 1);
    EXPECT_EQ(bar->GetThumbOffset(),
              skinscroll::ThumbFromScroll(1, list->GetScrollLimit(SB_VERT), length));

    Press(window, OnBar(bar, length - 5));
    // The first 150 ms only start the repeat; the steps come at 250, 350 and 450. That makes 1 + 3
    // = 4, and the release adds one more.
    timers.Advance(450);  // 150, then 250, 350, 450
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 4);
    Release(window, OnBar(bar, length - 5));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 5);

    // Pressed on the track, released on the up arrow: the release still steps up.
    const int page = list->GetCountPerPage();
    // This is above the down arrow, which starts at length - 25, and below the thumb, which is
    // still near the top. Unlike an arrow, the track acts at once on the press.
    Press(window, OnBar(bar, length - 40));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 5 + page);  // the vertical track pages
    Release(window, OnBar(bar, 5));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 4 + page);
    // The release has to end the repeat even though it came over another part than the press;
    // otherwise the position would go on changing here.
    timers.Advance(1000);
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 4 + page);

    // Keys in the list move the bar's thumb with it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->GetScrollPos(SB_VERT), list->GetScrollLimit(SB_VERT));
    // The last place of the thumb is the length less the arrow and the thumb itself, 25 + 25.
    EXPECT_EQ(bar->GetThumbOffset(), length - 50);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(bar->GetThumbOffset(), 25);
    delete list;
}

TEST_F(CListFixture, TrackPressesRepeatUntilTheThumbPassesThePress)
{
    win::RECT asked{20, 20, 420, 260};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL | WS_HSCROLL, asked);
    Fill(list, 60, 6, 150);
    ShowAndWait(window);
    CSkinScrollBar* vbar = list->GetVerticalBar();
    // The bar is 225 high, from 20 to 245, so the press is at 112. The thumb starts at 25 and has
    // to pass it by whole pages.
    const int target = vbar->height() / 2;
    Press(window, OnBar(vbar, target));
    timers.Advance(3000);
    EXPECT_FALSE(timers.IsSet(CSkinScrollBar::TIMER_REPEAT));
    EXPECT_GE(vbar->GetThumbOffset(), target);
    const int paged = list->GetScrollPos(SB_VERT);
    // Starting from 0, a whole number of pages shows that the end of the list did not cut the last
    // step short. The next check shows that the repeat stopped at the first page that reached the
    // press, not later.
    EXPECT_EQ(paged % list->GetCountPerPage(), 0);
    EXPECT_LT(skinscroll::ThumbFromScroll(paged - list->GetCountPerPage(), list->GetScrollLimit(SB_VERT),
                                          vbar->height()),
              target);
    Release(window, OnBar(vbar, target));
    // Pressed below the thumb's last place: the pages stop at the end and the
    // repeat goes on until the release.
    const int limit = list->GetScrollLimit(SB_VERT);
    // The thumb can get no further than 225 - 50 = 175 and the press is at 185, so the condition
    // that stops the repeat is never met.
    Press(window, OnBar(vbar, vbar->height() - 40));
    timers.Advance(3000);
    EXPECT_EQ(list->GetScrollPos(SB_VERT), limit);
    EXPECT_TRUE(timers.IsSet(CSkinScrollBar::TIMER_REPEAT));
    Release(window, OnBar(vbar, vbar->height() - 40));
    EXPECT_FALSE(timers.IsSet(CSkinScrollBar::TIMER_REPEAT));

    // The horizontal track moves by lines of 15 pixels.
    CSkinScrollBar* hbar = list->GetHorizontalBar();
    ASSERT_GT(list->GetScrollLimit(SB_HORZ), 100);
    // With a bar 386 wide this is 193 + 40 = 233, right of the thumb and well short of the second
    // arrow at 361.
    const int press = hbar->width() / 2 + 40;
    Press(window, OnBar(hbar, press));
    EXPECT_EQ(list->GetScrollPos(SB_HORZ), CSkinListCtrl::HSCROLL_LINE);
    timers.Advance(5000);
    EXPECT_FALSE(timers.IsSet(CSkinScrollBar::TIMER_REPEAT));
    EXPECT_GE(hbar->GetThumbOffset(), press);
    EXPECT_EQ(list->GetScrollPos(SB_HORZ) % CSkinListCtrl::HSCROLL_LINE, 0);
    // One line earlier the thumb was still before the press.
    const int before = list->GetScrollPos(SB_HORZ) - CSkinListCtrl::HSCROLL_LINE;
    EXPECT_LT(skinscroll::ThumbFromScroll(before, list->GetScrollLimit(SB_HORZ), hbar->width()), press);
    Release(window, OnBar(hbar, press));
    delete list;
}

TEST_F(CListFixture, DraggingTheThumbScrollsToBothEndsAndSnapsOnRelease)
{
    win::RECT asked{20, 20, 420, 260};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL, asked);
    Fill(list, 40);
    ShowAndWait(window);
    CSkinScrollBar* bar = list->GetVerticalBar();
    const int limit = list->GetScrollLimit(SB_VERT);
    // The thumb covers 25..50, so it is held 5 pixels from its edge, and a move to 60 puts that
    // edge at 55.
    Press(window, OnBar(bar, 30));  // on the thumb at 25
    Move(window, OnBar(bar, 60));
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_GT(list->GetScrollPos(SB_VERT), 0);
    Move(window, OnBar(bar, bar->height() + 40));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), limit);
    EXPECT_EQ(bar->GetThumbOffset(), bar->height() - 50);
    Move(window, OnBar(bar, -15));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 0);
    // The list stands on whole rows while the thumb follows the pointer by pixels. On release the
    // thumb must go to the place that belongs to the current row, so the expected value is
    // computed from the scroll position, not from the pointer.
    Move(window, OnBar(bar, bar->height() / 2 + 3));
    Release(window, OnBar(bar, bar->height() / 2 + 3));
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetThumbOffset(),
              skinscroll::ThumbFromScroll(list->GetScrollPos(SB_VERT), limit, bar->height()));
    delete list;

    // An empty list does not scroll.
    win::RECT again{20, 20, 420, 260};
    list = Make(kBase | WS_BORDER | WS_VSCROLL, again);
    bar = list->GetVerticalBar();
    // Without rows the limit is 0 and there is no row height, so the drag has nothing to scroll,
    // and the thumb has to return to 25 when released.
    Press(window, OnBar(bar, 30));
    Move(window, OnBar(bar, 150));
    Release(window, OnBar(bar, 150));
    EXPECT_EQ(list->GetScrollPos(SB_VERT), 0);
    EXPECT_EQ(bar->GetThumbOffset(), 25);
    delete list;
}

TEST_F(CListFixture, LooksLikeTheSuite)
{
    win::RECT asked{20, 20, 440, 300};
    CSkinListCtrl* list = Make(kBase | WS_BORDER | WS_VSCROLL | WS_HSCROLL, asked);
    const win::LOGFONTA lf = gdi::MakeLogFont("Liberation Sans", 13);
    list->SetLogFont(&lf, win::TRUE);
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const char* names[] = {"Front door", "Lobby", "Parking east", "Parking west", "Loading bay", "Server room",
                           "Stairs A",   "Stairs B", "Roof",       "Garden",       "Gate",        "Office",
                           "Corridor 1", "Corridor 2"};
    list->InsertColumn(0, "Camera", LVCFMT_LEFT, 130);
    list->InsertColumn(1, "Source", LVCFMT_LEFT, 120);
    list->InsertColumn(2, "Frames/s", LVCFMT_RIGHT, 80);
    list->InsertColumn(3, "Recording", LVCFMT_LEFT, 140);
    for (int i = 0; i < 14; ++i) {
        list->InsertItem(i, names[i]);
        list->SetItemText(i, 1, i % 3 ? "Capture board" : "Network");
        list->SetItemText(i, 2, std::to_string(30 - i).c_str());
        list->SetItemText(i, 3, i % 2 ? "Motion" : "Continuous");
    }
    list->SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ShowAndWait(window);
    const QImage shot = Shoot(window, QStringLiteral("control-list.png"));
    // The header is painted from the skin, the rows on white.
    const QPoint header = list->mapTo(&window, QPoint(60, 3));
    EXPECT_NE(PixelAt(shot, header.x(), header.y()), 0xFFFFFFu);
    const QRect lastRow = list->visualItemRect(list->topLevelItem(10));
    // Six pixels before the end of the first column avoids the grid line and the short name
    // "Gate", and the middle of the row avoids the horizontal lines. Row 10 is not the selected
    // one, so its background has to be plain white.
    const QPoint white = list->viewport()->mapTo(&window, QPoint(list->GetColumnWidth(0) - 6, lastRow.center().y()));
    EXPECT_EQ(PixelAt(shot, white.x(), white.y()), 0xFFFFFFu) << white.x() << "," << white.y() << " row " << lastRow.x() << "," << lastRow.y() << "," << lastRow.width();
    delete list;
}
