#pragma once

// What the users page knows apart from its widgets: the new-user record, the
// level presets, the name and password rules, the channel text and the cells
// of the user list.

#include "UserInfo.h"

#include <array>
#include <string>

namespace usermodel {

inline constexpr int kMaxRows = 200;
inline constexpr int kNameChars = 10;     // a name has fewer than 11 characters
inline constexpr int kPasswordBytes = 10; // a password fewer than 11 bytes
inline constexpr int kFieldBytes = USER_NAME_SIZE - 1;
inline constexpr int kColumns = 11;

// Skin texts of the rules and of the list.
inline constexpr int TEXT_FULL = 290;
inline constexpr int TEXT_NO_NAME = 295;
inline constexpr int TEXT_LONG_NAME = 710;
inline constexpr int TEXT_NAME_USED = 299;
inline constexpr int TEXT_NO_PASSWORD = 297;
inline constexpr int TEXT_PASSWORD_MISMATCH = 298;
inline constexpr int TEXT_LONG_PASSWORD = 711;
inline constexpr int TEXT_DELETE_DEFAULT = 302;
inline constexpr int TEXT_CONFIRM_DELETE = 304;
inline constexpr int TEXT_NAME_COMMA = 1906;      // the registry list cannot hold it
inline constexpr int TEXT_PASSWORD_STORE = 1907;  // the registry list cannot hold it

// Characters of a text in the ANSI code page: UTF-8 counts each whole
// sequence once; a double-byte code page counts a byte with the high bit set
// and the byte after it as one.
int CountChars(const char* text, bool doubleByte = false);

// Every field 0, then the seven rights 1 and a channel flag for each channel
// below the count: an Admin without a name.
USERINFO NewUserDefaults(int channelCount);

// The preset of a level: rights, channels and the option value. `keptOption`
// is the option value of the user last loaded into the editor.
void ApplyLevelPreset(USERINFO& user, int level, int channelCount, int keptOption);

// "1,3," for channels 1 and 3; `allText` when every channel of the count is
// set; "" for none.
std::string ChannelText(const USERINFO& user, int channelCount, const std::string& allText);

// The eleven cells of a user's row: name, level text, then flag texts in the
// order of the columns.
std::array<std::string, kColumns> RowCells(const USERINFO& user, const std::string& yes, const std::string& no,
                                           const std::string levelTexts[3]);

// 0 when the name may be used by the user at `self` (-1 for a new one), else
// the text that says why not.
int CheckName(const char* name, const USERINFO* users, int count, int self, bool doubleByte = false);
// 0, or the text: both given, equal, fewer than 11 bytes.
int CheckPassword(const std::string& password, const std::string& confirmation);

// A text cut to `bytes` bytes without splitting a UTF-8 sequence.
std::string CutToBytes(const std::string& text, std::size_t bytes);

} // namespace usermodel
