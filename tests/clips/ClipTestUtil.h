#pragma once

// Helpers for the clip tests: raw clip images built byte by byte (so corrupt
// ones can be made), files, and the annotated hex fixtures.

#include "clip/ClipFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cliptest {

using Bytes = std::vector<win::BYTE>;

// A clip image assembled record by record; every field can be bent afterwards.
class CRawClip {
public:
    explicit CRawClip(int channel = 0);

    // Appends a record; returns its offset. The link points at the record
    // before, the key offset at the newest key frame, dwTotalLength follows
    // the text. The data end follows the last record.
    win::DWORD Add(tagSAVEPARAM param, const Bytes& payload, const std::string* text = nullptr);

    static tagSAVEPARAM Video(win::BYTE kind, win::WORD ms, int channel = 0);
    static tagSAVEPARAM Audio(win::BYTE codec, win::WORD ms, int channel = 0);

    void PutU32(std::size_t offset, std::uint32_t value);
    void PutRecordHead(std::size_t offset, win::DWORD prev, const tagSAVEPARAM& param);
    void PutByte(std::size_t offset, win::BYTE value);
    void SetDataEnd(std::uint32_t end) { PutU32(56, end); }
    void Truncate(std::size_t size) { m_bytes.resize(size); }

    const Bytes& GetBytes() const { return m_bytes; }
    // Writes the image below the test's data root; returns the native path.
    std::string Save(const std::string& name) const;

private:
    Bytes m_bytes;
    int m_nChannel;
    win::DWORD m_dwLast = 0;
    win::DWORD m_dwLastKey = 0;
};

std::string WriteFileBytes(const std::string& name, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

// Parses an annotated hex dump: "offset: bytes # comment" lines, where a byte
// is two hex digits or "00*N" for N zeros. The offset of every line must be
// where the bytes before it end; false with a reason otherwise.
bool ParseHexDump(const std::string& text, Bytes& out, std::string& error);

} // namespace cliptest
