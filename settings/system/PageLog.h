#pragma once

// The change-log records of the setup pages: each goes to the settings change
// log "c:\SettingLog.dat" (5 MB, a header record of zeros), with the
// page's record kind, an item index and a text. Failures of the log are not
// the pages' to report.

#include "WinTypes.h"

#include <string>
#include <vector>

class CSettingLog;

struct tagPAGELOGENTRY {
    int nItem;
    win::SYSTEMTIME stTime;
    std::string strText;  // cut to the record's 299 bytes, never inside a character
};

// The local time as a calendar time: milliseconds 0, the day of the week set.
win::SYSTEMTIME PageLogTimeNow();

// Opens the log, writes the entries in order and closes it; the number of
// records written.
int WritePageLog(CSettingLog& log, int kind, const std::vector<tagPAGELOGENTRY>& entries);
