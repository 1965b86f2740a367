/*
 * Holds what all sessions of the simulated recorder share: the user list, relays, colours, the
 * session count and the count of faulty drops. Sessions run on several threads, so each access to
 * this state takes m_mutex and hands back a copy, while printing has a mutex of its own. The user
 * list lives in memory or, with bUseRegistry, in the registry, and Users and StoreUsers are the
 * only two methods that know the difference. BuildUserFile and TakeUserFile carry that list to and
 * from its binary form.
 */
#include "SimRecorder.h"

#include "ByteOrder.h"
#include "Paths.h"
#include "Profile.h"
#include "UserRegistry.h"

#include <cstdio>
#include <cstring>

using namespace win;

namespace {

// Two 30-byte texts, seven rights, the level, one value per channel and three closing values, all
// four bytes each: 60 + 28 + 4 + 128 + 12 = 232 for 32 channels, and 168 for 16.
constexpr std::size_t kRecord32 = 232;
constexpr std::size_t kRecord16 = 168;
constexpr std::size_t kMaxUsers = 203;

void PutText(std::string& out, std::size_t at, const std::string& text)
{
    // At most 29 bytes go into a 30-byte field, so the zero the buffer was filled with stays
    // behind as the terminator. Longer texts are cut.
    const std::size_t n = std::min<std::size_t>(text.size(), 29);
    std::memcpy(&out[at], text.data(), n);
}

std::string GetText(std::string_view in, std::size_t at)
{
    // Stops at the first zero or after 29 bytes, so a field without a terminator does not run into
    // the next one. The caller has checked that the record is there.
    const char* p = in.data() + at;
    return std::string(p, ::strnlen(p, 29));
}

// Names and texts from the wire go into the printed lines. A control
// character in one would let a peer begin lines of its own (a PORT line, a
// LOGIN ... ok) for whoever reads the output, so each is shown escaped.
std::string EscapeControls(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        // As a signed char, bytes from 0x80 up would be negative and be taken for control
        // characters; this way UTF-8 text passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static const char kHex[] = "0123456789ABCDEF";
            // Two hex digits, high half first: the byte 27 is shown as \x1B.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        }
    }
    return out;
}

} // namespace

// m_users is filled from m_config because config has been moved from by then, so m_config must
// stay declared ahead of m_users.
CSimRecorder::CSimRecorder(CSimConfig config, const CRecordingIndex& index)
    : m_config(std::move(config)), m_index(index), m_users(m_config.users)
{
    for (auto& color : m_colors)
        color = {128, 128, 128, 128};
}

void CSimRecorder::Print(const std::string& line)
{
    const std::string shown = EscapeControls(line);
    // One lock around the write and the flush keeps lines from different threads apart and lets a
    // program reading through a pipe see each one at once.
    std::lock_guard lock(m_printMutex);
    std::fprintf(stdout, "%s\n", shown.c_str());
    std::fflush(stdout);
}

bool CSimRecorder::RegistryAllUsers() const
{
    return GetPrivateProfileIntA("SYSTEM", "Alluser", 0, SettingsPath().c_str()) != 0;
}

std::vector<tagSIMUSER> CSimRecorder::Users() const
{
    if (!m_config.bUseRegistry) {
        std::lock_guard lock(m_mutex);
        return m_users;
    }
    // The registry is read anew on each call, so changes made there by other programs show up at
    // the next log-in or list request.
    CUserRegistry registry;
    registry.SetAllUsers(RegistryAllUsers() ? 1 : 0);
    const int count = registry.ImportUsers(m_config.nCameraCount);
    std::vector<tagSIMUSER> users;
    for (int i = 0; i < count && registry.GetBuffer(); ++i) {
        const USERINFO& info = registry.GetBuffer()[i];
        tagSIMUSER user;
        // The length is bounded because a name that fills its field has no closing zero.
        user.strName.assign(info.szName, ::strnlen(info.szName, USER_NAME_SIZE));
        user.strPassword.assign(info.szPassword, ::strnlen(info.szPassword, USER_NAME_SIZE));
        for (int r = 0; r < 7; ++r)
            user.byRights[r] = info.nRights[r] ? 1 : 0;
        user.nLevel = info.nLevel;
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            user.byChannels[c] = info.nChannels[c] ? 1 : 0;
        user.nRightValue = info.nValue4;
        user.nDefault = info.nDefault;
        user.nOptionValue = info.nValue5;
        // Entries without a name are left out, so the result can be shorter than the imported
        // count.
        if (!user.strName.empty())
            users.push_back(user);
    }
    return users;
}

