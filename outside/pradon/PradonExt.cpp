/*
 * Keeps each text device's settings in a per-device ini file and turns them into connection
 * strings and SQL text. Set calls pass records through fixed little-endian byte layouts and store
 * them as hex under numbered keys; get calls read the file again each time, so the object itself
 * holds only the selected device number and the asker. LoadData must pick a device before the
 * getters that take no device number return anything. The dialect class writes the SQL for one
 * engine, and CopyOut hands text results to the caller's buffer. The password goes to a separate
 * file, outside the ini batch.
 */
#include "PradonExt.h"

#include "Paths.h"
#include "Profile.h"
#include "internal/Ascii.h"
#include "text/TextCut.h"
#include "textdb/ConnectionString.h"
#include "xsl/XslValidator.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// TableName and the create and drop queries all use this one constant, so the name reported to
// callers matches the table the SQL makes.
const char* const CPradonExt::kCaptureTable = "TextCapture";

namespace pradon {
namespace {

// Byte layouts of the records, for the offsets the peers rely on.
#pragma pack(push, 1)
struct UserTableWire {
    int32_t subs;
    char name[50];
    uint8_t used;
    uint8_t reserved;
    int32_t length;
    uint32_t subPointer;
};
// Used only for its size and member offsets. Records are built and read byte by byte in arrays,
// and no pointer to this structure is laid over them.
struct ItemSearchWire {
    char name[50];
    uint8_t kind;
    char name1[50];
    char name2[50];
    uint8_t reserved;
    char table[60];
    char field[60];
    int16_t choice;
    char text1[50];
    char text2[50];
    char extra[50];
    int32_t flag;
    int16_t second;
    int16_t link;
};
struct ItemSearchRefWire {
    char name[100];
    int32_t data;
};
#pragma pack(pop)

// The sizes and offsets are fixed by stored data: if a member moves, the build stops here instead
// of misreading records already on disk.
static_assert(sizeof(UserTableWire) == kUserTableRecordSize);
static_assert(offsetof(UserTableWire, name) == 4 && offsetof(UserTableWire, used) == 54
    && offsetof(UserTableWire, length) == 56 && offsetof(UserTableWire, subPointer) == 60);
static_assert(sizeof(ItemSearchWire) == kItemSearchRecordSize);
// The offsets follow from the widths: table starts at 152, 60 bytes later field at 212, 60 later
// choice at 272, and the two-byte choice puts text1 at 274.
static_assert(offsetof(ItemSearchWire, kind) == 50 && offsetof(ItemSearchWire, name1) == 51
    && offsetof(ItemSearchWire, name2) == 101 && offsetof(ItemSearchWire, reserved) == 151
    && offsetof(ItemSearchWire, table) == 152 && offsetof(ItemSearchWire, field) == 212
    && offsetof(ItemSearchWire, choice) == 272 && offsetof(ItemSearchWire, text1) == 274
    && offsetof(ItemSearchWire, text2) == 324 && offsetof(ItemSearchWire, extra) == 374
    && offsetof(ItemSearchWire, flag) == 424 && offsetof(ItemSearchWire, second) == 428
    && offsetof(ItemSearchWire, link) == 430);
static_assert(sizeof(ItemSearchRefWire) == kItemSearchRefSize);

// Writes the low n bytes of v, lowest first, whatever the host's byte order. With v = 0x1234 and n
// = 2 the bytes are 34 12. n may be at most 4.
void PutLE(uint8_t* p, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The result is zero-extended, so a caller reading a signed 16-bit field must cast it: bytes FF FF
// give 65535 here and become -1 through int16_t.
uint32_t GetLE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void PutText(uint8_t* base, size_t offset, size_t size, const std::string& text)
{
    CopyToField(reinterpret_cast<char*>(base + offset), size, text);
}

std::string GetText(const uint8_t* base, size_t offset, size_t size)
{
    const char* p = reinterpret_cast<const char*>(base + offset);
    // The last byte of a field is never taken as text, so a 50-byte field yields at most 49 bytes
    // even when it holds no terminator.
    return std::string(p, strnlen(p, size - 1));
}

} // namespace

// Encodes one element only. The count is taken from nSubCount, not from the size of subs, and the
// sub elements need records of their own.
UserTableBytes EncodeUserTable(const _tagUSERTABLEINFO& info)
{
    UserTableBytes b{};
    PutLE(&b[offsetof(UserTableWire, subs)], uint32_t(info.nSubCount), 4);
    PutText(b.data(), offsetof(UserTableWire, name), 50, info.strName);
    b[offsetof(UserTableWire, used)] = info.byUsed;
    b[offsetof(UserTableWire, reserved)] = info.byReserved;
    PutLE(&b[offsetof(UserTableWire, length)], uint32_t(info.nLength), 4);
    return b; // the sub-array pointer stays 0
}

// The returned element may have a non-zero nSubCount while subs is still empty; UserTables reads
// the sub records and attaches them.
_tagUSERTABLEINFO DecodeUserTable(const UserTableBytes& b)
{
    _tagUSERTABLEINFO info;
    info.nSubCount = int32_t(GetLE(&b[offsetof(UserTableWire, subs)], 4));
    info.strName = GetText(b.data(), offsetof(UserTableWire, name), 50);
    info.byUsed = b[offsetof(UserTableWire, used)];
    info.byReserved = b[offsetof(UserTableWire, reserved)];
    info.nLength = int32_t(GetLE(&b[offsetof(UserTableWire, length)], 4));
    return info;
}

ItemSearchBytes EncodeItemSearch(const _tagITEMSEARCHINFO& i)
{
    ItemSearchBytes b{};
    PutText(b.data(), offsetof(ItemSearchWire, name), 50, i.strItemName);
    b[offsetof(ItemSearchWire, kind)] = i.nSourceKind;
    PutText(b.data(), offsetof(ItemSearchWire, name1), 50, i.strName1);
    PutText(b.data(), offsetof(ItemSearchWire, name2), 50, i.strName2);
    b[offsetof(ItemSearchWire, reserved)] = i.byReserved;
    PutText(b.data(), offsetof(ItemSearchWire, table), 60, i.strTable);
    PutText(b.data(), offsetof(ItemSearchWire, field), 60, i.strField);
    // Going through uint16_t keeps the bit pattern of a negative value: the default -1 is stored
    // as FF FF and DecodeItemSearch gets -1 back.
    PutLE(&b[offsetof(ItemSearchWire, choice)], uint16_t(i.nChoice), 2);
    PutText(b.data(), offsetof(ItemSearchWire, text1), 50, i.strText1);
    PutText(b.data(), offsetof(ItemSearchWire, text2), 50, i.strText2);
    PutText(b.data(), offsetof(ItemSearchWire, extra), 50, i.strExtra);
    PutLE(&b[offsetof(ItemSearchWire, flag)], uint32_t(i.nFlag), 4);
    PutLE(&b[offsetof(ItemSearchWire, second)], uint16_t(i.nSecond), 2);
    PutLE(&b[offsetof(ItemSearchWire, link)], uint16_t(i.nLink), 2);
    return b;
}

_tagITEMSEARCHINFO DecodeItemSearch(const ItemSearchBytes& b)
{
    _tagITEMSEARCHINFO i;
    i.strItemName = GetText(b.data(), offsetof(ItemSearchWire, name), 50);
    i.nSourceKind = b[offsetof(ItemSearchWire, kind)];
    i.strName1 = GetText(b.data(), offsetof(ItemSearchWire, name1), 50);
    i.strName2 = GetText(b.data(), offsetof(ItemSearchWire, name2), 50);
    i.byReserved = b[offsetof(ItemSearchWire, reserved)];
    i.strTable = GetText(b.data(), offsetof(ItemSearchWire, table), 60);
    i.strField = GetText(b.data(), offsetof(ItemSearchWire, field), 60);
    i.nChoice = int16_t(GetLE(&b[offsetof(ItemSearchWire, choice)], 2));
    i.strText1 = GetText(b.data(), offsetof(ItemSearchWire, text1), 50);
    i.strText2 = GetText(b.data(), offsetof(ItemSearchWire, text2), 50);
    i.strExtra = GetText(b.data(), offsetof(ItemSearchWire, extra), 50);
    i.nFlag = int32_t(GetLE(&b[offsetof(ItemSearchWire, flag)], 4));
    i.nSecond = int16_t(GetLE(&b[offsetof(ItemSearchWire, second)], 2));
    i.nLink = int16_t(GetLE(&b[offsetof(ItemSearchWire, link)], 2));
    return i;
}

ItemSearchRefBytes EncodeItemSearchRef(const tagITEMSEARCHREF& ref)
{
    ItemSearchRefBytes b{};
    PutText(b.data(), offsetof(ItemSearchRefWire, name), 100, ref.strName);
    PutLE(&b[offsetof(ItemSearchRefWire, data)], uint32_t(ref.nData), 4);
    return b;
}

tagITEMSEARCHREF DecodeItemSearchRef(const ItemSearchRefBytes& b)
{
    return {GetText(b.data(), offsetof(ItemSearchRefWire, name), 100),
        int32_t(GetLE(&b[offsetof(ItemSearchRefWire, data)], 4))};
}

// ------------------------------------------------------------------ dialect

bool ValidName(const std::string& name)
{
    // The explicit length 3 is needed because the set contains a zero byte, which would otherwise
    // end the literal early. A line break in a name would split it in the "\n"-separated lists,
    // and a zero byte would end the C string handed out.
    return !name.empty() && name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

// Every kind other than 1 gives PostgreSQL, also 0 for a device with no database. The TSql engine
// is reached only through the constructor.
CSqlDialect CSqlDialect::ForKind(int kind) { return CSqlDialect(kind == 1 ? Engine::SQLite : Engine::PostgreSQL); }

// Doubles the closing quote inside the name so that it cannot end the identifier: a"b becomes
// "a""b", and for TSql a]b becomes [a]]b]. The name itself is not checked here; the statement
// builders call ValidName first.
std::string CSqlDialect::QuoteIdent(const std::string& name) const
{
    const char open = m_engine == Engine::TSql ? '[' : '"';
    const char close = m_engine == Engine::TSql ? ']' : '"';
    std::string out(1, open);
    for (char c : name) {
        out += c;
        if (c == close)
            out += close;
    }
    return out + close;
}

std::string CSqlDialect::CreateDatabaseSql(const std::string& name) const
{
    // SQLite has no CREATE DATABASE statement, since a database is a file;
    // CPradonExt::CreateDatabase makes that file instead.
    if (m_engine == Engine::SQLite || !ValidName(name))
        return {};
    return "CREATE DATABASE " + QuoteIdent(name) + (m_engine == Engine::PostgreSQL ? " ENCODING 'UTF8'" : "");
}

std::string CSqlDialect::DatabaseExistsQuery() const
{
    // The name is left as a bound parameter, whose placeholder differs by engine: $1 for
    // PostgreSQL, ? for TSql. SQLite has no server catalogue to ask, so it gets an empty text.
    switch (m_engine) {
    case Engine::PostgreSQL:
        return "SELECT datname FROM pg_catalog.pg_database WHERE datname = $1";
    case Engine::TSql:
        return "SELECT name FROM master.dbo.sysdatabases WHERE name = ?";
    default:
        return {};
    }
}

std::string CSqlDialect::CreateCaptureTableSql(const std::string& table) const
{
    if (!ValidName(table))
        return {};
    // The three forms do the same job: the engine numbers the rows itself, so an insert need not
    // supply ID.
    const std::string id = m_engine == Engine::SQLite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
        : m_engine == Engine::PostgreSQL             ? "BIGSERIAL PRIMARY KEY"
                                                     : "BIGINT IDENTITY(1,1) PRIMARY KEY";
    // In TSql, TIMESTAMP is a row version and not a point in time, so that engine needs DATETIME.
    const std::string time = m_engine == Engine::TSql ? "DATETIME" : "TIMESTAMP";
    return "CREATE TABLE " + QuoteIdent(table) + " (" + QuoteIdent("ID") + " " + id + ", " + QuoteIdent("DeviceNo")
        + " INTEGER NOT NULL, " + QuoteIdent("Camera") + " INTEGER, " + QuoteIdent("CaptureTime") + " " + time
        + " NOT NULL, " + QuoteIdent("TransactionNo") + " INTEGER, " + QuoteIdent("TextLine") + " VARCHAR(4000));";
}

std::string CSqlDialect::DropTableSql(const std::string& table) const
{
    return ValidName(table) ? "DROP TABLE " + QuoteIdent(table) + ";" : std::string();
}

// Builds one table per root. A root "Sale" with a sub element "Item" of length 20 gives CREATE
// TABLE "Sale" ("TransactionNo" INTEGER, "Item" VARCHAR(20)); for PostgreSQL. One bad name or
// length empties the whole script, so a caller never gets only some of the tables.
std::string CSqlDialect::UserCreateScript(const std::vector<_tagUSERTABLEINFO>& roots) const
{
    std::string script;
    for (const auto& root : roots) {
        if (!ValidName(root.strName))
            return {};
        std::vector<std::pair<std::string, int>> fields;
        // A root without sub elements is a single text: its table gets one column with the root's
        // own name and length. A root with sub elements does not have its own length checked.
        if (root.subs.empty())
            fields.emplace_back(root.strName, root.nLength);
        for (const auto& sub : root.subs)
            fields.emplace_back(sub.strName, sub.nLength);
        std::string line = "CREATE TABLE " + QuoteIdent(root.strName) + " (" + QuoteIdent("TransactionNo") + " INTEGER";
        for (const auto& [name, length] : fields) {
            if (!ValidName(name) || length < kMinFieldLength || length > kMaxFieldLength)
                return {};
            line += ", " + QuoteIdent(name) + " VARCHAR(" + std::to_string(length) + ")";
        }
        script += line + ");\n";
    }
    // Removes the line break after the last statement, so line breaks stand only between
    // statements.
    if (!script.empty())
        script.pop_back();
    return script;
}

// Unlike the create script, this skips a root with a bad name and still drops the others. IF
// EXISTS lets the script run when some tables were never made.
std::string CSqlDialect::UserDropScript(const std::vector<_tagUSERTABLEINFO>& roots) const
{
    std::string script;
    for (const auto& root : roots)
        if (ValidName(root.strName))
            script += "DROP TABLE IF EXISTS " + QuoteIdent(root.strName) + ";\n";
    if (!script.empty())
        script.pop_back();
    return script;
}

} // namespace pradon

// ------------------------------------------------------------------ storage

namespace {

using win::internal::FromHex;
using win::internal::ToHex;
// Values are stored as hex, two characters per byte, so this buffer limits a stored text to about
// half as many bytes. The largest record, 432 bytes, needs 864 characters.
constexpr int kValueMax = 4096;

// Creates the folder on each call, so readers and writers alike can build a path without preparing
// anything.
std::string Folder()
{
    std::string folder = win::DataPath("pradon");
    win::EnsureDirectory(folder);
    return folder;
}

// Device numbers start at 1. The 0 a new object holds is therefore invalid, and its getters return
// empty values until LoadData succeeds.
bool ValidDevice(int dev) { return dev >= 1 && dev <= 0x7FFFFFF; }

std::string DeviceFile(int dev) { return Folder() + "/device" + std::to_string(dev) + ".ini"; }
std::string PasswordFile(int dev) { return Folder() + "/device" + std::to_string(dev) + ".pw"; }

std::string Read(int dev, const char* section, const std::string& key)
{
    if (!ValidDevice(dev))
        return {};
    std::string value(kValueMax, '\0');
    const auto n = win::GetPrivateProfileStringA(section, key.c_str(), "", value.data(),
        static_cast<win::DWORD>(value.size()), DeviceFile(dev).c_str());
    // Cuts the buffer to the length the call returned; otherwise the value would carry its zero
    // padding into the hex decoder.
    value.resize(n);
    return value;
}

// A missing key, a bad device and text that does not decode all come back as an empty string, so
// callers cannot tell them apart. Readers of records check the exact size afterwards.
std::string ReadHex(int dev, const char* section, const std::string& key, size_t maxBytes = kValueMax)
{
    std::string out;
    return FromHex(Read(dev, section, key), out, maxBytes) ? out : std::string();
}

int ReadInt(int dev, const char* section, const std::string& key)
{
    return ValidDevice(dev) ? int(win::GetPrivateProfileIntA(section, key.c_str(), 0, DeviceFile(dev).c_str())) : 0;
}

// Does not check the device number, unlike the read helpers; callers must do that before they
// write.
bool Write(int dev, const char* section, const char* key, const std::string& value)
{
    return win::WritePrivateProfileStringA(section, key, value.c_str(), DeviceFile(dev).c_str()) != 0;
}

bool DeleteSection(int dev, const char* section)
{
    // A null key makes the profile call remove the whole section with all its keys.
    return win::WritePrivateProfileStringA(section, nullptr, nullptr, DeviceFile(dev).c_str()) != 0;
}

// The password goes to a file of its own that only the owner may read,
// written whole under a new name and renamed into place.
bool WritePassword(int dev, const std::string& password)
{
    const std::string path = PasswordFile(dev);
    // An empty password is stored as no file at all. A file that is already gone counts as
    // success, so clearing twice works.
    if (password.empty())
        return std::remove(path.c_str()) == 0 || errno == ENOENT;
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the X characters in place, so from here temp holds the real name that the
    // rename and the cleanup need.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    const std::string hex = ToHex(password);
    // The data is flushed to disk before the rename, so the final name does not come to point at a
    // file whose contents were not yet written.
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, hex.data(), hex.size()) == ssize_t(hex.size()) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    // Reached on any failure after the temporary file was made. The previous password file has not
    // been touched.
    std::remove(temp.c_str());
    return false;
}

std::string ReadPassword(int dev)
{
    if (!ValidDevice(dev))
        return {};
    const int fd = ::open(PasswordFile(dev).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The limit of 1024 password bytes takes 2048 hex digits; the two extra characters let a
    // longer file show up as longer instead of being cut to a fitting length.
    std::string hex(2 * 1024 + 2, '\0');
    const ssize_t n = ::read(fd, hex.data(), hex.size());
    ::close(fd);
    std::string out;
    return n > 0 && FromHex(std::string_view(hex.data(), size_t(n)), out, 1024) ? out : std::string();
}

// The text must fit together with its terminator: "abc" needs size 4, while size 3 gives an empty
// buffer and 0. An empty text also returns 0, so 0 alone does not say which case it was.
int CopyOut(const std::string& text, char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    if (text.size() + 1 > size_t(size)) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return int(text.size());
}

std::string Join(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : "\n") + n;
    return out;
}

// A null array or a count of 0 or less gives an empty list, so callers need no check of their own.
std::vector<_tagUSERTABLEINFO> FromArray(const _tagUSERTABLEINFO* records, int n)
{
    std::vector<_tagUSERTABLEINFO> out;
    for (int i = 0; records && i < n; ++i)
        out.push_back(records[i]);
    return out;
}

// The stored form: exactly what the 64-byte records would say, so a name is
// cut to its 49 bytes when it is stored.
_tagUSERTABLEINFO Normalised(const _tagUSERTABLEINFO& in)
{
    _tagUSERTABLEINFO out = pradon::DecodeUserTable(pradon::EncodeUserTable(in));
    out.subs.clear();
    for (const auto& s : in.subs) {
        auto sub = pradon::DecodeUserTable(pradon::EncodeUserTable(s));
        // Only one level of nesting is stored: the elements below a sub element are dropped and
        // its count is set to 0 to match.
        sub.nSubCount = 0;
        out.subs.push_back(sub);
    }
    // The count comes from the real list, whatever the caller put in the record. UserTables later
    // uses it to decide how many Sub keys to read.
    out.nSubCount = int(out.subs.size());
    return out;
}

constexpr const char* kDatabase = "Database";
constexpr const char* kXml = "Xml";
constexpr const char* kUserTables = "UserTables";
constexpr const char* kItemSearch = "ItemSearch";

} // namespace

CPradonExt::CPradonExt() = default;
CPradonExt::~CPradonExt() = default;

std::string CPradonExt::AccessFileName(int dev) { return "TextDB" + std::to_string(dev) + ".mdb"; }

// Only remembers the number and reads no settings. An invalid number returns 0 and leaves the
// earlier device selected.
int CPradonExt::LoadData(int dev)
{
    if (!ValidDevice(dev))
        return 0;
    m_dev = dev;
    return 1;
}

// The meaning of a to d depends on the type: for type 1, a is the folder and the rest is ignored;
// for 2 and 3 they are server, database name, user and password. Null counts as empty.
int CPradonExt::SetUseDatabase(int dev, int use, int type, const char* a, const char* b, const char* c, const char* d)
{
    if (!ValidDevice(dev))
        return 0;
    auto str = [](const char* p) { return p ? std::string(p) : std::string(); };
    // Switching the database off, or passing an unknown type, is stored as type 0. All the values
    // below then become empty and the password file is removed.
    if (!use || type < 1 || type > 3)
        type = 0;
    win::CProfileWriteBatch batch(DeviceFile(dev).c_str());
    bool ok = Write(dev, kDatabase, "Type", std::to_string(type));
    const std::string path = type == 1 ? str(a) : std::string();
    const std::string server = type >= 2 ? str(a) : std::string();
    const std::string name = type >= 2 ? str(b) : std::string();
    const std::string user = type >= 2 ? str(c) : std::string();
    // Hex keeps the value intact in the ini file, where line breaks, outer blanks or quotes would
    // not survive. Each Write stands before "&& ok", so it runs even after an earlier one failed.
    ok = Write(dev, kDatabase, "Path", ToHex(path)) && ok;
    ok = Write(dev, kDatabase, "Server", ToHex(server)) && ok;
    ok = Write(dev, kDatabase, "Name", ToHex(name)) && ok;
    ok = Write(dev, kDatabase, "User", ToHex(user)) && ok;
    ok = batch.Commit() && ok;
    // The password is written after the batch is committed, as a separate step. A result of 0 can
    // therefore mean that the ini settings were stored and the password was not.
    ok = WritePassword(dev, type >= 2 ? str(d) : std::string()) && ok;
    return ok ? 1 : 0;
}

int CPradonExt::GetDatabaseType() const { return GetDatabaseTypeEx(m_dev); }

// A missing entry or a number outside 1 to 3 reads as 0, which means no database.
int CPradonExt::GetDatabaseTypeEx(int dev) const
{
    const int type = ReadInt(dev, kDatabase, "Type");
    return type >= 1 && type <= 3 ? type : 0;
}

std::string CPradonExt::DatabasePath() const { return ReadHex(m_dev, kDatabase, "Path"); }
std::string CPradonExt::DatabaseServer() const { return ReadHex(m_dev, kDatabase, "Server"); }
std::string CPradonExt::DatabaseUser() const { return ReadHex(m_dev, kDatabase, "User"); }
std::string CPradonExt::DatabasePassword() const { return ReadPassword(m_dev); }

std::string CPradonExt::DatabaseName() const
{
    if (GetDatabaseType() == 1) {
        // The folder is stored as given ("D:\TextDB"); the file is opened
        // through the drive mapping.
        const std::string stored = DatabasePath();
        const std::string folder = stored.empty() ? stored : win::NativePath(stored);
        // For device 3 and a mapped folder /data/text this gives /data/text/TextDB3.mdb; the slash
        // is added only when the folder does not already end in one. With no folder the name stays
        // empty.
        return folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/") + AccessFileName(m_dev);
    }
    return ReadHex(m_dev, kDatabase, "Name");
}

int CPradonExt::GetDatabasePath(char* buf, int size) const { return CopyOut(DatabasePath(), buf, size); }
int CPradonExt::GetDatabaseServer(char* buf, int size) const { return CopyOut(DatabaseServer(), buf, size); }
int CPradonExt::GetDatabaseName(char* buf, int size) const { return CopyOut(DatabaseName(), buf, size); }
int CPradonExt::GetDatabaseUser(char* buf, int size) const { return CopyOut(DatabaseUser(), buf, size); }
int CPradonExt::GetDatabasePassword(char* buf, int size) const { return CopyOut(DatabasePassword(), buf, size); }

// Works only for type 1, and only when the device's stored settings also say type 1, since the
// file's place comes from those settings. Returns 0 as well when the user declines to replace a
// file.
int CPradonExt::CreateDatabase(int dev, int type, const char* question)
{
    if (type != 1 || GetDatabaseTypeEx(dev) != 1)
        return 0;
    const int old = m_dev;
    // DatabaseName works on the selected device, so the number is swapped for this one call and
    // put back before any return.
    m_dev = dev;
    const std::string file = DatabaseName();
    m_dev = old;
    // Only an absolute path is accepted; a relative one would depend on the process's working
    // directory.
    if (file.empty() || file.front() != '/')
        return 0;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        // An existing file is replaced only after a Yes. With no asker set there is nobody to ask,
        // so the call gives up.
        if (!m_asker || !m_asker(question ? question : ""))
            return 0;
    }
    // A new empty database under a new name, renamed over any old one, so
    // the old file stays whole until the new one is complete.
    std::string temp = file + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return 0;
    ::close(fd);
    sqlite3* db = nullptr;
    // The open flags do not include creation because mkstemp has already made the file; SQLite
    // takes an empty file as an empty database.
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=1;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs after a failed open too, since SQLite may still have returned a handle; a null one is
    // ignored. It must come before the rename so that the journal is folded into the file first.
    sqlite3_close_v2(db);
    // mkstemp makes files that only the owner can read, so the mode is widened. The temporary file
    // lies in the target's folder, which keeps the rename within one file system.
    ok = ok && ::chmod(temp.c_str(), 0644) == 0 && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        return 0;
    }
    // SQLite finds these side files by the database's name, so those left by the replaced database
    // would otherwise be taken for the new one's.
    std::remove((file + "-wal").c_str());
    std::remove((file + "-shm").c_str());
    return 1;
}

