/*
 * Pins down the byte layout of clip files: the 40-byte frame header, the 80-byte text header, the
 * file header and the 16-byte record link. Typically a test stores a structure, compares it with
 * bytes written out by hand, then loads the bytes and stores them again, so that an error in
 * either direction shows. Pad and reserved bytes have to survive the trip too. A table at the end
 * ties resolution code and codec to a picture size.
 */
#include "clip/ClipFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using win::BYTE;

namespace {

tagSAVEPARAM SampleParam()
{
    tagSAVEPARAM p{};
    p.wMagic = SAVEPARAM_MAGIC;
    p.stTime = {2024, 12, 3, 31, 23, 59, 58, 999};
    // The highest channel, as channels count from 0.
    p.byChannel = 31;
    p.byAudio = 0;
    p.byReserved = 1;
    p.byCodec = 8;
    p.byResolution = 24;
    p.byFrameKind = 2;
    // Four different bytes, so that a wrong byte order shows.
    p.dwKeyFrameRecord = 0x01020304;
    p.dwLength = 0x00195000;
    p.dwReserved = 0xA1B2C3D4;
    // 0x64 = 100 bytes above dwLength, room for an 80-byte text header and 20 characters.
    p.dwTotalLength = 0x00195064;
    return p;
}

} // namespace

TEST(ClipFormat, FrameHeaderBytesSitAtTheirOffsets)
{
    // Numbers are stored lowest byte first: 2024 is 0x07E8 and becomes E8 07. No padding lies
    // between the fields, so the offsets follow from the widths: dwKeyFrameRecord at 24, dwLength
    // at 28, dwTotalLength at 36.
    const std::array<BYTE, 40> golden = {
        0x02, 0x02,                                     // wMagic
        0xE8, 0x07, 0x0C, 0x00, 0x03, 0x00, 0x1F, 0x00, // year 2024, month 12, day of week 3, day 31
        0x17, 0x00, 0x3B, 0x00, 0x3A, 0x00, 0xE7, 0x03, // 23:59:58.999
        0x1F, 0x00, 0x01, 0x08, 0x18, 0x02,             // channel, audio, reserved, codec, resolution, kind
        0x04, 0x03, 0x02, 0x01,                         // dwKeyFrameRecord
        0x00, 0x50, 0x19, 0x00,                         // dwLength
        0xD4, 0xC3, 0xB2, 0xA1,                         // dwReserved
        0x64, 0x50, 0x19, 0x00};                        // dwTotalLength
    std::array<BYTE, 40> raw{};
    StoreSaveParam(SampleParam(), raw);
    EXPECT_EQ(raw, golden);

    tagSAVEPARAM back{};
    LoadSaveParam(golden, back);
    std::array<BYTE, 40> again{};
    // Storing the loaded header again checks the fields without naming each one.
    StoreSaveParam(back, again);
    EXPECT_EQ(again, golden);
    EXPECT_EQ(back.stTime.wMilliseconds, 999);
    EXPECT_EQ(back.byFrameKind, 2);
}

TEST(ClipFormat, SoundFormatSharesTheKeyFrameBytes)
{
    tagSAVEPARAM p = SampleParam();
    // Marks the record as sound, for which the four bytes of dwKeyFrameRecord hold the format
    // instead.
    p.byAudio = CLIP_RECORD_AUDIO;
    // Replaces the whole of dwKeyFrameRecord: 0x01020304 becomes 0x1F400010, stored as 10 00 40
    // 1F, so byte 25 loses its old 03.
    SetAudioFormat(p, 16, 8000);
    std::array<BYTE, 40> raw{};
    StoreSaveParam(p, raw);
    EXPECT_EQ(raw[24], 16);   // byBits
    EXPECT_EQ(raw[25], 0);    // not read
    EXPECT_EQ(raw[26], 0x40); // wSampleRate 8000, little-endian
    EXPECT_EQ(raw[27], 0x1F);
    raw[25] = 0x77; // whatever a writer left there
    tagSAVEPARAM back{};
    LoadSaveParam(raw, back);
    EXPECT_EQ(GetAudioBits(back), 16);
    EXPECT_EQ(GetAudioSampleRate(back), 8000);
}

