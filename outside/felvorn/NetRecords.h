#pragma once

// The records the network library hands to its clients. Callbacks pass them
// in memory (the structs below); whenever they cross the wire or a file they
// go through the Store/Load serializers, field by field, little-endian.

#include "WinTypes.h"

#include <cstddef>
#include <span>

inline constexpr std::size_t FRAME_TIME_SIZE = 14;
inline constexpr std::size_t COLORHEADER_SIZE = 4;
inline constexpr std::size_t DATE_TABLE_SIZE = 31;
inline constexpr std::size_t TIME_TABLE_HEAD_SIZE = 4;
inline constexpr std::size_t TIME_TABLE_SIZE = 772;
inline constexpr std::size_t MINUTE_TABLE_SIZE = 60;
inline constexpr std::size_t RELAY_COUNT = 16;
inline constexpr std::size_t RELAY_STATES_SIZE = 64;
inline constexpr std::size_t CAMERA_MASK_SIZE = 33;
inline constexpr int NET_CAMERA_COUNT = 32;
inline constexpr int NET_HOUR_COUNT = 24;

// The largest picture the library delivers: 720 x 576 at 3 bytes a pixel.
// Clients copy pictures unchecked into buffers of exactly this size.
inline constexpr int NET_MAX_PICTURE_WIDTH = 720;
inline constexpr int NET_MAX_PICTURE_HEIGHT = 576;
inline constexpr std::size_t NET_MAX_PICTURE_BYTES = 720u * 576u * 3u;

// The longest camera name the library hands out (clients keep 48 bytes).
inline constexpr std::size_t NET_MAX_CAMERA_NAME = 47;

// Sound blocks: 16-bit mono PCM at 8000 samples a second.
inline constexpr int NET_SOUND_SAMPLE_RATE = 8000;
inline constexpr int NET_SOUND_BITS = 16;

// The time of a picture, sound block or hit.
struct tagFRAME_TIME {
    win::WORD wYear;
    win::WORD wMonth;
    win::WORD wDay;
    win::WORD wHour;
    win::WORD wMinute;
    win::WORD wSecond;
    win::WORD wMilliSecond;
};
static_assert(sizeof(tagFRAME_TIME) == FRAME_TIME_SIZE);

// The four picture values of a camera.
struct _tagCOLORHEADER {
    win::BYTE byBrightness; // B
    win::BYTE byContrast;   // CO
    win::BYTE bySaturation; // S
    win::BYTE byHue;        // H
};
static_assert(sizeof(_tagCOLORHEADER) == COLORHEADER_SIZE);

// Days of a month: byte d - 1 is 1 when day d holds recordings, else 0.
struct DateTable {
    win::BYTE byDay[DATE_TABLE_SIZE];
};
static_assert(sizeof(DateTable) == DATE_TABLE_SIZE);

// Hours of a day per camera: the record kind of hour h of camera c at
// cKind[h][c] (above 0: recorded), after four head bytes that name the day
// (year low, year high, month, day).
struct TimeTable {
    win::BYTE byHead[TIME_TABLE_HEAD_SIZE];
    signed char cKind[NET_HOUR_COUNT][NET_CAMERA_COUNT];
};
static_assert(sizeof(TimeTable) == TIME_TABLE_SIZE);

// Minutes of one hour of one camera: the record kind, above 0 when recorded.
struct MinuteTable {
    signed char cKind[MINUTE_TABLE_SIZE];
};
static_assert(sizeof(MinuteTable) == MINUTE_TABLE_SIZE);

// The states of the recorder's sixteen relay outputs (0 off, 1 on).
struct RelayStates {
    win::INT nState[RELAY_COUNT];
};
static_assert(sizeof(RelayStates) == RELAY_STATES_SIZE);

// Which cameras a viewer shows: 32 characters '0'/'1' for cameras 0..31 and a
// 33rd that is always '0'. No terminating zero.
struct CameraOnOffMask {
    char chCamera[CAMERA_MASK_SIZE];
};
static_assert(sizeof(CameraOnOffMask) == CAMERA_MASK_SIZE);

void StoreFrameTime(const tagFRAME_TIME& time, std::span<win::BYTE, FRAME_TIME_SIZE> out);
void LoadFrameTime(std::span<const win::BYTE, FRAME_TIME_SIZE> in, tagFRAME_TIME& time);

void StoreColorHeader(const _tagCOLORHEADER& color, std::span<win::BYTE, COLORHEADER_SIZE> out);
void LoadColorHeader(std::span<const win::BYTE, COLORHEADER_SIZE> in, _tagCOLORHEADER& color);

void StoreDateTable(const DateTable& table, std::span<win::BYTE, DATE_TABLE_SIZE> out);
void LoadDateTable(std::span<const win::BYTE, DATE_TABLE_SIZE> in, DateTable& table);

void StoreTimeTable(const TimeTable& table, std::span<win::BYTE, TIME_TABLE_SIZE> out);
void LoadTimeTable(std::span<const win::BYTE, TIME_TABLE_SIZE> in, TimeTable& table);

void StoreMinuteTable(const MinuteTable& table, std::span<win::BYTE, MINUTE_TABLE_SIZE> out);
void LoadMinuteTable(std::span<const win::BYTE, MINUTE_TABLE_SIZE> in, MinuteTable& table);

void StoreRelayStates(const RelayStates& states, std::span<win::BYTE, RELAY_STATES_SIZE> out);
void LoadRelayStates(std::span<const win::BYTE, RELAY_STATES_SIZE> in, RelayStates& states);

void StoreCameraMask(const CameraOnOffMask& mask, std::span<win::BYTE, CAMERA_MASK_SIZE> out);
void LoadCameraMask(std::span<const win::BYTE, CAMERA_MASK_SIZE> in, CameraOnOffMask& mask);

// A mask as clients build it: every character '0' or '1'.
bool IsValidCameraMask(const CameraOnOffMask& mask);

// A time that names a real moment: year 1..9999, month 1..12, a day that the
// month has, hour, minute, second and millisecond in range.
bool IsValidFrameTime(const tagFRAME_TIME& time);

tagFRAME_TIME FrameTimeFromSystemTime(const win::SYSTEMTIME& time);
win::SYSTEMTIME SystemTimeFromFrameTime(const tagFRAME_TIME& time);
