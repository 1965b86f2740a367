/*
 * Converts event records to and from their 404-byte form and builds new ones from a site profile.
 * The two converters use the same offsets, so a change in one must be matched in the other. The
 * builder fills a local record, chooses its kind and text by type and code, and copies it to the
 * caller and to its memory of the previous record only on success, so a refused call changes
 * neither.
 */
#include "engine/EventRecord.h"

#include "ByteOrder.h"
#include "System.h"

#include <cstring>

namespace {

void PutTime(std::uint8_t* p, const win::SYSTEMTIME& t)
{
    // The day of week stands between month and day, as in SYSTEMTIME. Eight 16-bit values make 16
    // bytes.
    const win::WORD fields[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                 t.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        byteorder::PutU16(p + 2 * i, fields[i]);
}

win::SYSTEMTIME GetTime(const std::uint8_t* p)
{
    win::SYSTEMTIME t{};
    // The order must match the list in PutTime.
    win::WORD* fields[8] = {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond,
                            &t.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        *fields[i] = byteorder::GetU16(p + 2 * i);
    return t;
}

// Texts are copied whole or cut to the field, always with a terminating NUL.
template <std::size_t N>
void PutText(std::uint8_t* p, const char (&field)[N])
{
    // N is deduced from the array, so the full width of the field is written: a 20-byte name keeps
    // at most 19 characters.
    std::memcpy(p, field, N);
    p[N - 1] = 0;
}

} // namespace

EVENTRECORDBYTES EventRecordToBytes(const EventRecord& r)
{
    EVENTRECORDBYTES b{};
    PutText(b.data() + 0, r.siteName);
    PutText(b.data() + 20, r.siteAddress);
    byteorder::PutI32(b.data() + 52, r.mask);
    byteorder::PutI32(b.data() + 56, r.index);
    byteorder::PutI32(b.data() + 60, r.kind);
    PutTime(b.data() + 64, r.time);
    byteorder::PutI32(b.data() + 80, r.reserved);
    PutText(b.data() + 84, r.profileName);
    PutText(b.data() + 104, r.text);
    // The fields before the text add up to 20 + 32 + 3 x 4 + 16 + 4 + 20 = 104 bytes, and the
    // text's 300 complete the 404.
    static_assert(104 + sizeof(EventRecord::text) == EVENT_RECORD_SIZE);
    return b;
}

EventRecord EventRecordFromBytes(const std::uint8_t* b)
{
    EventRecord r;
    std::memcpy(r.siteName, b, sizeof r.siteName);
    std::memcpy(r.siteAddress, b + 20, sizeof r.siteAddress);
    r.mask = byteorder::GetI32(b + 52);
    r.index = byteorder::GetI32(b + 56);
    r.kind = byteorder::GetI32(b + 60);
    r.time = GetTime(b + 64);
    r.reserved = byteorder::GetI32(b + 80);
    std::memcpy(r.profileName, b + 84, sizeof r.profileName);
    std::memcpy(r.text, b + 104, sizeof r.text);
    // The bytes may fill a field to its end, so the last byte of each text is forced to NUL before
    // anyone reads it as a string.
    r.siteName[19] = r.siteAddress[31] = r.profileName[19] = r.text[299] = '\0';
    return r;
}

CRecordBuilder::CRecordBuilder(SkinTextFunction skinText) : m_fnSkinText(skinText) {}

std::string CRecordBuilder::StatusText(int type, int code) const
{
    auto text = [&](int id) { return m_fnSkinText ? m_fnSkinText(id) : std::string(); };
    if (type == RECORD_TYPE_LIVE) {
        switch (code) {
        case 3: return text(92);
        case 60: return text(84);
        case 61: return text(85);
        case 62: return text(86);
        case 63: return text(87);
        case 110: return text(78);
        case 111: return text(79);
        case 112: return text(80);
        case 113: return text(81);
        case 114: return text(82);
        case 999: return text(83);
        default: return {};
        }
    }
    if (type == RECORD_TYPE_TOOLS || type == RECORD_TYPE_SOUND) {
        int id = 0;
        switch (code) {
        case 112: id = 80; break;
        case 113: id = 81; break;
        case 999: id = 83; break;
        default: return {};
        }
        // Tools with code 113 gives text 76, a blank and text 81. Because of the blank, the result
        // is not empty even when the skin has neither text.
        return text(type == RECORD_TYPE_TOOLS ? 76 : 77) + " " + text(id);
    }
    return {};
}

bool CRecordBuilder::Build(const SiteProfile* profile, int type, int site, int code, int mask, int index, int state,
                           const win::SYSTEMTIME* time, EventRecord& out)
{
    if (!profile || profile->profileIndex < 0 || profile->SiteCount == 0 || !profile->sites || site < 0 ||
        site >= profile->SiteCount)
        return false;
    EventRecord r;
    r.kind = -1;
    const SiteRecord& s = profile->sites[site];
    CopyField(r.siteName, s.Key);
    CopyField(r.siteAddress, s.Address);
    r.mask = mask;
    r.index = index;
    if (time) {
        r.time = *time;
    } else {
        win::GetLocalTime(&r.time);
    }
    CopyField(r.profileName, profile->profileName);

    if (type == RECORD_TYPE_EVENT) {
        switch (code) {
        case 50: r.kind = EVENT_KIND_CAMERA; break;
        case 51: r.kind = EVENT_KIND_INPUT; break;
        case 52:
            r.kind = EVENT_KIND_SWITCHED;
            // A nonzero state takes text 89, zero takes 90. Unlike a status, this record is made
            // even when the skin has no such text.
            CopyField(r.text, (m_fnSkinText ? m_fnSkinText(state != 0 ? 89 : 90) : std::string()).c_str());
            break;
        default: return false;
        }
    } else {
        const std::string text = StatusText(type, code);
        if (text.empty())
            return false;
        CopyField(r.text, text.c_str());
        r.kind = EVENT_KIND_STATUS;
        // Just the record directly before counts, and events are remembered too: a status, an
        // event and the same status again give three records. Mask, index and time are not
        // compared, so a repeat differing only in those is dropped.
        if (m_bHavePrevious && m_previous.kind == EVENT_KIND_STATUS &&
            std::strcmp(m_previous.siteName, r.siteName) == 0 && std::strcmp(m_previous.text, r.text) == 0)
            return false;
    }
    m_previous = r;
    m_bHavePrevious = true;
    out = r;
    return true;
}
