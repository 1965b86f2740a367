#pragma once

// The outside programs the main windows start, and the exit steps both main
// windows share: the recorder main program ("Gorlan.exe"), the backup program
// ("Backup.exe /A"), the log viewer ("Kembrel.exe") and the backup viewer
// ("Uskar.exe"). Programs are started without a shell; a name without a
// folder is found beside the settings program, then in the current folder.

#include "Process.h"
#include "WinTypes.h"

#include <string>

class QWidget;

// A button whose program cannot be started says so, naming the program by
// its file name ("Kembrel.exe"): a press that shows nothing looks like a
// broken settings program.
void ReportProgramNotStarted(QWidget* window, const std::string& program);

// ShellExecuteExA without a shell (the program by its path, never split),
// then the message above when it could not be started. TRUE when started.
win::BOOL StartProgramOrReport(QWidget* window, win::SHELLEXECUTEINFOA& info);

// Starts "path args" with normal priority, asking for a window that does not
// take the focus. FALSE (GetLastError says why: 2 file, 3 folder missing)
// when it could not be started.
win::BOOL StartProcess(QWidget* window, const char* path, const char* args);

// The drive and folder of the settings program, with a trailing separator
// ("%s%s" of _splitpath's drive and folder).
std::string ModuleDriveAndFolder();

// Starts the recorder main program unless it runs (its mutex exists). The
// standard layout names the mutex "Gorlan.exe" after making the program's
// folder current, and says so when it runs; the framed layout names it with
// the full path in the current folder and says nothing. A missing program
// shows skin text 306 with the caption "DVR Setup".
void LaunchRecorderProgram(QWidget* window, bool framed);

// "Backup.exe /A" from the program's folder. TRUE when started.
win::BOOL StartBackupProgram();

// Whether the backup program should start at exit: scheduled backups exist
// and no window "Ostrel Backup" is open.
bool ShouldStartBackupProgram(int backupCount);

// Opens a viewer from the program's folder ("Kembrel.exe", "Uskar.exe"),
// making that folder current first; a viewer that cannot be started is named
// in a message.
void OpenViewerProgram(QWidget* window, const char* name);

// The embedded mode's exit: when the settings changed, the settings file is
// flushed five times; the /H window is told which files changed; then the
// recorder is given 3 s to read them.
void NotifyEmbeddedExit();
