/*
 * Holds the geometry and colours of a grid and turns a press, moves and a release into a painted
 * block of cells. Create cuts the client area into edges and builds the cells and the hit areas
 * from them. Press remembers the area and the cell where the drag began, Move recomputes the
 * preview from that start, and Release paints and reports. Inside, row 0 and column 0 are the
 * titles and grid cells count from 1, while the colour access and the report count from 0.
 */
#include "TimeTableModel.h"

#include "ControlDefs.h"

#include <algorithm>

namespace {

// Gives count + 1 edges, or just the start when there is nothing to divide, so back() is valid
// either way. The sum is cut to whole pixels, not the step, so fractions are not lost: start 30,
// total 50 and count 4 give a step of 12.5 and the edges 30, 42, 55, 67, 80.
std::vector<int> Edges(int start, int total, int count)
{
    std::vector<int> edges{start};
    if (count <= 0)
        return edges;
    const float step = static_cast<float>(total) / static_cast<float>(count);
    float edge = static_cast<float>(start);
    for (int k = 0; k < count; ++k) {
        edge += step;
        edges.push_back(static_cast<int>(edge));
    }
    return edges;
}

// The index k (1..n) with edges[k - 1] <= v < edges[k]; 0 when none.
int IndexAt(const std::vector<int>& edges, int v)
{
    for (std::size_t k = 1; k < edges.size(); ++k)
        if (v >= edges[k - 1] && v < edges[k])
            return static_cast<int>(k);
    return 0;
}

// Right and bottom are exclusive, so neighbours that share an edge do not both claim it, and an
// empty rectangle holds no point.
bool Inside(const win::RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

void CTimeTableModel::Create(int clientWidth, int clientHeight, int headerWidth, int headerHeight, int rows,
                             int columns, win::COLORREF initial)
{
    // Negative counts become 0, so the sizes below cannot wrap around.
    m_nRows = std::max(rows, 0);
    m_nColumns = std::max(columns, 0);
    m_nHeaderWidth = headerWidth;
    m_nHeaderHeight = headerHeight;
    m_vColumnEdges = Edges(headerWidth, clientWidth - headerWidth, m_nColumns);
    m_vRowEdges = Edges(headerHeight, clientHeight - headerHeight, m_nRows);
    m_vColumnTitles.assign(static_cast<std::size_t>(m_nColumns), std::string());
    m_vRowTitles.assign(static_cast<std::size_t>(m_nRows), std::string());
    m_vCells.clear();
    // Stored row by row with the title cells included; Cell, SetCellColor and Paint compute their
    // index from this order.
    for (int i = 0; i <= m_nRows; ++i)
        for (int j = 0; j <= m_nColumns; ++j) {
            win::RECT rc{};
            rc.left = j == 0 ? 0 : m_vColumnEdges[static_cast<std::size_t>(j - 1)];
            rc.right = j == 0 ? headerWidth : m_vColumnEdges[static_cast<std::size_t>(j)];
            rc.top = i == 0 ? 0 : m_vRowEdges[static_cast<std::size_t>(i - 1)];
            rc.bottom = i == 0 ? headerHeight : m_vRowEdges[static_cast<std::size_t>(i)];
            m_vCells.push_back(tagTIMECELL{i, j, initial, rc});
        }
    // Taken from the last edge and not from the client size, since rounding can leave the two a
    // pixel apart.
    const int gridRight = m_vColumnEdges.back();
    const int gridBottom = m_vRowEdges.back();
    m_rcCorner = win::RECT{0, 0, headerWidth, headerHeight};
    m_rcColumns = win::RECT{headerWidth, 0, gridRight, headerHeight};
    m_rcRows = win::RECT{0, headerHeight, headerWidth, gridBottom};
    m_rcCells = win::RECT{headerWidth, headerHeight, gridRight, gridBottom};
    if (m_nRows == 0 || m_nColumns == 0) {
        // No grid: nothing to press on but the corner, which paints nothing.
        m_rcColumns = m_rcRows = m_rcCells = win::RECT{};
    }
    // A drag under way holds indexes of the old grid, so it is dropped.
    EndDrag();
}

// Title cells are counted too: with 3 columns, row 2 and column 1 lead to index 2 * 4 + 1 = 9.
// There is no range check, so the caller must stay within the grid.
const tagTIMECELL& CTimeTableModel::Cell(int row, int column) const
{
    return m_vCells[static_cast<std::size_t>(row * (m_nColumns + 1) + column)];
}

// Walks from bar to bar: "Mon||Wed" gives three titles, the middle one empty. Surplus parts are
// dropped, and titles the text does not reach keep what they had.
void CTimeTableModel::SetHeaders(const std::string& columns, const std::string& rows)
{
    auto apply = [](const std::string& text, std::vector<std::string>& titles) {
        std::size_t start = 0;
        for (std::size_t n = 0; n < titles.size() && start < text.size(); ++n) {
            const std::size_t bar = text.find('|', start);
            titles[n] = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    };
    apply(columns, m_vColumnTitles);
    apply(rows, m_vRowTitles);
}

int CTimeTableModel::GetCellColor(int row, int column) const
{
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns)
        return -1;
    // Adding 1 to both steps over the title row and column.
    return static_cast<int>(Cell(row + 1, column + 1).crColor);
}

void CTimeTableModel::SetCellColor(int row, int column, win::COLORREF colour)
{
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns)
        return;
    m_vCells[static_cast<std::size_t>((row + 1) * (m_nColumns + 1) + column + 1)].crColor = colour;
}

// With no rows or no columns only the corner can still be hit, as Create empties the other three
// rectangles.
CTimeTableModel::EArea CTimeTableModel::AreaAt(int x, int y) const
{
    if (Inside(m_rcCorner, x, y))
        return AREA_CORNER;
    if (Inside(m_rcColumns, x, y))
        return AREA_COLUMNS;
    if (Inside(m_rcRows, x, y))
        return AREA_ROWS;
    if (Inside(m_rcCells, x, y))
        return AREA_CELLS;
    return AREA_NONE;
}

// Gives 0 left of the first column or past the last edge; ColumnsRect turns that into an empty
// rectangle.
int CTimeTableModel::ColumnAt(int x) const
{
    return IndexAt(m_vColumnEdges, x);
}

int CTimeTableModel::RowAt(int y) const
{
    return IndexAt(m_vRowEdges, y);
}

// Takes the two columns in either order, so a drag to the left works like one to the right. The
// strip has the full height of the cells, without the title row.
win::RECT CTimeTableModel::ColumnsRect(int from, int to) const
{
    const int a = std::min(from, to), b = std::max(from, to);
    if (a < 1 || b > m_nColumns)
        return win::RECT{};
    return win::RECT{ColumnEdge(a - 1), m_rcCells.top, ColumnEdge(b), m_rcCells.bottom};
}

win::RECT CTimeTableModel::RowsRect(int from, int to) const
{
    const int a = std::min(from, to), b = std::max(from, to);
    if (a < 1 || b > m_nRows)
        return win::RECT{};
    return win::RECT{m_rcCells.left, RowEdge(a - 1), m_rcCells.right, RowEdge(b)};
}

// The block is where the column strip and the row strip cross; if either is empty, so is the
// result.
win::RECT CTimeTableModel::CellsRect(int row1, int column1, int row2, int column2) const
{
    const win::RECT columns = ColumnsRect(column1, column2);
    const win::RECT rows = RowsRect(row1, row2);
    if (columns.right <= columns.left || rows.bottom <= rows.top)
        return win::RECT{};
    return win::RECT{columns.left, rows.top, columns.right, rows.bottom};
}

// Starts a drag even outside the grid, but then there is no preview and the release paints
// nothing. The area found here stays the kind of the drag until it ends, wherever the mouse goes.
void CTimeTableModel::Press(int x, int y)
{
    m_bDragging = true;
    m_rcPreview = win::RECT{};
    m_nKind = AreaAt(x, y);
    m_nStartColumn = m_nStartRow = 0;
    switch (m_nKind) {
    // The corner stands for the whole grid.
    case AREA_CORNER: m_rcPreview = m_rcCells; break;
    case AREA_COLUMNS:
        m_nStartColumn = ColumnAt(x);
        m_rcPreview = ColumnsRect(m_nStartColumn, m_nStartColumn);
        break;
    case AREA_ROWS:
        m_nStartRow = RowAt(y);
        m_rcPreview = RowsRect(m_nStartRow, m_nStartRow);
        break;
    case AREA_CELLS:
        m_nStartColumn = ColumnAt(x);
        m_nStartRow = RowAt(y);
        m_rcPreview = CellsRect(m_nStartRow, m_nStartColumn, m_nStartRow, m_nStartColumn);
        break;
    default: break;
    }
}

// The preview is worked out afresh from the start cell each time, so moving back shrinks it again.
// Outside the grid the last preview stays.
void CTimeTableModel::Move(int x, int y, win::UINT keys)
{
    if (keys == 0) {
        // The button went up somewhere we did not see: the drag is over.
        m_bDragging = false;
        m_nKind = 0;
        m_nStartColumn = m_nStartRow = m_nEndColumn = m_nEndRow = 0;
        return;
    }
    // Another button, or Shift or Ctrl, freezes the preview but does not end the drag.
    if (keys != MK_LBUTTON)
        return;
    switch (AreaAt(x, y)) {
    case AREA_CORNER: m_rcPreview = m_nKind == AREA_CORNER ? m_rcCells : win::RECT{}; break;
    case AREA_COLUMNS:
        // Over a title strip of another kind the preview is emptied, as a release there paints
        // nothing.
        m_rcPreview = m_nKind == AREA_COLUMNS ? ColumnsRect(m_nStartColumn, ColumnAt(x)) : win::RECT{};
        break;
    case AREA_ROWS: m_rcPreview = m_nKind == AREA_ROWS ? RowsRect(m_nStartRow, RowAt(y)) : win::RECT{}; break;
    case AREA_CELLS:
        // Inside the cells the kind of the drag decides: one begun on the column titles still
        // takes whole columns, one begun on the row titles whole rows.
        switch (m_nKind) {
        case AREA_CORNER: m_rcPreview = m_rcCells; break;
        case AREA_COLUMNS: m_rcPreview = ColumnsRect(m_nStartColumn, ColumnAt(x)); break;
        case AREA_ROWS: m_rcPreview = RowsRect(m_nStartRow, RowAt(y)); break;
        case AREA_CELLS: m_rcPreview = CellsRect(m_nStartRow, m_nStartColumn, RowAt(y), ColumnAt(x)); break;
        default: break;
        }
        break;
    default: break;
    }
}

// Corners are inclusive, in either order, and count from 1; an index of 0 would colour title
// cells. Nothing is checked here, so Release has to pass valid indexes.
void CTimeTableModel::Paint(int row1, int column1, int row2, int column2)
{
    for (int i = std::min(row1, row2); i <= std::max(row1, row2); ++i)
        for (int j = std::min(column1, column2); j <= std::max(column1, column2); ++j)
            m_vCells[static_cast<std::size_t>(i * (m_nColumns + 1) + j)].crColor = m_crPaint;
}

void CTimeTableModel::EndDrag()
{
    m_bDragging = false;
    m_nKind = 0;
    m_nStartColumn = m_nStartRow = m_nEndColumn = m_nEndRow = 0;
    m_rcPreview = win::RECT{};
}

// A drag begun on titles may end on the same titles or in the cells, one begun in the cells only
// in the cells. Any other release paints nothing and gives an empty result.
std::optional<win::RECT> CTimeTableModel::Release(int x, int y)
{
    m_bDragging = false;
    std::optional<win::RECT> report;
    const EArea area = AreaAt(x, y);
    const int kind = m_nKind;
    // Without a grid the reported last row or column would be -1.
    if (m_nRows > 0 && m_nColumns > 0) {
        if (kind == AREA_CORNER && (area == AREA_CORNER || area == AREA_CELLS)) {
            Paint(1, 1, m_nRows, m_nColumns);
            report = win::RECT{0, 0, m_nColumns - 1, m_nRows - 1};
        } else if (kind == AREA_COLUMNS && (area == AREA_COLUMNS || area == AREA_CELLS) && m_nStartColumn > 0) {
            // Cannot be 0 here: both accepted areas run from the first column edge to the last.
            m_nEndColumn = ColumnAt(x);
            const int a = std::min(m_nStartColumn, m_nEndColumn), b = std::max(m_nStartColumn, m_nEndColumn);
            Paint(1, a, m_nRows, b);
            report = win::RECT{a - 1, 0, b - 1, m_nRows - 1};
        } else if (kind == AREA_ROWS && (area == AREA_ROWS || area == AREA_CELLS) && m_nStartRow > 0) {
            // Not 0, for the same reason as the column above.
            m_nEndRow = RowAt(y);
            const int a = std::min(m_nStartRow, m_nEndRow), b = std::max(m_nStartRow, m_nEndRow);
            Paint(a, 1, b, m_nColumns);
            report = win::RECT{0, a - 1, m_nColumns - 1, b - 1};
        } else if (kind == AREA_CELLS && area == AREA_CELLS && m_nStartRow > 0 && m_nStartColumn > 0) {
            m_nEndColumn = ColumnAt(x);
            m_nEndRow = RowAt(y);
            const int c1 = std::min(m_nStartColumn, m_nEndColumn), c2 = std::max(m_nStartColumn, m_nEndColumn);
            const int r1 = std::min(m_nStartRow, m_nEndRow), r2 = std::max(m_nStartRow, m_nEndRow);
            Paint(r1, c1, r2, c2);
            // Columns go to left and right, rows to top and bottom, each less 1. From row 3,
            // column 5 to row 1, column 2 the report is 1, 0, 4, 2.
            report = win::RECT{c1 - 1, r1 - 1, c2 - 1, r2 - 1};
        }
    }
    // Comes last, because it clears the start indexes used above.
    EndDrag();
    return report;
}

// Compares the area under the mouse with the one where the drag began. After Release there is no
// drag, so the arrow comes back.
CTimeTableModel::ECursor CTimeTableModel::CursorAt(int x, int y) const
{
    if (!m_bDragging)
        return ECursor::Arrow;
    const EArea area = AreaAt(x, y);
    if (area == AREA_NONE)
        return ECursor::Unchanged;
    return area == m_nKind ? ECursor::SizeAll : ECursor::No;
}
