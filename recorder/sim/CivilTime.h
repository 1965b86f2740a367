#pragma once

// Recorded times are civil times of the recorder's zone; the recorder orders
// and paces them as milliseconds counted from 1970-01-01 00:00 of that zone.

#include "NetRecords.h"

#include <cstdint>

std::int64_t CivilToMs(const tagFRAME_TIME& time);
tagFRAME_TIME MsToCivil(std::int64_t ms);
std::int64_t CivilToMs(const win::SYSTEMTIME& time);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(int year, int month, int day);
// The recorder's clock now, as civil time of the local zone.
std::int64_t NowCivilMs();
