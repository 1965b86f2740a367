#pragma once

// Libraries taken by name at run time (LoadLibrary, GetProcAddress,
// FreeLibrary). A Windows library name "Name.dll" (any case) stands for the
// shared object "libName.so": looked for beside the program first (its file
// name matched without regard to case), then on the system's library path.
// The current folder is never searched, and a name with a folder part is
// refused, so a library cannot be planted where the program is started.

#include "WinTypes.h"

#include <string>

namespace win {

using FARPROC = void*;

// 0 when the library cannot be found or loaded.
HMODULE LoadLibraryA(LPCSTR fileName);
// The entry point, or null when the library or the name is absent.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// The shared-object name of a library name ("Pelzar_Cap32.Dll" ->
// "libPelzar_Cap32.so"); empty for a name with a folder part.
std::string SharedObjectName(const std::string& fileName);

// Tests load libraries from a program folder of their own, and from nowhere
// else (null: the real program's folder and the system's path again).
void SetLibraryFolderForTesting(const char* folder);

} // namespace win
