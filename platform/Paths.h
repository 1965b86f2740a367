#pragma once

// Where the suite keeps its files, and how Windows paths map onto them.
//
// Everything the suite stores lives under the data root: $OSTREL_ROOT, or
// $XDG_DATA_HOME/ostrel (~/.local/share/ostrel) when that is not set.
//   drives/<letter>/   drive X: (a folder, or a symbolic link to a mount point)
//   drives/c/windows   the Windows folder
//   registry/          the registry hives
//   run/               the window directory and named mutexes

#include "WinTypes.h"

#include <string>
#include <string_view>

namespace win {

// The data root, read from the environment on every call so that tests can
// point it elsewhere. Not created by this call.
std::string DataRoot();

// DataRoot() joined with a relative path ("registry/HKLM.reg").
std::string DataPath(std::string_view relative);

// Creates a folder and its parents; true when it exists afterwards.
bool EnsureDirectory(const std::string& nativePath);

// The running program's full path (from /proc/self/exe), as Windows gives it
// for a null module: copies at most size-1 bytes, returns the length copied.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The folder of the running program, without a trailing separator.
std::string ModuleDirectory();

} // namespace win
