#pragma once

// The window directory: top-level windows that other programs (or other
// threads) address by title or class, and the messages they exchange.
//
// A program registers a window under a title and a class name and gets an
// integer HWND, unique among the running programs of this data root and
// always in 0x10000..0x7FFFFFFE, so it prints as a positive decimal, survives
// "%d" and a LONG, and can be passed on a command line ("/h65538").
//
// The window's handler runs on the thread that registered it: a message from
// that same thread calls it directly; one from another thread or program waits
// until that thread runs its Qt event loop, or until it is itself blocked in
// SendMessageA (sent messages are handled during a send, as on Windows, so
// programs that send to each other at the same moment do not deadlock).
// Windows of a program that has ended vanish from the directory; windows of a
// thread that ends are unregistered with it.

#include "System.h"
#include "WinTypes.h"

#include <functional>
#include <string>

namespace win {

// The window procedure. For WM_COPYDATA, lParam points at a COPYDATASTRUCT
// whose lpData is the handler's own copy of the bytes, valid during the call.
using CWindowHandler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// SendMessageTimeoutA flags. SMTO_BLOCK keeps the caller from handling
// messages sent to its own windows while it waits; the others are accepted
// and change nothing.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
inline constexpr UINT SMTO_ERRORONEXIT = 0x0020;

inline constexpr LONG ERROR_MESSAGE_SYNC_ONLY = 1159;

// The most bytes one WM_COPYDATA carries to another thread or program (16 MiB).
inline constexpr DWORD MAX_COPYDATA_BYTES = 16u * 1024u * 1024u;

// Registers a top-level window of the calling thread; 0 on failure (GetLastError
// says why). Titles and class names are bytes, at most 4096 of them.
HWND RegisterTopLevelWindow(const std::string& title, const std::string& className, CWindowHandler handler);

// Removes the window from the directory; its handler is not called again once
// this returns on the window's own thread. FALSE for a window not of this program.
BOOL UnregisterWindow(HWND hwnd);

// Retitles a window of this program.
BOOL SetWindowTextA(HWND hwnd, LPCSTR title);

// Copies at most maxCount-1 bytes of the title and a NUL; the length copied.
int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);

// The newest live window whose class and title equal the given ones, compared
// without regard to case as Windows does; a null argument matches any. 0 when
// none exists.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

BOOL IsWindow(HWND hwnd);

// The owning thread's id, and the owning process's id through processId;
// 0 (and *processId 0) for a window that does not exist.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Runs the window's handler and returns its result; waits as long as it takes.
// 0 with ERROR_INVALID_WINDOW_HANDLE when the window does not exist or goes
// away (its program ends) before answering. lParam is carried as a 64-bit
// integer, except for WM_COPYDATA, whose COPYDATASTRUCT and bytes are copied
// (at most MAX_COPYDATA_BYTES; more gives 0 with ERROR_INVALID_PARAMETER).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// As SendMessageA, but gives up after timeoutMs: nonzero with the handler's
// result in *result on success, 0 with ERROR_TIMEOUT on time-out (the message
// is still handled when the window gets to it), 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window is gone.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
    DWORD_PTR* result);

// Queues the message for the window's thread and returns at once: TRUE when it
// was queued for a live window. WM_COPYDATA cannot be posted
// (ERROR_MESSAGE_SYNC_ONLY).
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SetWindowPlacement. Only the normal rectangle and the show command travel:
// this layer knows no minimised or maximised positions.
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
inline constexpr UINT WPF_SETMINPOSITION = 0x0001;
inline constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// How a placement reaches the window: the window directory holds addresses,
// not geometry, so the window's own program moves it. wParam is the show
// command, lParam the normal rectangle as four signed 16-bit coordinates
// (PackPlacementRect). A handler that moved its window returns non-zero.
inline constexpr UINT WM_PLACEWINDOW = 0x03F0;
LPARAM PackPlacementRect(const RECT& rect);
RECT UnpackPlacementRect(LPARAM lParam);

// Asks the window to take the placement and returns what it answered:
// FALSE when the window does not exist, does not answer within 5 seconds,
// does not handle the request, or the placement is malformed (length not
// sizeof(WINDOWPLACEMENT), or a coordinate outside -32768..32767:
// ERROR_INVALID_PARAMETER).
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

// Handles the messages that other threads of this program have sent to the
// calling thread's windows and are waiting on. For code that must wait for a
// thread which may itself be sending to this one (a library stopping threads
// that call back into windows), as a wait on Windows dispatches nonqueued
// messages.
void DispatchSentMessages();

} // namespace win