TEST(ClipFormat, TextHeaderKeepsEveryFontField)
{
    tagTEXT_HEADER h{};
    h.wMagic = TEXT_HEADER_MAGIC;
    // Pad fields get non-zero values to prove that they are stored rather than cleared.
    h.wPad = 0xBEEF;
    h.dwTextLength = 300;
    // The negative height checks the sign: -16 is stored as F0 FF FF FF.
    h.lfFont = {-16, 7, 900, 1800, 700, 1, 1, 1, 129, 3, 2, 4, 0x22, "Courier New"};
    h.crColor = win::RGB(0x11, 0x22, 0x33);
    h.wX = 640;
    h.wY = 0xFFFF;
    h.byEnable = 1;
    h.abyPad[0] = 9;
    std::array<BYTE, 80> raw{};
    StoreTextHeader(h, raw);
    const BYTE expectHead[] = {0x02, 0x02, 0xEF, 0xBE, 0x2C, 0x01, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF,
                               0x07, 0x00, 0x00, 0x00, 0x84, 0x03, 0x00, 0x00, 0x08, 0x07, 0x00, 0x00,
                               0xBC, 0x02, 0x00, 0x00, 1, 1, 1, 129, 3, 2, 4, 0x22};
    EXPECT_EQ(0, std::memcmp(raw.data(), expectHead, sizeof(expectHead)));
    // The face name starts at 36, behind the single-byte font fields, and has 32 bytes, which puts
    // the colour at 68.
    EXPECT_EQ(0, std::memcmp(raw.data() + 36, "Courier New\0", 12));
    const BYTE expectTail[] = {0x11, 0x22, 0x33, 0x00, 0x80, 0x02, 0xFF, 0xFF, 0x01, 0x09, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(raw.data() + 68, expectTail, sizeof(expectTail)));

    tagTEXT_HEADER back{};
    LoadTextHeader(raw, back);
    std::array<BYTE, 80> again{};
    StoreTextHeader(back, again);
    EXPECT_EQ(again, raw);
    EXPECT_STREQ(back.lfFont.lfFaceName, "Courier New");
}

TEST(ClipFormat, FileHeaderAndLinkKeepWriterBytes)
{
    std::array<BYTE, CLIP_FILE_HEADER_SIZE> raw{};
    // Steps of 7 run through 256 different values before they repeat, so a field read from a
    // slightly wrong offset gets a wrong value.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<BYTE>(i * 7 + 3);
    CLIP_FILE_HEADER h{};
    LoadClipFileHeader(raw, h);
    EXPECT_EQ(h.dwMagic, static_cast<win::DWORD>(raw[0] | raw[1] << 8 | raw[2] << 16 | raw[3] << 24));
    EXPECT_EQ(h.dwDataEnd, static_cast<win::DWORD>(raw[56] | raw[57] << 8 | raw[58] << 16 | raw[59] << 24));
    EXPECT_EQ(h.nChannelPresent[0], static_cast<win::INT>(raw[188] | raw[189] << 8 | raw[190] << 16 | raw[191] << 24));
    std::array<BYTE, CLIP_FILE_HEADER_SIZE> again{};
    StoreClipFileHeader(h, again);
    // An equal array shows that bytes without a named field come back unchanged as well.
    EXPECT_EQ(again, raw);

    // 0x248 is 584, the offset of the first record; the three numbers behind it are carried along
    // as they are.
    CLIP_RECORD_LINK link{0x248, {1, 2, 0xFFFFFFFF}};
    std::array<BYTE, 16> lraw{};
    StoreRecordLink(link, lraw);
    const std::array<BYTE, 16> lgolden = {0x48, 0x02, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(lraw, lgolden);
}

TEST(ClipFormat, ResolutionCodesBySizeAndCodec)
{
    struct Row {
        int code;
        int codec;
        int width;
        int height;
    };
    // Where one code stands for two widths the codec decides, and the dividing line varies: code 8
    // is already 720 wide for codec 6, while code 13 is 704 for codec 6 and 720 from codec 7 on.
    // Unknown codes such as 0, 10, 26 and 255 fall back to 320 x 240.
    const Row rows[] = {
        {1, 5, 352, 288},  {2, 5, 640, 240},  {3, 8, 704, 288},  {4, 6, 640, 480},  {5, 7, 704, 576},
        {6, 8, 360, 288},  {7, 5, 352, 240},  {8, 5, 704, 480},  {8, 6, 720, 480},  {8, 8, 720, 480},
        {9, 5, 704, 240},  {9, 7, 720, 240},  {12, 5, 704, 576}, {12, 8, 720, 576}, {13, 5, 704, 288},
        {13, 6, 704, 288}, {13, 7, 720, 288}, {13, 8, 720, 288}, {14, 5, 720, 288}, {15, 8, 704, 480},
        {16, 6, 704, 240}, {17, 5, 160, 120}, {18, 5, 160, 112}, {25, 8, 160, 112}, {19, 5, 176, 144},
        {20, 5, 176, 112}, {21, 5, 180, 144}, {22, 5, 180, 112}, {23, 8, 368, 240}, {24, 8, 368, 288},
        {0, 5, 320, 240},  {10, 8, 320, 240}, {11, 6, 320, 240}, {26, 5, 320, 240}, {255, 8, 320, 240},
    };
    for (const Row& r : rows) {
        const win::SIZE s = GetClipPictureSize(static_cast<BYTE>(r.code), static_cast<BYTE>(r.codec));
        EXPECT_EQ(s.cx, r.width) << "code " << r.code << " codec " << r.codec;
        EXPECT_EQ(s.cy, r.height) << "code " << r.code << " codec " << r.codec;
    }
}
