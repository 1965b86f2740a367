/*
 * Divides a rectangle into columns x rows cells with whole-pixel edges and finds them by index or
 * by point. Init fills the row-by-row table that GetCell and SnapPoint read; until it succeeds,
 * GetCell returns null and SnapPoint leaves its output alone.
 */
#include "MotionCellGrid.h"

win::BOOL CMotionCellGrid::Init(const win::RECT* area, int width, int height, int columns, int rows)
{
    (void)width;
    (void)height;
    // Dropped before the checks, so a refused call leaves no old table behind.
    m_cells.clear();
    m_nColumns = 0;
    m_nRows = 0;
    if (!area || columns <= 0 || rows <= 0)
        return win::FALSE;
    // Widened before multiplying, so large counts cannot overflow int.
    if (static_cast<long long>(columns) * rows / 8 + 1 >= 4096)
        return win::FALSE;
    m_rcArea = *area;
    m_nColumns = columns;
    m_nRows = rows;
    // Single precision as the recorder computes it, so snapped zones match.
    const float w = static_cast<float>(area->right - area->left) / static_cast<float>(columns);
    const float h = static_cast<float>(area->bottom - area->top) / static_cast<float>(rows);
    m_cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            win::RECT& cell = m_cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                      static_cast<std::size_t>(c)];
            // Each edge is computed from the area's start and cut to a whole pixel, so rounding
            // does not add up and neighbours share edges: 10 pixels from 0 in 4 columns give 0, 2,
            // 5, 7, 10.
            cell.left = static_cast<win::LONG>(static_cast<float>(area->left) + static_cast<float>(c) * w);
            cell.top = static_cast<win::LONG>(static_cast<float>(area->top) + static_cast<float>(r) * h);
            // The last column ends exactly on the area's edge, whatever the float product would
            // give.
            cell.right = c == columns - 1 ? area->right
                                          : static_cast<win::LONG>(static_cast<float>(area->left) +
                                                                   static_cast<float>(c + 1) * w);
            cell.bottom = r == rows - 1 ? area->bottom
                                        : static_cast<win::LONG>(static_cast<float>(area->top) +
                                                                 static_cast<float>(r + 1) * h);
        }
    return win::TRUE;
}

const win::RECT* CMotionCellGrid::GetCell(int column, int row) const
{
    if (m_cells.empty() || column < 0 || row < 0 || column >= m_nColumns || row >= m_nRows)
        return nullptr;
    return &m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nColumns) +
                    static_cast<std::size_t>(column)];
}

void CMotionCellGrid::SnapPoint(int x, int y, int out[2], win::BOOL topLeft) const
{
    if (!out)
        return;
    for (const win::RECT& cell : m_cells)
        if (cell.left <= x && x < cell.right && cell.top <= y && y < cell.bottom) {
            // In a cell from 5 to 7, x = 6 gives 5 or 7; 7 already belongs to the next cell.
            out[0] = topLeft ? cell.left : cell.right;
            out[1] = topLeft ? cell.top : cell.bottom;
            return;
        }
}
