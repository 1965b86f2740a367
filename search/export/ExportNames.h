#pragma once

// Names and times of an export run: the file names by camera and range (a
// repeated AVI name gets a number), the end test and the continuation time
// after a split.

#include "WinTypes.h"

#include <string>
#include <vector>

// The save folder holds at most this many bytes (with its separator).
inline constexpr std::size_t EXPORT_FOLDER_MAX = 255;
inline constexpr std::size_t EXPORT_NAME_LIST_MAX = 256;

struct ExportRange {
    int startHour = 0, startMinute = 0, startSecond = 0;
    int endHour = 0, endMinute = 0, endSecond = 0;
};

// "<folder>Cam<nn>[hh_mm_ss-hh_mm_ss].avi"; a name already in `used` gets
// "]<count + 1>.avi". The name is added to `used` (at most 256 names).
// Empty when the folder is longer than the bound: the run must not start.
std::string NextAviExportName(const std::string& folder, int camera, const ExportRange& range,
                              std::vector<std::string>& used);
// "<folder>Cam<nn>[hh_mm_ss-hh_mm_ss].mp4", never numbered; empty as above.
std::string Mp4ExportName(const std::string& folder, int camera, const ExportRange& range);

// Whether a picture at month/day/hour/minute/second is at or past the end,
// the fields compared as one time.
bool ExportEndReached(int month, int day, int hour, int minute, int second, int endMonth, int endDay, int endHour,
                      int endMinute, int endSecond);

// One second later, carrying into the minute, hour, day, month and year.
win::SYSTEMTIME OneSecondLater(const win::SYSTEMTIME& time);
