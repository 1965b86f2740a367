/*
 * Keeps site profiles in registry slots, moves them to and from SiteProfile records, and turns a
 * profile's positions into the table of camera channels. A profile comes from LoadProfile or,
 * without being stored, from MakeCommandLineProfile; BuildChannelTable then works on either. Slots
 * share ProfileCount, ProfileMax and a Deleted mark per slot, so ResolveSlot is the gate for the
 * saving calls. SaveProfile has to create a slot before SaveGeneral, SaveSites, SavePositions and
 * SaveIpServer can fill in its parts, because these accept just a slot inside 0..ProfileMax. Names
 * and passwords pass through EncodeInfo and DecodeInfo, which both depend on the key that StoreKey
 * reads.
 */
#include "profile/ProfileStore.h"

#include "DataProtection.h"
#include "Paths.h"
#include "Profile.h"
#include "Registry.h"
#include "scrambler/RegString.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string.h>
#include <string>

using namespace win;

namespace {

// The fallback handed to ReadString serves a missing value; the second test serves a value that is
// stored but empty, so callers never receive an empty folder.
std::string GlobalPath(const char* name)
{
    std::string path = CRegString::ReadString(HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, name, "c:\\");
    return path.empty() ? "c:\\" : path;
}

int GlobalNumber(const char* key, const char* name, int defaultValue)
{
    return CRegString::ReadDword(HKEY_LOCAL_MACHINE, key, name, defaultValue);
}

} // namespace

// Each record is reset as a whole, so channels from an earlier table do not survive and
// BuildChannelTable has to name them again. LoadProfile may pass -1 here when no stored site
// matches SingleSite; BuildChannelTable refuses such a profile by its singleSiteIndex.
void CProfileStore::MakeSingleSitePositions(SiteProfile* profile, std::int16_t siteIndex)
{
    // Positions 32..35 name cameras no recorder has; they get no channel.
    for (int k = 0; k < LIVE_POSITIONS; ++k) {
        PositionRecord& p = profile->positions[k];
        p = PositionRecord{};
        CopyField(p.SiteKey, profile->SingleSite);
        p.siteIndex = siteIndex;
        p.CameraCount = 1;
        p.cameras[0] = static_cast<std::uint8_t>(k);
        p.switching = 0;
        p.switchCursor = 0;
    }
}

int CProfileStore::MakeCommandLineProfile(SiteProfile* out, const char* name, const char* address, const char* user,
                                          const char* password, int port1, int port2, int port3, int port4,
                                          int port7)
{
    ClearProfile(out);
    CopyField(out->profileName, name);
    out->profileIndex = -1;
    out->Connection = 0;
    // The address serves as SingleSite, as the site's Key and as its Address. Using one text for
    // the first two keeps the link by name that LoadProfile relies on for stored profiles, and
    // index 0 points at the only site.
    CopyField(out->SingleSite, address);
    out->singleSiteIndex = 0;
    out->SiteCount = 1;
    // The profile owns this array. It must be an array allocation like the one in LoadProfile,
    // since both end up behind the same sites pointer that FreeProfileSites is given.
    out->sites = new SiteRecord[1]{};
    SiteRecord& site = out->sites[0];
    CopyField(site.Key, address);
    CopyField(site.Address, address);
    site.siteIndex = 0;
    site.Method = 0;
    site.Port1 = port1;
    site.Port2 = port2;
    site.Port3 = port3;
    site.Port4 = port4;
    site.Port5 = 3005;
    site.Port6 = 4000;
    site.Port7 = port7;
    CopyField(site.siteUser, user);
    CopyField(site.sitePassword, password);

    MakeSingleSitePositions(out, 0);

    out->general.Caption = 1;
    out->general.Split = 16;
    out->general.Switching = 1000;
    out->general.EventMute = 0;
    LoadGlobalPaths(&out->general);
    out->UseIPServer = 0;
    out->OneSplit = static_cast<std::uint8_t>(GlobalNumber(PROFILE_KEY, "OneSplit", 2));
    out->FrameCount = GlobalNumber(PROFILE_KEY, "FrameCount", 0);
    out->securityCode = static_cast<std::uint16_t>(GlobalNumber(ROOT_KEY, "CODE", 0));
    return 1;
}

