#pragma once

// The recorder's user list in the registry, shared with the recorder main
// program: under HKEY_LOCAL_MACHINE (SYSTEM "Alluser" set) or
// HKEY_CURRENT_USER, key USER_REGISTRY_KEY, REG_SZ values
//   "TotalUser"    number of users (missing: "0")
//   "DefaultUser"  index of the default user (missing: "-1")
//   "0", "1", ...  "name,scrambled password,rights text,value 4,value 5"
// The rights text is the seven right flags and the level as one decimal
// digit each, then the channel mask as upper-case hexadecimal of at least
// four digits (bit j = channel j; FFFFFFFF for an administrator).
//
// CSettingStore's user family and CUserRegistry both read and write through
// these functions.

#include "UserInfo.h"
#include "WinTypes.h"

#include <string>
#include <string_view>

inline constexpr char USER_REGISTRY_KEY[] = "SOFTWARE\\VB and VBA Program Settings\\OstrelDVR\\User\\";

namespace userlist {

// Which levels take their channels from the mask: the store gives every
// level but the administrator's its mask; an import clears the channels of
// a level other than user and guest.
enum class ChannelRule { Store, Import };

std::string FormatRightsText(const USERINFO& user, int channelCount);

// The registry text of one user, with the password scrambled by `key`.
std::string FormatUserValue(const USERINFO& user, int channelCount, int key);

// Fills a zeroed user from its registry text (the default flag is the
// caller's). Name and password are cut to 29 bytes; missing rights digits
// read as 0; a missing value 4 or 5 stays 0.
void ParseUserValue(std::string_view text, int channelCount, ChannelRule rule, int key, USERINFO& user);

// Whether a user can be stored without its text being misread: a comma in
// the name, or a NUL or comma in the scrambled password, would shift or cut
// the fields.
bool CanStoreUser(const USERINFO& user, int key);

// Reads up to MAX_USER users into `users` (room for MAX_USER); returns the
// number read. Users at or above that number are left as they were.
int ReadUsers(win::HKEY root, USERINFO* users, int channelCount, ChannelRule rule);

// What the registry holds where the list lives. Empty: no key, or no
// "TotalUser" and no user value, or "TotalUser" 0 - the only state in which
// a first administrator may be created. Listed: a count and a readable value
// for every user below it. Unreadable: a hive or key that cannot be read, a
// damaged line where the values live, a count that is not a number in range,
// a user value that is missing or not a user text. ReadUsers reads the last
// two states alike (missing values as empty users); a login must not.
enum class ListState { Empty, Listed, Unreadable };
ListState InspectUsers(win::HKEY root);

// Writes `count` users, "TotalUser" and "DefaultUser" (the last user marked
// default, else 0) in one replacement of the hive's file: 1 when all were
// written; 0, with the stored list as it was and a line in the store log,
// when any write failed (a full disk); 0 without writing anything for a null
// array, a count outside 0..MAX_USER-1 or a user that CanStoreUser refuses.
// Values of indices at or above the count stay in the registry.
int WriteUsers(win::HKEY root, const USERINFO* users, int count, int channelCount);

} // namespace userlist
