#pragma once

// RIFF files read through the shape of the Windows multimedia file calls
// (mmioOpen, mmioDescend, mmioRead, mmioAscend, mmioClose). Only reading is
// offered. The file is outside input: every chunk length is checked against
// the file before anything is read or skipped, a chunk that claims more than
// the file holds is found with its stated size (the caller decides how much
// of it to take) but never read past the end, and a walk that would leave
// the file ends with MMIOERR_CHUNKNOTFOUND.

#include "WinTypes.h"

#include <cstdint>

namespace win {

using FOURCC = DWORD;
using HMMIO = std::intptr_t;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

inline constexpr UINT MMIOERR_BASE = 256;
inline constexpr UINT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr UINT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr UINT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr UINT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
inline constexpr UINT MMIOERR_INVALIDFILE = MMIOERR_BASE + 16;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// Opens a file for reading (only MMIO_READ, with or without MMIO_ALLOCBUF);
// the path is a Windows or native path. 0 when it cannot be opened.
HMMIO mmioOpen(LPCSTR path, void* info, DWORD flags);
// Finds a chunk from the current position, within the parent chunk when one
// is given: with MMIO_FINDCHUNK the chunk whose id is ck->ckid, with
// MMIO_FINDRIFF / MMIO_FINDLIST a RIFF / LIST chunk whose form type is
// ck->fccType, else the next chunk. Chunks passed over are skipped with their
// pad byte. On success the position is the chunk's data (after the form type
// for RIFF and LIST). 0, or MMIOERR_CHUNKNOTFOUND.
UINT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags);
// Reads up to size bytes; the number read (short at the end of the file), or
// -1 for a bad handle or size.
LONG mmioRead(HMMIO h, char* buffer, LONG size);
// Moves past the end of the chunk and its pad byte. 0, or MMIOERR_CANNOTSEEK
// when that lies beyond the file.
UINT mmioAscend(HMMIO h, MMCKINFO* ck, UINT flags);
// The file's length, and the bytes left from the current position (ours: a
// reader checks stated lengths against these).
DWORD mmioFileSize(HMMIO h);
DWORD mmioBytesLeft(HMMIO h);
UINT mmioClose(HMMIO h, UINT flags);

} // namespace win