// Works in one of two ways. With Connection set, the stored positions decide which cameras get an
// entry; otherwise the positions are made anew from the single site. In both cases table entries
// and the positions' channels are written together, so the channel numbers hold only for the table
// filled by the same call.
int CProfileStore::BuildChannelTable(SiteProfile* profile, ChannelEntry* table, int capacity)
{
    if (!profile || !table || profile->SiteCount == 0 || !profile->sites || capacity <= 0)
        return 0;
    if (profile->Connection != 0) {
        int n = 0;
        for (int j = 0; j < LIVE_POSITIONS && n < capacity; ++j) {
            PositionRecord& p = profile->positions[j];
            // A position whose site was not found has index -1 and is passed over; without this
            // the cast to an unsigned site number would turn -1 into 65535.
            if (p.siteIndex < 0 || p.CameraCount == 0)
                continue;
            const int count = p.CameraCount > LIVE_CAMERAS ? LIVE_CAMERAS : p.CameraCount;
            for (int k = 0; k < count; ++k) {
                // A full count means every camera in order, so the list is not consulted; a
                // smaller count takes the camera numbers from the list.
                const int camera = p.CameraCount == LIVE_CAMERAS ? k : p.cameras[k];
                // Looks only at the n entries made so far. If position 0 shows cameras 2 and 5 of
                // site 0 and position 1 shows camera 5 of the same site, entries 0 and 1 are made
                // first; position 1 then reuses entry 1, whose pos becomes 0, 1, and the result is
                // 2.
                const int e = FindChannelEntry(table, n, p.siteIndex, camera);
                if (e >= 0) {
                    ChannelEntry& entry = table[e];
                    // The bound keeps pos from overflowing. The channel number below is still set
                    // when the list is full, so the camera slot keeps its link to the entry.
                    if (entry.posCount < LIVE_POSITIONS)
                        entry.pos[entry.posCount++] = static_cast<std::int16_t>(j);
                    p.channels[k] = static_cast<std::uint16_t>(e);
                    continue;
                }
                ChannelEntry& entry = table[n];
                entry = ChannelEntry{};
                entry.site = static_cast<std::uint16_t>(p.siteIndex);
                entry.camera = static_cast<std::uint16_t>(camera);
                entry.pos[0] = static_cast<std::int16_t>(j);
                entry.posCount = 1;
                entry.ready = 1;
                p.channels[k] = static_cast<std::uint16_t>(n);
                // Capacity has to be tested after each new entry, because the outer loop tests it
                // only between positions and one position can add many entries.
                if (++n >= capacity)
                    return n;
            }
        }
        return n;
    }
    if (profile->SingleSite[0] == '\0' || profile->singleSiteIndex < 0)
        return 0;
    // Replaces whatever positions the profile holds, including stored ones that LoadProfile read
    // for editing.
    MakeSingleSitePositions(profile, profile->singleSiteIndex);
    int n = 0;
    // Position, camera and channel share one number here, so no search for duplicates is needed. A
    // capacity of 16 gives channels 0 to 15 and returns 16.
    for (int i = 0; i < LIVE_CAMERAS && i < capacity; ++i) {
        ChannelEntry& entry = table[i];
        entry = ChannelEntry{};
        entry.site = static_cast<std::uint16_t>(profile->singleSiteIndex);
        entry.camera = static_cast<std::uint16_t>(i);
        entry.pos[0] = static_cast<std::int16_t>(i);
        entry.posCount = 1;
        entry.ready = 1;
        profile->positions[i].channels[0] = static_cast<std::uint16_t>(i);
        n = i + 1;
    }
    return n;
}

// With "," as delimiter and max 4, the text "3,,x,300" gives out[0] = 3, leaves out[1] as it was,
// sets out[2] to 44 (300 modulo 256) and returns 3. Callers that must recognise a token without a
// number therefore fill the array beforehand, as LoadProfile does with 255.
int CProfileStore::ParseNumberList(char* text, std::uint8_t* out, const char* delimiters, int max)
{
    if (!text || !out || !delimiters || max <= 0)
        return 0;
    int taken = 0;
    char* p = text;
    while (taken < max) {
        p += std::strspn(p, delimiters);
        if (*p == '\0')
            break;
        const std::size_t length = std::strcspn(p, delimiters);
        char* next = p + length;
        // This must be read before the terminator is written, since afterwards every token looks
        // like the last one. It also stops p from moving past the end of the text.
        const bool last = *next == '\0';
        *next = '\0';
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end != p)
            out[taken] = static_cast<std::uint8_t>(value);
        ++taken;
        if (last)
            break;
        p = next + 1;
    }
    return taken;
}

