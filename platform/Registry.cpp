// Hive files
// ==========
// $OSTREL_ROOT/registry/HKLM.reg holds HKEY_LOCAL_MACHINE, HKCU.reg holds
// HKEY_CURRENT_USER. A new hive file is created with mode 0600: hives hold the
// logon password and the scrambled user passwords.
//
// The file is plain ASCII text, one item per line, LF line ends (CRLF is read
// too). Example:
//
//   # ostrel registry hive 1
//
//   [SOFTWARE]
//
//   [SOFTWARE\PEMBRIK]
//
//   [SOFTWARE\PEMBRIK\CAM]
//   "Count"=dword:00000010
//
//   [SOFTWARE\PEMBRIK\CAM\1]
//   "lfHeight"=dword:fffffff4
//   "lfFaceName"=sz:"Arial%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00"
//   "Address"=sz:"10.0.0.5%00"
//   @=sz:"the key's default value"
//   "Blob"=hex:00ff10
//   "Paths"=hex(7):6100620000
//
// - The first line is "# ostrel registry hive 1".
// - "[path]" opens a key: its full path from the hive root, components joined
//   by "\". "[]" is the root itself, written only when the root holds values.
//   Every key has its own header line, so empty keys survive; keys are written
//   depth first, subkeys sorted by name without regard to case.
// - A value line is NAME=TYPE:DATA, values in the order they were created.
//   NAME is "@" for the default (unnamed) value, else the name in double
//   quotes. TYPE and DATA are one of:
//     sz:"..."         REG_SZ, quoted bytes
//     expand_sz:"..."  REG_EXPAND_SZ, quoted bytes
//     dword:XXXXXXXX   REG_DWORD of exactly four bytes: the little-endian value
//                      as eight hex digits
//     hex:HHHH...      REG_BINARY, two hex digits per byte
//     hex(N):HHHH...   any other type N (decimal), and a REG_DWORD whose size
//                      is not four
//   Value data is stored exactly as the program gave it: a REG_SZ written with
//   its terminating zero ends in "%00", and bytes after the zero follow.
// - Escaping, in names (key and value) and quoted data: the bytes 0x20..0x7E
//   stand for themselves except '"' and '%'; every other byte is written as
//   "%" and two hex digits ("%22", "%25", "%0D", "%E4"). Readers take any
//   other raw byte, such as an unescaped 0xE4, as itself. "\" is never escaped
//   in a value name or data; a key name never holds one, so a header whose
//   component unescapes to a "\" ("%5C") is a damaged header. A name (key or
//   value) holding a zero byte cannot be asked for by any call: its line is
//   damage too.
// - Readers ignore blank lines and blanks at either end of a line, create the
//   missing keys of a header's path, ignore empty path components, compare key
//   and value names without regard to ASCII case and keep the first spelling
//   seen; a value given twice in one key takes the last data.
// - A file with content whose first line is not the "# ostrel" line (random
//   bytes, another program's file) is not a hive at all: every call on that
//   hive answers ERROR_BADDB and nothing writes over it, so that damage never
//   reads as an empty registry (an empty user list offers a new
//   administrator). A file holding only the start of that line is empty.
// - Damage: a line that cannot be read (a comment, a hand edit gone wrong, a
//   cut-off last line) is kept verbatim and written back after the values of
//   the key it stood in. A header that cannot be read starts a block of lines,
//   up to the next good header, that is kept verbatim at the end of the file.
//   Such lines are lost only when their key is deleted. A key holding a
//   damaged line cannot tell that a value is absent: a query of a value it
//   does not hold answers ERROR_BADDB, not ERROR_FILE_NOT_FOUND; so does
//   opening a missing key in a hive with a damaged header. Lines that start
//   with "#" or ";" are comments, not damage.
// - Writers take an exclusive flock on "<hive>.lock" in the same folder, read
//   the file anew, apply their change, write the whole hive to a temporary
//   file in that folder and rename it over the hive. Readers take no lock.
//   A write batch (CRegWriteBatch) holds the flock from its start to its end,
//   reads the file once at the start, keeps its thread's changes in memory
//   and replaces the file once at the end; the program's other threads wait
//   for it before any registry call.

#include "Registry.h"

#include "Paths.h"
#include "internal/Ascii.h"
#include "internal/AtomicFile.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace win {