// Replaces the whole list; nothing is merged with the users already there.
bool CSimRecorder::StoreUsers(std::vector<tagSIMUSER> users)
{
    if (!m_config.bUseRegistry) {
        std::lock_guard lock(m_mutex);
        m_users = std::move(users);
        return true;
    }
    std::vector<USERINFO> records(users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        USERINFO& info = records[i];
        info = {};
        // The record was zeroed just above, so copying at most 29 bytes leaves the name
        // terminated.
        std::memcpy(info.szName, users[i].strName.data(), std::min<std::size_t>(users[i].strName.size(), 29));
        std::memcpy(info.szPassword, users[i].strPassword.data(),
                    std::min<std::size_t>(users[i].strPassword.size(), 29));
        for (int r = 0; r < 7; ++r)
            info.nRights[r] = users[i].byRights[r];
        info.nLevel = users[i].nLevel;
        for (int c = 0; c < NET_CAMERA_COUNT; ++c)
            info.nChannels[c] = users[i].byChannels[c];
        info.nValue4 = users[i].nRightValue;
        info.nDefault = users[i].nDefault;
        info.nValue5 = users[i].nOptionValue;
    }
    CUserRegistry registry;
    registry.SetAllUsers(RegistryAllUsers() ? 1 : 0);
    return registry.ExportUsers(records.data(), static_cast<int>(records.size()), m_config.nCameraCount) != 0;
}

std::optional<tagSIMUSER> CSimRecorder::FindUser(const std::string& strName) const
{
    // The match is exact, case included, and the first of two equal names wins. The copy returned
    // stays valid when the list is replaced later.
    for (const auto& user : Users())
        if (user.strName == strName)
            return user;
    return std::nullopt;
}

// Writes a four-byte count and then fixed-size records, so two users on a 16-camera recorder make
// 4 + 2 * 168 = 340 bytes. TakeUserFile reads the same offsets, and the two must change together.
std::string CSimRecorder::BuildUserFile() const
{
    const std::vector<tagSIMUSER> users = Users();
    const bool b16 = m_config.nCameraCount <= 16;
    const std::size_t size = b16 ? kRecord16 : kRecord32;
    const int channels = b16 ? 16 : 32;
    // Users beyond the limit are left out, and the count written matches the records that follow.
    const std::size_t count = std::min(users.size(), kMaxUsers);
    std::string out(4 + count * size, '\0');
    byteorder::PutU32(reinterpret_cast<BYTE*>(&out[0]), static_cast<DWORD>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const auto& user = users[i];
        const std::size_t at = 4 + i * size;
        auto* p = reinterpret_cast<BYTE*>(&out[at]);
        PutText(out, at, user.strName);
        PutText(out, at + 30, user.strPassword);
        for (int r = 0; r < 7; ++r)
            byteorder::PutI32(p + 60 + 4 * r, user.byRights[r]);
        byteorder::PutI32(p + 88, user.nLevel);
        for (int c = 0; c < channels; ++c)
            byteorder::PutI32(p + 92 + 4 * c, user.byChannels[c]);
        // The three closing values come right after the channels, at 156 with 16 of them and at
        // 220 with 32.
        const std::size_t tail = 92 + 4 * channels;
        byteorder::PutI32(p + tail, user.nRightValue);
        byteorder::PutI32(p + tail + 4, user.nDefault);
        byteorder::PutI32(p + tail + 8, user.nOptionValue);
    }
    return out;
}

