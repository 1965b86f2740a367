#pragma once

// Starting other programs.
//
// A Windows command line is one string; here it is split into an argument
// vector by the rules the Windows C runtime uses, and the program is started
// directly (never through a shell), detached from the caller, so that nothing
// in a parameter (a user name, a password, a path) can run as a command.
//
// Program names keep their Windows form in callers and stored texts:
//   "X:\folder\Name.exe"  drive X: under the data root's drives/<x>/
//   "/native/path"        a native path, taken as given
//   "Name.exe", "sub\Name.exe"
//                         beside the calling program first, then in the
//                         current folder
// Each folder and the file name are found without regard to case, and a name
// ending in ".exe" also finds the program without that ending ("Harnix.exe"
// finds "harnix"). A missing file gives ERROR_FILE_NOT_FOUND (2), a missing
// folder ERROR_PATH_NOT_FOUND (3).
//
// No process handles are kept: a started process is known by its id only, so
// the handle fields of the records below are always null. Show commands are
// accepted and not passed on; a program chooses its own windows.

#include "WinTypes.h"

#include <string>
#include <vector>

namespace win {

inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_NO_ASSOCIATION = 1155;

// Results of ShellExecute at or below 32.
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_PNF = 3;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_OOM = 8;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;

// Splits a command line as the Windows C runtime builds argv:
// - the program name (first item) runs to the first blank or tab outside
//   double quotes; quotes only group, backslashes are taken literally;
// - later items are separated by blanks and tabs outside quotes; quotes group
//   and are removed; inside quotes "" is a literal quote;
// - 2n backslashes before a quote give n backslashes and the quote groups;
//   2n+1 backslashes before a quote give n backslashes and a literal quote;
//   backslashes anywhere else are literal.
// Blanks before the program name are skipped; "" is an empty item.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The inverse of the argument rules above: one argument as it must stand on a
// command line to come back whole (in quotes when it has blanks, tabs or
// quotes, or is empty; quotes and the backslashes before them escaped).
std::string QuoteArgument(const std::string& argument);
// Arguments quoted and joined by blanks: SplitCommandLine("p " + result)
// gives "p" and the arguments back.
std::string JoinArguments(const std::vector<std::string>& arguments);

// Starts the program named first on the command line with the rest as its
// arguments. Above 31 when started; otherwise ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT, or 0 when the
// system is out of resources.
UINT WinExec(LPCSTR cmdLine, UINT show);

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;        // null or "open"; other verbs are not supported
    LPCSTR lpFile;        // the program, never split
    LPCSTR lpParameters;  // split into arguments as a command line's tail
    LPCSTR lpDirectory;   // the new program's working folder, or null
    int nShow;
    HINSTANCE hInstApp;   // out: above 32 when started, else an SE_ERR_ value
    HANDLE hProcess;      // out: always null
    DWORD dwProcessId;    // out: the started process
};

// TRUE when started; otherwise FALSE with the reason in GetLastError() and
// hInstApp (SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED, SE_ERR_NOASSOC ...).
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

// The same start; the result is above 32 when started, else an SE_ERR_ value.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);

struct STARTUPINFOA {
    DWORD cb;
    DWORD dwFlags;
    WORD wShowWindow;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;  // always null
    HANDLE hThread;   // always null
    DWORD dwProcessId;
    DWORD dwThreadId;  // the process id: its first thread
};

// With a null application name the program is the command line's first item;
// otherwise the application name is the program and the command line's first
// item is dropped (by convention it names the program again). `environment`,
// when given, is a block of "NAME=value" strings ended by an empty one and
// replaces the caller's environment. Handles are never inherited. FALSE with
// the reason in GetLastError() when the program could not be started
// (ERROR_DIRECTORY for a missing working folder).
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPVOID processAttributes,
                    LPVOID threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);

} // namespace win
