/*
 * Builds the account list and the current user's name from passwd, group and login.defs data,
 * taken from the system or from substitute files. NetUserEnum and GetUserNameA each start by
 * copying the file setting, the state they share with the test hook, and pass that copy down.
 * NetUserEnum reads the login range and the administrator groups first, filters and classifies the
 * accounts against them, then packs one page of results into a single heap block. That block
 * belongs to the caller until NetApiBufferFree.
 */
#include "Accounts.h"

#include "System.h"
#include "internal/AdminGroups.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

constexpr std::uint32_t kDefaultUidMin = 1000;
constexpr std::uint32_t kDefaultUidMax = 60000;
constexpr std::uint32_t kOverflowUid = 65534;
constexpr const char* kSystemLoginDefs = "/etc/login.defs";

std::mutex g_filesLock;
std::unique_ptr<tagACCOUNTFILES> g_pFiles;

// Returns a copy made under the lock, so a call keeps one consistent set of paths even if the
// setting is replaced while it runs. With nothing set, the empty paths select the system's
// sources.
tagACCOUNTFILES CurrentFiles()
{
    std::lock_guard lock(g_filesLock);
    return g_pFiles ? *g_pFiles : tagACCOUNTFILES{};
}

struct tagACCOUNT {
    std::string name;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string home;
    std::string comment;
};

struct tagGROUP {
    std::string name;
    std::uint32_t gid = 0;
    std::vector<std::string> members;
};

tagACCOUNT FromPasswd(const passwd& pw)
{
    tagACCOUNT a;
    a.name = pw.pw_name ? pw.pw_name : "";
    a.uid = pw.pw_uid;
    a.gid = pw.pw_gid;
    a.home = pw.pw_dir ? pw.pw_dir : "";
    // The comment is the first field of the GECOS text (the full name).
    const std::string gecos = pw.pw_gecos ? pw.pw_gecos : "";
    // Without a comma find gives npos, and substr then keeps the whole text.
    a.comment = gecos.substr(0, gecos.find(','));
    return a;
}

tagGROUP FromGroup(const group& gr)
{
    tagGROUP g;
    g.name = gr.gr_name ? gr.gr_name : "";
    g.gid = gr.gr_gid;
    for (char** m = gr.gr_mem; m && *m; ++m)
        g.members.emplace_back(*m);
    return g;
}

// Reads entries with a reentrant reader, growing the buffer for long lines.
template <class TEntry, class TRead, class TConvert, class TOut>
void ReadEntries(TRead read, TConvert convert, std::vector<TOut>& out)
{
    std::vector<char> buf(16384);
    for (;;) {
        TEntry entry{};
        TEntry* found = nullptr;
        const int rc = read(&entry, buf.data(), buf.size(), &found);
        // ERANGE means the line did not fit. The buffer doubles from 16 KiB up to 4 MiB; at that
        // size the error falls through to the check below and ends the reading.
        if (rc == ERANGE && buf.size() < (1u << 22)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return;
        // The entry's pointers lead into buf, which the next read overwrites, so the entry is
        // converted to owned strings before the loop goes on.
        out.push_back(convert(*found));
    }
}

// The system database's enumeration is one cursor per process.
std::mutex g_enumLock;

// A substitute file has its own stream and needs no lock. The system walk holds g_enumLock from
// setpwent to endpwent, since a second walk in between would move the shared cursor and both would
// miss accounts.
std::vector<tagACCOUNT> ReadAccounts(const tagACCOUNTFILES& files)
{
    std::vector<tagACCOUNT> accounts;
    if (!files.passwd.empty()) {
        FILE* f = std::fopen(files.passwd.c_str(), "re");
        if (!f)
            return accounts;
        ReadEntries<passwd>([f](passwd* pw, char* b, size_t n, passwd** r) { return ::fgetpwent_r(f, pw, b, n, r); },
                            FromPasswd, accounts);
        std::fclose(f);
        return accounts;
    }
    std::lock_guard lock(g_enumLock);
    ::setpwent();
    ReadEntries<passwd>([](passwd* pw, char* b, size_t n, passwd** r) { return ::getpwent_r(pw, b, n, r); },
                        FromPasswd, accounts);
    ::endpwent();
    return accounts;
}

// The groups named in the administrators' setting.
std::vector<tagGROUP> ReadAdminGroups(const tagACCOUNTFILES& files)
{
    // A substitute group file is read whole, while the system is asked for each name in turn,
    // which avoids walking the entire group database. Both ways end in the same filter by name
    // below.
    const std::vector<std::string> names = internal::AdminGroupNames();
    std::vector<tagGROUP> all;
    if (!files.group.empty()) {
        if (FILE* f = std::fopen(files.group.c_str(), "re")) {
            ReadEntries<group>([f](group* gr, char* b, size_t n, group** r) { return ::fgetgrent_r(f, gr, b, n, r); },
                               FromGroup, all);
            std::fclose(f);
        }
    } else {
        for (const std::string& name : names) {
            std::vector<char> buf(16384);
            for (;;) {
                group gr{};
                group* found = nullptr;
                const int rc = ::getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &found);
                if (rc == ERANGE && buf.size() < (1u << 22)) {
                    buf.resize(buf.size() * 2);
                    continue;
                }
                if (rc == 0 && found)
                    all.push_back(FromGroup(*found));
                break;
            }
        }
    }
    std::vector<tagGROUP> admin;
    for (tagGROUP& g : all)
        if (std::find(names.begin(), names.end(), g.name) != names.end())
            admin.push_back(std::move(g));
    return admin;
}

