/*
 * Keeps devices, their options and their parsing rules in INI files in one folder of the data
 * root. devices.ini holds the counts, the highest number used and the folder maps, while each
 * device has a file of its own whose existence is what makes the device exist. SetDeviceName or
 * CheckFileExist must therefore create that file before options, definitions or rule rows can be
 * stored. Values are read from disk on each call; GetSectionData alone gathers its result in a
 * member, m_section. Names, paths, keywords and events are stored as hex, so their bytes cannot
 * upset the INI syntax.
 */
#include "RovennaExt.h"

#include "Paths.h"
#include "Profile.h"
#include "internal/Ascii.h"
#include "text/HexText.h"
#include "text/TextCut.h"
#include "xsl/XslValidator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using win::internal::FromHex;
using win::internal::ToHex;

constexpr const char* kDevices = "Devices";
constexpr const char* kDevice = "Device";
constexpr const char* kDefinition = "Definition";
constexpr const char* kOptions = "Options";
// Room for 4096 bytes written as 8192 hex digits, the limit used for paths and events, with some
// to spare.
constexpr int kValueMax = 2 * 4096 + 64;

// Ensures the folder whenever a path is built, so no separate setup call has to come before a read
// or a write.
std::string Folder()
{
    std::string folder = win::DataPath("rovenna");
    win::EnsureDirectory(folder);
    return folder;
}

std::string DevicesFile() { return Folder() + "/devices.ini"; }

std::string DeviceFile(int dev) { return Folder() + "/device" + std::to_string(dev) + ".ini"; }

bool ValidDevice(int dev) { return dev >= 1 && dev <= 0x7FFFFFF; }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string Read(const std::string& file, const char* section, const std::string& key)
{
    std::string value(kValueMax, '\0');
    const win::DWORD n =
        win::GetPrivateProfileStringA(section, key.c_str(), "", value.data(), static_cast<win::DWORD>(value.size()),
                                      file.c_str());
    // The returned length leaves out the terminator, so this drops the unused rest of the buffer.
    value.resize(n);
    return value;
}

int ReadInt(const std::string& file, const char* section, const std::string& key)
{
    return static_cast<int>(win::GetPrivateProfileIntA(section, key.c_str(), 0, file.c_str()));
}

int Write(const std::string& file, const char* section, const std::string& key, const std::string& value)
{
    return win::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), file.c_str()) ? 1 : 0;
}

int WriteInt(const std::string& file, const char* section, const std::string& key, long long value)
{
    return Write(file, section, key, std::to_string(value));
}

// Text that FromHex refuses comes back empty, so callers cannot tell it from an empty value;
// GetDeviceName, for one, treats such a device as unnamed.
std::string Unhex(const std::string& hex, std::size_t maxBytes)
{
    std::string out;
    return FromHex(hex, out, maxBytes) ? out : std::string();
}

std::string SectionName(int type) { return "Section" + std::to_string(type); }

// An existing device's file, for the per-device values; empty when the device
// does not exist, so that a Set on a free number stores nothing.
std::string ExistingDevice(int dev)
{
    if (!ValidDevice(dev))
        return {};
    std::string file = DeviceFile(dev);
    return Exists(file) ? file : std::string();
}

// ---- device kinds ----------------------------------------------------------

constexpr const char* kKindsFile = "RovennaDevices.ini";
constexpr int kKindsMax = 256;

bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    if (start.empty() || start.size() > text.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
            return false;
    return true;
}

// The definition of the kind the name begins with (the longest kind name);
// false when it begins with none, or the kinds file is not beside the program.
bool KindOf(const std::string& name, tagROVENNADEFINITION& definition)
{
    const std::string file = win::ModuleDirectory() + "/" + kKindsFile;
    if (!Exists(file))
        return false;
    std::string best;
    for (int i = 1; i <= kKindsMax; ++i) {
        const std::string section = "Kind" + std::to_string(i);
        const std::string kind = Read(file, section.c_str(), "Name");
        // Kinds are numbered from Kind1 without gaps; the first one lacking a name ends the
        // search.
        if (kind.empty())
            break;
        // Only a strictly longer match replaces the last one, so a short kind name cannot displace
        // a more specific one, whatever their order in the file. With kinds "Till" and "Till Pro",
        // the name "till pro 2" takes the definition of "Till Pro".
        if (kind.size() <= best.size() || !StartsWithNoCase(name, kind))
            continue;
        best = kind;
        definition.nUseExternal = ReadInt(file, section.c_str(), "UseExternal");
        definition.nEnablePolling = ReadInt(file, section.c_str(), "EnablePolling");
        definition.nEnableDeviceID = ReadInt(file, section.c_str(), "EnableDeviceID");
        definition.nEnableSubDevice = ReadInt(file, section.c_str(), "EnableSubDevice");
        definition.nParsetype = ReadInt(file, section.c_str(), "Parsetype");
    }
    return !best.empty();
}

