/*
 * Stamps and appends change records to the settings log, opening it for one batch of entries and
 * closing it again, so the file is not held between calls.
 */
#include "PageLog.h"

#include "settinglog/SettingLog.h"
#include "text/TextCut.h"

#include <ctime>

namespace {

constexpr const char* kLogPath = "c:\\SettingLog.dat";
constexpr int kLogLimitMB = 5;

} // namespace

win::SYSTEMTIME PageLogTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    win::SYSTEMTIME st{};
    // The tm structure counts years from 1900 and months from 0, so 100 and 0 become 2000 and 1.
    st.wYear = static_cast<win::WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<win::WORD>(local.tm_mon + 1);
    st.wDayOfWeek = static_cast<win::WORD>(local.tm_wday);
    st.wDay = static_cast<win::WORD>(local.tm_mday);
    st.wHour = static_cast<win::WORD>(local.tm_hour);
    st.wMinute = static_cast<win::WORD>(local.tm_min);
    st.wSecond = static_cast<win::WORD>(local.tm_sec);
    st.wMilliseconds = 0;
    return st;
}

int WritePageLog(CSettingLog& log, int kind, const std::vector<tagPAGELOGENTRY>& entries)
{
    // The settings program's header record is all zeros, whichever page
    // writes to the log first.
    log.Init(CSettingLog::LOG_MODE_WRITE);
    // A log that does not open gives 0, as if no entry had been written.
    if (log.Open(kLogPath, kLogLimitMB) != 1)
        return 0;
    int written = 0;
    for (const tagPAGELOGENTRY& entry : entries) {
        tagSETTINGLOG record{};
        record.nItem = entry.nItem;
        record.nKind = kind;
        record.stTime = entry.stTime;
        CopyToField(record.szText, sizeof(record.szText), entry.strText);
        // A failed record is not counted and the next one is still tried, so the result can be
        // lower than the number of entries.
        if (log.Write(record) == 1)
            ++written;
    }
    log.Close();
    return written;
}
