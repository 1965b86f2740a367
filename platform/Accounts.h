#pragma once

// The computer's user accounts as the network management functions give
// them: NetUserEnum lists the normal accounts with their privilege, and
// GetUserNameA names the user the program runs as.
//
// A normal account is the superuser (user id 0, the built-in administrator)
// or one whose user id lies in the range of login.defs (UID_MIN..UID_MAX,
// 1000..60000 when the file does not say), never the overflow id 65534. An account has administrator privilege by the rule of
// IsCurrentUserAdministrator: user id 0, or a member (primary or listed) of a
// group named in OSTREL_ADMIN_GROUP ("sudo" when unset).
//
// The accounts come from the system's account database unless a test points
// the layer at passwd, group and login.defs files of its own.

#include "WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace win {

using NET_API_STATUS = DWORD;

inline constexpr NET_API_STATUS NERR_Success = 0;
inline constexpr NET_API_STATUS NERR_InvalidComputer = 2351;
inline constexpr LONG ERROR_INVALID_LEVEL = 124;
inline constexpr LONG ERROR_NONE_MAPPED = 1332;

inline constexpr DWORD FILTER_NORMAL_ACCOUNT = 0x0002;
inline constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFFu;

inline constexpr DWORD USER_PRIV_GUEST = 0;
inline constexpr DWORD USER_PRIV_USER = 1;
inline constexpr DWORD USER_PRIV_ADMIN = 2;

inline constexpr DWORD UF_SCRIPT = 0x0001;
inline constexpr DWORD UF_NORMAL_ACCOUNT = 0x0200;

// Level 1 of NetUserEnum. The texts are UTF-16 and live in the same buffer as
// the entries; the password is never given (always null).
struct USER_INFO_1 {
    char16_t* usri1_name;
    char16_t* usri1_password;
    DWORD usri1_password_age;
    DWORD usri1_priv;
    char16_t* usri1_home_dir;
    char16_t* usri1_comment;
    DWORD usri1_flags;
    char16_t* usri1_script_path;
};

// Lists the accounts of the local computer (server null or empty), level 1
// only. Filter FILTER_NORMAL_ACCOUNT or 0 lists every normal account; any
// other filter lists none. The entries, in the order of the account database,
// go into one buffer for NetApiBufferFree (null when there are none). When
// they do not all fit in `prefMaxLen` bytes (at least one is always given),
// the result is ERROR_MORE_DATA and *resumeHandle tells the next call where
// to go on; it is 0 again once the list is complete. *totalEntries counts the
// entries from the resume point on.
NET_API_STATUS NetUserEnum(const char16_t* server, DWORD level, DWORD filter, LPBYTE* buffer, DWORD prefMaxLen,
                           DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle);
NET_API_STATUS NetApiBufferFree(void* buffer);

// The name of the user the program runs as, with its terminator, into
// `buffer` of *size characters; *size becomes the characters copied with the
// terminator. FALSE with ERROR_INSUFFICIENT_BUFFER (and *size the room
// needed) when it does not fit, with ERROR_NONE_MAPPED when the account
// database does not know the user.
BOOL GetUserNameA(char* buffer, DWORD* size);

// Account files a test uses in place of the system's database; an empty path
// keeps the system's source for that part (login.defs: /etc/login.defs).
// `currentUid` replaces the effective user id for GetUserNameA.
struct tagACCOUNTFILES {
    std::string passwd;
    std::string group;
    std::string loginDefs;
    std::optional<std::uint32_t> currentUid;
};

// Makes the layer read these files (null: the system again). Tests only; the
// files are read at every call.
void SetAccountFilesForTesting(const tagACCOUNTFILES* files);

} // namespace win
