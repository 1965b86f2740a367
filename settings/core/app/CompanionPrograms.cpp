/*
 * Starts the companion programs and carries out the closing steps of the embedded mode. The
 * recorder goes through StartProcess, which builds one command line for CreateProcessA; the backup
 * and viewer programs go through ShellExecuteExA with a path made from ModuleDriveAndFolder.
 * Failures surface differently: a missing recorder shows a skin text, a viewer is named in a
 * message, and the backup start just returns its result.
 */
#include "CompanionPrograms.h"

#include "Mutex.h"
#include "Paths.h"
#include "Process.h"
#include "Profile.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SettingUtility.h"
#include "SkinMessageBox.h"
#include "System.h"
#include "Windows.h"

#include <QApplication>

#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kRecorderProgram = "Gorlan.exe";
constexpr const char* kBackupWindow = "Ostrel Backup";
constexpr int kTextProgramMissing = 306;
constexpr const char* kCaptionSetup = "DVR Setup";

// A path with a blank would be split into two arguments; Windows guessed
// where such a program name ended, here it is quoted.
std::string QuotedProgram(const std::string& path)
{
    // A path that already starts with a quote is left alone. front() is reached only after a blank
    // was found, so the path cannot be empty there.
    if (path.find_first_of(" \t") == std::string::npos || path.front() == '"')
        return path;
    return "\"" + path + "\"";
}

} // namespace

void ReportProgramNotStarted(QWidget* window, const std::string& program)
{
    // Without a window the message belongs to whichever window of the application is active.
    ShowMessageBox(window ? window : QApplication::activeWindow(), ProgramNotStartedText(program).c_str(), win::MB_OK);
}

win::BOOL StartProgramOrReport(QWidget* window, win::SHELLEXECUTEINFOA& info)
{
    if (win::ShellExecuteExA(&info))
        return win::TRUE;
    // A std::string cannot be built from a null pointer, so a missing file name is reported as an
    // empty one.
    ReportProgramNotStarted(window, info.lpFile ? info.lpFile : "");
    return win::FALSE;
}

win::BOOL StartProcess(QWidget*, const char* path, const char* args)
{
    if (!path)
        return win::FALSE;
    // No separate application name is passed below, so the program is taken from the start of this
    // line; hence the quoting. CreateProcessA also requires a writable buffer, which the local
    // string provides.
    std::string commandLine = QuotedProgram(path) + " " + (args ? args : "");
    win::STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    // The show mode in wShowWindow is ignored unless this flag is set.
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_SHOWNOACTIVATE;
    win::PROCESS_INFORMATION process{};
    return win::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, win::NORMAL_PRIORITY_CLASS,
                               nullptr, nullptr, &startup, &process);
}

std::string ModuleDriveAndFolder()
{
    char drive[win::_MAX_DRIVE];
    char folder[win::_MAX_DIR];
    win::_splitpath(GetModuleFileString().c_str(), drive, folder, nullptr, nullptr);
    return std::string(drive) + folder;
}

void LaunchRecorderProgram(QWidget* window, bool framed)
{
    std::string path;
    if (framed) {
        char current[4096];
        win::DWORD n = win::GetCurrentDirectoryA(sizeof(current), current);
        // The call returns 0 on failure and the needed size when the buffer is too small. In both
        // cases the buffer holds no usable folder, so it is emptied and the path becomes
        // "\Gorlan.exe".
        if (n == 0 || n >= sizeof(current))
            current[0] = '\0';
        path = std::string(current) + "\\" + kRecorderProgram;
    } else {
        // The bare name below works as a relative path because the program's folder is made
        // current first.
        win::SetCurrentDirToModule();
        path = kRecorderProgram;
    }

    // Creating the recorder's own mutex is how the settings program learns
    // that the recorder runs (a recorder starting at this very moment could
    // briefly take itself for a second instance).
    win::HANDLE mutex = win::CreateMutexA(nullptr, win::TRUE, path.c_str());
    // Read straight after CreateMutexA, since the CloseHandle below could replace the error code.
    // An existing mutex still yields a valid handle, so the error is what tells the two cases
    // apart.
    const win::DWORD error = win::GetLastError();
    // Closed before the recorder is started, so that this handle does not keep the mutex alive and
    // make the new recorder find it taken.
    if (mutex)
        win::CloseHandle(mutex);
    if (error == static_cast<win::DWORD>(win::ERROR_ALREADY_EXISTS)) {
        if (!framed)
            ShowMessageBox(window, kRecorderProgram, win::MB_OK);
        return;
    }

    if (!StartProcess(window, path.c_str(), "")) {
        // Saved before a message box can run other calls that change the last error. Reasons other
        // than a missing file or folder show nothing.
        const win::DWORD reason = win::GetLastError();
        if (reason == static_cast<win::DWORD>(win::ERROR_FILE_NOT_FOUND) ||
            reason == static_cast<win::DWORD>(win::ERROR_PATH_NOT_FOUND))
            SkinMessageBox(kTextProgramMissing, win::MB_OK, kCaptionSetup, window);
    }
}

win::BOOL StartBackupProgram()
{
    const std::string file = ModuleDriveAndFolder() + "Backup.exe";
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = win::SEE_MASK_NOCLOSEPROCESS;
    // info holds bare pointers, so the string with the path has to live until the call returns.
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.lpParameters = "/A";
    info.nShow = win::SW_SHOW;
    return win::ShellExecuteExA(&info);
}

bool ShouldStartBackupProgram(int backupCount)
{
    // With no scheduled backups the window search is skipped altogether.
    return backupCount > 0 && win::FindWindowA(nullptr, kBackupWindow) == 0;
}

void OpenViewerProgram(QWidget* window, const char* name)
{
    const std::string folder = ModuleDriveAndFolder();
    // The current folder belongs to the whole process and stays changed after this function
    // returns.
    if (::chdir(win::NativePath(folder).c_str()) != 0) {
        // The viewer is still looked for beside the program.
    }
    const std::string file = folder + (name ? name : "");
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.nShow = win::SW_SHOW;
    StartProgramOrReport(window, info);
}

void NotifyEmbeddedExit()
{
    if (theApp.m_bSettingsChanged) {
        // Five flushes, as the recorder has always had them before the message.
        for (int i = 0; i < 5; ++i)
            win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, theApp.m_strSettingsPath.c_str());
    }
    if (theApp.m_hNotifyWnd) {
        // The two flags are combined into one value. The window is told even when nothing changed;
        // the value is then 0.
        const win::WPARAM changed = (theApp.m_bSettingsChanged ? SETUP_CLOSED_SETTINGS : 0) |
                                    (theApp.m_bUsersChanged ? SETUP_CLOSED_USERS : 0);
        win::PostMessageA(theApp.m_hNotifyWnd, WM_SETUP_CLOSED, changed, 0);
    }
    // PostMessageA returns without waiting for the receiver, so the pause is what gives it time.
    // It blocks the calling thread whether or not anything was posted.
    win::Sleep(3000);
}