int CProfileStore::StoreKey()
{
    // Zero, negative numbers and anything above 255 fall back to 3. The ini file is read on every
    // call, so a changed key also applies to Info values that were written under the former one.
    const int key = static_cast<int>(
        win::GetPrivateProfileIntA("Tulvar", "ProfileKey", 3, win::DataPath("ostrel.ini").c_str()));
    return key > 0 && key < 256 ? key : 3;
}

std::string CProfileStore::EncodeInfo(const char* first, const char* second)
{
    // A null part counts as empty. DecodeInfo splits at the first comma, so the second part may
    // contain commas itself: "op" and "x,y" are joined to "op,x,y" and come back as they were.
    const std::string plain = std::string(first ? first : "") + "," + (second ? second : "");
    return CRegString::EncodeWith(StoreKey(), INFO_CONSTANT, plain);
}

// Neither buffer is written until every part is known to fit, so a failure leaves both as they
// were. A text without a comma leaves the second buffer alone even on success, which is why
// ReadCredentials clears its buffers first.
int CProfileStore::DecodeInfo(const std::string& text, char* first, int firstSize, char* second, int secondSize)
{
    if (!first || firstSize <= 0)
        return 0;
    std::string plain = CRegString::DecodeWith(StoreKey(), INFO_CONSTANT, text);
    // A decoded zero byte would end the text where the stored value ends it.
    plain.resize(std::strlen(plain.c_str()));
    const std::size_t comma = plain.find(',');
    int result = 0;
    if (comma == 0) {
        result = 0;
    } else if (comma == std::string::npos) {
        if (plain.size() < static_cast<std::size_t>(firstSize)) {
            std::memcpy(first, plain.c_str(), plain.size() + 1);
            result = 1;
        }
    } else if (second && secondSize > 0 && comma < static_cast<std::size_t>(firstSize) &&
               plain.size() - comma - 1 < static_cast<std::size_t>(secondSize)) {
        std::memcpy(first, plain.data(), comma);
        first[comma] = '\0';
        // The length includes the terminator. For "op,pw" the size is 5 and the comma is at 2, so
        // 3 bytes are copied: the two letters and the zero.
        std::memcpy(second, plain.c_str() + comma + 1, plain.size() - comma);
        result = 1;
    }
    // The plain text held a password: nothing of it stays behind.
    volatile char* wipe = plain.data();
    // The writes go through a volatile pointer because the string is destroyed right after, and a
    // compiler may drop plain writes that nobody reads.
    for (std::size_t i = 0; i < plain.size(); ++i)
        wipe[i] = 0;
    return result;
}

namespace {

std::string SlotKey(int slot)
{
    // The result has no closing backslash, for slot 3 "SOFTWARE\Tulvar\Profile\3"; callers that go
    // deeper add their own, as in "\General\".
    return std::string(CProfileStore::PROFILE_KEY) + std::to_string(slot);
}

int ReadNumber(const std::string& key, const char* value, int fallback)
{
    return CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, key.c_str(), value, fallback);
}

void WriteNumber(const std::string& key, const char* value, int number)
{
    CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, key.c_str(), value, static_cast<win::DWORD>(number));
}

bool WriteText(const std::string& key, const char* value, const char* text, std::size_t size)
{
    // The field size bounds the search for the terminator, so a fixed-size field filled to its
    // last byte is not read beyond its end.
    const std::size_t length = strnlen(text, size);
    return CRegString::WriteString(win::HKEY_LOCAL_MACHINE, key.c_str(), value, text,
                                   static_cast<win::DWORD>(length)) != 0;
}

} // namespace

int CProfileStore::GetProfileCount() { return ReadNumber(PROFILE_KEY, "ProfileCount", 0); }
int CProfileStore::GetProfileMax() { return ReadNumber(PROFILE_KEY, "ProfileMax", 0); }
int CProfileStore::GetLastProfile() { return ReadNumber(PROFILE_KEY, "LastProfile", 0); }
void CProfileStore::SetLastProfile(int slot) { WriteNumber(PROFILE_KEY, "LastProfile", slot); }

