/*
 * Appends timestamped lines to text files in a fixed log folder, and does so only while that
 * folder exists. Resolve must run first to set the folder path; Write then checks the folder on
 * every call, so tracing can be switched while the program runs.
 */
#include "DebugTrace.h"

#include "Paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace umbrek {

namespace {

constexpr const char* kTraceFolder = "C:\\Vexlin_LOG";

} // namespace

void CDebugTrace::Resolve()
{
    std::string folder = win::NativePath(kTraceFolder);
    // A path without room for its terminator becomes empty, which IsEnabled treats as off.
    if (folder.size() >= sizeof(m_szFolder))
        folder.clear();
    std::memcpy(m_szFolder, folder.c_str(), folder.size() + 1);
}

bool CDebugTrace::IsEnabled() const
{
    struct stat info;
    return m_szFolder[0] && ::stat(m_szFolder, &info) == 0 && S_ISDIR(info.st_mode);
}

void CDebugTrace::Write(const char* format, ...) const
{
    if (!IsEnabled())
        return;

    // Longer messages are cut to 512 characters.
    char text[513];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0)
        text[0] = '\0';

    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local;
    ::localtime_r(&now.tv_sec, &local);
    const int milliseconds = static_cast<int>(now.tv_nsec / 1000000);

    char path[64];
    // The name changes every minute: 5 March, 14:07 gives ZN0305_1407.txt. It has no year, but
    // each entry does.
    std::snprintf(path, sizeof(path), "%s\\ZN%02d%02d_%02d%02d.txt", kTraceFolder, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    std::FILE* file = std::fopen(win::NativePath(path).c_str(), "ab");
    if (!file)
        return;
    std::fprintf(file, "[%02d:%02d:%02d:%02d %04d-%02d-%02d] %s \r\n", local.tm_hour, local.tm_min, local.tm_sec,
                 milliseconds, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, text);
    std::fclose(file);
}

} // namespace umbrek
