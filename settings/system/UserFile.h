#pragma once

// The user file of remote setup ("user.tmp" in the Windows folder): the users
// of a recorder reached over the network, as the recorder main program reads
// and writes them. Little-endian: a 32-bit count, then that many records of
// 232 bytes (a 32-channel recorder: a USERINFO without its last field) or 168
// bytes (16 channels: only channels 1 to 16, so the last three fields move up
// by 64 bytes). Nothing follows the records.
//
// The file holds passwords in clear, as the recorder expects: it is written
// private (0600), in one atomic replacement, and never logged.

#include "UserInfo.h"

#include <string>

inline constexpr int USERFILE_RECORD_32 = 232;
inline constexpr int USERFILE_RECORD_16 = 168;

enum class EUserFileRead {
    Ok,
    Missing,     // cannot be opened
    BadCount,    // a count below 0 or above the room
    BadSize,     // not exactly 4 + count records long
    BadChannels, // neither 16 nor 32 channels
};

// The file's bytes for the first `count` users; empty for a channel count
// other than 16 or 32 or a count outside 0..MAX_USER.
std::string UserFileBytes(const USERINFO* users, int count, int channels);

// Reads the bytes into `users` (room for MAX_USER) and `count`. Nothing is
// copied unless the whole file is valid; the users stay as they were then.
EUserFileRead ParseUserFile(const std::string& bytes, int channels, USERINFO* users, int& count);

// A native or Windows path. Reading: the result of ParseUserFile, or Missing.
EUserFileRead ReadUserFileAt(const std::string& path, int channels, USERINFO* users, int& count);
// True when the file was replaced whole; on failure the old file stays.
bool WriteUserFileAt(const std::string& path, const USERINFO* users, int count, int channels);
