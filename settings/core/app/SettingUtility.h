#pragma once

// Small free functions the settings program's windows share: bytes to and
// from hexadecimal text, the program's folder, a message-dispatching wait, a
// drive test for paths, the on-screen keyboard and the folder picker.

#include "WinTypes.h"
#include "folder/WindowsPath.h"
#include "text/HexText.h"

#include "FolderPicker.h"

#include <QStringList>

#include <string>

class QWidget;

// The folder of the running program without its trailing separator: 1, or 0
// when the program's path has no folder part (or it does not fit).
int GetModuleDir(char* out, int size);
int GetModuleDirString(std::string& out);
// Making the program's folder the current directory: win::SetCurrentDirToModule.

// The running program's full path (native), as the functions above see it.
std::string GetModuleFileString();

// Tests run as if the program lived at this path (null: the real path again).
void SetModulePathForTesting(const char* path);

// Dispatches the calling thread's events until the time has passed; 0 returns
// at once.
void WaitPumping(win::DWORD milliseconds);

// The wait cursor while the window thread is busy: it goes back as soon as
// the thread handles events again (a page opened meanwhile shows the arrow).
void ShowWaitCursor();

// TRUE for an absolute path: one with a drive letter ("D:\Data") or a native
// absolute path ("/srv/data"). Relative paths live beside something else.
win::BOOL PathHasDrive(const char* path);

// Shows the on-screen keyboard (a program "osk" beside the settings program or
// in the current folder, whose window has the class "OSKMainClass"), starting
// it when it does not run and waiting up to 5 s for its window; with `close`
// it asks a running keyboard to close (TRUE). Otherwise the keyboard is
// placed at (x, y), 500 x 200, restored, and the result is what placing it
// returned; FALSE when it could not be started or its window did not appear
// in time.
win::BOOL ShowOnScreenKeyboard(int x, int y, win::BOOL close);

// The folder picker of the system and backup pages (BrowseForFolder) and
// the Windows form of a native path (WindowsPathOf) are the shared ones.

// The open-file dialog of the pages and popups: `filter` in the Windows form
// "Label|pattern|Label|pattern||" ("*.*" matches every name, with or without a
// dot), the file must exist, `initialName` preselected in the dialog ("*.bak").
// It opens in the folder of `stored` (the field's value) when that exists,
// else on drive C: of the data root. Returns the chosen file in Windows form;
// empty when cancelled, or when the file lies outside every drive (refused
// with a message: the stored paths are the recorder's drive paths).
std::string OpenFileName(QWidget* parent, const char* title, const char* filter, const char* initialName,
                         const std::string& stored = {});

// The folder picker of the pages: BrowseForFolder starting at `stored`, and a
// folder outside every drive refused with a message (empty result).
std::string BrowseForDriveFolder(QWidget* parent, const char* title, const std::string& stored);

// Qt's name filters of a Windows filter text ("All files (*.*)|*.*||" gives
// "All files (*)").
QStringList QtNameFilters(const char* filter);