namespace {

constexpr std::string_view kHeaderLine = "# ostrel registry hive 1";
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

constexpr int kHiveMachine = 0;
constexpr int kHiveUser = 1;
constexpr int kHiveCount = 2;

// Access bits beyond the KEY_* rights that callers may ask for.
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = internal::AsciiUpper(c);
    return folded;
}

bool IsCommentLine(std::string_view line)
{
    size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && (line[first] == '#' || line[first] == ';');
}

struct CRegValue {
    std::string m_strName;
    DWORD m_dwType = REG_NONE;
    std::string m_strData;
};

class CRegNode {
public:
    explicit CRegNode(std::string name = {}) : m_strName(std::move(name)) {}

    // Whether a damaged line may have held a value that is not found now.
    bool HasDamage() const
    {
        for (const std::string& line : m_vecUnparsed) {
            if (!IsCommentLine(line))
                return true;
        }
        return false;
    }

    CRegValue* FindValue(std::string_view name)
    {
        for (CRegValue& value : m_vecValues) {
            if (internal::EqualNoCase(value.m_strName, name))
                return &value;
        }
        return nullptr;
    }

    CRegNode* FindSubKey(std::string_view name)
    {
        auto it = m_mapSubKeys.find(FoldName(name));
        return it == m_mapSubKeys.end() ? nullptr : it->second.get();
    }

    CRegNode* AddSubKey(std::string_view name)
    {
        auto& slot = m_mapSubKeys[FoldName(name)];
        if (!slot)
            slot = std::make_unique<CRegNode>(std::string(name));
        return slot.get();
    }

    void Clear()
    {
        m_vecValues.clear();
        m_mapSubKeys.clear();
        m_vecUnparsed.clear();
    }

    std::string m_strName;                                           // as first spelt
    std::vector<CRegValue> m_vecValues;                              // creation order
    std::map<std::string, std::unique_ptr<CRegNode>> m_mapSubKeys;   // by folded name: Windows' order
    std::vector<std::string> m_vecUnparsed;                          // damaged lines kept verbatim
};

struct CHiveTree {
    CRegNode m_root;
    std::vector<std::string> m_vecOrphanLines;  // a damaged header and the lines after it
    bool m_bUnreadable = false;                 // content that is not a hive at all

    // Whether a damaged header may have opened a key that is not found now.
    bool HasOrphanDamage() const
    {
        for (const std::string& line : m_vecOrphanLines) {
            if (!IsCommentLine(line))
                return true;
        }
        return false;
    }

    void Clear()
    {
        m_root.Clear();
        m_vecOrphanLines.clear();
        m_bUnreadable = false;
    }
};

// ---------------------------------------------------------------------------
// Text form

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E && c != '"' && c != '%') {
            out += c;
        } else {
            out += '%';
            internal::AppendHexByte(out, b);
        }
    }
}

// Undoes AppendEscaped. A raw '"' is refused inside quotes and taken as itself
// in a key path.
bool Unescape(std::string_view text, bool quoted, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || internal::HexDigit(text[i + 1]) < 0 || internal::HexDigit(text[i + 2]) < 0)
                return false;
            out += static_cast<char>(internal::HexDigit(text[i + 1]) * 16 + internal::HexDigit(text[i + 2]));
            i += 2;
        } else if (c == '"' && quoted) {
            return false;
        } else {
            out += c;
        }
    }
    return true;
}

bool ParseHexBytes(std::string_view text, std::string& out)
{
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t')
            continue;
        if (internal::HexDigit(c) < 0)
            return false;
        if (high < 0) {
            high = internal::HexDigit(c);
        } else {
            out += static_cast<char>(high * 16 + internal::HexDigit(c));
            high = -1;
        }
    }
    return high < 0;
}

bool ParseQuoted(std::string_view text, std::string& out)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    return Unescape(text.substr(1, text.size() - 2), true, out);
}

std::string_view Trim(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Whether a name read from the file can be asked for through the calls: a
// zero byte would end it early, and a key name never holds a backslash (it
// would be written back as two nested keys).
bool IsCallableName(const std::string& name, bool keyName)
{
    if (name.find('\0') != std::string::npos)
        return false;
    return !keyName || name.find('\\') == std::string::npos;
}

bool ParseHeader(std::string_view line, std::vector<std::string>& components)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    components.clear();
    std::string_view inner = line.substr(1, line.size() - 2);
    size_t start = 0;
    while (start <= inner.size()) {
        size_t end = inner.find('\\', start);
        if (end == std::string_view::npos)
            end = inner.size();
        if (end > start) {
            std::string name;
            if (!Unescape(inner.substr(start, end - start), false, name) || !IsCallableName(name, true))
                return false;
            components.push_back(std::move(name));
        }
        start = end + 1;
    }
    return components.size() <= kMaxKeyDepth;
}

