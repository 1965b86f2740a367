#pragma once

// One user account of the recorder: the record the login dialog fills, the
// users page edits and settings backups carry. Its file image is 236 bytes,
// little-endian, fields without gaps; it is read and written through the
// serializer below.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int MAX_USER = 203;           // room of every user array
inline constexpr int USER_NAME_SIZE = 30;      // name and password fields
inline constexpr int USER_LEVEL_ADMIN = 0;
inline constexpr int USER_LEVEL_USER = 1;
inline constexpr int USER_LEVEL_GUEST = 2;
inline constexpr std::size_t USERINFO_SIZE = 236;

struct USERINFO {
    char szName[USER_NAME_SIZE];      // zero-terminated
    char szPassword[USER_NAME_SIZE];  // in clear, zero-terminated
    std::int32_t nRights[7];          // right flags, digits 1..7 of the rights text
    std::int32_t nLevel;              // USER_LEVEL_*, digit 8 of the rights text
    std::int32_t nChannels[32];       // one flag per camera the user may use
    std::int32_t nValue4;             // fourth field of the registry text
    std::int32_t nDefault;            // 1 for the default user
    std::int32_t nValue5;             // fifth field of the registry text
    std::int32_t nReserved;           // not stored in the registry
};
static_assert(sizeof(USERINFO) == USERINFO_SIZE);
static_assert(offsetof(USERINFO, szPassword) == 30);
static_assert(offsetof(USERINFO, nRights) == 60);
static_assert(offsetof(USERINFO, nLevel) == 88);
static_assert(offsetof(USERINFO, nChannels) == 92);
static_assert(offsetof(USERINFO, nValue4) == 220);
static_assert(offsetof(USERINFO, nDefault) == 224);
static_assert(offsetof(USERINFO, nValue5) == 228);
static_assert(offsetof(USERINFO, nReserved) == 232);

using USERINFOBYTES = std::array<std::uint8_t, USERINFO_SIZE>;

USERINFOBYTES UserInfoToBytes(const USERINFO& user);
// From USERINFO_SIZE bytes. Name and password always end in a NUL: the last
// byte of each field is forced to zero.
USERINFO UserInfoFromBytes(const std::uint8_t* bytes);