bool CProfileStore::IsLive(int slot)
{
    // A missing Deleted value reads as 0, so a slot that was never used passes this test; the
    // check for an Info value is what tells it from a live one.
    if (slot < 0 || ReadNumber(SlotKey(slot), "Deleted", 0) != 0)
        return false;
    return !CRegString::ReadString(win::HKEY_LOCAL_MACHINE, SlotKey(slot).c_str(), "Info", "").empty();
}

int CProfileStore::ResolveSlot(int slot, int allocate)
{
    const int max = GetProfileMax();
    // Only the range is checked here. A deleted slot inside it is accepted, so callers that care,
    // such as DeleteProfile, read the Deleted mark themselves.
    if (!allocate)
        return slot < 0 || slot > max ? -1 : slot;
    // Deleted slots are used up first, which keeps the numbers low. In an empty store this finds
    // nothing, the count is 0, and slot 0 is handed out. With live slots 0 to 2 and a count of 3,
    // the result is slot 3.
    for (int n = 0; n <= max; ++n)
        if (ReadNumber(SlotKey(n), "Deleted", 0) != 0)
            return n;
    const int count = GetProfileCount();
    if (count >= 0 && !IsLive(count))
        return count;
    // The count names a live profile (the counts went astray): never
    // overwrite it, take a slot no profile holds.
    for (int n = max + 1; n <= max + 65536; ++n)
        if (!IsLive(n))
            return n;
    return -1;
}

int CProfileStore::SaveProfile(int slot, const char* name, const char* password)
{
    // Only -1 asks for a new profile: any other negative slot would store a
    // profile that is never counted.
    const int target = slot < -1 ? -1 : ResolveSlot(slot, slot < 0);
    if (target < 0 || !name || !*name || !password || !*password)
        return -1;
    const std::string key = SlotKey(target);
    const std::string info = EncodeInfo(name, password);
    const bool written = CRegString::WriteString(win::HKEY_LOCAL_MACHINE, key.c_str(), "Info", info.c_str(),
                                                 static_cast<win::DWORD>(info.size())) != 0;
    // Clearing the mark brings a reused slot back to life; while it is 1, LoadProfile and
    // ReadCredentials refuse the slot whatever Info holds.
    WriteNumber(key, "Deleted", 0);
    // Only a new profile changes the counters; saving an existing slot must not count it twice.
    // With profiles in 0 and 2 and slot 1 deleted, the new one goes to 1: the count rises from 2
    // to 3 and ProfileMax stays 2.
    if (written && slot < 0) {
        WriteNumber(PROFILE_KEY, "ProfileCount", GetProfileCount() + 1);
        if (GetProfileMax() < target)
            WriteNumber(PROFILE_KEY, "ProfileMax", target);
    }
    return target;
}

int CProfileStore::DeleteProfile(int slot)
{
    if (ResolveSlot(slot, 0) < 0 || ReadNumber(SlotKey(slot), "Deleted", 0) != 0)
        return 0; // out of range or already free: the count must not fall twice
    const std::string child = std::to_string(slot);
    // The key goes first and the mark is written second. The other way round, the mark would be
    // removed with the key, and ResolveSlot could not find the slot for reuse. ProfileMax is not
    // lowered, so the slot stays in the range that is searched.
    CRegString::DeleteKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile", child.c_str());
    WriteNumber(SlotKey(slot), "Deleted", 1);
    WriteNumber(PROFILE_KEY, "ProfileCount", GetProfileCount() - 1);
    return 1;
}

int CProfileStore::ReadCredentials(int slot, char name[20], char password[20])
{
    if (slot < 0 || !name || !password || ReadNumber(SlotKey(slot), "Deleted", 0) != 0)
        return 0;
    const std::string info = CRegString::ReadString(win::HKEY_LOCAL_MACHINE, SlotKey(slot).c_str(), "Info", "");
    if (info.empty())
        return 0;
    // Decoding into local buffers keeps the caller's untouched on failure. On success all 20 bytes
    // of each are copied, so the caller's arrays must really have that size.
    char first[20] = {}, second[20] = {};
    if (!DecodeInfo(info, first, sizeof first, second, sizeof second))
        return 0;
    std::memcpy(name, first, sizeof first);
    std::memcpy(password, second, sizeof second);
    volatile char* wipe = second;
    for (std::size_t i = 0; i < sizeof second; ++i)
        wipe[i] = 0;
    return 1;
}