bool ParseValueLine(std::string_view line, CRegValue& value)
{
    size_t pos = 0;
    if (line.empty())
        return false;
    if (line[0] == '@') {
        value.m_strName.clear();
        pos = 1;
    } else if (line[0] == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos || !Unescape(line.substr(1, close - 1), true, value.m_strName) ||
            !IsCallableName(value.m_strName, false))
            return false;
        pos = close + 1;
    } else {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    std::string_view rest = line.substr(pos + 1);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string tag = FoldName(rest.substr(0, colon));
    std::string_view data = rest.substr(colon + 1);

    if (tag == "SZ" || tag == "EXPAND_SZ") {
        value.m_dwType = tag == "SZ" ? REG_SZ : REG_EXPAND_SZ;
        return ParseQuoted(data, value.m_strData);
    }
    if (tag == "DWORD") {
        if (data.size() != 8)
            return false;
        DWORD v = 0;
        for (char c : data) {
            if (internal::HexDigit(c) < 0)
                return false;
            v = (v << 4) | static_cast<DWORD>(internal::HexDigit(c));
        }
        value.m_dwType = REG_DWORD;
        value.m_strData.resize(4);
        for (int i = 0; i < 4; ++i)
            value.m_strData[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    if (tag == "HEX") {
        value.m_dwType = REG_BINARY;
        return ParseHexBytes(data, value.m_strData);
    }
    if (tag.size() > 5 && tag.compare(0, 4, "HEX(") == 0 && tag.back() == ')') {
        std::string_view digits = std::string_view(tag).substr(4, tag.size() - 5);
        if (digits.empty() || digits.size() > 10)
            return false;
        unsigned long long type = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            type = type * 10 + static_cast<unsigned>(c - '0');
        }
        if (type > 0xFFFFFFFFull)
            return false;
        value.m_dwType = static_cast<DWORD>(type);
        return ParseHexBytes(data, value.m_strData);
    }
    return false;
}

void PutValue(CRegNode& node, CRegValue&& value)
{
    if (CRegValue* existing = node.FindValue(value.m_strName)) {
        existing->m_dwType = value.m_dwType;
        existing->m_strData = std::move(value.m_strData);
    } else {
        node.m_vecValues.push_back(std::move(value));
    }
}

// Whether the text has content that does not start with the hive's first line.
bool IsForeignText(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return false;
    std::string_view content = text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
    if (kHeaderLine.starts_with(content))
        return false;  // cut inside its first line: holds nothing yet
    return Trim(content.substr(0, content.find('\n'))) != kHeaderLine;
}

void ParseHive(std::string_view text, CHiveTree& tree)
{
    tree.Clear();
    if (IsForeignText(text)) {
        tree.m_bUnreadable = true;
        return;
    }
    CRegNode* current = &tree.m_root;
    bool inOrphanBlock = false;
    std::vector<std::string> components;
    CRegValue value;

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = Trim(raw);
        if (line.empty() || line == kHeaderLine)
            continue;

        if (line.front() == '[') {
            if (ParseHeader(line, components)) {
                current = &tree.m_root;
                for (const std::string& name : components)
                    current = current->AddSubKey(name);
                inOrphanBlock = false;
            } else {
                tree.m_vecOrphanLines.emplace_back(raw);
                inOrphanBlock = true;
            }
            continue;
        }
        if (inOrphanBlock) {
            tree.m_vecOrphanLines.emplace_back(raw);
            continue;
        }
        if (ParseValueLine(line, value))
            PutValue(*current, std::move(value));
        else
            current->m_vecUnparsed.emplace_back(raw);
        value = CRegValue();
    }
}

