/*
 * Converts journal records to and from their 404-byte file image. A write cursor and a read cursor
 * step through the image, so a field's offset is simply the sum of the sizes before it. Both
 * conversion functions must therefore visit the fields in the same order and widths, and a change
 * to one needs the same change in the other.
 */
#include "settinglog/SettingLogRecord.h"

#include <cstring>

namespace {

// Keeps no end pointer: the caller's buffer must hold the sum of all the writes.
class CWriter {
public:
    explicit CWriter(std::uint8_t* out) : m_pOut(out) {}
    void Bytes(const char* data, std::size_t size)
    {
        std::memcpy(m_pOut, data, size);
        m_pOut += size;
    }
    void U16(std::uint16_t v)
    {
        *m_pOut++ = static_cast<std::uint8_t>(v);
        *m_pOut++ = static_cast<std::uint8_t>(v >> 8);
    }
    void I32(std::int32_t value)
    {
        // Shifted as unsigned, so negatives keep their two's complement bytes: -2 is stored as FE
        // FF FF FF.
        auto v = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            *m_pOut++ = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::uint8_t* m_pOut;
};

class CReader {
public:
    explicit CReader(const std::uint8_t* in) : m_pIn(in) {}
    void Bytes(char* data, std::size_t size)
    {
        std::memcpy(data, m_pIn, size);
        m_pIn += size;
    }
    std::uint16_t U16()
    {
        // Low byte first: E8 07 gives 0x07E8, the year 2024.
        std::uint16_t v = static_cast<std::uint16_t>(m_pIn[0] | (m_pIn[1] << 8));
        m_pIn += 2;
        return v;
    }
    std::int32_t I32()
    {
        std::uint32_t v = 0;
        // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more
        // would not fit a signed int.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(m_pIn[i]) << (8 * i);
        m_pIn += 4;
        return static_cast<std::int32_t>(v);
    }

private:
    const std::uint8_t* m_pIn;
};

} // namespace

SETTINGLOGBYTES SettingLogToBytes(const tagSETTINGLOG& record)
{
    SETTINGLOGBYTES out{};
    CWriter w(out.data());
    w.Bytes(record.szSite, sizeof(record.szSite));
    w.Bytes(record.szAddress, sizeof(record.szAddress));
    w.I32(record.nMask);
    w.I32(record.nItem);
    w.I32(record.nKind);
    const win::SYSTEMTIME& t = record.stTime;
    // The day of the week comes before the day; the eight words fill offsets 64 to 79.
    for (win::WORD v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        w.U16(v);
    w.Bytes(record.szProfile, sizeof(record.szProfile));
    w.I32(record.nReserved);
    w.Bytes(record.szText, sizeof(record.szText));
    return out;
}

// Reads 404 bytes unchecked, so a short read must be rejected by the caller.
tagSETTINGLOG SettingLogFromBytes(const std::uint8_t* bytes)
{
    tagSETTINGLOG record{};
    CReader r(bytes);
    r.Bytes(record.szSite, sizeof(record.szSite));
    r.Bytes(record.szAddress, sizeof(record.szAddress));
    record.nMask = r.I32();
    record.nItem = r.I32();
    record.nKind = r.I32();
    win::SYSTEMTIME& t = record.stTime;
    t.wYear = r.U16();
    t.wMonth = r.U16();
    t.wDayOfWeek = r.U16();
    t.wDay = r.U16();
    t.wHour = r.U16();
    t.wMinute = r.U16();
    t.wSecond = r.U16();
    t.wMilliseconds = r.U16();
    r.Bytes(record.szProfile, sizeof(record.szProfile));
    record.nReserved = r.I32();
    r.Bytes(record.szText, sizeof(record.szText));
    // An image from a file may lack the terminators; the texts stay C strings.
    record.szSite[sizeof(record.szSite) - 1] = '\0';
    // A text that fills its field loses its last character: 32 address characters come back as 31.
    record.szAddress[sizeof(record.szAddress) - 1] = '\0';
    record.szProfile[sizeof(record.szProfile) - 1] = '\0';
    record.szText[sizeof(record.szText) - 1] = '\0';
    return record;
}
