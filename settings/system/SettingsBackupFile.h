#pragma once

// The settings backup file (".bak"): the settings file's text and the user
// list of one recorder in one file, so that an installer can put a whole
// setup back. Little-endian 32-bit integers:
//
//   0   "SET_BU" and zeros to 12 bytes
//   12  80 (the header size)
//   16  80 + text length (where the user entries start)
//   20  text length
//   24  user count
//   28  version text, 52 bytes, zero-terminated (at most 47 characters)
//   80  the settings text as read
//   then 636 bytes per user: coded name (200), coded password (200), and the
//   236-byte USERINFO image with its name and password fields zeroed.
//
// A coded field is the text enciphered with RC2 (CBC, zero IV, PKCS #5) under
// a key derived from the installation's passphrase, then Base64 with a line
// feed every 72 characters and a final one. Which key derivation wrote a file
// depends on the Windows machine that made it, so a restore tries every
// variant and takes the one under which every field of the file decodes.
//
// Reading is all or nothing: nothing of a file is used unless the whole file
// is sound, so a damaged backup can never leave a recorder with half a setup
// or a user without a password.

#include "Crypt.h"
#include "UserInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settingsbackup {

inline constexpr int kHeaderSize = 80;
inline constexpr int kFieldSize = 200;
inline constexpr int kEntrySize = 2 * kFieldSize + static_cast<int>(USERINFO_SIZE);  // 636
inline constexpr int kVersionOffset = 28;
inline constexpr int kVersionSize = 52;
inline constexpr int kVersionMax = 47;
inline constexpr int kTextMax = 29;  // longest name or password a user record holds
inline constexpr char kMagic[] = "SET_BU";

// One field coded under the passphrase and the variant (nullopt: the
// configured one). Throws Coder::CoderException or
// DefaultCrypto::CryptoException when the coder fails.
std::string EncodeUserField(std::string_view text, const std::string& passphrase,
                            std::optional<win::CryptKeyVariant> variant = std::nullopt);

// The text of a coded field (read up to its first zero byte or its end).
// Throws as EncodeUserField; a field that deciphers to anything a user record
// cannot hold (more than 29 bytes, a zero byte) throws Coder::CoderException.
std::string DecodeUserField(std::string_view field, const std::string& passphrase,
                            std::optional<win::CryptKeyVariant> variant = std::nullopt);

// The whole file. The user count must lie within 0..MAX_USER; the version
// text is cut to 47 bytes. Throws as EncodeUserField, and
// std::invalid_argument for a bad count.
std::string BuildBackup(std::string_view settingsText, const USERINFO* users, int count,
                        std::string_view versionText, const std::string& passphrase,
                        std::optional<win::CryptKeyVariant> variant = std::nullopt);

enum class ERead {
    Ok,
    VersionMismatch,  // the file belongs to another version type (checked first)
    BadMagic,         // not a settings backup
    BadSettings,      // the header or the settings text is damaged
    BadUsers,         // the user count or an entry is damaged, or a user cannot be stored
};

// A coding failure met while trying the configured variant, for the message
// the user sees: the exception's text and its caption ("CoderException" or
// "Crypto Exception").
struct CodingFailure {
    std::string caption;
    std::string text;
};

struct Content {
    std::string settingsText;
    std::vector<USERINFO> users;
    win::CryptKeyVariant variant = win::CryptKeyVariant::B;
    std::vector<CodingFailure> failures;  // filled when no variant decodes every field
};

// Reads a whole backup file. `canStore`, when given, must accept every user
// (the registry list refuses some names and passwords); a refused user makes
// the file BadUsers. Nothing in `out` is meaningful unless Ok is returned,
// apart from `failures`.
ERead ParseBackup(std::string_view bytes, std::string_view versionText,
                  const std::string& passphrase, Content& out,
                  const std::function<bool(const USERINFO&)>& canStore = {});

// "<folder>\<name>.bak": a backslash unless the folder ends in one, ".bak"
// always appended. Empty when either part is empty or the path would not fit
// 259 characters.
std::string BackupPath(std::string_view folder, std::string_view name);

// The folder part of a chosen file (up to and with its last backslash or
// slash) and its name without the extension; false when the path has no
// file name.
bool SplitChosenFile(std::string_view path, std::string& folder, std::string& title);

} // namespace settingsbackup