int CProfileStore::SaveGeneral(int slot, const GeneralBlock* block, int toGlobal)
{
    if (!block)
        return 0;
    win::CRegWriteBatch batch(win::HKEY_LOCAL_MACHINE);
    // The slot is ignored in this branch. The four values are the ones LoadGlobalPaths reads back,
    // and they lie directly under the common profile key.
    if (toGlobal) {
        WriteText(PROFILE_KEY, "AviPath", block->AviPath, sizeof block->AviPath);
        WriteText(PROFILE_KEY, "LogPath", block->LogPath, sizeof block->LogPath);
        WriteNumber(PROFILE_KEY, "LogSize", block->LogSize);
        WriteNumber(PROFILE_KEY, "AutoHideTask", block->AutoHideTask);
        return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
    }
    if (ResolveSlot(slot, 0) < 0)
        return 0;
    const std::string key = SlotKey(slot) + "\\General\\";
    WriteNumber(key, "Split", block->Split);
    WriteNumber(key, "Caption", block->Caption);
    WriteNumber(key, "Switching", block->Switching);
    WriteText(key, "AviPath", block->AviPath, sizeof block->AviPath);
    WriteText(key, "LogPath", block->LogPath, sizeof block->LogPath);
    WriteNumber(key, "LogSize", block->LogSize);
    WriteNumber(key, "EventMute", block->EventMute);
    WriteNumber(key, "AutoHideTask", block->AutoHideTask);
    return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
}

