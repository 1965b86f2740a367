#pragma once

// Little-endian building and reading of protocol payloads. The reader never
// reads past its span: a read that does not fit marks it failed and returns
// zeros, so a decoder checks Ok() once at the end instead of after each field.

#include "WinTypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace felvorn {

class CWireWriter {
public:
    void U8(win::BYTE v) { m_bytes.push_back(v); }
    void U16(win::WORD v);
    void I16(win::SHORT v) { U16(static_cast<win::WORD>(v)); }
    void U32(win::DWORD v);
    void I32(win::INT v) { U32(static_cast<win::DWORD>(v)); }
    void U64(win::ULONGLONG v);
    void Bytes(std::span<const win::BYTE> bytes);
    void Text(std::string_view text);
    // A text behind its length as one byte or as two.
    void Text8(std::string_view text);
    void Text16(std::string_view text);

    std::vector<win::BYTE>& Data() { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<win::BYTE> m_bytes;
};

class CWireReader {
public:
    explicit CWireReader(std::span<const win::BYTE> data) : m_data(data) {}

    win::BYTE U8();
    win::WORD U16();
    win::SHORT I16() { return static_cast<win::SHORT>(U16()); }
    win::DWORD U32();
    win::INT I32() { return static_cast<win::INT>(U32()); }
    win::ULONGLONG U64();
    // The next n bytes, or an empty span (and the reader failed) when fewer remain.
    std::span<const win::BYTE> Bytes(std::size_t n);
    // A text behind a one- or two-byte length, refused when longer than maxLength.
    std::span<const win::BYTE> Text8(std::size_t maxLength);
    std::span<const win::BYTE> Text16(std::size_t maxLength);

    void Fail() { m_bOk = false; }
    bool Ok() const { return m_bOk; }
    // Everything read and nothing left over: the only state a decoder accepts.
    bool Done() const { return m_bOk && m_nPos == m_data.size(); }
    std::size_t Remaining() const { return m_data.size() - m_nPos; }

private:
    std::span<const win::BYTE> m_data;
    std::size_t m_nPos = 0;
    bool m_bOk = true;
};

inline std::string ToString(std::span<const win::BYTE> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace felvorn