std::string CPradonExt::ConnectionStringFor(int dev) const
{
    using textdb::ConnectionPair;
    // A second object selects the other device, so this const method leaves its own selection
    // alone. An invalid number leaves it at device 0, whose type is 0, and the result is empty.
    CPradonExt other;
    other.LoadData(dev);
    switch (GetDatabaseTypeEx(dev)) {
    case 1:
        return other.DatabaseName().empty() ? std::string()
                                            : "Provider=Microsoft.Jet.OLEDB.4.0;" + ConnectionPair("Data Source", other.DatabaseName());
    case 2:
    case 3:
        return "Provider=SQLOLEDB.1;Persist Security Info=False;" + ConnectionPair("User ID", other.DatabaseUser()) + ";"
            + ConnectionPair("Password", other.DatabasePassword()) + ";"
            + ConnectionPair("Initial Catalog", other.DatabaseName()) + ";"
            + ConnectionPair("Data Source", other.DatabaseServer());
    default:
        return {};
    }
}

std::string CPradonExt::ConnectionString() const { return ConnectionStringFor(m_dev); }
std::string CPradonExt::TableName() const { return GetDatabaseType() ? kCaptureTable : ""; }

int CPradonExt::GetConnectionString(char* buf, int size) const { return CopyOut(ConnectionString(), buf, size); }
int CPradonExt::GetTableName(char* buf, int size) const { return CopyOut(TableName(), buf, size); }

