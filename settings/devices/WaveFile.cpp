/*
 * Walks a RIFF WAVE file chunk by chunk: it enters the WAVE form, reads and leaves "fmt ", then
 * finds "data" and reads that. Results gather in locals and reach the caller's format and data
 * only after the last step has succeeded. The search runs forward from the current position, so
 * "fmt " has to come before "data".
 */
#include "WaveFile.h"

#include "Mmio.h"

namespace {

// The on-disk WAVEFORMATEX: 18 bytes, little-endian.
constexpr std::size_t kFormatBytes = 18;

// A field is written only if all its bytes lie within n. With n = 16, word(16) would need 18
// bytes, so cbSize keeps its earlier value.
void ParseFormat(const win::BYTE* b, std::size_t n, win::WAVEFORMATEX& f)
{
    auto word = [b, n](std::size_t at, win::WORD& out) {
        if (at + 2 <= n)
            out = static_cast<win::WORD>(b[at] | (b[at + 1] << 8));
    };
    auto dword = [b, n](std::size_t at, win::DWORD& out) {
        if (at + 4 <= n)
            out = static_cast<win::DWORD>(b[at]) | (static_cast<win::DWORD>(b[at + 1]) << 8) |
                  (static_cast<win::DWORD>(b[at + 2]) << 16) | (static_cast<win::DWORD>(b[at + 3]) << 24);
    };
    word(0, f.wFormatTag);
    word(2, f.nChannels);
    dword(4, f.nSamplesPerSec);
    dword(8, f.nAvgBytesPerSec);
    word(12, f.nBlockAlign);
    word(14, f.wBitsPerSample);
    word(16, f.cbSize);
}

// Closes the handle on each way out of ReadWaveFile, early returns included. Copying is deleted
// because two owners would close one handle twice.
class CMmioCloser {
public:
    explicit CMmioCloser(win::HMMIO h) : m_h(h) {}
    ~CMmioCloser()
    {
        if (m_h)
            win::mmioClose(m_h, 0);
    }
    CMmioCloser(const CMmioCloser&) = delete;
    CMmioCloser& operator=(const CMmioCloser&) = delete;

private:
    win::HMMIO m_h;
};

} // namespace

bool ReadWaveFile(const char* path, win::WAVEFORMATEX& format, std::vector<win::BYTE>& data, win::DWORD maxBytes)
{
    const win::HMMIO h = win::mmioOpen(path, nullptr, win::MMIO_READ | win::MMIO_ALLOCBUF);
    if (!h)
        return false;
    CMmioCloser closer(h);

    win::MMCKINFO riff{};
    riff.fccType = win::mmioFOURCC('W', 'A', 'V', 'E');
    if (win::mmioDescend(h, &riff, nullptr, win::MMIO_FINDRIFF) != 0)
        return false;

    win::MMCKINFO chunk{};
    chunk.ckid = win::mmioFOURCC('f', 'm', 't', ' ');
    if (win::mmioDescend(h, &chunk, &riff, win::MMIO_FINDCHUNK) != 0)
        return false;
    win::BYTE raw[kFormatBytes];
    const win::LONG want = static_cast<win::LONG>(chunk.cksize < kFormatBytes ? chunk.cksize : kFormatBytes);
    const win::LONG got = win::mmioRead(h, reinterpret_cast<char*>(raw), want);
    if (got != want)
        return false;
    win::WAVEFORMATEX parsed = format;
    ParseFormat(raw, static_cast<std::size_t>(got), parsed);
    // Moves past the whole chunk, including any bytes beyond the 18 read, so the next search
    // starts at a chunk header.
    if (win::mmioAscend(h, &chunk, 0) != 0)
        return false;

    chunk = {};
    chunk.ckid = win::mmioFOURCC('d', 'a', 't', 'a');
    if (win::mmioDescend(h, &chunk, &riff, win::MMIO_FINDCHUNK) != 0)
        return false;
    // The stated size is outside input: take what the file holds.
    const win::DWORD left = win::mmioBytesLeft(h);
    // A stated 5000 bytes with 1200 left loads 1200; the limit is tested on this capped size,
    // before anything is allocated.
    const win::DWORD size = chunk.cksize < left ? chunk.cksize : left;
    if (size > maxBytes)
        return false;
    std::vector<win::BYTE> bytes(size);
    // An empty "data" chunk skips the read and still loads, with no bytes.
    if (size && win::mmioRead(h, reinterpret_cast<char*>(bytes.data()), static_cast<win::LONG>(size)) !=
                    static_cast<win::LONG>(size))
        return false;
    format = parsed;
    data = std::move(bytes);
    return true;
}