// The primary group is compared by id because group databases usually don't repeat such users in
// the member list; listed members are compared by name.
bool IsAdmin(const tagACCOUNT& account, const std::vector<tagGROUP>& adminGroups)
{
    if (account.uid == 0)
        return true;
    for (const tagGROUP& g : adminGroups)
        if (g.gid == account.gid || std::find(g.members.begin(), g.members.end(), account.name) != g.members.end())
            return true;
    return false;
}

// UID_MIN and UID_MAX of login.defs ("KEY value" lines, '#' comments).
void UidRange(const tagACCOUNTFILES& files, std::uint32_t& low, std::uint32_t& high)
{
    // The defaults go in first, so a file that is absent or lacks a key leaves them standing. If a
    // key appears twice, the last valid line wins.
    low = kDefaultUidMin;
    high = kDefaultUidMax;
    std::ifstream in(files.loginDefs.empty() ? kSystemLoginDefs : files.loginDefs);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        if (!(words >> key >> value) || key.empty() || key[0] == '#')
            continue;
        if (key != "UID_MIN" && key != "UID_MAX")
            continue;
        errno = 0;
        char* end = nullptr;
        const unsigned long number = std::strtoul(value.c_str(), &end, 0);
        // Base 0 also accepts hexadecimal and octal: 1000, 0x3E8 and 01750 all give 1000. The
        // minus sign is checked apart because strtoul would wrap a negative number instead of
        // failing, and the upper limit keeps the cast from cutting bits off.
        if (errno != 0 || end == value.c_str() || *end != '\0' || value[0] == '-' || number > 0xFFFFFFFFul)
            continue;
        (key == "UID_MIN" ? low : high) = static_cast<std::uint32_t>(number);
    }
}

std::u16string Utf16(const std::string& text)
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

struct tagENTRY {
    std::u16string name, home, comment;
    DWORD priv = USER_PRIV_USER;
};

// Must match what NetUserEnum writes for an entry, as the sum of these sizes is the whole
// allocation. The 4 counts the terminators of name, home, comment and script path: lengths 3, 9
// and 0 need (12 + 4) * 2 = 32 bytes of text after the structure.
std::size_t EntrySize(const tagENTRY& e)
{
    // The entry and its texts with their terminators; the script path is empty.
    return sizeof(USER_INFO_1) + (e.name.size() + e.home.size() + e.comment.size() + 4) * sizeof(char16_t);
}

bool IsLocal(const char16_t* server)
{
    return !server || !*server;
}

} // namespace

void SetAccountFilesForTesting(const tagACCOUNTFILES* files)
{
    std::lock_guard lock(g_filesLock);
    // The setting is copied, so the caller's structure may go away after the call.
    g_pFiles = files ? std::make_unique<tagACCOUNTFILES>(*files) : nullptr;
}

