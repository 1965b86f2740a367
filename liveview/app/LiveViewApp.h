#pragma once

// The live-view client's application object. It is the crash reporter from
// the moment the program is loaded: a fault in any thread appends one block
// to the crash log and tells the user, then the process ends. Its start
// routine brings up sockets, the skin and the command line; the login and
// the main window follow.

#include "CrashHandler.h"
#include "app/CommandLine.h"

#include <cstddef>
#include <string>

// The block the crash log gets, into `out` (async-signal-safe, never more
// than size - 1 bytes): "\n[yyyy-mm-dd hh:mm:ss] <text>\n" and a line of 60
// '='. Returns the length.
std::size_t FormatCrashBlock(char* out, std::size_t size, int year, int month, int day, int hour, int minute,
                             int second, const char* text);

// The box a crash shows.
inline constexpr const char* CRASH_BOX_TEXT = "Unknown Error Happen!\nApplication will be closed.";

class CLiveViewApp {
public:
    static CLiveViewApp& Instance();

    // Start-up results.
    enum EStart { START_OK = 0, START_NO_SOCKETS, START_NO_SKIN };

    // Resolves where a crash is written and who shows it, while allocating is
    // still allowed: the setting [Tulvar] CrashLog in ostrel.ini (default
    // "c:\err_net.log"), and [Tulvar] CrashNotice (default the program
    // "tulvar-notice" beside this one). Also takes the zone offset.
    void PrepareCrashLog();
    // Takes the local zone's offset again (daylight saving changes it).
    void RefreshZoneOffset();
    // Makes this object the filter for every crash.
    void InstallCrashFilter();

    // Appends the block (file created 0600, never truncated), writes the box
    // text to stderr and starts the notice program. Async-signal-safe.
    void ReportCrash(const char* text);

    // Steps up to the login: the current directory becomes the program
    // folder, the skin "skin\Dovrane.ini"/".bmp" set 1 is loaded, and the
    // command line (the arguments joined by blanks) is read. A missing skin
    // shows "Resource file not found".
    EStart StartUp(const std::string& commandLine);
    const tagLIVECOMMANDLINE& CommandLine() const { return m_commandLine; }

    // The "TaskbarCreated" message number, registered at load.
    win::UINT TaskbarCreatedMessage() const { return m_uTaskbarCreated; }

    const char* CrashLogPath() const { return m_szCrashLog; }

private:
    CLiveViewApp();
    static win::LONG CrashFilter(win::EXCEPTION_POINTERS* pointers);

    char m_szCrashLog[4096] = {};
    char m_szNotice[4096] = {};
    long m_lZoneOffset = 0; // seconds east of UTC
    win::UINT m_uTaskbarCreated = 0;
    tagLIVECOMMANDLINE m_commandLine;
};
