#pragma once

// The time-table grid of the schedules (camera recording schedules, the
// holiday hours, the relay schedule): R rows by C columns of coloured cells
// with a title row and a title column drawn over the two pictures of control
// kind 12. The user paints cells by dragging: everything inside the dragged
// rectangle takes the paint colour, and the parent is told which cells, by
// OnNotify(id, NM_SKINACTION, RECT*) with the cells counted from 0 and
// inclusive. The cells are painted before the notification arrives.
//
// The window has a one-pixel border; the grid lies in the client area inside
// it. All drawing goes to a back buffer that a paint copies in one piece.

#include "TimeTableModel.h"
#include "WinTypes.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <string>

class CTimeTableCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTimeTableCtrl(QWidget* parent = nullptr);
    ~CTimeTableCtrl() override;

    // Fails at once, creating nothing, when a picture part is null. The
    // header sizes come from the item's two values, else 30 and 30.
    win::BOOL Create(const win::RECT* rect, QWidget* parent, win::UINT id, int headerWidth, int headerHeight,
                     const QImage* skin, const win::RECT* headerRowPart, const win::RECT* headerColumnPart,
                     win::COLORREF initial, int rows, int columns);
    // Titles separated by '|'.
    win::BOOL SetHeaders(const char* columns, const char* rows);
    void SetPaintColor(win::COLORREF colour) { m_model.SetPaintColor(colour); }
    // Grid cells counted from 0; GetCellColor gives -1 outside the grid.
    int GetCellColor(int row, int column) const { return m_model.GetCellColor(row, column); }
    void SetCellColor(int row, int column, win::COLORREF colour) { m_model.SetCellColor(row, column, colour); }
    void Redraw() { Render(); }
    void SetFont(const QFont* font, win::BOOL redraw);
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw);

    const CTimeTableModel& Model() const { return m_model; }
    bool IsCreated() const { return m_nState == 2; }
    // The client area's origin inside the window (the border).
    static constexpr int BORDER = 1;

signals:
    void Painted(int id, win::RECT cells);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Render();
    void UpdateCursor(int x, int y);
    QFont CurrentFont() const;

    CTimeTableModel m_model;
    const QFont* m_pFont = nullptr;
    QFont m_fontOwn;
    QImage m_imgHeaderRow;
    QImage m_imgHeaderColumn;
    win::RECT m_rcClient{};
    QImage m_imgBuffer;
    int m_nState = 1;
};