int CPradonExt::GetCreateDatabaseQuery(int type, const char* name, char* buf, int size) const
{
    // Type 1 gets no text because its database is a file made by CreateDatabase. CopyOut is still
    // called so that the buffer ends up as an empty string.
    if (type < 2 || type > 3 || !name)
        return CopyOut({}, buf, size);
    return CopyOut(pradon::CSqlDialect::ForKind(type).CreateDatabaseSql(name), buf, size);
}

int CPradonExt::GetCreateQuery(int type, char* buf, int size) const
{
    if (type < 1 || type > 3)
        return CopyOut({}, buf, size);
    return CopyOut(pradon::CSqlDialect::ForKind(type).CreateCaptureTableSql(kCaptureTable), buf, size);
}

int CPradonExt::GetDropQuery(int type, char* buf, int size) const
{
    if (type < 1 || type > 3)
        return CopyOut({}, buf, size);
    return CopyOut(pradon::CSqlDialect::ForKind(type).DropTableSql(kCaptureTable), buf, size);
}

// ---------------------------------------------------------------- user tables

std::vector<_tagUSERTABLEINFO> CPradonExt::UserTables(int dev) const
{
    std::vector<_tagUSERTABLEINFO> roots;
    const int count = ReadInt(dev, kUserTables, "Count");
    // The fixed upper bound keeps a damaged count in the file from causing a very long loop.
    for (int i = 0; i < count && i < 10000; ++i) {
        const std::string bytes = ReadHex(dev, kUserTables, "Root" + std::to_string(i), pradon::kUserTableRecordSize);
        // The list ends at the first root that is missing or has the wrong size. A bad sub record
        // further down ends only the list of its own root.
        if (bytes.size() != pradon::kUserTableRecordSize)
            break;
        pradon::UserTableBytes raw{};
        std::memcpy(raw.data(), bytes.data(), raw.size());
        auto root = pradon::DecodeUserTable(raw);
        const int subs = root.nSubCount;
        root.subs.clear();
        for (int j = 0; j < subs && j < 10000; ++j) {
            const std::string sb = ReadHex(dev, kUserTables, "Sub" + std::to_string(i) + "." + std::to_string(j),
                pradon::kUserTableRecordSize);
            if (sb.size() != pradon::kUserTableRecordSize)
                break;
            std::memcpy(raw.data(), sb.data(), raw.size());
            root.subs.push_back(pradon::DecodeUserTable(raw));
        }
        // Set to the number really read, so nSubCount and subs agree even when the stored list was
        // cut short.
        root.nSubCount = int(root.subs.size());
        roots.push_back(root);
    }
    return roots;
}

