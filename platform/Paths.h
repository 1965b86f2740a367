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

// Makes the program's folder the current one (where the programs of the
// suite find their skins and companions); 1, or 0 when it cannot.
int SetCurrentDirToModule();

// Tests stand a program path in for the running one (null ends it).
void SetModuleFileForTesting(const char* path);

// ---- Windows paths ---------------------------------------------------------

inline constexpr int _MAX_PATH = 260;
inline constexpr int _MAX_DRIVE = 3;
inline constexpr int _MAX_DIR = 256;
inline constexpr int _MAX_FNAME = 256;
inline constexpr int _MAX_EXT = 256;

// The native folder of drive X: ("<root>/drives/x"); empty for a non-letter.
std::string DriveRoot(char letter);

// The native path of a Windows or native path, for opening files:
//  - "X:\a\b" (or "X:a\b") lives below DriveRoot('x'); ".." never leaves the drive;
//  - a path starting with "/" or "\" is native already;
//  - anything else is relative to the current directory;
//  - "\" becomes "/", and existing names are looked up without regard to case,
//    taking their spelling on disk (an exact match first); from the first name
//    that does not exist on, the rest stays as given. A trailing separator stays.
// Stored texts keep the Windows form; only code that opens a file calls this.
std::string NativePath(const std::string& path);

// "C:\WINDOWS", whose native folder (drives/c/windows) is created on first use,
// as Windows' own folder always exists. Returns the length without the NUL, or
// the size needed including the NUL when the buffer is too small (untouched).
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// The current directory (native). Same return rules as GetWindowsDirectoryA.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Splits a path as the C runtime does: drive "X:", folder with its trailing
// separator, name, and extension from the last '.' of the name on. Any output
// may be null; outputs are cut to _MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

// ---- Drives ----------------------------------------------------------------

// Bit 0 is A:, bit 2 is C: ... one bit for each letter folder under drives/.
DWORD GetLogicalDrives();

// DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK or
// DRIVE_UNKNOWN from the file system mounted behind the drive's folder;
// DRIVE_NO_ROOT_DIR when the letter has no (reachable) folder. Null asks for
// the current directory; a native path asks for the mount it lies on.
UINT GetDriveTypeA(LPCSTR rootPathName);

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};
static_assert(sizeof(ULARGE_INTEGER) == 8);

// Sizes of the file system holding the folder: free bytes the caller may use,
// total bytes, and total free bytes (f_bfree, counting the reserved blocks).
// Any output may be null. FALSE with the last error when it cannot be asked.
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalNumberOfBytes, ULARGE_INTEGER* totalNumberOfFreeBytes);

// ---- Files -----------------------------------------------------------------

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

// File search by a Windows wildcard pattern ("X:\dir\*.bak"), names compared
// without regard to case, with Windows' rules for '*' and '?' ("*.*" also
// matches names without a dot). Sub-folders other than a drive's root list "."
// and "..". Entries come in name order, taken when the search starts.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or
// ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

// Deletes a file (not a folder).
BOOL DeleteFileA(LPCSTR fileName);

// Renames or moves a file or folder; fails with ERROR_ALREADY_EXISTS when the
// new name exists. A file moves between drives by copying.
BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);

// Creates one folder; its parent must exist. The attributes are not used.
BOOL CreateDirectoryA(LPCSTR pathName, LPVOID securityAttributes);

// FILE_ATTRIBUTE_* of a file or folder, or INVALID_FILE_ATTRIBUTES.
DWORD GetFileAttributesA(LPCSTR fileName);

} // namespace win
