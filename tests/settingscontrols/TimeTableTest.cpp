// The time-table grid: float geometry, the drag table, titles, bounds, the
// preview and cursor rules, and the control driven by real mouse input.

#include "ControlTestSupport.h"
#include "TimeTableCtrl.h"
#include "TimeTableModel.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace {

const win::COLORREF kWhite = win::RGB(255, 255, 255);
const win::COLORREF kGreen = win::RGB(0, 255, 0);

// 7 x 24 cells of 20 x 20 under 30-pixel titles: client 510 x 170.
CTimeTableModel WeekModel()
{
    // Client pixels are 30 + 24 * 20 = 510 by 30 + 7 * 20 = 170, so a cell measures exactly 20 by
    // 20 and no rounding enters the tests that use this model. Those tests can then give
    // whole-number positions for any cell.
    CTimeTableModel m;
    m.Create(30 + 24 * 20, 30 + 7 * 20, 30, 30, 7, 24, kWhite);
    m.SetPaintColor(kGreen);
    return m;
}

// Centre of grid cell (row, column) counted from 1; row 0 is the title row,
// column 0 the title column.
win::POINT Centre(int row, int column)
{
    // A title strip is 30 pixels, so its middle is 15; a grid cell starts at 30 + (n - 1) * 20 and
    // its middle lies 10 further. Centre(3, 4) gives x = 30 + 60 + 10 = 100 and y = 30 + 40 + 10 =
    // 80.
    return win::POINT{column == 0 ? 15 : 30 + (column - 1) * 20 + 10, row == 0 ? 15 : 30 + (row - 1) * 20 + 10};
}

// The cells (from 0) that hold the paint colour, as an inclusive RECT, or
// nothing when none do; fails when the painted cells do not form one.
std::optional<win::RECT> PaintedBox(const CTimeTableModel& m)
{
    // The indices run from 0 here, one less than those given to Centre, to match the rectangle
    // that Release reports.
    std::optional<win::RECT> box;
    int count = 0;
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Columns(); ++c)
            if (m.GetCellColor(r, c) == static_cast<int>(kGreen)) {
                ++count;
                // The first painted cell starts the box with real coordinates; starting from zeros
                // would pull left and top to 0 whatever was painted.
                if (!box)
                    box = win::RECT{c, r, c, r};
                box->left = std::min(box->left, c);
                box->top = std::min(box->top, r);
                box->right = std::max(box->right, c);
                box->bottom = std::max(box->bottom, r);
            }
    if (box) {
        // Both edges are inclusive, hence the + 1 on each side. A box of {2, 1, 19, 4} needs 18 *
        // 4 = 72 painted cells; a hole or a stray cell makes the count differ. The check does not
        // stop the test, so the box is still returned.
        EXPECT_EQ(count, (box->right - box->left + 1) * (box->bottom - box->top + 1)) << "not a rectangle";
    }
    return box;
}