int CPradonExt::GetUseUserTable(int dev) const { return GetUserTableElementsCount(dev) > 0 ? 1 : 0; }
int CPradonExt::GetUserTableElementsCount(int dev) const { return int(UserTables(dev).size()); }

// Copies at most n roots, each with its sub elements, and returns how many were copied, which may
// be fewer than the device has.
int CPradonExt::GetUserTableElements(int dev, _tagUSERTABLEINFO* records, int n) const
{
    if (!records || n <= 0)
        return 0;
    const auto roots = UserTables(dev);
    int i = 0;
    for (; i < n && i < int(roots.size()); ++i)
        records[i] = roots[size_t(i)];
    return i;
}

int CPradonExt::SetUserTableElements(int dev, const _tagUSERTABLEINFO* records, int n)
{
    if (!ValidDevice(dev))
        return 0;
    std::vector<_tagUSERTABLEINFO> roots;
    for (const auto& r : FromArray(records, n)) {
        // All names are checked before anything is written, so a bad one leaves the stored
        // definition as it was.
        if (!pradon::ValidName(r.strName))
            return 0;
        for (const auto& s : r.subs)
            if (!pradon::ValidName(s.strName))
                return 0;
        roots.push_back(Normalised(r));
    }
    win::CProfileWriteBatch batch(DeviceFile(dev).c_str());
    // The old section goes first; otherwise Root and Sub keys of a longer earlier definition would
    // stay behind. An empty list leaves just a count of 0, which GetUseUserTable reports as not in
    // use.
    bool ok = DeleteSection(dev, kUserTables);
    ok = Write(dev, kUserTables, "Count", std::to_string(roots.size())) && ok;
    for (size_t i = 0; i < roots.size(); ++i) {
        const auto rb = pradon::EncodeUserTable(roots[i]);
        ok = Write(dev, kUserTables, ("Root" + std::to_string(i)).c_str(), ToHex({reinterpret_cast<const char*>(rb.data()), rb.size()})) && ok;
        for (size_t j = 0; j < roots[i].subs.size(); ++j) {
            const auto sb = pradon::EncodeUserTable(roots[i].subs[j]);
            ok = Write(dev, kUserTables, ("Sub" + std::to_string(i) + "." + std::to_string(j)).c_str(),
                     ToHex({reinterpret_cast<const char*>(sb.data()), sb.size()}))
                && ok;
        }
    }
    ok = batch.Commit() && ok;
    return ok ? 1 : 0;
}

