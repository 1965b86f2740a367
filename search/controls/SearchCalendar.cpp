/*
 * Draws a month as a grid of six weeks and turns mouse presses into paging or a picked day. Render
 * paints everything into m_surface and at the same time records the rectangles of the arrows and
 * days, which the mouse handlers then test; what can be clicked is therefore what was last
 * rendered. The month is held as 0 to 11 and the selected day from 0, while the public functions
 * take and return months as 1 to 12. Paging and releasing the button over a day report through
 * m_notify; SetMonth does not.
 */
#include "SearchCalendar.h"

#include "Gdi.h"
#include "System.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. For 1 January 2024 that is jy 2023 and jm 14: 738900 + 428 + 1 +
// 1720995 = 2460324, and the century correction of -13 gives 2460311.
long JulianDay(int year, int month, int day)
{
    int jy = year;
    int jm = month + 1;
    if (month <= 2) {
        jy = year - 1;
        jm = month + 13;
    }
    long jdn = static_cast<long>(std::floor(365.25 * jy)) + static_cast<long>(std::floor(30.6001 * jm)) + day
        + 1720995;
    // The limit is 15 October 1582, the first Gregorian day: 15 + 31 * (10 + 12 * 1582) = 588829.
    // Earlier dates stay in the Julian calendar and get no century correction.
    if (day + 31L * (month + 12L * year) >= 588829) {
        long a = static_cast<long>(std::floor(jy / 100.0));
        jdn += 2 - a + static_cast<long>(std::floor(a / 4.0));
    }
    return jdn;
}

bool Inside(const win::RECT& r, int x, int y)
{
    return gdi::PtInRect(r, x, y);
}

} // namespace

bool CSearchCalendar::IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CSearchCalendar::DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range has no days, which also keeps the table index within 0 to 11.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int CSearchCalendar::Weekday(int year, int month, int day)
{
    // Day number 0 was a Monday, so adding 1 makes Sunday 0. 1 January 2024: (2460311 + 1) % 7 =
    // 1, a Monday.
    return static_cast<int>((JulianDay(year, month, day) + 1) % 7);
}

// The top 50 pixels are kept for the title and day names. What the division leaves over is split
// between both edges: at 200 x 200 a cell is 28 x 25 and the left margin 2, so row 1, column 2 is
// 58, 75 to 86, 100.
win::RECT CSearchCalendar::CellRect(int width, int height, int row, int column)
{
    const int cw = width / 7;
    const int rh = (height - 50) / 6;
    const int ox = (width % 7) / 2;
    const int oy = ((height - 50) % 6) / 2;
    const int x = ox + column * cw;
    const int y = oy + 50 + row * rh;
    return win::RECT{x, y, x + cw, y + rh};
}

CSearchCalendar::CSearchCalendar(QWidget* parent) : QWidget(parent)
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    m_nYear = now.wYear;
    // The system month runs from 1, m_nMonth from 0.
    m_nMonth = now.wMonth - 1;
    // Render fills the whole surface, so Qt need not erase the background first, which avoids
    // flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSearchCalendar::SetDayFlags(const int flags[32])
{
    // Only the low byte counts: a value of 256 is stored as 0, a day without the red mark.
    for (int i = 0; i < 32; ++i)
        m_flags[i] = static_cast<unsigned char>(flags[i] & 0xFF);
    update();
}

void CSearchCalendar::SetMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return;
    m_nYear = year;
    m_nMonth = month - 1;
    // Keeps the selection within the new month: with the 31st picked (index 30), changing to a
    // month of 30 days selects the 1st. No selection, -1, stays as it is.
    if (m_nSelected >= DaysInMonth(m_nYear, Month()))
        m_nSelected = 0;
    update();
}

QString CSearchCalendar::Title() const
{
    char title[32];
    std::snprintf(title, sizeof(title), "%04d. %02d", m_nYear, m_nMonth + 1);
    return QString::fromLatin1(title);
}

// Gives an empty rectangle for a day outside the month, and for any day before the first Render.
win::RECT CSearchCalendar::DayRect(int day) const
{
    return day >= 0 && day < static_cast<int>(m_dayRects.size()) ? m_dayRects[static_cast<std::size_t>(day)]
                                                                 : win::RECT{};
}

