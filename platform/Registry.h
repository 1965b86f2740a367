#pragma once

// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each kept in a text
// file under the data root (registry/HKLM.reg, registry/HKCU.reg) that other
// programs of the suite read and write too. The file format is described at
// the top of Registry.cpp.
//
// The calls keep the Windows argument order and results: every function
// returns ERROR_SUCCESS or an ERROR_* code and never touches GetLastError.
// Key and value names compare without regard to ASCII case but keep the
// spelling they were created with; empty path components ("A\\B\", "A\\\\B")
// are ignored. Every change reaches the file before the call returns.
//
// Handles are small integers valid in the calling process only. A handle
// names a key by its path: after the key is deleted (by anyone) the handle
// answers ERROR_KEY_DELETED until it is closed. Unknown or closed handles give
// ERROR_INVALID_HANDLE. All functions may be called from any thread.
//
// A hive file that is not a hive at all answers ERROR_BADDB to every call and
// is never written over; a value query in a key that holds a damaged line
// answers ERROR_BADDB rather than ERROR_FILE_NOT_FOUND for a value it lacks,
// and so does opening a missing key in a hive that holds a damaged header.

#include "WinTypes.h"

#include <string>

namespace win {

using REGSAM = DWORD;
using PHKEY = HKEY*;

inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;  // accepted; stored like any other key

// lpSecurityAttributes (a SECURITY_ATTRIBUTES*) and lpftLastWriteTime (a
// FILETIME*) are accepted for source compatibility and ignored.

// Opens or creates subKey below hKey, creating the keys between them.
// *lpdwDisposition (optional) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing. A null or
// empty subKey opens a new handle to hKey's own key.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// The older forms, with full access.
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);

LONG RegCloseKey(HKEY hKey);

// Reads a value (null or "" names the key's default value). With lpData null
// only the type and size are returned. A buffer smaller than the value gives
// ERROR_MORE_DATA with the needed size in *lpcbData and the buffer untouched.
// The bytes come back exactly as stored: no terminating zero is added.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

// Stores exactly cbData bytes with the given type (a REG_SZ may carry bytes
// after its zero; no length check against the type is made, as on Windows).
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// Deletes subKey with everything below it; with a null or empty subKey,
// removes the values and subkeys of hKey's key but keeps the key.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

// Subkeys come in alphabetical order (without regard to case), values in the
// order they were first set. ERROR_NO_MORE_ITEMS past the end. Name sizes are
// in characters including the terminating zero on input and without it on
// output; a name that does not fit gives ERROR_MORE_DATA and copies nothing.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime);

// As RegEnumKeyExA for the name; the data follows RegQueryValueExA's rules
// (ERROR_MORE_DATA with the name, type and needed size filled in).
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Gathers the writes one thread makes to one hive (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER) and replaces its file once, when the batch ends, instead
// of once per value: a profile save sets hundreds of values. The file ends as
// the writes one by one would leave it. While the batch lasts the hive's file
// lock is held (other programs' writers wait, their readers see the file as
// it was), its thread reads its own values back, and the program's other
// threads wait for the batch's end at their next registry call. Only one
// batch is open in a program: one that a thread makes while its own batch is
// open does nothing (writes to that hive join the open batch). A hive that cannot be read or locked
// leaves the batch inactive and the writes go to the file one by one.
class CRegWriteBatch {
public:
    explicit CRegWriteBatch(HKEY hRoot);
    ~CRegWriteBatch();  // commits
    CRegWriteBatch(const CRegWriteBatch&) = delete;
    CRegWriteBatch& operator=(const CRegWriteBatch&) = delete;

    bool IsActive() const { return m_bActive; }
    // Ends the batch and replaces the file when a write changed the hive.
    // ERROR_SUCCESS, or the error of a failed replacement: the file keeps its
    // old content and the batch's changes are lost.
    LONG Commit();
    // Ends the batch without touching the file: its changes are dropped and
    // the hive reads as the file holds it (a save that must be all or nothing).
    void Abandon();

private:
    bool m_bActive = false;
};

// The file that holds a hive (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; empty
// for other keys), for messages that tell a person which file to restore.
std::string RegHiveFile(HKEY hRoot);

} // namespace win
