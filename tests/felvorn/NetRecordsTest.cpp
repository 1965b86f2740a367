// The network library's codes and records: numbers and layouts that clients
// and recorders rely on byte for byte.

#include "NetCodes.h"
#include "NetRecords.h"
#include "NetSDK.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

using win::BYTE;

// The expected table is walked in step with GetStateDefineNames(), so the order of the codes is
// checked as well as their numbers and names. A code added to the library needs its row here at
// the same position.
TEST(NetCodes, EveryCodeHasItsNumber)
{
    const std::pair<int, const char*> expected[] = {
        {0, "STATEDEFINE_DATA_IMAGE"},          {1, "STATEDEFINE_DATA_VIDEOLOSS"},
        {2, "STATEDEFINE_DATA_FRAMEONLY"},      {3, "STATEDEFINE_NET_SITELOST"},
        {10, "STATEDEFINE_DATA_DATETABLE"},     {11, "STATEDEFINE_DATA_TIMETABLE"},
        {12, "STATEDEFINE_DATA_MINUTETABLE"},   {20, "STATEDEFINE_TOOLS_IMAGEINFO"},
        {21, "STATEDEFINE_TOOLS_RELAYINFO"},    {30, "STATEDEFINE_DATA_SOUND"},
        {31, "STATEDEFINE_DATA_POSTEXT"},       {32, "STATEDEFINE_DATA_TEXTHIT"},
        {34, "STATEDEFINE_DATA_MOTIONHIT"},     {40, "STATEDEFINE_SETUP_DATA1"},
        {41, "STATEDEFINE_SETUP_DONE16"},       {42, "STATEDEFINE_SETUP_DONE32"},
        {50, "STATEDEFINE_EVENT_CAMERA"},       {51, "STATEDEFINE_EVENT_INPUT"},
        {52, "STATEDEFINE_EVENT_STATE"},        {60, "STATEDEFINE_LIVE_NOTICE60"},
        {61, "STATEDEFINE_LIVE_NOTICE61"},      {62, "STATEDEFINE_LIVE_NOTICE62"},
        {63, "STATEDEFINE_LIVE_NOTICE63"},      {94, "STATEDEFINE_DATA_NODATA"},
        {96, "STATEDEFINE_DATA_NOTSUPPORTED"},  {97, "STATEDEFINE_DATA_ENDOFSEARCH"},
        {98, "STATEDEFINE_DATA_ERROR"},         {99, "STATEDEFINE_NET_NOTUSED"},
        {110, "STATEDEFINE_NET_CONNECTED"},     {111, "STATEDEFINE_NET_DISCONNECTED"},
        {112, "STATEDEFINE_NET_LOGINFAIL"},     {113, "STATEDEFINE_NET_NOAUTHORITY"},
        {114, "STATEDEFINE_NET_READY"},         {115, "STATEDEFINE_SETUP_PERMITTED"},
        {116, "STATEDEFINE_SETUP_LOGIN"},       {999, "STATEDEFINE_NET_UNKNOWNERROR"},
    };
    const auto names = GetStateDefineNames();
    // The loop below indexes both arrays by names.size(), so a difference in length has to end the
    // test here instead of reading past the shorter one.
    ASSERT_EQ(names.size(), std::size(expected));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].nCode, expected[i].first);
        EXPECT_STREQ(names[i].pszName, expected[i].second);
        // The lookup by number must agree with the list, not just be non-null.
        EXPECT_STREQ(GetStateDefineName(expected[i].first), expected[i].second);
    }
    // The constants the clients compile against are the same numbers.
    EXPECT_EQ(STATEDEFINE_NET_SITELOST, 3);
    EXPECT_EQ(STATEDEFINE_SETUP_LOGIN, 116);
    EXPECT_EQ(STATEDEFINE_NET_UNKNOWNERROR, 999);
    // Numbers from the gaps between the groups (4, 13, 33) and from beyond both ends (-1, 1000).
    // An unknown code gives a null pointer, so callers must test the result before printing it.
    for (int notACode : {-1, 4, 13, 33, 53, 64, 95, 100, 117, 1000})
        EXPECT_EQ(GetStateDefineName(notACode), nullptr) << notACode;
}

