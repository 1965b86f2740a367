/*
 * Draws a pie of coloured percentages as a widget, leaving the arithmetic to the piechart
 * functions. Create stores the geometry from which AddSegment and SetSegment work out each
 * segment's edge points, so it has to come before them. A change that succeeds asks for a repaint,
 * and paintEvent turns the stored points into Qt arcs.
 */
#include "PieChart.h"

#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QPainter>

#include <cmath>

namespace {

// The angle of the radial from the ellipse's centre through a point, as
// Qt's arcs count it (sixteenths of a degree, counter-clockwise from three
// o'clock, in the ellipse's own parameter).
double RadialAngle(const QRectF& box, const win::POINT& p)
{
    // Dividing by the half axes turns the point into the ellipse's parameter: in a 200 by 100 box,
    // 50 right and 25 above the centre gives 45 degrees. The 0.5 minimum prevents division by
    // zero.
    const QPointF c = box.center();
    const double a = std::max(box.width() / 2.0, 0.5);
    const double b = std::max(box.height() / 2.0, 0.5);
    double degrees = std::atan2(-(p.y - c.y()) / b, (p.x - c.x()) / a) * 180.0 / M_PI;
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

// Pie(rect, radial1, radial2): the part swept counter-clockwise from the
// first radial to the second; a full ellipse when they coincide.
void Pie(QPainter& painter, const win::RECT& rect, const win::POINT& from, const win::POINT& to,
         win::COLORREF colour)
{
    const QRectF box(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1);
    const double start = RadialAngle(box, from);
    double span = RadialAngle(box, to) - start;
    // From 350 to 80 degrees the difference is -270, which becomes a span of 90; coinciding
    // radials give 0, which becomes 360.
    while (span <= 0.0)
        span += 360.0;
    painter.setBrush(gdi::ToQColor(colour));
    // drawPie would add radius lines to a full ellipse.
    if (std::abs(span - 360.0) < 1e-9)
        painter.drawEllipse(box);
    else
        painter.drawPie(box, static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

} // namespace

CPieChart::CPieChart(QWidget* parent) : QWidget(parent) {}

CPieChart::~CPieChart() = default;

win::BOOL CPieChart::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    // Must follow setGeometry, because it reads the new size.
    m_geometry = piechart::Geometry(gdi::FromQRect(QRect(QPoint(0, 0), size())));
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

int CPieChart::AddSegment(int percent, win::COLORREF colour)
{
    const int index = piechart::AddSegment(m_arrSegments, percent, colour, m_geometry);
    if (index >= 0)
        update();
    return index;
}

win::BOOL CPieChart::SetSegment(int n, int percent)
{
    const win::BOOL done = piechart::SetSegment(m_arrSegments, n, percent, m_geometry);
    if (done)
        update();
    return done;
}

void CPieChart::paintEvent(QPaintEvent*)
{
    m_geometry = piechart::Geometry(gdi::FromQRect(QRect(QPoint(0, 0), size())));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1));
    int sum = 0;
    for (const tagPIESEGMENT& s : m_arrSegments) {
        sum += s.nPercent;
        // A segment of 0 % starts and ends at the same point, which Pie would draw as a full
        // ellipse. End comes before start because segments run clockwise and Pie sweeps
        // counter-clockwise.
        if (s.nPercent != 0)
            Pie(painter, m_geometry.rc, s.ptEnd, s.ptStart, s.crColor);
    }
    // If all segments are 0 %, the two points coincide and the rest colour fills the whole
    // ellipse.
    if (!m_arrSegments.empty() && sum < 100)
        Pie(painter, m_geometry.rc, m_arrSegments.front().ptStart, m_arrSegments.back().ptEnd, m_crRest);
}
