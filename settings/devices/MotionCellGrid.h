#pragma once

// The detector's cells laid onto the preview window's client area: the
// rectangle of every 4 x 4-pixel cell in window coordinates, used to snap the
// user's zone and mask drawings to cells and to outline cells with motion.

#include "WinTypes.h"

#include <vector>

class CMotionCellGrid {
public:
    CMotionCellGrid() = default;
    virtual ~CMotionCellGrid() = default;

    // Builds the cell table; FALSE (no table) when columns x rows / 8 + 1
    // reaches 4096, i.e. from 32,760 cells on.
    win::BOOL Init(const win::RECT* area, int width, int height, int columns, int rows);
    // The cell's rectangle; null without a table or outside it.
    const win::RECT* GetCell(int column, int row) const;
    // The first cell containing (x, y) (right and bottom exclusive) gives its
    // top-left or bottom-right corner; `out` stays as it was otherwise.
    void SnapPoint(int x, int y, int out[2], win::BOOL topLeft) const;

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    bool HasTable() const { return !m_cells.empty(); }

private:
    win::RECT m_rcArea{};
    int m_nColumns = 0;
    int m_nRows = 0;
    std::vector<win::RECT> m_cells;
};
