#pragma once

// The time-table grid apart from its window: R rows by C columns of coloured
// cells under a row of column titles and beside a column of row titles, the
// geometry in client pixels, the titles, the colours, and the drag that
// paints cells.
//
// Geometry: cell width w = (client width - H_w) / C and height
// h = (client height - H_h) / R in single precision; column edges start at
// H_w and grow by repeated single-precision addition of w, row edges from H_h
// by h, each edge truncated. Adjacent cells share edges; what the truncation
// leaves at the right or bottom belongs to no area. A grid of 0 rows or
// columns has no cells and no area to drag in.
//
// Drag kinds: 0 nowhere, 1 corner (the whole grid), 2 column titles (whole
// columns), 3 row titles (whole rows), 4 cells (a rectangle of cells). Rows
// and columns in the drag count from 1; the reported RECT counts from 0 and
// is inclusive (left = first column, top = first row).

#include "WinTypes.h"

#include <optional>
#include <string>
#include <vector>

struct tagTIMECELL {
    int nRow;
    int nCol;
    win::COLORREF crColor;
    win::RECT rc;
};

class CTimeTableModel {
public:
    enum EArea { AREA_NONE = 0, AREA_CORNER = 1, AREA_COLUMNS = 2, AREA_ROWS = 3, AREA_CELLS = 4 };
    enum class ECursor { Unchanged, Arrow, SizeAll, No };

    void Create(int clientWidth, int clientHeight, int headerWidth, int headerHeight, int rows, int columns,
                win::COLORREF initial);

    int Rows() const { return m_nRows; }
    int Columns() const { return m_nColumns; }
    // Table positions: row 0 holds the corner and the column titles, column
    // 0 the row titles; rows 1..R by columns 1..C are the grid.
    const tagTIMECELL& Cell(int row, int column) const;
    int ColumnEdge(int j) const { return m_vColumnEdges[static_cast<std::size_t>(j)]; }  // 0..C
    int RowEdge(int i) const { return m_vRowEdges[static_cast<std::size_t>(i)]; }        // 0..R
    const win::RECT& CornerArea() const { return m_rcCorner; }
    const win::RECT& ColumnArea() const { return m_rcColumns; }
    const win::RECT& RowArea() const { return m_rcRows; }
    const win::RECT& CellArea() const { return m_rcCells; }
    int HeaderWidth() const { return m_nHeaderWidth; }
    int HeaderHeight() const { return m_nHeaderHeight; }

    // Titles separated by '|': part n titles column (row) n + 1; missing
    // parts leave titles as they were, parts beyond the grid and the empty
    // part after a trailing bar are ignored.
    void SetHeaders(const std::string& columns, const std::string& rows);
    const std::string& ColumnTitle(int column) const { return m_vColumnTitles[static_cast<std::size_t>(column - 1)]; }
    const std::string& RowTitle(int row) const { return m_vRowTitles[static_cast<std::size_t>(row - 1)]; }

    // Grid cells counted from 0; -1 outside the grid. Writes outside are
    // ignored.
    int GetCellColor(int row, int column) const;
    void SetCellColor(int row, int column, win::COLORREF colour);
    void SetPaintColor(win::COLORREF colour) { m_crPaint = colour; }
    win::COLORREF GetPaintColor() const { return m_crPaint; }

    EArea AreaAt(int x, int y) const;
    // The column (row) under x (y), from 1; 0 outside the grid's span.
    int ColumnAt(int x) const;
    int RowAt(int y) const;

    // The drag. Press classifies the point; Move takes the key state
    // (MK_ bits): exactly MK_LBUTTON follows the pointer, none ends the drag,
    // anything else leaves the preview as it is. Release paints the cells the
    // drag covers and returns the RECT to report, or nothing.
    void Press(int x, int y);
    void Move(int x, int y, win::UINT keys);
    std::optional<win::RECT> Release(int x, int y);
    bool IsDragging() const { return m_bDragging; }
    int Kind() const { return m_nKind; }
    int StartRow() const { return m_nStartRow; }
    int StartColumn() const { return m_nStartColumn; }
    // The area filled with the paint colour while dragging (all zero: none).
    const win::RECT& Preview() const { return m_rcPreview; }
    ECursor CursorAt(int x, int y) const;

private:
    win::RECT ColumnsRect(int from, int to) const;
    win::RECT RowsRect(int from, int to) const;
    win::RECT CellsRect(int row1, int column1, int row2, int column2) const;
    void Paint(int row1, int column1, int row2, int column2);
    void EndDrag();

    win::COLORREF m_crPaint = win::RGB(255, 255, 255);
    win::RECT m_rcPreview{};
    bool m_bDragging = false;
    int m_nKind = 0;
    int m_nStartColumn = 0;
    int m_nStartRow = 0;
    int m_nEndColumn = 0;
    int m_nEndRow = 0;
    win::RECT m_rcCorner{}, m_rcColumns{}, m_rcRows{}, m_rcCells{};
    int m_nRows = 0;
    int m_nColumns = 0;
    int m_nHeaderWidth = 0;
    int m_nHeaderHeight = 0;
    std::vector<int> m_vColumnEdges{0};
    std::vector<int> m_vRowEdges{0};
    std::vector<std::string> m_vColumnTitles;
    std::vector<std::string> m_vRowTitles;
    std::vector<tagTIMECELL> m_vCells;  // (R + 1) x (C + 1), row by row
};
