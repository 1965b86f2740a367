#pragma once

// One row of recording cells: 24 hours of one camera, or the 60 minutes of
// the chosen hour. A marked cell shows the colour of its record kind; a click
// on a marked cell selects it and tells the parent window (10025 for an hour,
// 10026 for a minute) with the row index and the cell.
//
// Cells and the drawing surface may be changed from any thread (the search
// callback fills the minute row); painting copies the surface on the window
// thread. A lock of the row's own keeps the two apart.

#include "WinTypes.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <mutex>
#include <vector>

inline constexpr win::UINT WM_TIMEROW_HOURCLICK = 10025;
inline constexpr win::UINT WM_TIMEROW_MINUTECLICK = 10026;

class CTimeTableRow : public QWidget {
public:
    enum { KIND_HOUR = 0, KIND_MINUTE = 1 };
    // (message, row index, cell), on the window thread.
    using Notify = std::function<void(win::UINT message, int row, int cell)>;

    explicit CTimeTableRow(QWidget* parent = nullptr);

    // The colour of a table byte's record kind (16 and more count as minus 16).
    static win::COLORREF KindColour(int kind);
    // Cell i of a row W pixels wide: x from trunc(i*d)+1 to trunc((i+1)*d)-1
    // with d = (W+1)/cells; top+1 to bottom-1.
    static win::RECT CellRect(int width, int height, int cells, int i);
    static int CellAt(int width, int cells, int x);
    // The x of grid line i, kept inside the row.
    static int GridX(int width, int cells, int i);

    void Setup(int kind, int rowIndex, int cellCount, win::COLORREF back, win::COLORREF selection, int labels);
    void ClearCells();
    void RedrawMarked();
    void SetCellKind(int cell, int kind);
    void PaintCellOwn(int cell);
    void PaintCellSelected(int cell);
    void SetSelection(int cell);
    void ReleaseSurface();
    // Asks for a paint; safe from any thread.
    void Repaint();

    void SetNotify(Notify notify) { m_notify = std::move(notify); }

    int Kind() const { return m_nKind; }
    int Selection() const;
    bool HasData() const;
    bool IsMarked(int cell) const;
    win::COLORREF CellColour(int cell) const;
    // A copy of the drawing surface (empty before the first paint or Setup).
    QImage Surface() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ValidCell(int cell) const { return cell >= 0 && cell < m_nCells; }
    void EnsureSurfaceLocked();
    void DrawGridLocked();
    void PaintCellLocked(int cell, win::COLORREF colour);

    mutable std::mutex m_mutex;
    int m_nKind = KIND_HOUR;
    int m_nRow = 0;
    int m_nCells = 0;
    float m_fCells = 0.0f;
    std::vector<win::COLORREF> m_colours;
    std::vector<int> m_marked;
    bool m_bHasData = false;
    int m_nSelection = -1;
    win::COLORREF m_crBack = 0x9B9B9B;
    win::COLORREF m_crSelection = 0x0000FF;
    int m_nLabels = 0;
    bool m_bSetup = false;
    QImage m_surface;
    Notify m_notify;
};
