/*
 * Builds export file names from folder, camera and time range, and does the clock arithmetic of a
 * run. Both name functions share Base and return an empty string for an overlong folder; only the
 * AVI one keeps state, in the caller's list.
 */
#include "ExportNames.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

// The camera counts from 0 and the folder must bring its own separator: camera 0 from 9:05:00 to
// 10:00:00 gives "Cam01[09_05_00-10_00_00]".
std::string Base(const std::string& folder, int camera, const ExportRange& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "Cam%02d[%02d_%02d_%02d-%02d_%02d_%02d]", camera + 1, r.startHour,
                  r.startMinute, r.startSecond, r.endHour, r.endMinute, r.endSecond);
    return folder + text;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return month >= 1 && month <= 12 ? days[month - 1] : 31;
}

} // namespace

std::string NextAviExportName(const std::string& folder, int camera, const ExportRange& range,
                              std::vector<std::string>& used)
{
    if (folder.size() > EXPORT_FOLDER_MAX)
        return {};
    std::string name = Base(folder, camera, range) + ".avi";
    // With two names in the list, a repeat ends in "]3.avi".
    if (std::find(used.begin(), used.end(), name) != used.end())
        name = Base(folder, camera, range) + std::to_string(used.size() + 1) + ".avi";
    if (used.size() < EXPORT_NAME_LIST_MAX)
        used.push_back(name);
    return name;
}

std::string Mp4ExportName(const std::string& folder, int camera, const ExportRange& range)
{
    if (folder.size() > EXPORT_FOLDER_MAX)
        return {};
    return Base(folder, camera, range) + ".mp4";
}

bool ExportEndReached(int month, int day, int hour, int minute, int second, int endMonth, int endDay, int endHour,
                      int endMinute, int endSecond)
{
    // Compared field by field from the month down, so 10:05:00 is past 9:59:59 on the same day.
    return std::tie(month, day, hour, minute, second) >= std::tie(endMonth, endDay, endHour, endMinute, endSecond);
}

// Stops at the first field that does not overflow; milliseconds stay as they were.
win::SYSTEMTIME OneSecondLater(const win::SYSTEMTIME& time)
{
    win::SYSTEMTIME t = time;
    if (++t.wSecond < 60)
        return t;
    t.wSecond = 0;
    if (++t.wMinute < 60)
        return t;
    t.wMinute = 0;
    if (++t.wHour < 24)
        return t;
    t.wHour = 0;
    t.wDayOfWeek = static_cast<win::WORD>((t.wDayOfWeek + 1) % 7);
    if (++t.wDay <= DaysInMonth(t.wYear, t.wMonth))
        return t;
    t.wDay = 1;
    if (++t.wMonth <= 12)
        return t;
    t.wMonth = 1;
    ++t.wYear;
    return t;
}