std::vector<std::string> CPradonExt::UserTableNames(int dev) const
{
    std::vector<std::string> names;
    for (const auto& r : UserTables(dev))
        names.push_back(r.strName);
    return names;
}

// Works on the caller's records and ignores the device number, so names can be listed before they
// are stored. They are cut as storing would cut them, and one bad name empties the whole list.
int CPradonExt::GetUserTableNamesByElements(int, char* buf, int size, const _tagUSERTABLEINFO* records, int n) const
{
    std::vector<std::string> names;
    for (const auto& r : FromArray(records, n)) {
        const auto cut = Normalised(r);
        if (!pradon::ValidName(cut.strName))
            return CopyOut({}, buf, size);
        names.push_back(cut.strName);
    }
    return CopyOut(Join(names), buf, size);
}

int CPradonExt::GetUserTableNames(int dev, char* buf, int size) const { return CopyOut(Join(UserTableNames(dev)), buf, size); }

int CPradonExt::GetUserFieldsByTable(int dev, const char* table, char* buf, int size) const
{
    if (!table)
        return CopyOut({}, buf, size);
    for (const auto& r : UserTables(dev)) {
        // The comparison is exact and against the stored name, so a name longer than 49 bytes
        // finds nothing. If two roots share a name, the first one answers.
        if (r.strName != table)
            continue;
        std::vector<std::string> fields;
        // A text root lists itself as its only field, which matches the single column
        // UserCreateScript gives it.
        if (r.subs.empty())
            fields.push_back(r.strName);
        for (const auto& s : r.subs)
            fields.push_back(s.strName);
        return CopyOut(Join(fields), buf, size);
    }
    return CopyOut({}, buf, size);
}

