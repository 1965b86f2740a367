/*
 * Appends integers, raw runs and length-prefixed texts to one growing vector, and takes them off a
 * span in the same order. After a failed read m_bOk stays false and the position stands still, so
 * later fields are not picked up from a wrong offset.
 */
#include "WireBuffer.h"

#include "ByteOrder.h"

namespace felvorn {

using namespace win;

void CWireWriter::U16(WORD v)
{
    BYTE b[2];
    byteorder::PutU16(b, v);
    m_bytes.insert(m_bytes.end(), b, b + 2);
}

void CWireWriter::U32(DWORD v)
{
    BYTE b[4];
    byteorder::PutU32(b, v);
    m_bytes.insert(m_bytes.end(), b, b + 4);
}

void CWireWriter::U64(ULONGLONG v)
{
    // Low half first: 0x1122334455667788 goes out as 0x55667788, then 0x11223344.
    U32(static_cast<DWORD>(v));
    U32(static_cast<DWORD>(v >> 32));
}

void CWireWriter::Bytes(std::span<const BYTE> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void CWireWriter::Text(std::string_view text)
{
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    m_bytes.insert(m_bytes.end(), p, p + text.size());
}

void CWireWriter::Text8(std::string_view text)
{
    // Callers bound their texts; a longer one is cut rather than mis-framed.
    const std::string_view cut = text.substr(0, 0xFF);
    U8(static_cast<BYTE>(cut.size()));
    Text(cut);
}

void CWireWriter::Text16(std::string_view text)
{
    // 70,000 bytes are cut to 65,535. Uncut, the WORD length would wrap to 4,464 and the reader
    // would take the rest for further fields.
    const std::string_view cut = text.substr(0, 0xFFFF);
    U16(static_cast<WORD>(cut.size()));
    Text(cut);
}

BYTE CWireReader::U8()
{
    if (!m_bOk || Remaining() < 1) {
        m_bOk = false;
        return 0;
    }
    return m_data[m_nPos++];
}

WORD CWireReader::U16()
{
    if (!m_bOk || Remaining() < 2) {
        m_bOk = false;
        return 0;
    }
    const WORD v = byteorder::GetU16(&m_data[m_nPos]);
    m_nPos += 2;
    return v;
}

DWORD CWireReader::U32()
{
    if (!m_bOk || Remaining() < 4) {
        m_bOk = false;
        return 0;
    }
    const DWORD v = byteorder::GetU32(&m_data[m_nPos]);
    m_nPos += 4;
    return v;
}

ULONGLONG CWireReader::U64()
{
    // Two statements fix the order of the reads; within one expression it would be unspecified.
    const ULONGLONG lo = U32();
    const ULONGLONG hi = U32();
    return lo | (hi << 32);
}

std::span<const BYTE> CWireReader::Bytes(std::size_t n)
{
    if (!m_bOk || Remaining() < n) {
        m_bOk = false;
        return {};
    }
    // The result points into the payload without a copy, so the payload must outlive it.
    const auto out = m_data.subspan(m_nPos, n);
    m_nPos += n;
    return out;
}

std::span<const BYTE> CWireReader::Text8(std::size_t maxLength)
{
    const std::size_t n = U8();
    if (n > maxLength) {
        m_bOk = false;
        return {};
    }
    return Bytes(n);
}

std::span<const BYTE> CWireReader::Text16(std::size_t maxLength)
{
    const std::size_t n = U16();
    if (n > maxLength) {
        m_bOk = false;
        return {};
    }
    return Bytes(n);
}

} // namespace felvorn