// Compares by value and yields only a bool, so a failed check does not show the two rectangles.
// DragTable prints the reported numbers itself for that reason.
bool Same(const win::RECT& a, const win::RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(TimeTableModel, FloatGeometryWithAStrayStrip)
{
    // Client 200 x 90 with 30-pixel titles: w = 170 / 24, h = 60 / 7.
    CTimeTableModel m;
    m.Create(200, 90, 30, 30, 7, 24, kWhite);
    // The edges are fractional positions cut down to whole pixels: 30 + 7.083 gives 37, and 30 + 2
    // * 7.083 gives 44. Exact arithmetic would put the last edge at 200, but the expected value is
    // 199, so the table also pins the float rounding. A change of float type or of the order of
    // the sums can move these numbers.
    const std::vector<int> columns{30,  37,  44,  51,  58,  65,  72,  79,  86,  93,  100, 107, 115,
                                   122, 129, 136, 143, 150, 157, 164, 171, 178, 185, 192, 199};
    // The same cut applies to the rows: 30 + 8.57 gives 38 and 30 + 2 * 8.57 gives 47. The last
    // edge is 89 where exact arithmetic would give 90.
    const std::vector<int> rows{30, 38, 47, 55, 64, 72, 81, 89};
    for (int j = 0; j <= 24; ++j)
        EXPECT_EQ(m.ColumnEdge(j), columns[static_cast<std::size_t>(j)]) << j;
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(m.RowEdge(i), rows[static_cast<std::size_t>(i)]) << i;
    // Cells differ by a pixel; title cells share the edges.
    EXPECT_EQ(m.Cell(1, 11).rc.right - m.Cell(1, 11).rc.left, 7);
    // Cell n lies between edges n - 1 and n, so column 11 runs from 100 to 107 and column 12 from
    // 107 to 115. Painting and hit testing have to read the edges, not a fixed cell width.
    EXPECT_EQ(m.Cell(1, 12).rc.right - m.Cell(1, 12).rc.left, 8);
    EXPECT_TRUE(Same(m.Cell(0, 12).rc, win::RECT{107, 0, 115, 30}));
    EXPECT_TRUE(Same(m.Cell(3, 0).rc, win::RECT{0, 47, 30, 55}));
    EXPECT_TRUE(Same(m.Cell(3, 12).rc, win::RECT{107, 47, 115, 55}));
    EXPECT_TRUE(Same(m.Cell(0, 0).rc, win::RECT{0, 0, 30, 30}));
    EXPECT_TRUE(Same(m.CellArea(), win::RECT{30, 30, 199, 89}));
    // The last column ends a pixel short: that strip and the bottom row of
    // pixels belong to no area.
    EXPECT_EQ(m.AreaAt(198, 50), CTimeTableModel::AREA_CELLS);
    EXPECT_EQ(m.AreaAt(199, 50), CTimeTableModel::AREA_NONE);
    EXPECT_EQ(m.AreaAt(199, 10), CTimeTableModel::AREA_NONE);
    EXPECT_EQ(m.AreaAt(100, 89), CTimeTableModel::AREA_NONE);
    EXPECT_EQ(m.AreaAt(29, 88), CTimeTableModel::AREA_ROWS);
    EXPECT_EQ(m.AreaAt(30, 29), CTimeTableModel::AREA_COLUMNS);
    EXPECT_EQ(m.AreaAt(29, 29), CTimeTableModel::AREA_CORNER);
    // Right and bottom edges do not belong to a cell: column 11 covers 100 to 106 and 107 already
    // starts column 12. RowAt follows the same rule, so 88 is in row 7, while 89 is past the last
    // row and yields 0.
    EXPECT_EQ(m.ColumnAt(106), 11);
    EXPECT_EQ(m.ColumnAt(107), 12);
    EXPECT_EQ(m.RowAt(88), 7);
    EXPECT_EQ(m.RowAt(89), 0);
}

TEST(TimeTableModel, DragTable)
{
    using A = win::POINT;
    // Points go in as client pixels; the reports come out as cell indices from 0 with inclusive
    // right and bottom. The area of the press chooses the shape: cells give a box, a column title
    // gives whole columns, a row title whole rows and the corner the whole grid. The release must
    // be in the same area or in the cells, otherwise nothing is reported. For example, a drag from
    // column title 5 to cell (6, 8) gives columns 4 to 7 and rows 0 to 6.
    const struct {
        const char* what;
        A from, to;
        std::optional<win::RECT> report;
    } cases[] = {
        {"one cell", Centre(3, 4), Centre(3, 4), win::RECT{3, 2, 3, 2}},
        {"cells (5,20) to (2,3)", Centre(5, 20), Centre(2, 3), win::RECT{2, 1, 19, 4}},
        {"column titles 8 to 5", Centre(0, 8), Centre(0, 5), win::RECT{4, 0, 7, 6}},
        {"column title into the cells", Centre(0, 5), Centre(6, 8), win::RECT{4, 0, 7, 6}},
        {"row titles 2 to 4", Centre(2, 0), Centre(4, 0), win::RECT{0, 1, 23, 3}},
        {"row title into the cells", Centre(6, 0), Centre(3, 10), win::RECT{0, 2, 23, 5}},
        {"corner to corner", Centre(0, 0), Centre(0, 0), win::RECT{0, 0, 23, 6}},
        {"corner into the cells", Centre(0, 0), Centre(4, 4), win::RECT{0, 0, 23, 6}},
        {"corner to a title", Centre(0, 0), Centre(0, 4), std::nullopt},
        {"corner to a row title", Centre(0, 0), Centre(4, 0), std::nullopt},
        {"cells to a column title", Centre(3, 3), Centre(0, 3), std::nullopt},
        {"cells to a row title", Centre(3, 3), Centre(3, 0), std::nullopt},
        {"cells to the corner", Centre(3, 3), Centre(0, 0), std::nullopt},
        {"cells to outside", Centre(3, 3), A{600, 50}, std::nullopt},
        {"column title to a row title", Centre(0, 3), Centre(3, 0), std::nullopt},
        {"row title to a column title", Centre(3, 0), Centre(0, 3), std::nullopt},
        {"outside into the cells", A{600, 50}, Centre(3, 3), std::nullopt},
    };
    for (const auto& c : cases) {
        // A new model for each case keeps the cells painted by one drag out of the box measured
        // for the next.
        CTimeTableModel m = WeekModel();
        m.Press(c.from.x, c.from.y);
        // This holds for the press at x = 600 too: a press outside the client still starts a drag,
        // and it is the release that then yields nothing.
        EXPECT_TRUE(m.IsDragging());
        m.Move(c.to.x, c.to.y, MK_LBUTTON);
        const std::optional<win::RECT> report = m.Release(c.to.x, c.to.y);
        // Stops the test on a mismatch, since the values are dereferenced further down whenever
        // the case expects a report.
        ASSERT_EQ(report.has_value(), c.report.has_value()) << c.what;
        const std::optional<win::RECT> painted = PaintedBox(m);
        ASSERT_EQ(painted.has_value(), c.report.has_value()) << c.what;
        if (c.report) {
            EXPECT_TRUE(Same(*report, *c.report)) << c.what << ": " << report->left << "," << report->top << ","
                                                  << report->right << "," << report->bottom;
            EXPECT_TRUE(Same(*painted, *c.report)) << c.what;
        }
        // A release ends the drag and clears its kind and preview whether or not it painted, so a
        // refused drag leaves nothing behind for the next press.
        EXPECT_FALSE(m.IsDragging());
        EXPECT_EQ(m.Kind(), 0);
        EXPECT_TRUE(Same(m.Preview(), win::RECT{}));
    }
}

TEST(TimeTableModel, PreviewCursorAndKeyStates)
{
    CTimeTableModel m = WeekModel();
    EXPECT_EQ(m.CursorAt(100, 100), CTimeTableModel::ECursor::Arrow);
    const win::POINT start = Centre(2, 2);
    m.Press(start.x, start.y);
    EXPECT_TRUE(Same(m.Preview(), m.Cell(2, 2).rc));
    EXPECT_EQ(m.CursorAt(start.x, start.y), CTimeTableModel::ECursor::SizeAll);
    const win::POINT corner = Centre(4, 5);
    m.Move(corner.x, corner.y, MK_LBUTTON);
    // The preview is in pixels and runs from the top left of cell (2, 2) to the bottom right of
    // cell (4, 5): 30 + 20 = 50 on both axes, then 30 + 5 * 20 = 130 and 30 + 4 * 20 = 110.
    EXPECT_TRUE(Same(m.Preview(), win::RECT{50, 50, 130, 110}));
    // Into a title band of another kind: empty preview, "no" cursor.
    const win::POINT title = Centre(0, 6);
    m.Move(title.x, title.y, MK_LBUTTON);
    EXPECT_TRUE(Same(m.Preview(), win::RECT{}));
    EXPECT_EQ(m.CursorAt(title.x, title.y), CTimeTableModel::ECursor::No);
    EXPECT_EQ(m.CursorAt(600, 300), CTimeTableModel::ECursor::Unchanged);
    // The empty preview did not end the drag. The starting cell is still remembered, and going
    // back into the cells brings the same box again.
    m.Move(corner.x, corner.y, MK_LBUTTON);
    EXPECT_TRUE(Same(m.Preview(), win::RECT{50, 50, 130, 110}));
    // Shift or Ctrl held: the preview stays, the release still decides.
    const win::POINT far = Centre(7, 24);
    m.Move(far.x, far.y, MK_LBUTTON | MK_SHIFT);
    m.Move(far.x, far.y, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(Same(m.Preview(), win::RECT{50, 50, 130, 110}));
    // The release works from its own point and not from the frozen preview. From cell (2, 2) to
    // cell (7, 24) the report is columns 1 to 23 and rows 1 to 6, far larger than the box last
    // shown.
    const auto report = m.Release(far.x, far.y);
    ASSERT_TRUE(report);
    EXPECT_TRUE(Same(*report, win::RECT{1, 1, 23, 6}));

    // A move with no button ends the drag: the release that follows paints nothing.
    CTimeTableModel n = WeekModel();
    n.Press(start.x, start.y);
    n.Move(corner.x, corner.y, 0);
    EXPECT_FALSE(n.IsDragging());
    EXPECT_EQ(n.Kind(), 0);
    EXPECT_FALSE(n.Release(corner.x, corner.y).has_value());
    EXPECT_FALSE(PaintedBox(n).has_value());
}

TEST(TimeTableModel, TitlesColoursAndBounds)
{
    CTimeTableModel m;
    m.Create(510, 90, 30, 30, 2, 24, kWhite);
    // The first text names the columns and the second the rows. The closing separator in
    // "Mon|Tue|" adds an empty part past the two rows, which has no effect.
    m.SetHeaders("0|1|2", "Mon|Tue|");
    EXPECT_EQ(m.ColumnTitle(1), "0");
    EXPECT_EQ(m.ColumnTitle(3), "2");
    EXPECT_EQ(m.ColumnTitle(4), "");
    EXPECT_EQ(m.RowTitle(1), "Mon");
    EXPECT_EQ(m.RowTitle(2), "Tue");
    m.SetHeaders("a", "Sun|Mon|Tue|Wed");  // parts beyond the grid are ignored, missing ones keep their titles
    EXPECT_EQ(m.ColumnTitle(1), "a");
    EXPECT_EQ(m.ColumnTitle(2), "1");
    EXPECT_EQ(m.RowTitle(2), "Mon");

    EXPECT_EQ(m.GetCellColor(0, 0), static_cast<int>(kWhite));
    // With 2 rows and 24 columns the valid indices are 0 to 1 and 0 to 23. Each pair steps over
    // one limit, and -1 is the answer that cannot be mistaken for a colour.
    for (auto [r, c] : {std::pair{-1, 0}, {2, 0}, {0, 24}, {0, -1}})
        EXPECT_EQ(m.GetCellColor(r, c), -1) << r << "," << c;
    m.SetCellColor(1, 23, kGreen);
    EXPECT_EQ(m.GetCellColor(1, 23), static_cast<int>(kGreen));
    m.SetCellColor(2, 0, kGreen);  // outside: ignored
    m.SetCellColor(-1, 5, kGreen);
    EXPECT_EQ(m.Cell(0, 5).crColor, kWhite);
}

TEST(TimeTableModel, NoRowsOrColumnsDivideNothingAndPaintNothing)
{
    for (auto [rows, columns] : {std::pair{0, 24}, {7, 0}, {0, 0}}) {
        CTimeTableModel m;
        m.Create(200, 90, 30, 30, rows, columns, kWhite);
        m.SetPaintColor(kGreen);
        // With 30-pixel titles the four points fall on the corner, the column titles, the row
        // titles and the body. Even the corner, which selects the whole grid elsewhere, must
        // report nothing when a dimension is zero.
        for (win::POINT p : {win::POINT{10, 10}, win::POINT{100, 10}, win::POINT{10, 60}, win::POINT{100, 60}}) {
            m.Press(p.x, p.y);
            m.Move(150, 70, MK_LBUTTON);
            EXPECT_FALSE(m.Release(p.x, p.y).has_value()) << rows << "x" << columns;
        }
        EXPECT_EQ(m.GetCellColor(0, 0), -1);
    }
}

namespace {

struct CTimeTableFixture : ::testing::Test {
    CControlWindow window;
    QImage picture;
    // Two pieces of the 40 by 30 picture, side by side: one 10 wide and 30 high, the other 30 wide
    // and 10 high.
    win::RECT part1{0, 0, 10, 30}, part2{10, 0, 40, 10};
    CTimeTableCtrl* table = nullptr;
    void SetUp() override
    {
        window.m_notifyKind = 'R';
        window.resize(560, 220);
        picture = QImage(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 210, 220));
        table = new CTimeTableCtrl;
        // 512 x 172 with its border: client 510 x 170, cells of 20 x 20.
        const win::RECT r{10, 10, 522, 182};
        ASSERT_TRUE(table->Create(&r, &window, 5079, 30, 30, &picture, &part1, &part2, kWhite, 7, 24));
        table->SetPaintColor(kGreen);
        table->SetHeaders("0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23",
                          "Sun|Mon|Tue|Wed|Thu|Fri|Sat");
        ShowAndWait(window);
    }
    static QPoint At(int row, int column)
    {
        const win::POINT c = Centre(row, column);
        // Window coordinates add the control's position of 10 and its one-pixel border to the
        // client point. Cell (5, 20) has its centre at (420, 120) and is pressed at (431, 131).
        return QPoint(10 + 1 + c.x, 10 + 1 + c.y);
    }
};

} // namespace

TEST_F(CTimeTableFixture, ADragPaintsAndReportsTheExactCells)
{
    Press(window, At(5, 20));
    Move(window, At(4, 10));
    // The preview shows in the paint colour before anything is painted.
    QImage shot = table->grab().toImage();
    // The drag so far spans rows 4 to 5 and columns 10 to 20, so cell (4, 15) is inside it. The
    // grabbed image starts at the control's border, hence the + 1 but not the 10. The stored
    // colour of the same cell, (3, 14) counted from 0, is still white.
    EXPECT_EQ(PixelAt(shot, 1 + Centre(4, 15).x, 1 + Centre(4, 15).y), Rgb(kGreen));
    EXPECT_EQ(table->GetCellColor(3, 14), static_cast<int>(kWhite));
    Move(window, At(2, 3));
    Release(window, At(2, 3));
    const auto notes = window.Of('N');
    // Exactly one notification for the whole drag: the moves before the release send none.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].nId, 5079);
    EXPECT_EQ(notes[0].nCode, NM_SKINACTION);
    ASSERT_TRUE(notes[0].rc);
    EXPECT_TRUE(Same(*notes[0].rc, win::RECT{2, 1, 19, 4}));
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 24; ++c) {
            const bool inside = r >= 1 && r <= 4 && c >= 2 && c <= 19;
            EXPECT_EQ(table->GetCellColor(r, c), static_cast<int>(inside ? kGreen : kWhite)) << r << "," << c;
        }
    shot = table->grab().toImage();
    EXPECT_EQ(PixelAt(shot, 1 + Centre(2, 3).x, 1 + Centre(2, 3).y), Rgb(kGreen));
    EXPECT_EQ(PixelAt(shot, 1 + Centre(6, 3).x, 1 + Centre(6, 3).y), Rgb(kWhite));
    // Grid lines on the top and left of each cell, the border closes it.
    EXPECT_EQ(PixelAt(shot, 1 + 30, 1 + 100), 0u);
    EXPECT_EQ(PixelAt(shot, 1 + 100, 1 + 30), 0u);
    EXPECT_EQ(PixelAt(shot, 511, 100), 0u);

    // A title drag ending in the cells paints whole columns.
    window.reports.clear();
    // A second colour tells these columns from the green ones of the first drag, which end at
    // index 19.
    table->SetPaintColor(win::RGB(255, 0, 0));
    Press(window, At(0, 22));
    Move(window, At(6, 23));
    Release(window, At(6, 23));
    ASSERT_EQ(window.Of('N').size(), 1u);
    EXPECT_TRUE(Same(*window.Of('N')[0].rc, win::RECT{21, 0, 22, 6}));
    // The mouse was released in row 6, so a painted top cell shows that the row of the release
    // plays no part in a column drag.
    EXPECT_EQ(table->GetCellColor(0, 21), static_cast<int>(win::RGB(255, 0, 0)));

    // A drag from the cells to a title sends nothing.
    window.reports.clear();
    Press(window, At(3, 3));
    Move(window, At(0, 3));
    Release(window, At(0, 3));
    EXPECT_TRUE(window.Of('N').empty());
}

