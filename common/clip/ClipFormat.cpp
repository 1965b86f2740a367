/*
 * Converts the clip structures to and from their byte images in the file, each integer at a fixed
 * offset, so the host's byte order does not matter. Every Store function has a Load twin that uses
 * the same offsets, and the two must change together. Magic numbers and lengths are copied through
 * as they stand, so judging them is left to the caller. The lookups at the end turn a record's
 * resolution code into a picture size and a recorder's codec letter into a codec number.
 */
#include "ClipFormat.h"

#include "ByteOrder.h"

#include <cstring>

using namespace byteorder;
using win::BYTE;

void StoreClipFileHeader(const CLIP_FILE_HEADER& header, std::span<BYTE, CLIP_FILE_HEADER_SIZE> out)
{
    // The writer blocks fill the gaps between the known fields: 4 + 52 = 56, 60 + 128 = 188 and
    // 316 + 268 = 584. Every byte of out is therefore written, and nothing of its former content
    // survives.
    BYTE* p = out.data();
    PutU32(p + 0, header.dwMagic);
    std::memcpy(p + 4, header.abyWriter1, sizeof(header.abyWriter1));
    PutU32(p + 56, header.dwDataEnd);
    std::memcpy(p + 60, header.abyWriter2, sizeof(header.abyWriter2));
    // Channel i sits at 188 + 4 * i, so channel 31 takes 312 to 315 and ends where the last writer
    // block begins.
    for (int i = 0; i < CLIP_CHANNEL_COUNT; ++i)
        PutI32(p + 188 + 4 * i, header.nChannelPresent[i]);
    std::memcpy(p + 316, header.abyWriter3, sizeof(header.abyWriter3));
}

void LoadClipFileHeader(std::span<const BYTE, CLIP_FILE_HEADER_SIZE> in, CLIP_FILE_HEADER& header)
{
    const BYTE* p = in.data();
    header.dwMagic = GetU32(p + 0);
    std::memcpy(header.abyWriter1, p + 4, sizeof(header.abyWriter1));
    header.dwDataEnd = GetU32(p + 56);
    std::memcpy(header.abyWriter2, p + 60, sizeof(header.abyWriter2));
    for (int i = 0; i < CLIP_CHANNEL_COUNT; ++i)
        header.nChannelPresent[i] = GetI32(p + 188 + 4 * i);
    std::memcpy(header.abyWriter3, p + 316, sizeof(header.abyWriter3));
}

void StoreRecordLink(const CLIP_RECORD_LINK& link, std::span<BYTE, CLIP_RECORD_LINK_SIZE> out)
{
    BYTE* p = out.data();
    PutU32(p + 0, link.dwPrevRecord);
    // The reserved words go to offsets 4, 8 and 12. They are kept so that a link loaded and stored
    // again gives the same 16 bytes.
    for (int i = 0; i < 3; ++i)
        PutU32(p + 4 + 4 * i, link.dwReserved[i]);
}

void LoadRecordLink(std::span<const BYTE, CLIP_RECORD_LINK_SIZE> in, CLIP_RECORD_LINK& link)
{
    const BYTE* p = in.data();
    link.dwPrevRecord = GetU32(p + 0);
    for (int i = 0; i < 3; ++i)
        link.dwReserved[i] = GetU32(p + 4 + 4 * i);
}

namespace {

// Writes 16 bytes through a bare pointer, so the caller must have that much room at p. The day of
// week stands between month and day, as in the Windows structure.
void StoreSystemTime(const win::SYSTEMTIME& t, BYTE* p)
{
    PutU16(p + 0, t.wYear);
    PutU16(p + 2, t.wMonth);
    PutU16(p + 4, t.wDayOfWeek);
    PutU16(p + 6, t.wDay);
    PutU16(p + 8, t.wHour);
    PutU16(p + 10, t.wMinute);
    PutU16(p + 12, t.wSecond);
    PutU16(p + 14, t.wMilliseconds);
}

void LoadSystemTime(const BYTE* p, win::SYSTEMTIME& t)
{
    t.wYear = GetU16(p + 0);
    t.wMonth = GetU16(p + 2);
    t.wDayOfWeek = GetU16(p + 4);
    t.wDay = GetU16(p + 6);
    t.wHour = GetU16(p + 8);
    t.wMinute = GetU16(p + 10);
    t.wSecond = GetU16(p + 12);
    t.wMilliseconds = GetU16(p + 14);
}

} // namespace

void StoreSaveParam(const tagSAVEPARAM& param, std::span<BYTE, SAVEPARAM_SIZE> out)
{
    BYTE* p = out.data();
    PutU16(p + 0, param.wMagic);
    // The time covers bytes 2 to 17, which puts its words and byChannel at 18 directly behind the
    // magic without padding.
    StoreSystemTime(param.stTime, p + 2);
    p[18] = param.byChannel;
    p[19] = param.byAudio;
    p[20] = param.byReserved;
    p[21] = param.byCodec;
    p[22] = param.byResolution;
    p[23] = param.byFrameKind;
    // For an audio record this word holds the PCM format. 16 bits at 8000 Hz is 0x1F400010, which
    // little-endian order stores as 10 00 40 1F: the bits at byte 24 and the rate at byte 26.
    PutU32(p + 24, param.dwKeyFrameRecord);
    PutU32(p + 28, param.dwLength);
    PutU32(p + 32, param.dwReserved);
    PutU32(p + 36, param.dwTotalLength);
}

