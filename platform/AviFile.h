#pragma once

// The AVI file calls the clip export makes, over a RIFF writer of our own.
//
// One file holds at most one video and one audio stream, whose formats are
// set before the first sample is written; chunks go to the file in arrival
// order. Sample positions follow the stream's own clock: a video position
// that skips samples gets zero-length chunks for the skipped ones (the usual
// "drop frame" of AVI players), so a millisecond time line plays at its
// recorded pace. Lengths and the index are written at release.
//
// The file is written under a temporary name beside the chosen one and takes
// the chosen name only when it is released whole; AviFileDiscard gives it up
// instead (an earlier file of that name stays as it was).
//
// Every file carries the OpenDML extension, whose room in the header is
// fixed at creation (a file cannot know it will grow past 1 GiB): the first
// RIFF 'AVI ' holds the headers, each stream's list of part indexes ('indx'),
// the whole file's frame count ('odml'/'dmlh'), a 'movi' list and the legacy
// 'idx1' covering that part only; further RIFF 'AVIX' parts each hold a
// 'movi' list. Every part ends its 'movi' with one index per stream ('ix00',
// 'ix01'), so players find every chunk, the empty ones of skipped positions
// included. No part grows past 1 GiB; a file holds up to 256 parts, and a
// write past that fails.
//
// Compressors are looked up by their four-character code in a table that
// knows "DIB " (uncompressed rows as given); tests may register more.

#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace win {

using HRESULT = LONG;
inline constexpr HRESULT AVIERR_OK = 0;
inline constexpr HRESULT AVIERR_UNSUPPORTED = static_cast<HRESULT>(0x80044065);
inline constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066);
inline constexpr HRESULT AVIERR_FILEWRITE = static_cast<HRESULT>(0x8004406D);
inline constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x8004406F);
inline constexpr HRESULT AVIERR_NOCOMPRESSOR = static_cast<HRESULT>(0x80044071);
inline constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x8004406B);

inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_CREATE = 0x1000;
inline constexpr DWORD AVIIF_KEYFRAME = 0x10;
inline constexpr DWORD AVICOMPRESSF_VALID = 0x08;

constexpr DWORD AviFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
inline constexpr DWORD streamtypeVIDEO = AviFourCC('v', 'i', 'd', 's');
inline constexpr DWORD streamtypeAUDIO = AviFourCC('a', 'u', 'd', 's');

struct AVISTREAMINFOA {
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwFlags = 0;
    DWORD dwCaps = 0;
    WORD wPriority = 0;
    WORD wLanguage = 0;
    DWORD dwScale = 0;
    DWORD dwRate = 0;
    DWORD dwStart = 0;
    DWORD dwLength = 0;
    DWORD dwInitialFrames = 0;
    DWORD dwSuggestedBufferSize = 0;
    DWORD dwQuality = 0;
    DWORD dwSampleSize = 0;
    RECT rcFrame{};
    DWORD dwEditCount = 0;
    DWORD dwFormatChangeCount = 0;
    char szName[64] = {};
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwKeyFrameEvery = 0;
    DWORD dwQuality = 0;
    DWORD dwBytesPerSecond = 0;
    DWORD dwFlags = 0;
    void* lpFormat = nullptr;
    DWORD cbFormat = 0;
    void* lpParms = nullptr;
    DWORD cbParms = 0;
    DWORD dwInterleaveEvery = 0;
};

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;

void AVIFileInit();
void AVIFileExit();
// Creates (or, at release, replaces) the file; mode must ask for writing.
HRESULT AVIFileOpenA(PAVIFILE* file, const char* path, UINT mode, void* handler);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info);
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                void* handler);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size);
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG size, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The last release of a file finishes it: lengths, index, its final name.
ULONG AVIFileRelease(PAVIFILE file);
// The same, telling whether the file was finished whole under its name
// (AVIERR_OK) or given up and removed.
HRESULT AviFileClose(PAVIFILE file);
// The compression options dialog: there is none here, so it is always
// cancelled.
BOOL AVISaveOptions(void* window, UINT flags, int streams, PAVISTREAM* stream, AVICOMPRESSOPTIONS** options);

// Gives an unfinished file up: its release removes it instead of naming it.
void AviFileDiscard(PAVIFILE file);

// Lowers the size a RIFF part may reach (0: back to 1 GiB), so tests can
// make files of several parts from a few megabytes.
void SetAviRiffLimitForTesting(std::uint64_t bytes);

// Lowers the bytes written between two syncs of the file (0: back to
// 64 MiB), so tests can make files synced in many steps from a few
// megabytes.
void SetAviSyncStepForTesting(std::uint64_t bytes);

// A compressor turns one picture into the bytes of one chunk; false is a
// failed picture.
using AviCompressor = std::function<bool(const BYTE* picture, LONG size, std::vector<BYTE>& out)>;
void RegisterAviCompressor(DWORD handler, AviCompressor compressor);
void UnregisterAviCompressor(DWORD handler);

} // namespace win
