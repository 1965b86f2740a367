#pragma once

// Values of the installation that the settings program falls back on rather
// than building them in. They are read from the system settings file
// "<data root>/ostrel.ini" on every call; a missing file, key or unusable
// value gives the default.
//
//   [Mail]
//   DefaultSender=dvr@localhost  ; sender of e-mail notifications when the
//                                ; settings file names none (FromAddressEx);
//                                ; at most 49 bytes
//   [Backup]
//   Passphrase=O                 ; the settings backup's passphrase: one
//                                ; printable character, the same for every
//                                ; backup and restore of an installation

#include <string>

inline constexpr char INSTALLATION_DEFAULT_SENDER[] = "dvr@localhost";
inline constexpr char INSTALLATION_DEFAULT_PASSPHRASE[] = "O";

std::string GetDefaultSenderAddress();
std::string GetBackupPassphrase();