NET_API_STATUS NetUserEnum(const char16_t* server, DWORD level, DWORD filter, LPBYTE* buffer, DWORD prefMaxLen,
                           DWORD* entriesRead, DWORD* totalEntries, DWORD* resumeHandle)
{
    if (!buffer || !entriesRead || !totalEntries)
        return static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER);
    *buffer = nullptr;
    *entriesRead = 0;
    *totalEntries = 0;
    if (!IsLocal(server))
        return NERR_InvalidComputer;
    if (level != 1)
        return static_cast<NET_API_STATUS>(ERROR_INVALID_LEVEL);

    const tagACCOUNTFILES files = CurrentFiles();
    std::vector<tagENTRY> entries;
    if (filter == 0 || filter == FILTER_NORMAL_ACCOUNT) {
        std::uint32_t low = 0, high = 0;
        UidRange(files, low, high);
        const std::vector<tagGROUP> adminGroups = ReadAdminGroups(files);
        for (const tagACCOUNT& a : ReadAccounts(files)) {
            // The superuser is the computer's built-in administrator: listed
            // like Windows' own, whatever the login range says.
            const bool superuser = a.uid == 0;
            // Both ends of the range are included. The overflow id is left out even when
            // login.defs sets a range that contains it.
            if ((!superuser && (a.uid < low || a.uid > high)) || a.uid == kOverflowUid || a.name.empty())
                continue;
            entries.push_back({Utf16(a.name), Utf16(a.home), Utf16(a.comment),
                               IsAdmin(a, adminGroups) ? USER_PRIV_ADMIN : USER_PRIV_USER});
        }
    }

    // The resume handle is a plain index into the filtered list, which is rebuilt at each call, so
    // paging relies on the accounts staying the same between calls.
    const std::size_t first = resumeHandle ? *resumeHandle : 0;
    // This also covers an empty list, so the code below has at least one entry to pack.
    if (first >= entries.size()) {
        if (resumeHandle)
            *resumeHandle = 0;
        return NERR_Success;
    }
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < entries.size(); ++i) {
        const std::size_t size = EntrySize(entries[i]);
        // The first entry is taken whatever its size, so a caller that pages always advances. With
        // a limit of 200 and entries of 90 bytes, two fit (180) and the third (270) waits for the
        // next call.
        if (count > 0 && prefMaxLen != MAX_PREFERRED_LENGTH && bytes + size > prefMaxLen)
            break;
        bytes += size;
        ++count;
    }

    // One allocation: the entries, then their texts.
    auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
    if (!block)
        return static_cast<NET_API_STATUS>(ERROR_NOT_ENOUGH_MEMORY);
    auto* info = reinterpret_cast<USER_INFO_1*>(block);
    // The texts start right behind the last structure, so count must be final before this point.
    auto* text = reinterpret_cast<char16_t*>(block + count * sizeof(USER_INFO_1));
    // Copies one text with its terminator to the write position, moves that position past it and
    // returns where the text begins.
    auto put = [&text](const std::u16string& s) {
        char16_t* at = text;
        std::copy(s.begin(), s.end(), at);
        at[s.size()] = u'\0';
        text += s.size() + 1;
        return at;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const tagENTRY& e = entries[first + i];
        USER_INFO_1& u = info[i];
        u.usri1_name = put(e.name);
        u.usri1_password = nullptr;
        u.usri1_password_age = 0;
        u.usri1_priv = e.priv;
        u.usri1_home_dir = put(e.home);
        u.usri1_comment = put(e.comment);
        u.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
        u.usri1_script_path = put(u"");
    }
    *buffer = block;
    *entriesRead = static_cast<DWORD>(count);
    *totalEntries = static_cast<DWORD>(entries.size() - first);
    const bool more = first + count < entries.size();
    if (resumeHandle)
        *resumeHandle = more ? static_cast<DWORD>(first + count) : 0;
    return more ? static_cast<NET_API_STATUS>(ERROR_MORE_DATA) : NERR_Success;
}

NET_API_STATUS NetApiBufferFree(void* buffer)
{
    // Entries and texts share one calloc block, so a single free releases both; a null pointer is
    // accepted.
    std::free(buffer);
    return NERR_Success;
}

BOOL GetUserNameA(char* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const tagACCOUNTFILES files = CurrentFiles();
    const std::uint32_t uid = files.currentUid ? *files.currentUid : static_cast<std::uint32_t>(::geteuid());
    std::string name;
    bool known = false;
    if (!files.passwd.empty()) {
        // If several accounts share the id, the first in the file gives the name.
        for (const tagACCOUNT& a : ReadAccounts(files))
            if (a.uid == uid) {
                name = a.name;
                known = true;
                break;
            }
    } else {
        std::vector<char> buf(16384);
        for (;;) {
            passwd pw{};
            passwd* found = nullptr;
            const int rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
            if (rc == ERANGE && buf.size() < (1u << 22)) {
                buf.resize(buf.size() * 2);
                continue;
            }
            // getpwuid_r returns 0 with a null result when no account has the id, so both are
            // checked.
            if (rc == 0 && found) {
                name = found->pw_name ? found->pw_name : "";
                known = true;
            }
            break;
        }
    }
    if (!known) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    // Counted in bytes of the name as stored, plus the terminator: "ann" needs 4.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    // A null buffer takes the same path as a short one, so a caller can ask for the size first.
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

} // namespace win