// The structs must have no padding, because their memory is also their stored form. The sizes
// follow from the fields: seven 2-byte words make 14, 4 head bytes plus 24 hours of 32 cameras
// make 772, sixteen 4-byte ints make 64.
TEST(NetRecords, SizesAreTheContract)
{
    EXPECT_EQ(sizeof(tagFRAME_TIME), 14u);
    EXPECT_EQ(sizeof(_tagCOLORHEADER), 4u);
    EXPECT_EQ(sizeof(DateTable), 31u);
    EXPECT_EQ(sizeof(TimeTable), 772u);
    EXPECT_EQ(sizeof(MinuteTable), 60u);
    EXPECT_EQ(sizeof(RelayStates), 64u);
    EXPECT_EQ(sizeof(CameraOnOffMask), 33u);
    EXPECT_EQ(NET_MAX_PICTURE_BYTES, 1244160u);
}

TEST(NetRecords, FrameTimeGoldenBytes)
{
    const tagFRAME_TIME time{2024, 5, 17, 10, 20, 30, 450};
    std::array<BYTE, FRAME_TIME_SIZE> bytes{};
    StoreFrameTime(time, bytes);
    // Each word is stored low byte first: 2024 is 0x07E8 and becomes E8 07, 450 is 0x01C2 and
    // becomes C2 01. These two values need both bytes, so a swapped order shows at once.
    const std::array<BYTE, FRAME_TIME_SIZE> golden = {0xE8, 0x07, 5, 0, 17, 0, 10, 0, 20, 0, 30, 0, 0xC2, 0x01};
    EXPECT_EQ(bytes, golden);
    tagFRAME_TIME back{};
    LoadFrameTime(bytes, back);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMilliSecond, 450);
    // In memory the record is the same 14 bytes: callbacks hand it over as info.
    EXPECT_EQ(std::memcmp(&time, golden.data(), golden.size()), 0);
}

TEST(NetRecords, ColorHeaderIsBrightnessContrastSaturationHue)
{
    // Four different values, so that two swapped fields cannot pass unnoticed.
    const _tagCOLORHEADER color{1, 2, 3, 4};
    std::array<BYTE, COLORHEADER_SIZE> bytes{};
    StoreColorHeader(color, bytes);
    EXPECT_EQ(bytes, (std::array<BYTE, 4>{1, 2, 3, 4}));
    _tagCOLORHEADER back{};
    LoadColorHeader(bytes, back);
    EXPECT_EQ(back.bySaturation, 3);
}

TEST(NetRecords, TimeTableIsHourMajorAfterFourHeadBytes)
{
    TimeTable table{};
    table.byHead[0] = 0xE8;
    // Hour first, then camera: hour 10, camera 5 lands at byte 4 + 10 * 32 + 5 = 329. With the two
    // indexes exchanged it would land elsewhere.
    table.cKind[10][5] = 2;
    table.cKind[23][31] = -112; // 0x90: negative as a signed byte
    std::array<BYTE, TIME_TABLE_SIZE> bytes{};
    StoreTimeTable(table, bytes);
    EXPECT_EQ(bytes[0], 0xE8);
    EXPECT_EQ(bytes[4 + 10 * 32 + 5], 2);
    // The last cell is byte 771, the end of the 772. The signed -112 is stored as 256 - 112 = 144,
    // which is 0x90.
    EXPECT_EQ(bytes[4 + 23 * 32 + 31], 0x90);
    TimeTable back{};
    LoadTimeTable(bytes, back);
    EXPECT_EQ(back.cKind[23][31], -112);
    // Comparing the whole table also shows that the head bytes come back and that the untouched
    // cells stay zero.
    EXPECT_EQ(std::memcmp(&back, &table, sizeof(table)), 0);
}