namespace {

// The array size is deduced from the argument, so only true arrays can be passed, not pointers.
// Longer text is cut to N - 1 characters and the field is always terminated.
template <std::size_t N>
void ReadField(const std::string& key, const char* value, char (&field)[N], const char* fallback = "")
{
    const std::string text = CRegString::ReadString(win::HKEY_LOCAL_MACHINE, key.c_str(), value, fallback);
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The dial-up account's password is kept protected (REG_BINARY); an older
// plain REG_SZ value is still read. A blob that no longer opens (the key file
// lost) reads as no password.
void ReadRasPassword(const std::string& key, char* out, std::size_t size)
{
    std::uint8_t raw[256] = {};
    const win::DWORD got = CRegString::ReadBinary(win::HKEY_LOCAL_MACHINE, key.c_str(), "RasPassword", raw, sizeof raw);
    // Set before anything can fail, so the early return below hands back an empty password.
    out[0] = '\0';
    std::span<const std::uint8_t> bytes(raw, got);
    std::optional<std::vector<win::BYTE>> plain;
    if (win::IsProtectedBlob(bytes)) {
        plain = win::UnprotectData(bytes, win::CRYPTPROTECT_LOCAL_MACHINE);
        if (!plain) {
            explicit_bzero(raw, sizeof raw);
            return;
        }
        // The span now looks into the storage of plain, which therefore has to stay alive and
        // unwiped until the copy below is done.
        bytes = *plain;
    }
    std::size_t n = 0;
    // Stops at the first zero byte, which ends a value stored as plain text, or at size - 1 so
    // that the terminator fits.
    while (n < bytes.size() && n + 1 < size && bytes[n] != 0)
        ++n;
    std::memcpy(out, bytes.data(), n);
    out[n] = '\0';
    if (plain)
        explicit_bzero(plain->data(), plain->size());
    explicit_bzero(raw, sizeof raw);
}

bool WriteRasPassword(const std::string& key, const char* password, std::size_t size)
{
    const std::size_t n = strnlen(password, size - 1);
    const std::optional<std::vector<win::BYTE>> blob = win::ProtectData(
        std::span<const win::BYTE>(reinterpret_cast<const win::BYTE*>(password), n), win::CRYPTPROTECT_LOCAL_MACHINE);
    // If the password cannot be protected, nothing is written; there is no fallback to storing it
    // as plain text.
    if (!blob)
        return false;
    return CRegString::WriteBinary(win::HKEY_LOCAL_MACHINE, key.c_str(), "RasPassword", blob->data(),
                                   static_cast<win::DWORD>(blob->size())) != 0;
}

} // namespace

void CProfileStore::LoadGlobalPaths(GeneralBlock* general)
{
    // Touches only these four fields. MakeCommandLineProfile sets the rest of the general block
    // itself.
    CopyField(general->AviPath, GlobalPath("AviPath").c_str());
    CopyField(general->LogPath, GlobalPath("LogPath").c_str());
    general->LogSize = GlobalNumber(PROFILE_KEY, "LogSize", 5);
    general->AutoHideTask = GlobalNumber(PROFILE_KEY, "AutoHideTask", 0);
}

int CProfileStore::LoadProfile(int slot, SiteProfile* out, int forEditing)
{
    if (slot < 0 || !out)
        return 0;
    // The sites have to be released before the record is reset, because the reset overwrites the
    // only pointer to them. For the same reason the caller must pass an initialised profile, not
    // raw memory. The reset also means that a failed load does not leave the former profile in
    // place.
    FreeProfileSites(out);
    *out = SiteProfile{};
    out->profileIndex = 0;
    if (GetProfileCount() == 0 || GetProfileMax() < slot)
        return 0;
    const std::string key = SlotKey(slot);
    if (ReadNumber(key, "Deleted", 0) != 0)
        return 0;
    const std::string info = CRegString::ReadString(win::HKEY_LOCAL_MACHINE, key.c_str(), "Info", "");
    if (info.empty() || !DecodeInfo(info, out->profileName, sizeof out->profileName, out->profilePassword,
                                    sizeof out->profilePassword))
        return 0;
    out->Connection = ReadNumber(key, "Connection", 0);
    ReadField(key, "SingleSite", out->SingleSite);
    // Stays -1 unless a site below matches SingleSite by name, which leaves a direct connection
    // without channels.
    out->singleSiteIndex = -1;
    out->SiteCount = static_cast<std::uint16_t>(ReadNumber(key, "SiteCount", 0) & 0xFFFF);
    if (out->SiteCount > 0) {
        out->sites = new SiteRecord[out->SiteCount]();
        // Defaults for Port1 to Port7, used one by one where a value is missing. The fifth and
        // sixth equal the fixed ports in MakeCommandLineProfile.
        static const int kPorts[7] = {3000, 3001, 8800, 3003, 3005, 4000, 3007};
        for (int i = 0; i < out->SiteCount; ++i) {
            SiteRecord& site = out->sites[i];
            const std::string siteKey = key + "\\Site" + std::to_string(i) + "\\";
            ReadField(siteKey, "Key", site.Key);
            ReadField(siteKey, "Address", site.Address);
            site.siteIndex = static_cast<std::uint16_t>(i);
            site.Method = static_cast<std::uint8_t>(ReadNumber(siteKey, "Method", 0) & 0xFF);
            std::int32_t* ports[7] = {&site.Port1, &site.Port2, &site.Port3, &site.Port4,
                                      &site.Port5, &site.Port6, &site.Port7};
            for (int p = 0; p < 7; ++p)
                *ports[p] = ReadNumber(siteKey, ("Port" + std::to_string(p + 1)).c_str(), kPorts[p]);
            if (site.Method == 1) {
                ReadField(siteKey, "RasUser", site.RasUser);
                ReadRasPassword(siteKey, site.RasPassword, sizeof site.RasPassword);
            }
            const std::string siteInfo =
                CRegString::ReadString(win::HKEY_LOCAL_MACHINE, siteKey.c_str(), "Info", "");
            // A site without readable credentials is kept with empty ones; it does not make the
            // whole load fail.
            if (siteInfo.empty() || !DecodeInfo(siteInfo, site.siteUser, sizeof site.siteUser, site.sitePassword,
                                                sizeof site.sitePassword)) {
                site.siteUser[0] = '\0';
                site.sitePassword[0] = '\0';
            }
            if (out->Connection == 0 && std::strcmp(site.Key, out->SingleSite) == 0)
                out->singleSiteIndex = static_cast<std::int16_t>(i);
        }
    }
    // A single-site profile needs no stored positions for viewing. For editing they are read all
    // the same, so the setup can show what is stored.
    if (out->Connection == 0 && !forEditing) {
        MakeSingleSitePositions(out, out->singleSiteIndex);
    } else {
        for (int j = 0; j < LIVE_POSITIONS; ++j) {
            PositionRecord& pos = out->positions[j];
            const std::string posKey = key + "\\Position" + std::to_string(j) + "\\";
            ReadField(posKey, "SiteKey", pos.SiteKey);
            pos.siteIndex = -1;
            // Positions refer to sites by name in the registry and by index in memory. The first
            // match wins, and a name that no longer exists leaves -1, which BuildChannelTable
            // skips.
            for (int i = 0; i < out->SiteCount; ++i)
                if (std::strcmp(out->sites[i].Key, pos.SiteKey) == 0) {
                    pos.siteIndex = static_cast<std::int16_t>(i);
                    break;
                }
            int count = ReadNumber(posKey, "CameraCount", 0);
            pos.switchCursor = 0;
            if (pos.SiteKey[0] && count > 0) {
                // A count above 32 is treated as no cameras, and exactly 32 means all of them, for
                // which no list is read. SavePositions writes by the same convention.
                if (count > 32) {
                    count = 0;
                } else if (count == 32) {
                    for (int k = 0; k < LIVE_CAMERAS; ++k)
                        pos.cameras[k] = static_cast<std::uint8_t>(k);
                } else {
                    // 255 marks entries that no number was read for; SavePositions drops every
                    // value from 32 up, so such marks are not stored again.
                    std::memset(pos.cameras, 255, sizeof pos.cameras);
                    char list[255] = {};
                    ReadField(posKey, "Cameras", list);
                    if (list[0]) {
                        const int taken = ParseNumberList(list, pos.cameras, ",", count);
                        // The list has the last word: a stored count of 4 with the list "1,7"
                        // gives 2 cameras.
                        count = std::min(count, taken);
                    } else {
                        count = 0;
                    }
                }
            }
            pos.CameraCount = static_cast<std::uint16_t>(std::max(0, count));
            pos.switching = 1;
        }
    }
    GeneralBlock& g = out->general;
    const std::string general = key + "\\General\\";
    g.Split = static_cast<std::uint8_t>(ReadNumber(general, "Split", 4) & 0xFF);
    g.Caption = static_cast<std::uint16_t>(ReadNumber(general, "Caption", 1) & 0xFFFF);
    g.Switching = ReadNumber(general, "Switching", 1000);
    ReadField(general, "AviPath", g.AviPath);
    if (!g.AviPath[0])
        std::strcpy(g.AviPath, "c:\\");
    ReadField(general, "LogPath", g.LogPath);
    if (!g.LogPath[0])
        std::strcpy(g.LogPath, "c:\\");
    g.LogSize = ReadNumber(general, "LogSize", 5);
    g.EventMute = ReadNumber(general, "EventMute", 0);
    g.AutoHideTask = ReadNumber(general, "AutoHideTask", 0);
    out->UseIPServer = ReadNumber(key, "UseIPServer", 0);
    if (out->UseIPServer) {
        const std::string ip = key + "\\IPServer\\";
        ReadField(ip, "Address", out->ipServer.ipServerAddress);
        ReadField(ip, "Code", out->ipServer.ipServerCode);
        out->ipServer.NotifyInterval = ReadNumber(ip, "NotifyInterval", 0);
    }
    // These three values come from the common keys, not from the slot, so they are the same for
    // all profiles and for a command-line connection.
    out->OneSplit = static_cast<std::uint8_t>(ReadNumber(PROFILE_KEY, "OneSplit", 2) & 0xFF);
    out->FrameCount = ReadNumber(PROFILE_KEY, "FrameCount", 0);
    out->securityCode = static_cast<std::uint16_t>(ReadNumber(ROOT_KEY, "CODE", 0) & 0xFFFF);
    return 1;
}

int CProfileStore::SaveSites(int slot, std::uint16_t count, const SiteRecord* sites)
{
    if (ResolveSlot(slot, 0) < 0 || (count > 0 && !sites))
        return 0;
    // Hundreds of values: one replacement of the hive, not one per value.
    win::CRegWriteBatch batch(win::HKEY_LOCAL_MACHINE);
    const std::string key = SlotKey(slot);
    WriteNumber(key, "SiteCount", count);
    // Keys of sites beyond the new count are not removed. After going from 5 sites to 3, Site3 and
    // Site4 remain stored, but LoadProfile stops at SiteCount.
    for (int i = 0; i < count; ++i) {
        const SiteRecord& site = sites[i];
        const std::string siteKey = key + "\\Site" + std::to_string(i) + "\\";
        WriteText(siteKey, "Key", site.Key, sizeof site.Key);
        WriteText(siteKey, "Address", site.Address, sizeof site.Address);
        WriteNumber(siteKey, "Method", site.Method);
        if (site.Method == 1) {
            WriteText(siteKey, "RasUser", site.RasUser, sizeof site.RasUser);
            if (!WriteRasPassword(siteKey, site.RasPassword, sizeof site.RasPassword))
                return 0;
        }
        const std::int32_t ports[7] = {site.Port1, site.Port2, site.Port3, site.Port4,
                                       site.Port5, site.Port6, site.Port7};
        for (int p = 0; p < 7; ++p)
            WriteNumber(siteKey, ("Port" + std::to_string(p + 1)).c_str(), ports[p]);
        char user[20] = {}, password[20] = {};
        // At most 19 bytes are copied into zeroed buffers, so the texts are terminated even when
        // the record's fields are not, and they fit the 20-byte buffers used by ReadCredentials.
        std::memcpy(user, site.siteUser, sizeof user - 1);
        std::memcpy(password, site.sitePassword, sizeof password - 1);
        std::string info = EncodeInfo(user, password);
        CRegString::WriteString(win::HKEY_LOCAL_MACHINE, siteKey.c_str(), "Info", info.c_str(),
                                static_cast<win::DWORD>(info.size()));
        volatile char* wipe = password;
        for (std::size_t b = 0; b < sizeof password; ++b)
            wipe[b] = 0;
    }
    return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
}

int CProfileStore::SavePositions(int slot, int connection, const char* singleSite, std::uint16_t count,
                                 const PositionRecord* positions)
{
    if (ResolveSlot(slot, 0) < 0 || (connection != 0 && (count == 0 || !positions)))
        return 0;
    win::CRegWriteBatch batch(win::HKEY_LOCAL_MACHINE);
    const std::string key = SlotKey(slot);
    WriteNumber(key, "Connection", connection);
    // A single-site profile stores just the site name. Positions saved earlier are left as they
    // are and can be read again for editing.
    if (connection == 0) {
        const char* text = singleSite ? singleSite : "";
        WriteText(key, "SingleSite", text, 20);
        return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
    }
    for (int j = 0; j < count && j < LIVE_POSITIONS; ++j) {
        const PositionRecord& pos = positions[j];
        const std::string posKey = key + "\\Position" + std::to_string(j) + "\\";
        // Written even when empty, so that it replaces an earlier name. LoadProfile then does not
        // read the position's cameras, and the loop can skip them here too.
        WriteText(posKey, "SiteKey", pos.SiteKey, sizeof pos.SiteKey);
        if (!pos.SiteKey[0])
            continue;
        if (pos.CameraCount == 32) {
            WriteNumber(posKey, "CameraCount", 32);
        } else if (pos.CameraCount > 32) {
            WriteNumber(posKey, "CameraCount", 0);
        } else {
            std::string list;
            int written = 0;
            for (int k = 0; k < pos.CameraCount; ++k) {
                if (pos.cameras[k] >= 32)
                    continue;
                list += (written ? "," : "") + std::to_string(pos.cameras[k]);
                ++written;
            }
            WriteText(posKey, "Cameras", list.c_str(), list.size() + 1);
            // The number written is that of the cameras kept, not CameraCount, so it agrees with
            // the list. Cameras 4, 255 and 9 are stored as "4,9" with a count of 2.
            WriteNumber(posKey, "CameraCount", written);
        }
    }
    return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
}

int CProfileStore::SaveIpServer(int slot, int use, const IpServerBlock* block)
{
    if (ResolveSlot(slot, 0) < 0 || (use && !block))
        return 0;
    win::CRegWriteBatch batch(win::HKEY_LOCAL_MACHINE);
    const std::string key = SlotKey(slot);
    WriteNumber(key, "UseIPServer", use);
    // With use 0 only the switch is stored. The address and code saved before stay in the
    // registry, and LoadProfile ignores them until the switch is set again.
    if (use) {
        const std::string ip = key + "\\IPServer\\";
        WriteText(ip, "Address", block->ipServerAddress, sizeof block->ipServerAddress);
        WriteText(ip, "Code", block->ipServerCode, sizeof block->ipServerCode);
        WriteNumber(ip, "NotifyInterval", block->NotifyInterval);
    }
    return batch.Commit() == win::ERROR_SUCCESS ? 1 : 0;
}
