/*
 * Starts the live-view client and records its crashes. PrepareCrashLog gathers paths and the zone
 * offset while the program is healthy; once InstallCrashFilter has run, a fault reaches
 * CrashFilter, which composes the text and passes it to ReportCrash for the log, standard error
 * and a separate notice program. Prepare before installing, because ReportCrash relies on the
 * stored members. StartUp is independent of this: it loads the skin, then parses the command line.
 */
#include "app/LiveViewApp.h"

#include "Paths.h"
#include "Profile.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Days since 1970-01-01 to a civil date, by integer arithmetic only.
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    // Moves day 0 to 1 March of year 0, so a leap day ends its counted year. Day 0 of 1970 becomes
    // 719468: era 4, day 135080 of it, year 1969, day 306, month index 10, which comes out as 1
    // January 1970.
    z += 719468;
    // Division truncates toward zero; the shift by 146096 makes it round down for negative days.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil one.
    y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

void WriteAll(int fd, const char* text, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        // A signal that interrupts the write is no failure, so the same bytes are tried again;
        // other errors end the attempt silently.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

std::string Setting(const char* key, const char* fallback)
{
    char value[4096] = {};
    win::GetPrivateProfileStringA("Tulvar", key, fallback, value, sizeof value, win::DataPath("ostrel.ini").c_str());
    return value;
}

} // namespace

std::size_t FormatCrashBlock(char* out, std::size_t size, int year, int month, int day, int hour, int minute,
                             int second, const char* text)
{
    win::CSafeText t(out, size);
    t.Append("\n[");
    t.AppendDecimal(year, 4);
    t.Append("-");
    t.AppendDecimal(month, 2);
    t.Append("-");
    t.AppendDecimal(day, 2);
    t.Append(" ");
    t.AppendDecimal(hour, 2);
    t.Append(":");
    t.AppendDecimal(minute, 2);
    t.Append(":");
    t.AppendDecimal(second, 2);
    t.Append("] ");
    t.Append(text);
    t.Append("\n============================================================\n");
    // The length goes straight to write() in ReportCrash.
    return t.nLength;
}

CLiveViewApp& CLiveViewApp::Instance()
{
    // Built on the first call. CrashFilter comes through here too, so make that call before a
    // fault can occur.
    static CLiveViewApp app;
    return app;
}

CLiveViewApp::CLiveViewApp()
{
    SetMessageCaption("Tulvar");
    m_uTaskbarCreated = win::RegisterWindowMessageA("TaskbarCreated");
}

void CLiveViewApp::PrepareCrashLog()
{
    const std::string log = win::NativePath(Setting("CrashLog", "c:\\err_net.log"));
    const std::string notice = Setting("CrashNotice", (win::ModuleDirectory() + "/tulvar-notice").c_str());
    // Plain character arrays can go to open() and execve() during a crash without building strings
    // then.
    win::CopyCut(m_szCrashLog, log);
    win::CopyCut(m_szNotice, notice);
    RefreshZoneOffset();
}

void CLiveViewApp::RefreshZoneOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC, stored so that ReportCrash needs no zone lookup; a later change of zone
    // or daylight time shows only after another call.
    m_lZoneOffset = local.tm_gmtoff;
}

void CLiveViewApp::InstallCrashFilter()
{
    win::SetErrorMode(win::SEM_NOGPFAULTERRORBOX);
    win::SetUnhandledExceptionFilter(CrashFilter);
}

win::LONG CLiveViewApp::CrashFilter(win::EXCEPTION_POINTERS* pointers)
{
    // Static, so a fault needs neither heap nor much stack for the text.
    static char text[4096];
    win::CSafeText t(text, sizeof text);
    t.Append(win::GetFaultReason(pointers));
    t.Append("\n\n - Registers\n\n");
    t.Append(win::GetRegisterString(pointers));
    Instance().ReportCrash(text);
    return win::EXCEPTION_EXECUTE_HANDLER;
}

void CLiveViewApp::ReportCrash(const char* text)
{
    struct timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long local = static_cast<long long>(ts.tv_sec) + m_lZoneOffset;
    long long days = local / 86400;
    long long rest = local % 86400;
    // Keeps the time of day between 0 and 86399: a local value of -3600 becomes day -1 with 82800,
    // which is 23:00 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    static char block[8192];
    const std::size_t n = FormatCrashBlock(block, sizeof block, y, m, d, static_cast<int>(rest / 3600),
                                           static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60), text);
    if (m_szCrashLog[0]) {
        // Appending keeps earlier reports, and a newly made log is readable by its owner only.
        const int fd = ::open(m_szCrashLog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, block, n);
            ::close(fd);
        }
    }
    WriteAll(2, CRASH_BOX_TEXT, std::strlen(CRASH_BOX_TEXT));
    WriteAll(2, "\n", 1);
    // An empty path or a file that can't be executed skips the notice; the log and standard error
    // have been written by then.
    if (m_szNotice[0] && ::access(m_szNotice, X_OK) == 0) {
        const pid_t pid = ::fork();
        // The child replaces itself at once; if that fails, _exit leaves without running the
        // parent's exit handlers or flushing its buffers.
        if (pid == 0) {
            char* const argv[] = {m_szNotice, const_cast<char*>(CRASH_BOX_TEXT), nullptr};
            ::execve(m_szNotice, argv, environ);
            ::_exit(127);
        }
        // The notice lives on its own: nobody waits for the box to close.
    }
}

CLiveViewApp::EStart CLiveViewApp::StartUp(const std::string& commandLine)
{
    // Sockets need no start-up here.
    if (!win::SetCurrentDirToModule())
        return START_NO_SKIN;
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        return START_NO_SKIN;
    // The skin paths build on the working directory, so the change to the module's folder has to
    // come first.
    const std::string ini = std::string(cwd) + "/skin/Dovrane.ini";
    const std::string bmp = std::string(cwd) + "/skin/Dovrane.bmp";
    // The three steps run in this order and the first to fail stops the rest.
    if (Vinchar_LoadSkin(ini.c_str(), bmp.c_str(), VINCHAR_SET_MAIN) < 1 ||
        !Vinchar_LoadSkinAux(ini.c_str(), VINCHAR_SET_MAIN) || !Vinchar_InitSkin(ini.c_str(), VINCHAR_SET_MAIN)) {
        ShowSkinMessage("Resource file not found");
        return START_NO_SKIN;
    }
    // Reached only with a loaded skin; after START_NO_SKIN the stored command line is unchanged.
    m_commandLine = ParseLiveCommandLine(commandLine.c_str());
    return START_OK;
}