// ---- event records, little-endian, field by field -------------------------

void PutInt(std::string& out, std::int32_t v)
{
    // Shifting the unsigned form puts the low byte first whatever the host's byte order: 258
    // becomes 02 01 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutBytes(std::string& out, const char* bytes, std::size_t n) { out.append(bytes, n); }

// Walks through an encoded event. A read either takes its whole field or fails and leaves the
// position alone. The class holds a reference, so the string must outlive the reader.
class CReader {
public:
    explicit CReader(const std::string& bytes) : m_bytes(bytes) {}
    bool Int(std::int32_t& v)
    {
        if (m_pos + 4 > m_bytes.size())
            return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        v = static_cast<std::int32_t>(u);
        m_pos += 4;
        return true;
    }
    bool Bytes(char* out, std::size_t n)
    {
        if (m_pos + n > m_bytes.size())
            return false;
        std::memcpy(out, m_bytes.data() + m_pos, n);
        // Arrays are stored whole, so a damaged value might lack a terminator; this forces one at
        // the cost of the last byte. n must be at least 1.
        out[n - 1] = '\0';
        m_pos += n;
        return true;
    }
    bool Done() const { return m_pos == m_bytes.size(); }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

// Lays out the schedule number, a mask of the parts present, then those parts in the order of
// their bits. A relay alone gives mask 2 and 4 + 4 + 8 = 16 bytes, or 32 hex digits once stored.
// DecodeEvent reads the same fields in the same order, so a change here must be made there too,
// and events already on disk would still have the former layout.
std::string EncodeEvent(const POSEVENTINFO& e)
{
    std::string out;
    const int mask = (e.pGeneral ? 1 : 0) | (e.pRelay ? 2 : 0) | (e.pMail ? 4 : 0) | (e.pSound ? 8 : 0) |
                     (e.pPresets ? 16 : 0);
    PutInt(out, e.nUseSchedule);
    PutInt(out, mask);
    if (e.pGeneral) {
        PutInt(out, e.pGeneral->nAction);
        PutInt(out, e.pGeneral->nUsePcSpeaker);
        PutInt(out, e.pGeneral->nPopupX);
        PutInt(out, e.pGeneral->nPopupY);
        PutInt(out, e.pGeneral->nDwellTime);
    }
    if (e.pRelay) {
        PutInt(out, e.pRelay->nRelayValue);
        PutInt(out, e.pRelay->nRelayDelay);
    }
    if (e.pMail) {
        PutBytes(out, e.pMail->szSubject, sizeof(e.pMail->szSubject));
        PutBytes(out, e.pMail->szBody, sizeof(e.pMail->szBody));
        PutInt(out, e.pMail->nSendInterval);
        PutInt(out, e.pMail->nAttachImage);
    }
    if (e.pSound) {
        for (const auto& phone : e.pSound->szPhone)
            PutBytes(out, phone, sizeof(phone));
        PutBytes(out, e.pSound->szWaveFile, sizeof(e.pSound->szWaveFile));
        PutInt(out, e.pSound->nPlayTime);
        PutInt(out, e.pSound->nDialInterval);
    }
    if (e.pPresets) {
        for (int v : e.pPresets->nCamera)
            PutInt(out, v);
        for (int v : e.pPresets->nPreset)
            PutInt(out, v);
    }
    return out;
}

bool DecodeEvent(const std::string& bytes, POSEVENTINFO& e)
{
    e = POSEVENTINFO{};
    CReader in(bytes);
    std::int32_t mask = 0;
    if (!in.Int(e.nUseSchedule) || !in.Int(mask))
        return false;
    // Once a read fails, ok stays false and the && skips the later reads, so the parts can be
    // assigned without a check each; the test at the end throws them away.
    bool ok = true;
    if (mask & 1) {
        tagACTIONGENERAL g{};
        ok = ok && in.Int(g.nAction) && in.Int(g.nUsePcSpeaker) && in.Int(g.nPopupX) && in.Int(g.nPopupY) &&
             in.Int(g.nDwellTime);
        e.pGeneral = g;
    }
    if (mask & 2) {
        tagACTIONRELAY r{};
        ok = ok && in.Int(r.nRelayValue) && in.Int(r.nRelayDelay);
        e.pRelay = r;
    }
    if (mask & 4) {
        tagACTIONMAIL m{};
        ok = ok && in.Bytes(m.szSubject, sizeof(m.szSubject)) && in.Bytes(m.szBody, sizeof(m.szBody)) &&
             in.Int(m.nSendInterval) && in.Int(m.nAttachImage);
        e.pMail = m;
    }
    if (mask & 8) {
        tagACTIONSOUND s{};
        for (auto& phone : s.szPhone)
            ok = ok && in.Bytes(phone, sizeof(phone));
        ok = ok && in.Bytes(s.szWaveFile, sizeof(s.szWaveFile)) && in.Int(s.nPlayTime) && in.Int(s.nDialInterval);
        e.pSound = s;
    }
    if (mask & 16) {
        tagACTIONPRESET p{};
        for (auto& v : p.nCamera)
            ok = ok && in.Int(v);
        for (auto& v : p.nPreset)
            ok = ok && in.Int(v);
        e.pPresets = p;
    }
    // Left-over bytes count as a failure just as missing ones do, so a value of another length
    // than its mask calls for is dropped whole.
    if (!ok || !in.Done()) {
        e = POSEVENTINFO{};
        return false;
    }
    return true;
}

// The bytes a keyword text stands for: hex pairs when the mode nibble is 0.
std::string KeywordBytes(win::BYTE byteA, const char* text)
{
    if (!text)
        return {};
    // Text beyond four times the keyword limit is ignored; hex pairs need only twice the limit.
    const std::size_t length = std::min<std::size_t>(std::strlen(text), 4 * ROVENNA_KEYWORD_MAX);
    // With byteA 0x10 the text "41" is kept as the two characters 4 and 1; with 0x01 it is read as
    // hex and gives the single byte 0x41.
    if ((byteA >> 4) != 0)
        return std::string(text, std::min<std::size_t>(length, ROVENNA_KEYWORD_MAX));
    std::string bytes(ROVENNA_KEYWORD_MAX, '\0');
    const int n = HexTextToBytes(static_cast<int>(length), text, reinterpret_cast<win::BYTE*>(bytes.data()),
                                 ROVENNA_KEYWORD_MAX);
    // A negative count from the conversion becomes an empty keyword.
    bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
    return bytes;
}

// "A,B,offset,length,hex keyword"
bool ParseEntry(const std::string& text, tagROVENNAENTRY& entry)
{
    int a = 0, b = 0, offset = 0, length = 0, used = 0;
    // %n is not counted in the result and is set only once the fourth comma has matched, so used
    // shows whether the row's head is complete. For "16,0,0,0,4142" it becomes 9, and the rest,
    // 4142, decodes to the two bytes of "AB". An empty value, as read for a row never written,
    // fails here.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%n", &a, &b, &offset, &length, &used) < 4 || used <= 0)
        return false;
    const std::string bytes = Unhex(text.substr(static_cast<std::size_t>(used)), ROVENNA_KEYWORD_MAX);
    entry.byA = static_cast<win::BYTE>(a);
    entry.byB = static_cast<win::BYTE>(b);
    entry.nOffset = offset;
    // Two lengths are kept apart: this one comes from the stored row, while nLength is the real
    // number of keyword bytes.
    entry.nRuleLength = length;
    entry.keyword.assign(bytes.begin(), bytes.end());
    entry.nLength = static_cast<int>(entry.keyword.size());
    return true;
}

// Takes a long long so that the unsigned count from SetSubDeviceCount passes through without
// turning negative.
int SetFlag(int dev, const char* key, long long value)
{
    const std::string file = ExistingDevice(dev);
    return file.empty() ? 0 : WriteInt(file, kOptions, key, value);
}

// A result of 0 can mean a stored 0, a missing key or a missing device. The section is a parameter
// because definition flags are read through here too, whereas SetFlag writes to the options alone.
int GetFlag(int dev, const char* section, const char* key)
{
    const std::string file = ExistingDevice(dev);
    return file.empty() ? 0 : ReadInt(file, section, key);
}

} // namespace

CRovennaExt::CRovennaExt() = default;
CRovennaExt::~CRovennaExt() = default;

int CRovennaExt::GetMaxDeviceIndex() { return std::max(0, ReadInt(DevicesFile(), kDevices, "MaxIndex")); }

int CRovennaExt::GetDeviceName(int dev, char* buffer, int size)
{
    // Emptied first, so the caller has a terminated string on failure too. A null buffer is
    // allowed and turns the call into a test of whether the device has a name.
    if (buffer && size > 0)
        buffer[0] = '\0';
    const std::string file = ExistingDevice(dev);
    if (file.empty())
        return 0;
    const std::string name = Unhex(Read(file, kDevice, "Name"), ROVENNA_NAME_MAX);
    if (name.empty())
        return 0;
    if (buffer && size > 0)
        win::CopyCut(buffer, static_cast<std::size_t>(size), name);
    return 1;
}

int CRovennaExt::GetMapDeviceLength(const char* folder)
{
    if (!folder)
        return 0;
    // Hex keeps brackets and line ends in a folder name out of the section header: folder "A" uses
    // section Map.41.
    return std::max(0, ReadInt(DevicesFile(), ("Map." + ToHex(folder)).c_str(), "Length"));
}

int CRovennaExt::GetMapDeviceIndex(const char* folder, int i)
{
    if (!folder || i < 1)
        return 0;
    return ReadInt(DevicesFile(), ("Map." + ToHex(folder)).c_str(), std::to_string(i));
}

int CRovennaExt::SetDeviceName(int dev, const char* name)
{
    if (!ValidDevice(dev))
        return 0;
    const std::string file = DeviceFile(dev);
    if (!name || !*name) {
        // A freed number keeps nothing of the device it named.
        ::unlink(file.c_str());
        // Freeing a number that has no file counts as success too.
        return 1;
    }
    // Names are kept to the library's limit, cut on a character boundary.
    const std::string kept(CutToBytes(name, ROVENNA_NAME_MAX));
    if (!Write(file, kDevice, "Name", ToHex(kept)))
        return 0;
    // A device named as a kind the library knows is defined as that kind.
    tagROVENNADEFINITION definition{};
    // ImportDefinition needs the device's file, so this comes after the name has been written. A
    // name of no known kind leaves an earlier definition in place, while a known one overwrites
    // it; a definition that should win over the kind's must therefore be imported after naming.
    if (KindOf(kept, definition))
        ImportDefinition(dev, definition);
    return 1;
}

int CRovennaExt::CheckFileExist(int dev, int create)
{
    if (!ValidDevice(dev))
        return 0;
    const std::string file = DeviceFile(dev);
    if (Exists(file))
        return 1;
    if (!create)
        return 0;
    // Writing a key is what brings the file into being. The device then exists and accepts
    // options, but GetDeviceName returns 0 until it is given a name.
    return Write(file, kDevice, "Created", "1");
}

// Stores the count alone; no device file is added or removed.
int CRovennaExt::SetDeviceLength(int n) { return WriteInt(DevicesFile(), kDevices, "Length", std::max(0, n)); }

int CRovennaExt::GetDeviceLength() { return std::max(0, ReadInt(DevicesFile(), kDevices, "Length")); }

int CRovennaExt::SetMaxDeviceIndex(int max)
{
    // With 5 stored and a max of 3, the files of devices 4 and 5 are removed but MaxIndex stays 5.
    const int stored = GetMaxDeviceIndex();
    // Devices above the new maximum are gone; their numbers stay used.
    for (int dev = std::max(max, 0) + 1; dev <= stored; ++dev)
        ::unlink(DeviceFile(dev).c_str());
    return WriteInt(DevicesFile(), kDevices, "MaxIndex", std::max(stored, max));
}

int CRovennaExt::SetMapDeviceIndex(const char* folder, int i, int dev)
{
    if (!folder || i < 1)
        return 0;
    // Length is not raised here and dev is not checked against the existing devices; the caller
    // sets the length through SetMapDeviceLength.
    return WriteInt(DevicesFile(), ("Map." + ToHex(folder)).c_str(), std::to_string(i), dev);
}

int CRovennaExt::SetMapDeviceLength(const char* folder, int n)
{
    if (!folder)
        return 0;
    const std::string section = "Map." + ToHex(folder);
    // The old length has to be read before it is overwritten below. Going from 5 to 3 deletes keys
    // 4 and 5, since a null value removes a key, so a later growth does not bring the old devices
    // back.
    const int old = GetMapDeviceLength(folder);
    for (int i = std::max(n, 0) + 1; i <= old; ++i)
        win::WritePrivateProfileStringA(section.c_str(), std::to_string(i).c_str(), nullptr, DevicesFile().c_str());
    return WriteInt(DevicesFile(), section.c_str(), "Length", std::max(0, n));
}

// Keeps nothing in memory: the name goes to a local buffer and only the result counts, 1 for an
// existing device with a readable name.
int CRovennaExt::LoadDevice(int dev)
{
    char name[ROVENNA_NAME_MAX + 1];
    return GetDeviceName(dev, name, sizeof(name));
}

// The five definition flags have no setters of their own; ImportDefinition writes them together.
int CRovennaExt::GetUseExternal(int dev) { return GetFlag(dev, kDefinition, "UseExternal"); }
int CRovennaExt::GetEnablePolling(int dev) { return GetFlag(dev, kDefinition, "EnablePolling"); }
int CRovennaExt::GetEnableDeviceID(int dev) { return GetFlag(dev, kDefinition, "EnableDeviceID"); }
int CRovennaExt::GetEnableSubDevice(int dev) { return GetFlag(dev, kDefinition, "EnableSubDevice"); }
int CRovennaExt::GetParsetype(int dev) { return GetFlag(dev, kDefinition, "Parsetype"); }

unsigned CRovennaExt::GetSubDeviceCount(int dev)
{
    return static_cast<unsigned>(GetFlag(dev, kOptions, "SubDeviceCount"));
}

// Only the number is stored; it is not checked against the EnableSubDevice flag.
int CRovennaExt::SetSubDeviceCount(int dev, unsigned n) { return SetFlag(dev, "SubDeviceCount", n); }

int CRovennaExt::GetUseDatabase(int dev) { return GetFlag(dev, kOptions, "UseDatabase"); }
int CRovennaExt::SetUseDatabase(int dev, int value) { return SetFlag(dev, "UseDatabase", value); }
int CRovennaExt::GetIgnoreRepeat(int dev) { return GetFlag(dev, kOptions, "IgnoreRepeat"); }
int CRovennaExt::SetIgnoreRepeat(int dev, int value) { return SetFlag(dev, "IgnoreRepeat", value); }
int CRovennaExt::GetUseLtrim(int dev) { return GetFlag(dev, kOptions, "UseLtrim"); }
int CRovennaExt::SetUseLtrim(int dev, int value) { return SetFlag(dev, "UseLtrim", value); }
int CRovennaExt::GetUseRtrim(int dev) { return GetFlag(dev, kOptions, "UseRtrim"); }
int CRovennaExt::SetUseRtrim(int dev, int value) { return SetFlag(dev, "UseRtrim", value); }
int CRovennaExt::GetUseXML(int dev) { return GetFlag(dev, kOptions, "UseXML"); }
int CRovennaExt::SetUseXML(int dev, int value) { return SetFlag(dev, "UseXML", value); }

int CRovennaExt::GetParsingOrder(int dev, int* order, int size)
{
    if (!order || size <= 0)
        return 0;
    // size counts bytes, so 12 means three entries with 4-byte ints. These are zeroed before the
    // device is looked up, which leaves a defined result when it does not exist; entries past
    // ROVENNA_ORDER_COUNT in the caller's array are not touched.
    const int count = std::min(size / static_cast<int>(sizeof(int)), ROVENNA_ORDER_COUNT);
    std::fill(order, order + count, 0);
    const std::string file = ExistingDevice(dev);
    if (file.empty())
        return 0;
    int values[ROVENNA_ORDER_COUNT] = {};
    win::ScanIntList(Read(file, kOptions, "ParsingOrder").c_str(), values, ROVENNA_ORDER_COUNT);
    std::copy(values, values + count, order);
    return 1;
}

int CRovennaExt::SetParsingOrder(int dev, const int* order, int size)
{
    if (!order || size <= 0)
        return 0;
    const std::string file = ExistingDevice(dev);
    if (file.empty())
        return 0;
    // The full list is written each time, so entries the caller does not pass are stored as 0 and
    // not kept from the earlier order.
    int values[ROVENNA_ORDER_COUNT] = {};
    const int count = std::min(size / static_cast<int>(sizeof(int)), ROVENNA_ORDER_COUNT);
    std::copy(order, order + count, values);
    return Write(file, kOptions, "ParsingOrder", win::FormatIntList(values, ROVENNA_ORDER_COUNT));
}

int CRovennaExt::GetXmlParserFile(int dev, char* buffer, int size)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
    const std::string file = ExistingDevice(dev);
    // Unlike in GetDeviceName, a null buffer is a failure here, while an existing device with no
    // stored path still gives 1.
    if (file.empty() || !buffer || size <= 0)
        return 0;
    const std::string path = Unhex(Read(file, kOptions, "XmlParserFile"), 4096);
    win::CopyCut(buffer, static_cast<std::size_t>(size), path);
    return 1;
}

