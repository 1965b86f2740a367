#pragma once

// The live-view client's 404-byte event record: one status change or recorder
// event, the same in the window message and in the journal file, which the
// outside event viewer reads. Little-endian, written field by field.

#include "WinTypes.h"
#include "profile/SiteProfile.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr std::size_t EVENT_RECORD_SIZE = 404;

enum {
    EVENT_KIND_SWITCHED = 101,
    EVENT_KIND_INPUT = 102,
    EVENT_KIND_CAMERA = 103,
    EVENT_KIND_STATUS = 106,
};

// What a record is built from: a live, tools or sound status, or an event.
enum { RECORD_TYPE_LIVE = 0, RECORD_TYPE_TOOLS = 1, RECORD_TYPE_SOUND = 2, RECORD_TYPE_EVENT = 3 };

struct EventRecord {
    char siteName[20] = {};
    char siteAddress[32] = {};
    std::int32_t mask = 0;
    std::int32_t index = 0;
    std::int32_t kind = 0;
    win::SYSTEMTIME time{};
    std::int32_t reserved = 0;
    char profileName[20] = {};
    char text[300] = {};
};

using EVENTRECORDBYTES = std::array<std::uint8_t, EVENT_RECORD_SIZE>;
EVENTRECORDBYTES EventRecordToBytes(const EventRecord& record);
EventRecord EventRecordFromBytes(const std::uint8_t* bytes);

// Skin texts the records are made of.
using SkinTextFunction = std::string (*)(int id);

// Builds records and drops a status that repeats the one before it (same
// site name and text). Not thread-safe on its own: the engine serialises it.
class CRecordBuilder {
public:
    explicit CRecordBuilder(SkinTextFunction skinText);

    // False when no record is made: no profile, the command-line profile, no
    // sites, a site out of range, a code without a text, or a repeated
    // status. `time` null: the local time now.
    bool Build(const SiteProfile* profile, int type, int site, int code, int mask, int index, int state,
               const win::SYSTEMTIME* time, EventRecord& out);

    // The text a status code makes for a type (empty: none).
    std::string StatusText(int type, int code) const;

    void Reset() { m_bHavePrevious = false; }

private:
    SkinTextFunction m_fnSkinText;
    EventRecord m_previous;
    bool m_bHavePrevious = false;
};
