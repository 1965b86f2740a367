#pragma once

// The clip file: a 584-byte file header followed by a chain of records, each
// one compressed video frame or audio block with an optional text block that
// is drawn over the picture. The recorder, the live-view client and the search
// client's export write it; the clip player reads it.
//
//   0                 584       CLIP_FILE_HEADER
//   r                 16        CLIP_RECORD_LINK
//   r + 16            40        tagSAVEPARAM
//   r + 56            dwLength  payload
//   r + 56 + dwLength 80        tagTEXT_HEADER   (only when dwTotalLength > dwLength)
//   r + 136 + dwLength          text, dwTextLength bytes, no terminating zero
//   next record at r + 56 + max(dwLength, dwTotalLength)
//
// All integers are little-endian. The structs below are the in-memory form;
// the Store/Load functions are the only way they reach or leave a file.

#include "WinTypes.h"

#include <cstddef>
#include <span>

inline constexpr std::size_t CLIP_FILE_HEADER_SIZE = 584;
inline constexpr std::size_t CLIP_RECORD_LINK_SIZE = 16;
inline constexpr std::size_t SAVEPARAM_SIZE = 40;
inline constexpr std::size_t TEXT_HEADER_SIZE = 80;
// Link and frame header together: the fixed part in front of every payload.
inline constexpr std::size_t CLIP_RECORD_HEAD_SIZE = CLIP_RECORD_LINK_SIZE + SAVEPARAM_SIZE;

inline constexpr win::DWORD CLIP_FILE_MAGIC = 0x202;
inline constexpr win::WORD SAVEPARAM_MAGIC = 0x0202;
inline constexpr win::WORD TEXT_HEADER_MAGIC = 0x0202;
inline constexpr win::DWORD CLIP_FIRST_RECORD = 584;
inline constexpr int CLIP_CHANNEL_COUNT = 32;

// The player's decode buffers: the largest compressed frame and text a record
// may carry (a 720 x 576 picture at 4 bytes a pixel; 5 KB of overlay text).
inline constexpr win::DWORD CLIP_PAYLOAD_BUFFER_SIZE = 1658880;
inline constexpr win::DWORD CLIP_TEXT_BUFFER_SIZE = 5120;

// byAudio
inline constexpr win::BYTE CLIP_RECORD_VIDEO = 0;
inline constexpr win::BYTE CLIP_RECORD_AUDIO = 1;

// byFrameKind of a video record.
inline constexpr win::BYTE CLIP_FRAME_PREDICTED = 0;
inline constexpr win::BYTE CLIP_FRAME_KEY = 1;
// A key frame stored only so that the predicted frames after it can be
// decoded: a clip that starts between key frames begins with one. Decoded,
// never shown.
inline constexpr win::BYTE CLIP_FRAME_REFERENCE = 2;

// byCodec of a video record.
inline constexpr win::BYTE CLIP_VIDEO_MPEG4_A = 5;
inline constexpr win::BYTE CLIP_VIDEO_MPEG4_B = 6;
inline constexpr win::BYTE CLIP_VIDEO_MPEG4_C = 7;
inline constexpr win::BYTE CLIP_VIDEO_FIELD = 8;

// byCodec of an audio record; any value but 1 and 8 means IMA ADPCM. Our
// writers store the WAV format tag 17 for it.
inline constexpr win::BYTE CLIP_AUDIO_PCM = 1;
inline constexpr win::BYTE CLIP_AUDIO_G721 = 8;
inline constexpr win::BYTE CLIP_AUDIO_IMA_ADPCM = 17;

struct CLIP_FILE_HEADER {
    win::DWORD dwMagic;                           // 0    CLIP_FILE_MAGIC
    win::BYTE abyWriter1[52];                     // 4    the recording library's
    win::DWORD dwDataEnd;                         // 56   no record starts at or past it
    win::BYTE abyWriter2[128];                    // 60   the recording library's
    win::INT nChannelPresent[CLIP_CHANNEL_COUNT]; // 188  non-zero: the clip holds that channel
    win::BYTE abyWriter3[268];                    // 316  the recording library's
};
static_assert(sizeof(CLIP_FILE_HEADER) == CLIP_FILE_HEADER_SIZE);

struct CLIP_RECORD_LINK {
    win::DWORD dwPrevRecord;  // file offset of the preceding record
    win::DWORD dwReserved[3];
};
static_assert(sizeof(CLIP_RECORD_LINK) == CLIP_RECORD_LINK_SIZE);