int CRovennaExt::SetXmlParserFile(int dev, const char* path)
{
    const std::string file = ExistingDevice(dev);
    if (file.empty() || !path)
        return 0;
    // The cut matches the 4096-byte limit with which GetXmlParserFile decodes the value.
    return Write(file, kOptions, "XmlParserFile", ToHex(std::string_view(path, std::min<std::size_t>(std::strlen(path), 4096))));
}

int CRovennaExt::ValidateXslt(const char* path)
{
    // A stored path is in Windows form ("D:\Parsers\till.xsl").
    return path && *path ? ValidateXslFile(win::NativePath(path).c_str()) : 0;
}

// The pointer refers to m_section, which the next call clears and refills, so a caller must copy
// what it wants to keep. An unknown type gives null, a missing device an empty section.
const tagROVENNASECTION* CRovennaExt::GetSectionData(int dev, int type)
{
    m_section = tagROVENNASECTION{};
    if (type < 1 || type > ROVENNA_RULE_TYPES)
        return nullptr;
    const std::string file = ExistingDevice(dev);
    if (file.empty())
        return &m_section;
    const std::string section = SectionName(type);
    // Count only caps the rows to try; nCount is set at the end from the rows really found.
    const int count = std::clamp(ReadInt(file, section.c_str(), "Count"), 0, ROVENNA_RULES_MAX);
    for (int i = 0; i < count; ++i) {
        tagROVENNAENTRY entry;
        if (!ParseEntry(Read(file, section.c_str(), "Entry" + std::to_string(i)), entry))
            break;  // rows end at the first one never written
        // Events are read back for type 7 alone. One that does not decode leaves its row in the
        // list with bHasEvent false.
        if (type == 7) {
            const std::string blob = Unhex(Read(file, section.c_str(), "Event" + std::to_string(i)), 4096);
            entry.bHasEvent = !blob.empty() && DecodeEvent(blob, entry.event);
        }
        tagROVENNAENTRY replacement;
        // Type 6 rows come in pairs. A row without its replacement ends the list before either
        // half is added, so entries and replacements keep the same length and matching indexes.
        if (type == 6 && !ParseEntry(Read(file, section.c_str(), "Replace" + std::to_string(i)), replacement))
            break;
        m_section.entries.push_back(std::move(entry));
        if (type == 6)
            m_section.replacements.push_back(std::move(replacement));
    }
    m_section.nCount = static_cast<int>(m_section.entries.size());
    return &m_section;
}