// Takes the definition from the caller's records and only the engine from the device's settings,
// so the SQL can be shown before saving. The records are cut first, so the names match what would
// be stored.
int CPradonExt::GetUserCreateQueryTest(int dev, const _tagUSERTABLEINFO* records, int n, char* buf, int size) const
{
    std::vector<_tagUSERTABLEINFO> roots;
    for (const auto& r : FromArray(records, n))
        roots.push_back(Normalised(r));
    return CopyOut(pradon::CSqlDialect::ForKind(GetDatabaseTypeEx(dev)).UserCreateScript(roots), buf, size);
}

// Works from the stored definition, not from records being edited, so it names the tables as last
// saved.
int CPradonExt::GetUserDropQueryEx(int dev, char* buf, int size) const
{
    return CopyOut(pradon::CSqlDialect::ForKind(GetDatabaseTypeEx(dev)).UserDropScript(UserTables(dev)), buf, size);
}

// ---------------------------------------------------------------- item search

std::vector<_tagITEMSEARCHINFO> CPradonExt::ItemSearch(int dev) const
{
    std::vector<_tagITEMSEARCHINFO> out;
    const int count = ReadInt(dev, kItemSearch, "Count");
    for (int i = 0; i < count && i < 10000; ++i) {
        const std::string bytes = ReadHex(dev, kItemSearch, "Entry" + std::to_string(i), pradon::kItemSearchRecordSize);
        if (bytes.size() != pradon::kItemSearchRecordSize)
            break;
        pradon::ItemSearchBytes raw{};
        std::memcpy(raw.data(), bytes.data(), raw.size());
        out.push_back(pradon::DecodeItemSearch(raw));
    }
    return out;
}

