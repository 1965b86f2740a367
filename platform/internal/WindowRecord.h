#pragma once

// The window directory on disk: one small file per registered top-level
// window under run/windows/, so that any program on this data root can find
// a window by title or class and reach its owner's socket.
//
// File "<hwnd>.window", text lines of a keyword and a value:
//   OSTREL-WINDOW 1
//   hwnd <decimal>
//   pid <decimal>
//   tid <decimal>
//   socket <file name of the owner's socket in the same folder>
//   class <class name, bytes in hexadecimal>
//   title <title, bytes in hexadecimal>
// Files are replaced atomically. "next-hwnd" holds the next handle to hand
// out, under the lock "next-hwnd.lock". Owners' sockets are "<pid>-<16 hex
// digits>.sock" in the same folder.

#include "WinTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace win::internal {

struct tagWINDOWRECORD {
    HWND hwnd = 0;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
    std::string strSocket;
    std::string strClass;
    std::string strTitle;
};

// Handles are handed out from this range, so that they print as positive
// decimals and survive a trip through "%d" and a 32-bit LONG.
inline constexpr HWND FIRST_WINDOW_HANDLE = 0x10000;
inline constexpr HWND LAST_WINDOW_HANDLE = 0x7FFFFFFE;

// Longest class name or title the directory keeps.
inline constexpr std::size_t MAX_WINDOW_TEXT = 4096;

std::string WindowFolder();

// Creates the folder (owner-only) when missing.
bool EnsureWindowFolder();

// A socket file name that cannot leave the folder: letters, digits, '-', '.'.
bool IsValidSocketName(const std::string& name);

std::string SocketPathFor(const std::string& socketName);

bool WriteWindowRecord(const tagWINDOWRECORD& record);

// False when there is no record, or it is damaged.
bool ReadWindowRecord(HWND hwnd, tagWINDOWRECORD& record);

// Every readable record; damaged files are skipped.
std::vector<tagWINDOWRECORD> ListWindowRecords();

void RemoveWindowRecord(HWND hwnd);

// A handle no record and no `isTaken` window uses; 0 when the folder cannot
// be written.
HWND AllocateWindowHandle(const std::function<bool(HWND)>& isTaken);

} // namespace win::internal
