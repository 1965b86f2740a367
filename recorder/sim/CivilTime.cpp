/*
 * Converts civil dates and times to milliseconds counted from 1970-01-01 00:00 and back, without
 * applying any zone. Both directions go through a day number, which also gives the weekday. The
 * current time is UTC put through the same conversion, plus a zone offset that each thread caches
 * for itself.
 */
#include "CivilTime.h"

#include "System.h"

#include <climits>
#include <cmath>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end of its year and one formula
    // covers the month starts. 1970-01-01 becomes day 306 of year 1969.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

} // namespace

std::int64_t CivilToMs(const tagFRAME_TIME& t)
{
    const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 + t.wMilliSecond;
}

std::int64_t CivilToMs(const win::SYSTEMTIME& t)
{
    return CivilToMs(FrameTimeFromSystemTime(t));
}

tagFRAME_TIME MsToCivil(std::int64_t ms)
{
    std::int64_t days = ms / 86400000;
    std::int64_t rest = ms % 86400000;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest; borrowing a day
    // turns -1 ms into 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    tagFRAME_TIME t{};
    t.wYear = static_cast<win::WORD>(y);
    t.wMonth = static_cast<win::WORD>(m);
    t.wDay = static_cast<win::WORD>(d);
    t.wHour = static_cast<win::WORD>(rest / 3600000);
    t.wMinute = static_cast<win::WORD>(rest / 60000 % 60);
    t.wSecond = static_cast<win::WORD>(rest / 1000 % 60);
    t.wMilliSecond = static_cast<win::WORD>(rest % 1000);
    return t;
}

int DayOfWeek(int year, int month, int day)
{
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The remainder is negative for days before 1970, so 7 is added before the last modulo: day -1
    // gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
}

std::int64_t NowCivilMs()
{
    // The zone's offset is looked up again once a second, not for every
    // picture sent: each lookup reads the zone file's status.
    thread_local std::int64_t s_llCheckedSecond = INT64_MIN;
    thread_local std::int64_t s_llOffsetMs = 0;
    win::SYSTEMTIME utc{};
    win::GetSystemTime(&utc);
    const std::int64_t utcMs = CivilToMs(utc);
    const std::int64_t second = utcMs / 1000;
    // A clock set backwards also changes the second, so it refreshes the offset too.
    if (second != s_llCheckedSecond) {
        win::SYSTEMTIME local{};
        win::GetLocalTime(&local);
        // Offsets are whole seconds; the two readings may lie a few
        // milliseconds apart.
        s_llOffsetMs = std::llround(static_cast<double>(CivilToMs(local) - utcMs) / 1000.0) * 1000;
        s_llCheckedSecond = second;
    }
    return utcMs + s_llOffsetMs;
}