// Starts a list afresh: the whole section goes, with its Entry, Event and Replace keys. It must be
// called before the rows are written, since calling it afterwards would erase them.
int CRovennaExt::SetSectionLength(int dev, int type, int n)
{
    const std::string file = ExistingDevice(dev);
    if (file.empty() || type < 1 || type > ROVENNA_RULE_TYPES)
        return 0;
    n = std::clamp(n, 0, ROVENNA_RULES_MAX);
    // Rows of an earlier, longer list must not show through a shorter one.
    win::WritePrivateProfileStringA(SectionName(type).c_str(), nullptr, nullptr, file.c_str());
    return WriteInt(file, SectionName(type).c_str(), "Count", n);
}

// Writes one row, counted from 0, without touching Count; a row at or past Count is stored but
// GetSectionData does not reach it.
int CRovennaExt::SetSectionData(int dev, int type, int i, win::BYTE byteA, win::BYTE byteB, const char* keyword,
                                int offset, int length, const POSEVENTINFO* event)
{
    const std::string file = ExistingDevice(dev);
    if (file.empty() || type < 1 || type > ROVENNA_RULE_TYPES || i < 0 || i >= ROVENNA_RULES_MAX)
        return 0;
    const std::string section = SectionName(type);
    // byteA 16, byteB 0, offset 0, length 0 and the keyword "AB" give "16,0,0,0,4142", the form
    // ParseEntry takes apart.
    const std::string entry = std::to_string(byteA) + "," + std::to_string(byteB) + "," + std::to_string(offset) +
                              "," + std::to_string(length) + "," + ToHex(KeywordBytes(byteA, keyword));
    int ok = Write(file, section.c_str(), "Entry" + std::to_string(i), entry);
    const std::string eventKey = "Event" + std::to_string(i);
    // With no event the key is deleted, so a rewritten row does not keep the event of the one it
    // replaces. The result of that deletion does not affect the return value.
    if (event)
        ok &= Write(file, section.c_str(), eventKey, ToHex(EncodeEvent(*event)));
    else
        win::WritePrivateProfileStringA(section.c_str(), eventKey.c_str(), nullptr, file.c_str());
    return ok;
}

