#pragma once

// Named mutexes, as programs of the suite use them to find out whether a
// program already runs: a name "exists" while any holder anywhere on the
// machine (same user, same data root) keeps a handle to it open, and it is
// released when the last holder closes its handle or its process ends,
// however it ends.
//
// Ownership (the initial owner and ReleaseMutex) is tracked per handle:
// nothing in the suite waits on a mutex, so there is no WaitForSingleObject.

#include "System.h"
#include "WinTypes.h"

namespace win {

inline constexpr LONG ERROR_NOT_OWNER = 288;

// A handle to the named mutex (0 on failure, with the reason in GetLastError).
// GetLastError() is ERROR_ALREADY_EXISTS when another handle to that name was
// open (in this or another process), otherwise 0. A null or empty name makes
// a mutex nobody else can open. The calling thread owns a mutex it created
// with initialOwner TRUE; one that already existed is never owned.
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, LPCSTR name);

// Gives up one level of ownership; FALSE (ERROR_NOT_OWNER) when the calling
// thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Closes any handle of the layer (mutexes included); FALSE with
// ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);

} // namespace win