void AppendValueLine(std::string& out, const CRegValue& value)
{
    if (value.m_strName.empty()) {
        out += '@';
    } else {
        out += '"';
        AppendEscaped(out, value.m_strName);
        out += '"';
    }
    out += '=';
    const std::string& data = value.m_strData;
    if (value.m_dwType == REG_SZ || value.m_dwType == REG_EXPAND_SZ) {
        out += value.m_dwType == REG_SZ ? "sz:\"" : "expand_sz:\"";
        AppendEscaped(out, data);
        out += '"';
    } else if (value.m_dwType == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(data[i]);
        char buf[16];
        std::snprintf(buf, sizeof(buf), "dword:%08x", v);
        out += buf;
    } else if (value.m_dwType == REG_BINARY) {
        out += "hex:";
        out += internal::ToHex(data, false);
    } else {
        out += "hex(" + std::to_string(value.m_dwType) + "):";
        out += internal::ToHex(data, false);
    }
    out += '\n';
}

void AppendKeyBody(std::string& out, const CRegNode& node)
{
    for (const CRegValue& value : node.m_vecValues)
        AppendValueLine(out, value);
    for (const std::string& line : node.m_vecUnparsed) {
        out += line;
        out += '\n';
    }
}

void AppendKey(std::string& out, const CRegNode& node, const std::string& parentPath)
{
    std::string path = parentPath;
    if (!path.empty())
        path += '\\';
    AppendEscaped(path, node.m_strName);
    out += "\n[";
    out += path;
    out += "]\n";
    AppendKeyBody(out, node);
    for (const auto& [folded, child] : node.m_mapSubKeys)
        AppendKey(out, *child, path);
}

