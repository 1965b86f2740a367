/*
 * Converts the library's records between their structs and fixed byte layouts, tests masks and
 * times for validity, and converts frame times to and from SYSTEMTIME. Each Store function has a
 * Load function that reads the same offsets, so the two have to be changed together. The spans
 * carry their exact size in the type, so no Store or Load function has a length to test or a
 * failure to report. Loading accepts any bytes: a caller that needs a real time or a proper mask
 * asks IsValidFrameTime or IsValidCameraMask afterwards.
 */
#include "NetRecords.h"

#include "ByteOrder.h"

#include <cstring>

using namespace win;
using byteorder::GetI32;
using byteorder::GetU16;
using byteorder::PutI32;
using byteorder::PutU16;

void StoreFrameTime(const tagFRAME_TIME& time, std::span<BYTE, FRAME_TIME_SIZE> out)
{
    // Seven 16-bit fields at even offsets 0 to 12 fill the 14 bytes without gaps.
    PutU16(&out[0], time.wYear);
    PutU16(&out[2], time.wMonth);
    PutU16(&out[4], time.wDay);
    PutU16(&out[6], time.wHour);
    PutU16(&out[8], time.wMinute);
    PutU16(&out[10], time.wSecond);
    PutU16(&out[12], time.wMilliSecond);
}

void LoadFrameTime(std::span<const BYTE, FRAME_TIME_SIZE> in, tagFRAME_TIME& time)
{
    time.wYear = GetU16(&in[0]);
    time.wMonth = GetU16(&in[2]);
    time.wDay = GetU16(&in[4]);
    time.wHour = GetU16(&in[6]);
    time.wMinute = GetU16(&in[8]);
    time.wSecond = GetU16(&in[10]);
    time.wMilliSecond = GetU16(&in[12]);
}

void StoreColorHeader(const _tagCOLORHEADER& color, std::span<BYTE, COLORHEADER_SIZE> out)
{
    out[0] = color.byBrightness;
    out[1] = color.byContrast;
    out[2] = color.bySaturation;
    out[3] = color.byHue;
}

void LoadColorHeader(std::span<const BYTE, COLORHEADER_SIZE> in, _tagCOLORHEADER& color)
{
    color.byBrightness = in[0];
    color.byContrast = in[1];
    color.bySaturation = in[2];
    color.byHue = in[3];
}

void StoreDateTable(const DateTable& table, std::span<BYTE, DATE_TABLE_SIZE> out)
{
    for (std::size_t i = 0; i < DATE_TABLE_SIZE; ++i)
        out[i] = table.byDay[i];
}

void LoadDateTable(std::span<const BYTE, DATE_TABLE_SIZE> in, DateTable& table)
{
    for (std::size_t i = 0; i < DATE_TABLE_SIZE; ++i)
        table.byDay[i] = in[i];
}

void StoreTimeTable(const TimeTable& table, std::span<BYTE, TIME_TABLE_SIZE> out)
{
    for (std::size_t i = 0; i < TIME_TABLE_HEAD_SIZE; ++i)
        out[i] = table.byHead[i];
    // Hour by hour, one byte for each camera: hour 2 of camera 5 lands at 4 + 2 * 32 + 5 = 73, and
    // the last cell (hour 23, camera 31) at 771, the end of the 772 bytes.
    for (int h = 0; h < NET_HOUR_COUNT; ++h)
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            out[TIME_TABLE_HEAD_SIZE + h * NET_CAMERA_COUNT + c] = static_cast<BYTE>(table.cKind[h][c]);
}

void LoadTimeTable(std::span<const BYTE, TIME_TABLE_SIZE> in, TimeTable& table)
{
    for (std::size_t i = 0; i < TIME_TABLE_HEAD_SIZE; ++i)
        table.byHead[i] = in[i];
    // The cast back to signed char matters to the "above 0" test: a byte of 0xFF loads as -1,
    // which is not a recorded hour.
    for (int h = 0; h < NET_HOUR_COUNT; ++h)
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            table.cKind[h][c] = static_cast<signed char>(in[TIME_TABLE_HEAD_SIZE + h * NET_CAMERA_COUNT + c]);
}

void StoreMinuteTable(const MinuteTable& table, std::span<BYTE, MINUTE_TABLE_SIZE> out)
{
    for (std::size_t i = 0; i < MINUTE_TABLE_SIZE; ++i)
        out[i] = static_cast<BYTE>(table.cKind[i]);
}

void LoadMinuteTable(std::span<const BYTE, MINUTE_TABLE_SIZE> in, MinuteTable& table)
{
    for (std::size_t i = 0; i < MINUTE_TABLE_SIZE; ++i)
        table.cKind[i] = static_cast<signed char>(in[i]);
}

void StoreRelayStates(const RelayStates& states, std::span<BYTE, RELAY_STATES_SIZE> out)
{
    for (std::size_t i = 0; i < RELAY_COUNT; ++i)
        PutI32(&out[4 * i], states.nState[i]);
}

void LoadRelayStates(std::span<const BYTE, RELAY_STATES_SIZE> in, RelayStates& states)
{
    for (std::size_t i = 0; i < RELAY_COUNT; ++i)
        states.nState[i] = GetI32(&in[4 * i]);
}

void StoreCameraMask(const CameraOnOffMask& mask, std::span<BYTE, CAMERA_MASK_SIZE> out)
{
    for (std::size_t i = 0; i < CAMERA_MASK_SIZE; ++i)
        out[i] = static_cast<BYTE>(mask.chCamera[i]);
}

void LoadCameraMask(std::span<const BYTE, CAMERA_MASK_SIZE> in, CameraOnOffMask& mask)
{
    for (std::size_t i = 0; i < CAMERA_MASK_SIZE; ++i)
        mask.chCamera[i] = static_cast<char>(in[i]);
}

bool IsValidCameraMask(const CameraOnOffMask& mask)
{
    for (char ch : mask.chCamera)
        if (ch != '0' && ch != '1')
            return false;
    return true;
}

namespace {

// The month indexes the table unchecked, so it must already be known to lie in 1..12.
int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        // 2024 and 2000 are leap years, 1900 and 2023 are not.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

} // namespace

bool IsValidFrameTime(const tagFRAME_TIME& time)
{
    // The month is tested before the day because DaysInMonth relies on it.
    if (time.wYear < 1 || time.wYear > 9999 || time.wMonth < 1 || time.wMonth > 12)
        return false;
    if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth))
        return false;
    // The fields are unsigned, so only upper bounds are needed. A leap second (second 60) is
    // rejected.
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliSecond < 1000;
}

tagFRAME_TIME FrameTimeFromSystemTime(const SYSTEMTIME& time)
{
    // The initialisers follow the field order of tagFRAME_TIME, and the day of the week is
    // dropped.
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

SYSTEMTIME SystemTimeFromFrameTime(const tagFRAME_TIME& time)
{
    SYSTEMTIME st{};
    st.wYear = time.wYear;
    st.wMonth = time.wMonth;
    // A frame time carries no day of the week, so this is 0 whatever the date and callers must not
    // read it.
    st.wDayOfWeek = 0;
    st.wDay = time.wDay;
    st.wHour = time.wHour;
    st.wMinute = time.wMinute;
    st.wSecond = time.wSecond;
    st.wMilliseconds = time.wMilliSecond;
    return st;
}