// Rebuilds the picture from the current month, flags and selection on each call, so a change of
// state needs no more than update().
void CSearchCalendar::Render()
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    if (m_surface.size() != size())
        m_surface = QImage(size(), QImage::Format_RGB32);
    m_surface.fill(Qt::black);
    QPainter p(&m_surface);
    const QColor white(255, 255, 255);
    const QColor yellow(255, 255, 0);
    const win::UINT centred = gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE;

    // Header: the title over columns 1-3, "<<" in column 4, ">>" in column 5.
    {
        const int cw = w / 7;
        const int rh = h / 6;
        const int ox = (w % 7) / 2;
        const int oy = (h % 6) / 2;
        p.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", 20, win::FW_BOLD)));
        win::RECT title{ox + cw, oy, ox + 4 * cw, oy + rh};
        p.fillRect(gdi::ToQRect(title), Qt::black);
        p.setPen(white);
        gdi::DrawText(p, Title(), &title, centred);
        m_back = win::RECT{ox + 4 * cw, oy, ox + 5 * cw, oy + rh};
        m_forward = win::RECT{ox + 5 * cw, oy, ox + 6 * cw, oy + rh};
        p.setPen(yellow);
        win::RECT r = m_back;
        gdi::DrawText(p, QStringLiteral("<<"), &r, centred);
        r = m_forward;
        gdi::DrawText(p, QStringLiteral(">>"), &r, centred);
    }

    // Day names, then the days.
    p.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", 11, win::FW_NORMAL)));
    static const char* names[7] = {"S", "M", "T", "W", "T", "F", "S"};
    const int rowHeight = (h - 50) / 6;
    const int oy = ((h - 50) % 6) / 2;
    for (int c = 0; c < 7; ++c) {
        win::RECT cell = CellRect(w, h, 0, c);
        cell.top = oy + 30;
        cell.bottom = cell.top + rowHeight;
        p.setPen(white);
        gdi::DrawText(p, QString::fromLatin1(names[c]), &cell, centred);
    }
    const int days = DaysInMonth(m_nYear, m_nMonth + 1);
    const int first = Weekday(m_nYear, m_nMonth + 1, 1);
    // Sized to the month, so the vector's index is the zero-based day, and rectangles of a longer
    // month before it are dropped.
    m_dayRects.assign(static_cast<std::size_t>(days), win::RECT{});
    // Six rows of seven are always enough: at most 6 empty slots before the 1st plus 31 days make
    // 37. Unused slots are still filled black.
    for (int slot = 0; slot < 42; ++slot) {
        win::RECT cell = CellRect(w, h, slot / 7, slot % 7);
        cell = win::RECT{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
        p.fillRect(gdi::ToQRect(cell), Qt::black);
        // If the 1st is a Wednesday, first is 3: slot 3 is day 0, and slots 0 to 2 fall below zero
        // and stay blank.
        const int day = slot - first;
        if (day < 0 || day >= days)
            continue;
        if (day == m_nSelected) {
            // The white frame is a white fill with a black one inside it, one pixel smaller on
            // each side.
            p.fillRect(gdi::ToQRect(cell), white);
            win::RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
            p.fillRect(gdi::ToQRect(inner), Qt::black);
        }
        char number[8];
        std::snprintf(number, sizeof(number), "%2d", day + 1);
        p.setPen(m_flags[day] ? QColor(255, 0, 0) : white);
        win::RECT text = cell;
        gdi::DrawText(p, QString::fromLatin1(number), &text, centred);
        m_dayRects[static_cast<std::size_t>(day)] = cell;
    }
}

void CSearchCalendar::paintEvent(QPaintEvent*)
{
    Render();
    QPainter p(this);
    p.drawImage(0, 0, m_surface);
}

void CSearchCalendar::AfterPaging()
{
    if (m_nSelected >= DaysInMonth(m_nYear, m_nMonth + 1))
        m_nSelected = 0;
    // Rendering before the notification gives the receiver the new month's rectangles from DayRect
    // at once, not only after the next paint.
    Render();
    update();
    if (m_notify)
        m_notify(WM_CALENDAR_MONTHCHANGE, m_nYear, m_nMonth + 1);
}

void CSearchCalendar::PageBack()
{
    // Stepping back from January (0) gives -1, which becomes December (11) of the year before.
    if (--m_nMonth < 0) {
        m_nMonth = 11;
        --m_nYear;
    }
    AfterPaging();
}

void CSearchCalendar::PageForward()
{
    if (++m_nMonth > 11) {
        m_nMonth = 0;
        ++m_nYear;
    }
    AfterPaging();
}

void CSearchCalendar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press may arrive before the first paint, when no rectangles are recorded yet.
    if (m_dayRects.empty())
        Render();
    const QPoint pt = event->position().toPoint();
    // The arrows are tested before the days, so they win where a tall header reaches into the day
    // grid.
    if (Inside(m_back, pt.x(), pt.y())) {
        PageBack();
        return;
    }
    if (Inside(m_forward, pt.x(), pt.y())) {
        PageForward();
        return;
    }
    for (std::size_t d = 0; d < m_dayRects.size(); ++d) {
        if (Inside(m_dayRects[d], pt.x(), pt.y())) {
            m_nSelected = static_cast<int>(d);
            update();
            return;
        }
    }
}

void CSearchCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    for (const win::RECT& r : m_dayRects) {
        if (Inside(r, pt.x(), pt.y())) {
            // The message carries no day; the receiver reads it from SelectedDay, which the press
            // has set.
            if (m_notify)
                m_notify(WM_CALENDAR_DAYCLICK, 0, 0);
            return;
        }
    }
}
