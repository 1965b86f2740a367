#include "PageLog.h"

#include "settinglog/SettingLog.h"

#include <cstring>
#include <ctime>

namespace {

constexpr const char* kLogPath = "c:\\SettingLog.dat";
constexpr int kLogLimitMB = 5;

// The longest prefix of at most `room` bytes that does not end inside a
// UTF-8 sequence.
std::size_t CutAtCharacter(const std::string& text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

win::SYSTEMTIME PageLogTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    win::SYSTEMTIME st{};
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
    tagSETTINGLOG header{};
    header.szSite[0] = 2;  // the header's first int is 2
    log.Init(CSettingLog::LOG_MODE_WRITE, &header);
    if (log.Open(kLogPath, kLogLimitMB) != 1)
        return 0;
    int written = 0;
    for (const tagPAGELOGENTRY& entry : entries) {
        tagSETTINGLOG record{};
        record.nItem = entry.nItem;
        record.nKind = kind;
        record.stTime = entry.stTime;
        const std::size_t n = CutAtCharacter(entry.strText, sizeof(record.szText) - 1);
        std::memcpy(record.szText, entry.strText.data(), n);
        if (log.Write(record) == 1)
            ++written;
    }
    log.Close();
    return written;
}