// The frame header: what a writer hands to the recording library for each
// frame, and what lands in the file behind the record link.
struct tagSAVEPARAM {
    win::WORD wMagic;            // 0    SAVEPARAM_MAGIC
    win::SYSTEMTIME stTime;      // 2    recording time; writers put day of week 0
    win::BYTE byChannel;         // 18   camera, 0-based
    win::BYTE byAudio;           // 19   CLIP_RECORD_VIDEO / CLIP_RECORD_AUDIO
    win::BYTE byReserved;        // 20   writers store 0 or 1
    win::BYTE byCodec;           // 21
    win::BYTE byResolution;      // 22   resolution code, see GetClipPictureSize
    win::BYTE byFrameKind;       // 23   CLIP_FRAME_...
    // Video: offset of the key frame's record. Audio records reuse these four
    // bytes for the decoded PCM format: bits per sample at 24, sample rate at
    // 26 (see GetAudioBits / GetAudioSampleRate).
    win::DWORD dwKeyFrameRecord; // 24
    win::DWORD dwLength;         // 28   payload bytes
    win::DWORD dwReserved;       // 32   0 unless the writer's caller supplies a value
    win::DWORD dwTotalLength;    // 36   dwLength + 80 + text length with a text block, else 0
};
static_assert(sizeof(tagSAVEPARAM) == SAVEPARAM_SIZE);

struct tagTEXT_HEADER {
    win::WORD wMagic;          // 0    TEXT_HEADER_MAGIC
    win::WORD wPad;            // 2
    win::DWORD dwTextLength;   // 4
    win::LOGFONTA lfFont;      // 8    60 bytes
    win::COLORREF crColor;     // 68   0x00BBGGRR
    win::WORD wX;              // 72   left edge in picture pixels
    win::WORD wY;              // 74   top edge in picture pixels
    win::BYTE byEnable;        // 76   1 = draw
    win::BYTE abyPad[3];       // 77
};
static_assert(sizeof(tagTEXT_HEADER) == TEXT_HEADER_SIZE);

void StoreClipFileHeader(const CLIP_FILE_HEADER& header, std::span<win::BYTE, CLIP_FILE_HEADER_SIZE> out);
void LoadClipFileHeader(std::span<const win::BYTE, CLIP_FILE_HEADER_SIZE> in, CLIP_FILE_HEADER& header);

void StoreRecordLink(const CLIP_RECORD_LINK& link, std::span<win::BYTE, CLIP_RECORD_LINK_SIZE> out);
void LoadRecordLink(std::span<const win::BYTE, CLIP_RECORD_LINK_SIZE> in, CLIP_RECORD_LINK& link);

void StoreSaveParam(const tagSAVEPARAM& param, std::span<win::BYTE, SAVEPARAM_SIZE> out);
void LoadSaveParam(std::span<const win::BYTE, SAVEPARAM_SIZE> in, tagSAVEPARAM& param);

void StoreTextHeader(const tagTEXT_HEADER& head, std::span<win::BYTE, TEXT_HEADER_SIZE> out);
void LoadTextHeader(std::span<const win::BYTE, TEXT_HEADER_SIZE> in, tagTEXT_HEADER& head);

// The PCM format an audio record decodes to, kept in the bytes a video record
// uses for its key-frame offset.
inline win::BYTE GetAudioBits(const tagSAVEPARAM& param)
{
    return static_cast<win::BYTE>(param.dwKeyFrameRecord & 0xFF);
}
inline win::WORD GetAudioSampleRate(const tagSAVEPARAM& param)
{
    return static_cast<win::WORD>(param.dwKeyFrameRecord >> 16);
}
inline void SetAudioFormat(tagSAVEPARAM& param, win::BYTE bits, win::WORD sampleRate)
{
    param.dwKeyFrameRecord = static_cast<win::DWORD>(bits) | (static_cast<win::DWORD>(sampleRate) << 16);
}

// Picture size of a resolution code. Some codes mean a 704- or a 720-wide
// picture depending on the codec; unknown codes give 320 x 240.
win::SIZE GetClipPictureSize(win::BYTE resolution, win::BYTE codec);

// The clip codec number of a recorder's codec letter: 'D' 7, 'E' 5, 'U' 6,
// 'L' 8, else 0.
int ClipCodecNumber(char letter);