int CRovennaExt::SetReplaceData(int dev, int type, int i, win::BYTE byteA, const char* keyword, win::BYTE byteA2,
                                const char* replacement)
{
    // This call also checks the device, type and index on behalf of the second write, so it has to
    // come first. The null event clears one stored earlier for the row.
    if (!SetSectionData(dev, type, i, byteA, 0, keyword, 0, 0, nullptr))
        return 0;
    // The zeros fill the fields ParseEntry demands. GetSectionData reads this key back for type 6
    // only.
    const std::string entry = std::to_string(byteA2) + ",0,0,0," + ToHex(KeywordBytes(byteA2, replacement));
    return Write(DeviceFile(dev), SectionName(type).c_str(), "Replace" + std::to_string(i), entry);
}

int CRovennaExt::ImportDefinition(int dev, const tagROVENNADEFINITION& d)
{
    const std::string file = ExistingDevice(dev);
    if (file.empty())
        return 0;
    // A single & instead of && runs all five writes even when one fails; the result is 1 only if
    // each of them returned 1.
    return WriteInt(file, kDefinition, "UseExternal", d.nUseExternal) &
           WriteInt(file, kDefinition, "EnablePolling", d.nEnablePolling) &
           WriteInt(file, kDefinition, "EnableDeviceID", d.nEnableDeviceID) &
           WriteInt(file, kDefinition, "EnableSubDevice", d.nEnableSubDevice) &
           WriteInt(file, kDefinition, "Parsetype", d.nParsetype);
}

int CRovennaExt::ImportDefinitionFile(int dev, const char* iniPath)
{
    if (!iniPath)
        return 0;
    const std::string source = iniPath;
    tagROVENNADEFINITION d;
    // ReadInt gives 0 for an absent key, so a source without a Definition section sets all five
    // flags to 0 and does not count as a failure.
    d.nUseExternal = ReadInt(source, kDefinition, "UseExternal");
    d.nEnablePolling = ReadInt(source, kDefinition, "EnablePolling");
    d.nEnableDeviceID = ReadInt(source, kDefinition, "EnableDeviceID");
    d.nEnableSubDevice = ReadInt(source, kDefinition, "EnableSubDevice");
    d.nParsetype = ReadInt(source, kDefinition, "Parsetype");
    return ImportDefinition(dev, d);
}