TEST(NetRecords, DateAndMinuteTablesAreBytesInOrder)
{
    DateTable days{};
    // Days count from zero here: index 16 is the 17th.
    days.byDay[16] = 1;
    std::array<BYTE, DATE_TABLE_SIZE> dayBytes{};
    StoreDateTable(days, dayBytes);
    EXPECT_EQ(dayBytes[16], 1);
    MinuteTable minutes{};
    minutes.cKind[17] = 1;
    // A signed kind must survive the trip through unsigned bytes: -1 goes out as 0xFF and has to
    // come back as -1, not 255.
    minutes.cKind[59] = -1;
    std::array<BYTE, MINUTE_TABLE_SIZE> minuteBytes{};
    StoreMinuteTable(minutes, minuteBytes);
    EXPECT_EQ(minuteBytes[17], 1);
    EXPECT_EQ(minuteBytes[59], 0xFF);
    MinuteTable back{};
    LoadMinuteTable(minuteBytes, back);
    EXPECT_EQ(back.cKind[59], -1);
}

TEST(NetRecords, RelayStatesAreSixteenLittleEndianInts)
{
    RelayStates states{};
    states.nState[0] = 1;
    // -2 is 0xFFFFFFFE. State 15 starts at byte 15 * 4 = 60, so the low byte FE stands there and
    // the high byte FF at 63, the last of the 64.
    states.nState[15] = -2;
    std::array<BYTE, RELAY_STATES_SIZE> bytes{};
    StoreRelayStates(states, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[60], 0xFE);
    EXPECT_EQ(bytes[63], 0xFF);
    RelayStates back{};
    LoadRelayStates(bytes, back);
    EXPECT_EQ(back.nState[15], -2);
}

TEST(NetRecords, CameraMaskTakesOnlyZerosAndOnes)
{
    CameraOnOffMask mask;
    // The mask is filled with the character '0', not with the value zero, which the check refuses
    // further down.
    std::memset(mask.chCamera, '0', sizeof(mask.chCamera));
    mask.chCamera[20] = '1';
    EXPECT_TRUE(IsValidCameraMask(mask));
    std::array<BYTE, CAMERA_MASK_SIZE> bytes{};
    StoreCameraMask(mask, bytes);
    EXPECT_EQ(bytes[20], '1');
    EXPECT_EQ(bytes[32], '0');
    // The last of the 33 places is checked too: a zero byte there, as a terminated string would
    // leave it, makes the mask invalid.
    mask.chCamera[32] = 0;
    EXPECT_FALSE(IsValidCameraMask(mask));
    // The last place is mended first, so that the '2' is the one thing wrong in the final check.
    mask.chCamera[32] = '0';
    mask.chCamera[3] = '2';
    EXPECT_FALSE(IsValidCameraMask(mask));
}

TEST(NetRecords, FrameTimeValidity)
{
    // Each refused row breaks one rule. February has 29 days in 2024 and in 2000 (divisible by
    // 400), but not in 2023 or in 1900 (divisible by 100 but not by 400). Hour 24 and millisecond
    // 1000 are one past their last values, and year 0 is refused although its other fields are
    // fine.
    struct Case {
        tagFRAME_TIME time;
        bool valid;
    } cases[] = {
        {{2024, 2, 29, 23, 59, 59, 999}, true},
        {{2023, 2, 29, 0, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0, 0}, true},
        {{1900, 2, 29, 0, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0, 0}, false},
        {{2024, 1, 1, 0, 0, 0, 1000}, false},
        {{0, 1, 1, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidFrameTime(c.time), c.valid)
            << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay << " " << c.time.wHour;
}

TEST(NetRecords, CodecLettersMapToClipCodecs)
{
    // The mapping is checked in both directions, so each letter and number must have exactly one
    // partner.
    const std::pair<char, BYTE> map[] = {{'D', 7}, {'E', 5}, {'U', 6}, {'L', 8}};
    for (const auto& [letter, codec] : map) {
        EXPECT_EQ(ClipCodecFromCodecLetter(letter), codec);
        EXPECT_EQ(CodecLetterFromClipCodec(codec), letter);
    }
    // Zero is the answer for "no match" both ways, so it cannot itself serve as a codec or a
    // letter.
    EXPECT_EQ(ClipCodecFromCodecLetter('X'), 0);
    EXPECT_EQ(CodecLetterFromClipCodec(0), 0);
    EXPECT_EQ(CodecLetterFromClipCodec(1), 0);
}