// The recorder's own camera count decides the layout: one user takes 172 bytes with up to 16
// cameras and 236 above that, and any other length is refused. A count of 0 is accepted and
// empties the list.
bool CSimRecorder::TakeUserFile(std::string_view bytes)
{
    const bool b16 = m_config.nCameraCount <= 16;
    const std::size_t size = b16 ? kRecord16 : kRecord32;
    const int channels = b16 ? 16 : 32;
    if (bytes.size() < 4)
        return false;
    const auto* base = reinterpret_cast<const BYTE*>(bytes.data());
    const DWORD count = byteorder::GetU32(base);
    // The count is checked against what the file holds before anything is read.
    if (count > kMaxUsers || bytes.size() != 4 + static_cast<std::size_t>(count) * size)
        return false;
    std::vector<tagSIMUSER> users;
    for (DWORD i = 0; i < count; ++i) {
        const std::size_t at = 4 + i * size;
        const BYTE* p = base + at;
        tagSIMUSER user;
        user.strName = GetText(bytes, at);
        user.strPassword = GetText(bytes, at + 30);
        for (int r = 0; r < 7; ++r)
            user.byRights[r] = byteorder::GetI32(p + 60 + 4 * r) ? 1 : 0;
        user.nLevel = byteorder::GetI32(p + 88);
        // With 16 channels in the file the remaining ones keep their initial 0.
        for (int c = 0; c < channels; ++c)
            user.byChannels[c] = byteorder::GetI32(p + 92 + 4 * c) ? 1 : 0;
        const std::size_t tail = 92 + 4 * channels;
        user.nRightValue = byteorder::GetI32(p + tail);
        user.nDefault = byteorder::GetI32(p + tail + 4);
        user.nOptionValue = byteorder::GetI32(p + tail + 8);
        users.push_back(user);
    }
    // The list is stored only after every record has been read, so a refused file leaves the old
    // users in place.
    return StoreUsers(std::move(users));
}

std::string CSimRecorder::SettingsPath() const
{
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof(folder));
    return NativePath(std::string(folder) + "\\CressikCam.dat");
}

RelayStates CSimRecorder::GetRelays()
{
    std::lock_guard lock(m_mutex);
    return m_relays;
}

RelayStates CSimRecorder::SetRelay(int nRelay, int nState)
{
    std::lock_guard lock(m_mutex);
    // A relay number out of range changes nothing, and the caller still gets the present states.
    // Any state but 0 counts as on.
    if (nRelay >= 0 && nRelay < static_cast<int>(RELAY_COUNT))
        m_relays.nState[nRelay] = nState ? 1 : 0;
    return m_relays;
}

_tagCOLORHEADER CSimRecorder::GetColor(int nCamera)
{
    // The camera index is not checked here or in SetColor, so the caller must keep it in range.
    std::lock_guard lock(m_mutex);
    return m_colors[nCamera];
}

_tagCOLORHEADER CSimRecorder::SetColor(int nCamera, const _tagCOLORHEADER& color)
{
    std::lock_guard lock(m_mutex);
    m_colors[nCamera] = color;
    return color;
}

bool CSimRecorder::TakeSession()
{
    // Test and increment share one lock, so two log-ins cannot both take the last slot. Each true
    // must be matched by exactly one ReleaseSession.
    std::lock_guard lock(m_mutex);
    if (m_nSessions >= m_config.nMaxSessions)
        return false;
    ++m_nSessions;
    return true;
}

void CSimRecorder::ReleaseSession()
{
    std::lock_guard lock(m_mutex);
    --m_nSessions;
}

// The three drop faults share one count for the whole recorder, not one per session. With
// nDropCount at 1 the first session to ask is dropped, and a client that connects again stays
// connected.
bool CSimRecorder::TakeDrop()
{
    std::lock_guard lock(m_mutex);
    if ((m_config.faults.nDropAfterMs <= 0 && m_config.faults.nDropAfterFrames <= 0 &&
         m_config.faults.strDropAfterMsg.empty()) ||
        m_nDrops >= m_config.faults.nDropCount)
        return false;
    ++m_nDrops;
    return true;
}
