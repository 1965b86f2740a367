#pragma once

// One entry of a journal: the settings program's change log and the
// live-view client's event journal store these 404-byte records back to back,
// little-endian, with no gaps. Files are read and written through the
// serializer below, never by copying the structure.

#include "WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int LOG_KIND_USERS = 201;
inline constexpr int LOG_KIND_RECORD_DISK = 202;
inline constexpr int LOG_KIND_GENERAL = 203;
inline constexpr int LOG_KIND_CAMERA = 204;
inline constexpr int LOG_KIND_SENSOR = 205;

inline constexpr std::size_t SETTINGLOG_SIZE = 404;

struct tagSETTINGLOG {
    char szSite[20];          // the event journal's site; zero in the change log
    char szAddress[32];       // zero in the change log
    std::int32_t nMask;       // zero in the change log
    std::int32_t nItem;       // what changed (camera, sensor, user), 0-based
    std::int32_t nKind;       // LOG_KIND_*
    win::SYSTEMTIME stTime;
    char szProfile[20];       // zero in the change log
    std::int32_t nReserved;
    char szText[300];         // zero-terminated description
};
static_assert(sizeof(tagSETTINGLOG) == SETTINGLOG_SIZE);
static_assert(offsetof(tagSETTINGLOG, szAddress) == 20);
static_assert(offsetof(tagSETTINGLOG, nMask) == 52);
static_assert(offsetof(tagSETTINGLOG, nItem) == 56);
static_assert(offsetof(tagSETTINGLOG, nKind) == 60);
static_assert(offsetof(tagSETTINGLOG, stTime) == 64);
static_assert(offsetof(tagSETTINGLOG, szProfile) == 80);
static_assert(offsetof(tagSETTINGLOG, nReserved) == 100);
static_assert(offsetof(tagSETTINGLOG, szText) == 104);

using SETTINGLOGBYTES = std::array<std::uint8_t, SETTINGLOG_SIZE>;

// The record's file image, field by field.
SETTINGLOGBYTES SettingLogToBytes(const tagSETTINGLOG& record);

// The record from a file image of SETTINGLOG_SIZE bytes. Every text field ends
// in a NUL: the last byte of each is forced to zero.
tagSETTINGLOG SettingLogFromBytes(const std::uint8_t* bytes);