std::string SerializeHive(const CHiveTree& tree)
{
    std::string out(kHeaderLine);
    out += '\n';
    if (!tree.m_root.m_vecValues.empty() || !tree.m_root.m_vecUnparsed.empty()) {
        out += "\n[]\n";
        AppendKeyBody(out, tree.m_root);
    }
    for (const auto& [folded, child] : tree.m_root.m_mapSubKeys)
        AppendKey(out, *child, std::string());
    if (!tree.m_vecOrphanLines.empty()) {
        out += '\n';
        for (const std::string& line : tree.m_vecOrphanLines) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Hive files and their cache

struct CFileIdentity {
    bool m_bExists = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = 0;
    long long m_mtimeNs = 0;
    long long m_ctimeNs = 0;

    bool operator==(const CFileIdentity&) const = default;
};

// 0, or the errno of a failed stat other than "not there".
int StatIdentity(const std::string& path, CFileIdentity& id)
{
    id = CFileIdentity();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? 0 : errno;
    id.m_bExists = true;
    id.m_dev = st.st_dev;
    id.m_ino = st.st_ino;
    id.m_size = st.st_size;
    id.m_mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.m_ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return 0;
}

struct CHiveCache {
    bool m_bValid = false;
    std::string m_strPath;
    CFileIdentity m_id;
    std::string m_strRaw;  // the file's bytes the tree was parsed from
    CHiveTree m_tree;
};

struct CKeyHandle {
    int m_nHive = kHiveMachine;
    std::vector<std::string> m_vecPath;  // folded names from the hive root
    REGSAM m_dwAccess = 0;
};

// The batch open in this program, if any.
struct CBatchState {
    int m_nHive = kHiveMachine;
    std::thread::id m_owner;
    std::unique_ptr<internal::CFileLock> m_pLock;  // held for the batch's life
    bool m_bDirty = false;
};

struct CRegistryState {
    std::mutex m_mutex;
    // Signalled when a batch ends; the other threads wait on it under m_mutex.
    std::condition_variable_any m_batchEnded;
    std::unique_ptr<CBatchState> m_pBatch;
    CHiveCache m_hives[kHiveCount];
    std::unordered_map<HKEY, CKeyHandle> m_mapHandles;
    HKEY m_hNext = 0x40;
};

CRegistryState& State()
{
    // Never destroyed: a static object elsewhere may still close its keys at exit.
    static CRegistryState* state = new CRegistryState;
    return *state;
}

// The registry's lock for one call: while another thread's batch is open the
// call waits for its end, so it never sees half a batch, and never waits on
// the hive's file lock while it holds this one.
class CRegLock {
public:
    CRegLock() : m_guard(State().m_mutex)
    {
        CRegistryState& state = State();
        state.m_batchEnded.wait(m_guard, [&] {
            return !state.m_pBatch || state.m_pBatch->m_owner == std::this_thread::get_id();
        });
    }

private:
    std::unique_lock<std::mutex> m_guard;
};

// The batch of this thread on that hive, or null.
CBatchState* OwnBatch(int hive)
{
    CBatchState* batch = State().m_pBatch.get();
    return batch && batch->m_nHive == hive && batch->m_owner == std::this_thread::get_id() ? batch : nullptr;
}

std::string HivePath(int hive)
{
    return DataPath(hive == kHiveMachine ? "registry/HKLM.reg" : "registry/HKCU.reg");
}

// The hive as its file holds it now. Without `reread`, an unchanged file
// identity trusts the cache; writers pass `reread`, because identities can
// repeat (inode reuse, coarse time stamps) and a write must start from the
// true content. Either way an unchanged content is not parsed again.
CHiveCache* LoadHive(int hive, bool reread, LONG& error)
{
    CHiveCache& cache = State().m_hives[hive];
    std::string path = HivePath(hive);
    if (cache.m_strPath != path) {
        cache.m_bValid = false;
        cache.m_strPath = path;
        cache.m_strRaw.clear();
        cache.m_tree.Clear();
    }

    CFileIdentity id;
    if (StatIdentity(path, id) != 0) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (!(cache.m_bValid && !reread && cache.m_id == id)) {
        std::string raw;
        if (id.m_bExists && !internal::ReadWholeFile(path, raw)) {
            if (errno != ENOENT) {
                error = ERROR_ACCESS_DENIED;
                return nullptr;
            }
            id = CFileIdentity();
        }
        if (!cache.m_bValid || raw != cache.m_strRaw) {
            ParseHive(raw, cache.m_tree);
            cache.m_strRaw = std::move(raw);
        }
        cache.m_id = id;
        cache.m_bValid = true;
    }
    if (cache.m_tree.m_bUnreadable) {
        error = ERROR_BADDB;
        return nullptr;
    }
    return &cache;
}

// Runs `change` on the hive's current content under the hive's file lock and
// writes the result when `change` reports a change. `change` returns its
// result and must leave the tree alone when it fails.
template <typename Change>
LONG ModifyHive(int hive, Change&& change)
{
    if (CBatchState* batch = OwnBatch(hive)) {
        // The lock is held and the file read: the change stays in memory
        // until the batch ends.
        CHiveCache& cache = State().m_hives[hive];
        if (!cache.m_bValid)
            return ERROR_ACCESS_DENIED;
        bool changed = false;
        LONG result = change(cache.m_tree, changed);
        if (result == ERROR_SUCCESS && changed)
            batch->m_bDirty = true;
        return result;
    }
    std::string path = HivePath(hive);
    std::string folder = DataPath("registry");
    if (!EnsureDirectory(folder))
        return ERROR_ACCESS_DENIED;
    internal::CFileLock lock(path);
    if (!lock.IsLocked())
        return ERROR_ACCESS_DENIED;

    LONG error = ERROR_SUCCESS;
    CHiveCache* cache = LoadHive(hive, true, error);
    if (!cache)
        return error;
    bool changed = false;
    LONG result = change(cache->m_tree, changed);
    if (result != ERROR_SUCCESS || !changed)
        return result;

    std::string text = SerializeHive(cache->m_tree);
    if (!internal::WriteFileAtomic(path, text, 0600)) {
        // The tree holds a change the file does not: parse the file again next time.
        cache->m_bValid = false;
        return ::access(folder.c_str(), W_OK) != 0 ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
    }
    cache->m_strRaw = std::move(text);
    if (StatIdentity(path, cache->m_id) != 0 || !cache->m_id.m_bExists)
        cache->m_bValid = false;
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Handles and paths

bool IsRootKey(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER;
}

REGSAM EffectiveAccess(REGSAM sam)
{
    if (sam & (kMaximumAllowed | kGenericAll))
        return KEY_ALL_ACCESS;
    REGSAM access = sam;
    if (sam & kGenericRead)
        access |= KEY_READ;
    if (sam & kGenericWrite)
        access |= KEY_WRITE;
    return access;
}

LONG ResolveHandle(HKEY key, CKeyHandle& out)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        out = CKeyHandle();
        out.m_nHive = key == HKEY_LOCAL_MACHINE ? kHiveMachine : kHiveUser;
        out.m_dwAccess = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto& handles = State().m_mapHandles;
    auto it = handles.find(key);
    if (it == handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

HKEY AddHandle(CKeyHandle handle)
{
    CRegistryState& state = State();
    HKEY key = state.m_hNext++;
    state.m_mapHandles.emplace(key, std::move(handle));
    return key;
}

// The components of a sub key path in their given spelling; empty ones dropped.
std::vector<std::string> SplitPath(LPCSTR subKey)
{
    std::vector<std::string> components;
    if (!subKey)
        return components;
    std::string_view path(subKey);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The stored path of a key named by `names` below the key at `parent`.
std::vector<std::string> ChildPath(const std::vector<std::string>& parent, const std::vector<std::string>& names)
{
    std::vector<std::string> path = parent;
    for (const std::string& name : names)
        path.push_back(FoldName(name));
    return path;
}

// A handle, with the access asked for, to the key `names` below the handle's.
CKeyHandle ChildHandle(const CKeyHandle& parent, const std::vector<std::string>& names, REGSAM sam)
{
    CKeyHandle child;
    child.m_nHive = parent.m_nHive;
    child.m_vecPath = ChildPath(parent.m_vecPath, names);
    child.m_dwAccess = EffectiveAccess(sam);
    return child;
}

CRegNode* FindNode(CRegNode& root, const std::vector<std::string>& path)
{
    CRegNode* node = &root;
    for (const std::string& name : path) {
        node = node->FindSubKey(name);
        if (!node)
            return nullptr;
    }
    return node;
}

// The key a handle names, or ERROR_KEY_DELETED.
LONG HandleNode(CHiveTree& tree, const CKeyHandle& handle, CRegNode*& node)
{
    node = FindNode(tree.m_root, handle.m_vecPath);
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Resolves the handle, checks that it was opened with `needed`, loads its
// hive and finds its key.
LONG HandleKey(HKEY key, REGSAM needed, CKeyHandle& handle, CRegNode*& node)
{
    LONG result = ResolveHandle(key, handle);
    if (result != ERROR_SUCCESS)
        return result;
    if ((handle.m_dwAccess & needed) != needed)
        return ERROR_ACCESS_DENIED;
    CHiveCache* cache = LoadHive(handle.m_nHive, false, result);
    if (!cache)
        return result;
    return HandleNode(cache->m_tree, handle, node);
}

// The handle's key, for the read calls.
LONG ReadNode(HKEY key, REGSAM needed, CRegNode*& node)
{
    CKeyHandle handle;
    return HandleKey(key, needed, handle, node);
}

// Runs `change` on the handle's key, for the calls that write values.
template <typename Change>
LONG ModifyValues(HKEY key, Change&& change)
{
    CKeyHandle handle;
    LONG result = ResolveHandle(key, handle);
    if (result != ERROR_SUCCESS)
        return result;
    if (!(handle.m_dwAccess & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ModifyHive(handle.m_nHive, [&](CHiveTree& tree, bool& changed) -> LONG {
        CRegNode* node = nullptr;
        if (LONG r = HandleNode(tree, handle, node); r != ERROR_SUCCESS)
            return r;
        return change(node, changed);
    });
}

// Windows' rule for handing out a value's type and data.
LONG CopyValue(const CRegValue& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType)
        *lpType = value.m_dwType;
    auto size = static_cast<DWORD>(value.m_strData.size());
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        std::memcpy(lpData, value.m_strData.data(), size);
    }
    if (lpcbData)
        *lpcbData = size;
    return ERROR_SUCCESS;
}

bool CopyName(const std::string& name, LPSTR buffer, LPDWORD chars)
{
    if (static_cast<unsigned long long>(name.size()) + 1 > *chars)
        return false;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *chars = static_cast<DWORD>(name.size());
    return true;
}

} // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, const void*,
                     PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    CRegLock guard;
    CKeyHandle handle;
    LONG result = ResolveHandle(hKey, handle);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<std::string> names = SplitPath(lpSubKey);
    if (handle.m_vecPath.size() + names.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    for (const std::string& name : names) {
        if (name.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    }

    CKeyHandle created = ChildHandle(handle, names, samDesired);

    // Opening an existing key writes nothing.
    CHiveCache* cache = LoadHive(handle.m_nHive, false, result);
    if (!cache)
        return result;
    CRegNode* base = nullptr;
    if ((result = HandleNode(cache->m_tree, handle, base)) != ERROR_SUCCESS)
        return result;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!FindNode(*base, names)) {
        if (!(handle.m_dwAccess & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        result = ModifyHive(handle.m_nHive, [&](CHiveTree& tree, bool& changed) {
            CRegNode* node = nullptr;
            if (LONG r = HandleNode(tree, handle, node); r != ERROR_SUCCESS)
                return r;
            for (const std::string& name : names) {
                CRegNode* child = node->FindSubKey(name);
                if (!child) {
                    child = node->AddSubKey(name);
                    changed = true;
                }
                node = child;
            }
            disposition = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
            return ERROR_SUCCESS;
        });
        if (result != ERROR_SUCCESS)
            return result;
    }
    *phkResult = AddHandle(std::move(created));
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    CRegLock guard;
    CKeyHandle handle;
    CRegNode* base = nullptr;
    if (LONG result = HandleKey(hKey, 0, handle, base); result != ERROR_SUCCESS)
        return result;
    std::vector<std::string> names = SplitPath(lpSubKey);
    if (!FindNode(*base, names)) {
        LONG error = ERROR_SUCCESS;
        const CHiveCache* cache = LoadHive(handle.m_nHive, false, error);
        return cache && cache->m_tree.HasOrphanDamage() ? ERROR_BADDB : ERROR_FILE_NOT_FOUND;
    }

    *phkResult = AddHandle(ChildHandle(handle, names, samDesired));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyExA(hKey, lpSubKey, 0, kMaximumAllowed, phkResult);
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed, nullptr,
                           phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey)
{
    if (IsRootKey(hKey))
        return ERROR_SUCCESS;
    CRegLock guard;
    return State().m_mapHandles.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    CRegLock guard;
    CRegNode* node = nullptr;
    if (LONG result = ReadNode(hKey, KEY_QUERY_VALUE, node); result != ERROR_SUCCESS)
        return result;
    const CRegValue* value = node->FindValue(lpValueName ? lpValueName : "");
    if (!value)
        return node->HasDamage() ? ERROR_BADDB : ERROR_FILE_NOT_FOUND;
    return CopyValue(*value, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData > 0)
        return ERROR_INVALID_PARAMETER;
    std::string name = lpValueName ? lpValueName : "";
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    std::string data = cbData ? std::string(reinterpret_cast<const char*>(lpData), cbData) : std::string();

    CRegLock guard;
    return ModifyValues(hKey, [&](CRegNode* node, bool& changed) {
        if (CRegValue* value = node->FindValue(name)) {
            if (value->m_dwType == dwType && value->m_strData == data)
                return ERROR_SUCCESS;
            value->m_dwType = dwType;
            value->m_strData = std::move(data);
        } else {
            node->m_vecValues.push_back(CRegValue{std::move(name), dwType, std::move(data)});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    std::string name = lpValueName ? lpValueName : "";
    CRegLock guard;
    return ModifyValues(hKey, [&](CRegNode* node, bool& changed) {
        auto& values = node->m_vecValues;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (internal::EqualNoCase(it->m_strName, name)) {
                values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// Deletes subKey below the handle's key (the key itself when subKey names
// nothing). With `tree`, everything below goes too; without it, a key with
// subkeys is refused as Windows refuses it.
LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree)
{
    CRegLock guard;
    CKeyHandle handle;
    LONG result = ResolveHandle(hKey, handle);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<std::string> names = SplitPath(lpSubKey);
    if (tree && names.empty()) {
        // RegDeleteTree without a subkey empties the key and keeps it.
        return ModifyHive(handle.m_nHive, [&](CHiveTree& hive, bool& changed) {
            CRegNode* node = nullptr;
            if (LONG r = HandleNode(hive, handle, node); r != ERROR_SUCCESS)
                return r;
            changed = !node->m_vecValues.empty() || !node->m_mapSubKeys.empty() || !node->m_vecUnparsed.empty();
            node->Clear();
            return ERROR_SUCCESS;
        });
    }

    std::vector<std::string> target = ChildPath(handle.m_vecPath, names);
    if (target.empty())
        return ERROR_ACCESS_DENIED;  // a hive's root cannot go
    std::string last = target.back();
    target.pop_back();
    return ModifyHive(handle.m_nHive, [&](CHiveTree& hive, bool& changed) {
        CRegNode* node = nullptr;
        if (LONG r = HandleNode(hive, handle, node); r != ERROR_SUCCESS)
            return r;
        CRegNode* parent = FindNode(hive.m_root, target);
        if (!parent)
            return ERROR_FILE_NOT_FOUND;
        auto it = parent->m_mapSubKeys.find(last);
        if (it == parent->m_mapSubKeys.end())
            return ERROR_FILE_NOT_FOUND;
        if (!tree && !it->second->m_mapSubKeys.empty())
            return ERROR_ACCESS_DENIED;
        parent->m_mapSubKeys.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    return DeleteKey(hKey, lpSubKey, true);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, void*)
{
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    CRegLock guard;
    CRegNode* node = nullptr;
    if (LONG result = ReadNode(hKey, KEY_ENUMERATE_SUB_KEYS, node); result != ERROR_SUCCESS)
        return result;
    if (dwIndex >= node->m_mapSubKeys.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = node->m_mapSubKeys.begin();
    std::advance(it, dwIndex);
    if (!CopyName(it->second->m_strName, lpName, lpcchName))
        return ERROR_MORE_DATA;
    // Keys have no class here.
    if (lpcchClass) {
        if (lpClass && *lpcchClass > 0)
            lpClass[0] = '\0';
        *lpcchClass = 0;
    }
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    CRegLock guard;
    CRegNode* node = nullptr;
    if (LONG result = ReadNode(hKey, KEY_QUERY_VALUE, node); result != ERROR_SUCCESS)
        return result;
    if (dwIndex >= node->m_vecValues.size())
        return ERROR_NO_MORE_ITEMS;
    const CRegValue& value = node->m_vecValues[dwIndex];
    if (!CopyName(value.m_strName, lpValueName, lpcchValueName))
        return ERROR_MORE_DATA;
    return CopyValue(value, lpType, lpData, lpcbData);
}

std::string RegHiveFile(HKEY hRoot)
{
    if (!IsRootKey(hRoot))
        return {};
    return HivePath(hRoot == HKEY_LOCAL_MACHINE ? kHiveMachine : kHiveUser);
}

// ---------------------------------------------------------------------------
// Write batches

namespace {

int HiveOf(HKEY hRoot)
{
    if (hRoot == HKEY_LOCAL_MACHINE)
        return kHiveMachine;
    if (hRoot == HKEY_CURRENT_USER)
        return kHiveUser;
    return -1;
}

} // namespace

CRegWriteBatch::CRegWriteBatch(HKEY hRoot)
{
    const int hive = HiveOf(hRoot);
    if (hive < 0)
        return;
    CRegLock guard;
    CRegistryState& state = State();
    if (state.m_pBatch)
        return;  // this thread's own batch is open: its writes join that one
    if (!EnsureDirectory(DataPath("registry")))
        return;
    auto batch = std::make_unique<CBatchState>();
    batch->m_nHive = hive;
    batch->m_owner = std::this_thread::get_id();
    batch->m_pLock = std::make_unique<internal::CFileLock>(HivePath(hive));
    if (!batch->m_pLock->IsLocked())
        return;
    LONG error = ERROR_SUCCESS;
    if (!LoadHive(hive, true, error))
        return;  // unreadable: each write fails on its own as without a batch
    state.m_pBatch = std::move(batch);
    m_bActive = true;
}

CRegWriteBatch::~CRegWriteBatch() { Commit(); }

LONG CRegWriteBatch::Commit()
{
    if (!m_bActive)
        return ERROR_SUCCESS;
    m_bActive = false;
    CRegLock guard;
    CRegistryState& state = State();
    std::unique_ptr<CBatchState> batch = std::move(state.m_pBatch);
    LONG result = ERROR_SUCCESS;
    if (batch->m_bDirty) {
        CHiveCache& cache = state.m_hives[batch->m_nHive];
        const std::string path = HivePath(batch->m_nHive);
        std::string text = SerializeHive(cache.m_tree);
        if (internal::WriteFileAtomic(path, text, 0600)) {
            cache.m_strRaw = std::move(text);
            if (StatIdentity(path, cache.m_id) != 0 || !cache.m_id.m_bExists)
                cache.m_bValid = false;
        } else {
            // The tree holds changes the file does not: read the file again.
            cache.m_bValid = false;
            result = ::access(DataPath("registry").c_str(), W_OK) != 0 ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
        }
    }
    batch.reset();  // releases the file lock
    state.m_batchEnded.notify_all();
    return result;
}

void CRegWriteBatch::Abandon()
{
    if (!m_bActive)
        return;
    m_bActive = false;
    CRegLock guard;
    CRegistryState& state = State();
    std::unique_ptr<CBatchState> batch = std::move(state.m_pBatch);
    // The tree holds changes the file never got: read the file again.
    if (batch->m_bDirty)
        state.m_hives[batch->m_nHive].m_bValid = false;
    batch.reset();
    state.m_batchEnded.notify_all();
}

} // namespace win