TEST_F(CTimeTableFixture, CursorsAndFrozenPreviewWithShift)
{
    EXPECT_EQ(table->cursor().shape(), Qt::ArrowCursor);
    Press(window, At(2, 2));
    EXPECT_EQ(table->cursor().shape(), Qt::SizeAllCursor);
    Move(window, At(0, 6));
    EXPECT_EQ(table->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_TRUE(Same(table->Model().Preview(), win::RECT{}));
    Move(window, At(4, 5));
    EXPECT_EQ(table->cursor().shape(), Qt::SizeAllCursor);
    // A copy, so that the comparison after the move does not read the same live value twice.
    const win::RECT preview = table->Model().Preview();
    // A move with Shift held (as the window system delivers it) changes nothing.
    const QPoint local = At(7, 24) - table->pos();
    // The event goes straight to the control and therefore needs control coordinates: (511, 171)
    // less the position (10, 10) is (501, 161). A move has no button of its own, so the held left
    // button appears only in the set of pressed buttons.
    QMouseEvent shiftMove(QEvent::MouseMove, QPointF(local), QPointF(table->mapToGlobal(local)), Qt::NoButton,
                          Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(table, &shiftMove);
    EXPECT_TRUE(Same(table->Model().Preview(), preview));
    Release(window, At(7, 24));
    ASSERT_EQ(window.Of('N').size(), 1u);
    EXPECT_TRUE(Same(*window.Of('N')[0].rc, win::RECT{1, 1, 23, 6}));
}

TEST_F(CTimeTableFixture, CreationNeedsBothParts)
{
    CTimeTableCtrl failed;
    const win::RECT r{10, 10, 100, 100};
    EXPECT_FALSE(failed.Create(&r, &window, 5080, 30, 30, &picture, &part1, nullptr, kWhite, 7, 24));
    // A refused creation leaves the control as it was built: no parent, not created, and no grid,
    // so a colour query answers -1.
    EXPECT_EQ(failed.parentWidget(), nullptr);
    EXPECT_FALSE(failed.IsCreated());
    EXPECT_EQ(failed.GetCellColor(0, 0), -1);
}