int CPradonExt::GetItemSearchElementsCount(int dev) const { return int(ItemSearch(dev).size()); }

// Reads and decodes the whole list on each call; a caller that wants every entry does less work
// with ItemSearch. The record is left untouched when 0 is returned.
int CPradonExt::GetItemSearchElementByIndex(int dev, int index, _tagITEMSEARCHINFO* record) const
{
    const auto all = ItemSearch(dev);
    if (!record || index < 0 || index >= int(all.size()))
        return 0;
    *record = all[size_t(index)];
    return 1;
}

int CPradonExt::SetItemSearchElement(int dev, const _tagITEMSEARCHINFO* records, int n)
{
    // A count of 0 is accepted and clears the list, with or without an array. A positive count
    // needs one.
    if (!ValidDevice(dev) || n < 0 || (n > 0 && !records))
        return 0;
    win::CProfileWriteBatch batch(DeviceFile(dev).c_str());
    // Only this section is replaced, so the device's database, user-table and XML settings in the
    // same file stay.
    bool ok = DeleteSection(dev, kItemSearch);
    ok = Write(dev, kItemSearch, "Count", std::to_string(n)) && ok;
    for (int i = 0; i < n; ++i) {
        const auto b = pradon::EncodeItemSearch(records[i]);
        ok = Write(dev, kItemSearch, ("Entry" + std::to_string(i)).c_str(),
                 ToHex({reinterpret_cast<const char*>(b.data()), b.size()}))
            && ok;
    }
    ok = batch.Commit() && ok;
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- XML parser

int CPradonExt::GetUseXmlParser(int dev) const { return ReadHex(dev, kXml, "ParserFile").empty() ? 0 : 1; }

int CPradonExt::GetXmlParserFile(int dev, char* buf, int size) const
{
    return CopyOut(ReadHex(dev, kXml, "ParserFile"), buf, size);
}

int CPradonExt::SetXmlParserFile(int dev, const char* path)
{
    if (!ValidDevice(dev))
        return 0;
    // A null or empty path is stored as an empty value, and GetUseXmlParser then returns 0. The
    // file is not checked here; ValidateXslt is a separate call.
    return Write(dev, kXml, "ParserFile", ToHex(path ? path : "")) ? 1 : 0;
}

int CPradonExt::ValidateXslt(const char* path) const
{
    // The path is mapped to a native one before the check, as the database folder is. A null or
    // empty path returns 0 without calling the validator.
    return path && *path ? ValidateXslFile(win::NativePath(path).c_str()) : 0;
}
