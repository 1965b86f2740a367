#include "DebugTrace.h"

#include "Paths.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace umbrek {

namespace {

constexpr const char* kTraceFolder = "C:\\Vexlin_LOG";

// Finds name inside folder without regard to case; the name as given when
// nothing matches.
std::string MatchName(const std::string& folder, const std::string& name)
{
    std::string found = name;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                if (found == name)
                    break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// "X:\a\b" -> $OSTREL_ROOT/drives/x/a/b, each part matched without regard to case.
std::string MapDrivePath(const char* windowsPath)
{
    std::string path = win::DataPath("drives");
    path = path + "/" + MatchName(path, std::string(1, static_cast<char>(std::tolower(windowsPath[0]))));
    const char* rest = windowsPath + 2;
    while (*rest) {
        while (*rest == '\\' || *rest == '/')
            ++rest;
        const char* end = rest;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        if (end > rest)
            path = path + "/" + MatchName(path, std::string(rest, end));
        rest = end;
    }
    return path;
}

} // namespace

void CDebugTrace::Resolve()
{
    std::string folder = MapDrivePath(kTraceFolder);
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

    char path[PATH_MAX + 32];
    std::snprintf(path, sizeof(path), "%s/ZN%02d%02d_%02d%02d.txt", m_szFolder, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    std::FILE* file = std::fopen(path, "ab");
    if (!file)
        return;
    std::fprintf(file, "[%02d:%02d:%02d:%02d %04d-%02d-%02d] %s \r\n", local.tm_hour, local.tm_min, local.tm_sec,
                 milliseconds, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, text);
    std::fclose(file);
}

} // namespace umbrek