void LoadSaveParam(std::span<const BYTE, SAVEPARAM_SIZE> in, tagSAVEPARAM& param)
{
    const BYTE* p = in.data();
    param.wMagic = GetU16(p + 0);
    LoadSystemTime(p + 2, param.stTime);
    param.byChannel = p[18];
    param.byAudio = p[19];
    param.byReserved = p[20];
    param.byCodec = p[21];
    param.byResolution = p[22];
    param.byFrameKind = p[23];
    param.dwKeyFrameRecord = GetU32(p + 24);
    param.dwLength = GetU32(p + 28);
    param.dwReserved = GetU32(p + 32);
    param.dwTotalLength = GetU32(p + 36);
}

void StoreTextHeader(const tagTEXT_HEADER& head, std::span<BYTE, TEXT_HEADER_SIZE> out)
{
    BYTE* p = out.data();
    PutU16(p + 0, head.wMagic);
    // Both pad fields are stored too, so all 80 bytes come from head and survive a load and store
    // unchanged.
    PutU16(p + 2, head.wPad);
    PutU32(p + 4, head.dwTextLength);
    const win::LOGFONTA& f = head.lfFont;
    PutI32(p + 8, f.lfHeight);
    PutI32(p + 12, f.lfWidth);
    PutI32(p + 16, f.lfEscapement);
    PutI32(p + 20, f.lfOrientation);
    PutI32(p + 24, f.lfWeight);
    p[28] = f.lfItalic;
    p[29] = f.lfUnderline;
    p[30] = f.lfStrikeOut;
    p[31] = f.lfCharSet;
    p[32] = f.lfOutPrecision;
    p[33] = f.lfClipPrecision;
    p[34] = f.lfQuality;
    p[35] = f.lfPitchAndFamily;
    // The face name is copied as a whole field, bytes 36 to 67, including whatever follows its
    // terminator.
    std::memcpy(p + 36, f.lfFaceName, win::LF_FACESIZE);
    PutU32(p + 68, head.crColor);
    PutU16(p + 72, head.wX);
    PutU16(p + 74, head.wY);
    p[76] = head.byEnable;
    std::memcpy(p + 77, head.abyPad, 3);
}

void LoadTextHeader(std::span<const BYTE, TEXT_HEADER_SIZE> in, tagTEXT_HEADER& head)
{
    const BYTE* p = in.data();
    head.wMagic = GetU16(p + 0);
    head.wPad = GetU16(p + 2);
    head.dwTextLength = GetU32(p + 4);
    win::LOGFONTA& f = head.lfFont;
    f.lfHeight = GetI32(p + 8);
    f.lfWidth = GetI32(p + 12);
    f.lfEscapement = GetI32(p + 16);
    f.lfOrientation = GetI32(p + 20);
    f.lfWeight = GetI32(p + 24);
    f.lfItalic = p[28];
    f.lfUnderline = p[29];
    f.lfStrikeOut = p[30];
    f.lfCharSet = p[31];
    f.lfOutPrecision = p[32];
    f.lfClipPrecision = p[33];
    f.lfQuality = p[34];
    f.lfPitchAndFamily = p[35];
    std::memcpy(f.lfFaceName, p + 36, win::LF_FACESIZE);
    head.crColor = GetU32(p + 68);
    head.wX = GetU16(p + 72);
    head.wY = GetU16(p + 74);
    head.byEnable = p[76];
    std::memcpy(head.abyPad, p + 77, 3);
}

win::SIZE GetClipPictureSize(BYTE resolution, BYTE codec)
{
    // Codes 8, 9 and 12 are 704 wide for codec 5 and 720 for the others: code 8 gives 704 x 480
    // with codec 5 but 720 x 480 with codec 7.
    const bool mpeg4A = codec == CLIP_VIDEO_MPEG4_A;
    switch (resolution) {
    case 1: return {352, 288};
    case 2: return {640, 240};
    case 3: return {704, 288};
    case 4: return {640, 480};
    case 5: return {704, 576};
    case 6: return {360, 288};
    case 7: return {352, 240};
    case 8: return {mpeg4A ? 704 : 720, 480};
    case 9: return {mpeg4A ? 704 : 720, 240};
    case 12: return {mpeg4A ? 704 : 720, 576};
    // Here codec 6 shares the narrower width with codec 5, unlike in codes 8, 9 and 12.
    case 13: return {(mpeg4A || codec == CLIP_VIDEO_MPEG4_B) ? 704 : 720, 288};
    case 14: return {720, 288};
    case 15: return {704, 480};
    case 16: return {704, 240};
    case 17: return {160, 120};
    case 18:
    case 25: return {160, 112};
    case 19: return {176, 144};
    case 20: return {176, 112};
    case 21: return {180, 144};
    case 22: return {180, 112};
    // Field-coded streams of 352-wide pictures carry 16 extra coded columns.
    case 23: return {368, 240};
    case 24: return {368, 288};
    // No listed code yields 320 x 240, so this size always means that the code was not in the
    // table.
    default: return {320, 240};
    }
}

// Only capital letters match. The result 0 is none of the CLIP_VIDEO_ numbers, so
// CClipVideoDecoder::Supports answers false for it.
int ClipCodecNumber(char letter)
{
    switch (letter) {
    case 'D': return 7;
    case 'E': return 5;
    case 'U': return 6;
    case 'L': return 8;
    default: return 0;
    }
}
