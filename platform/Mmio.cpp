/*
 * Walks the chunks of a RIFF file over a C stream. mmioOpen measures the file and hands out the
 * address of a new CMmioFile as the handle; the other calls cast it back, and mmioClose closes the
 * stream and frees the object, after which the handle must not be used. mmioDescend leaves the
 * position at a chunk's data, mmioRead advances it, and mmioAscend jumps to the chunk's end. No
 * call takes a lock, so one handle must not be used by two threads at once.
 */
#include "Mmio.h"

#include "Paths.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace win {

namespace {

// nPos mirrors the stream's own position and stays at or below nSize; mmioRead and mmioBytesLeft
// subtract the two without a check.
struct CMmioFile {
    std::FILE* pFile = nullptr;
    std::uint64_t nSize = 0;
    std::uint64_t nPos = 0;

    bool Seek(std::uint64_t pos)
    {
        if (pos > nSize || std::fseek(pFile, static_cast<long>(pos), SEEK_SET) != 0)
            return false;
        nPos = pos;
        return true;
    }
    bool ReadExact(void* out, std::size_t n)
    {
        if (nPos + n > nSize || std::fread(out, 1, n, pFile) != n)
            return false;
        nPos += n;
        return true;
    }
};

CMmioFile* FromHandle(HMMIO h)
{
    return reinterpret_cast<CMmioFile*>(h);
}

// Builds the value byte by byte, lowest first, whatever the machine's byte order: 10 27 00 00 in
// hex gives 0x2710, which is 10000.
DWORD ReadLe32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

} // namespace

HMMIO mmioOpen(LPCSTR path, void*, DWORD flags)
{
    if (!path || (flags & ~MMIO_ALLOCBUF) != MMIO_READ)
        return 0;
    std::FILE* file = std::fopen(NativePath(path).c_str(), "rb");
    if (!file)
        return 0;
    auto mmio = std::make_unique<CMmioFile>();
    mmio->pFile = file;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return 0;
    }
    const long size = std::ftell(file);
    // RIFF offsets are 32 bits: a larger file is not one.
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    mmio->nSize = static_cast<std::uint64_t>(size);
    return reinterpret_cast<HMMIO>(mmio.release());
}

UINT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, UINT flags)
{
    CMmioFile* f = FromHandle(h);
    if (!f || !ck)
        return MMIOERR_CHUNKNOTFOUND;
    // ck is both question and answer, so the wanted values are saved first. It is written only on
    // a match; after a failure it still holds the question.
    const FOURCC wantId = ck->ckid;
    const FOURCC wantType = ck->fccType;
    // A parent that claims more than the file holds ends with the file.
    std::uint64_t end = f->nSize;
    if (parent) {
        // Added in 64 bits because the sum of two 32-bit values can overflow. A RIFF chunk at
        // offset 0 with size 36 has its data at 8 and ends at 44.
        const std::uint64_t parentEnd = static_cast<std::uint64_t>(parent->dwDataOffset) + parent->cksize;
        if (parentEnd < end)
            end = parentEnd;
    }
    for (;;) {
        if (f->nPos + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        BYTE head[8];
        if (!f->ReadExact(head, sizeof(head)))
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        found.ckid = ReadLe32(head);
        found.cksize = ReadLe32(head + 4);
        // Taken before the form type is read: for RIFF and LIST the size counts those 4 bytes, so
        // offset plus size is the chunk's end.
        found.dwDataOffset = static_cast<DWORD>(f->nPos);
        const bool container = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (container) {
            BYTE type[4];
            if (found.cksize < 4 || f->nPos + 4 > end || !f->ReadExact(type, sizeof(type)))
                return MMIOERR_CHUNKNOTFOUND;
            found.fccType = ReadLe32(type);
        }
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = found.ckid == wantId;
        else if (flags & MMIO_FINDRIFF)
            match = found.ckid == FOURCC_RIFF && found.fccType == wantType;
        else if (flags & MMIO_FINDLIST)
            match = found.ckid == FOURCC_LIST && found.fccType == wantType;
        if (match) {
            *ck = found;
            return 0;
        }
        // Skip the chunk and its pad byte; a chunk running past its parent
        // or the file ends the walk.
        const std::uint64_t next = static_cast<std::uint64_t>(found.dwDataOffset) + found.cksize + (found.cksize & 1u);
        if (next > end || !f->Seek(next))
            return MMIOERR_CHUNKNOTFOUND;
    }
}

LONG mmioRead(HMMIO h, char* buffer, LONG size)
{
    CMmioFile* f = FromHandle(h);
    if (!f || size < 0 || (!buffer && size > 0))
        return -1;
    const std::uint64_t left = f->nSize - f->nPos;
    const std::size_t n = static_cast<std::size_t>(static_cast<std::uint64_t>(size) < left ? size : left);
    const std::size_t got = n ? std::fread(buffer, 1, n, f->pFile) : 0;
    f->nPos += got;
    return static_cast<LONG>(got);
}

UINT mmioAscend(HMMIO h, MMCKINFO* ck, UINT)
{
    CMmioFile* f = FromHandle(h);
    if (!f || !ck)
        return MMIOERR_CANNOTSEEK;
    // Works from the chunk's start, so it does not matter how much was read. Data at 20 with size
    // 5 gives 26; in a file of 25 bytes that is one past the end, and the target becomes 25.
    const std::uint64_t next = static_cast<std::uint64_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1u);
    // The pad byte of the file's last chunk may be missing.
    const std::uint64_t target = next == f->nSize + 1 ? f->nSize : next;
    return f->Seek(target) ? 0 : MMIOERR_CANNOTSEEK;
}

DWORD mmioFileSize(HMMIO h)
{
    CMmioFile* f = FromHandle(h);
    // The cast loses nothing, as mmioOpen refuses files longer than 32 bits can state.
    return f ? static_cast<DWORD>(f->nSize) : 0;
}

DWORD mmioBytesLeft(HMMIO h)
{
    CMmioFile* f = FromHandle(h);
    return f ? static_cast<DWORD>(f->nSize - f->nPos) : 0;
}

UINT mmioClose(HMMIO h, UINT)
{
    CMmioFile* f = FromHandle(h);
    if (!f)
        return MMIOERR_INVALIDFILE;
    std::fclose(f->pFile);
    delete f;
    return 0;
}

} // namespace win
