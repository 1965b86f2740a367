#pragma once

// The month calendar of the search client: days with recordings in red, the
// picked day framed in white, "<<" and ">>" to page through months. Paging
// tells the parent the new month (2075); releasing the button over a day
// tells it that day was picked (2074).

#include "WinTypes.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

inline constexpr win::UINT WM_CALENDAR_DAYCLICK = 2074;
inline constexpr win::UINT WM_CALENDAR_MONTHCHANGE = 2075;

class CSearchCalendar : public QWidget {
public:
    // (message, wparam, lparam) on the window thread.
    using Notify = std::function<void(win::UINT message, int wparam, int lparam)>;

    explicit CSearchCalendar(QWidget* parent = nullptr);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month /* 1..12 */);
    // 0 Sunday .. 6 Saturday, from the Julian day number.
    static int Weekday(int year, int month, int day);
    // Cell (row 0..5, column 0..6) of the day grid, W x H client.
    static win::RECT CellRect(int width, int height, int row, int column);

    // The low byte of each of the 32 ints, index 0 = day 1.
    void SetDayFlags(const int flags[32]);
    void SetNotify(Notify notify) { m_notify = std::move(notify); }
    // Sets the shown month (1..12) without telling the parent.
    void SetMonth(int year, int month);

    int Year() const { return m_nYear; }
    int Month() const { return m_nMonth + 1; }
    int SelectedDay() const { return m_nSelected; } // 0-based, -1 none
    QString Title() const;
    win::RECT DayRect(int day) const; // 0-based, as last painted
    win::RECT BackRect() const { return m_back; }
    win::RECT ForwardRect() const { return m_forward; }

    // Paging as "<<" and ">>" do.
    void PageBack();
    void PageForward();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Render();
    void AfterPaging();

    int m_nYear;
    int m_nMonth; // 0..11
    int m_nSelected = -1;
    unsigned char m_flags[32] = {};
    std::vector<win::RECT> m_dayRects;
    win::RECT m_back{};
    win::RECT m_forward{};
    QImage m_surface;
    Notify m_notify;
};
