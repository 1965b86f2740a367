#pragma once

// An ellipse filling the window, divided into coloured segments given in
// whole percent, clockwise from twelve o'clock; what the segments leave of
// 100 % is drawn in the rest colour. The parent's background stays visible
// around the ellipse.

#include "PieChartModel.h"
#include "WinTypes.h"

#include <QWidget>

#include <vector>

class CPieChart : public QWidget {
    Q_OBJECT
public:
    explicit CPieChart(QWidget* parent = nullptr);
    ~CPieChart() override;

    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id);
    // -1 when the sum would pass 100, else the new segment's index.
    int AddSegment(int percent, win::COLORREF colour);
    // n counts from 1.
    win::BOOL SetSegment(int n, int percent);
    void SetRestColor(win::COLORREF colour) { m_crRest = colour; }
    win::COLORREF GetRestColor() const { return m_crRest; }
    const std::vector<tagPIESEGMENT>& GetSegments() const { return m_arrSegments; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<tagPIESEGMENT> m_arrSegments;
    win::COLORREF m_crRest = win::RGB(255, 255, 255);
    piechart::tagPIEGEOMETRY m_geometry{};
};
