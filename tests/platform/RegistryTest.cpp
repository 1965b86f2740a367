/*
 * Exercises a file-backed version of the Windows registry calls, whose two roots are kept as text
 * hives, HKLM.reg and HKCU.reg, below the data root that OSTREL_ROOT names. The helpers wrap the
 * Reg* calls for writing, reading and listing, and the tests compare both the answers of the calls
 * and the text of the hives. The hive files are the state shared between calls, handles, threads
 * and processes. To prove that an answer comes from the file and not from memory, a test moves to
 * a copied root or changes the file from outside, then asks again.
 */
#include "Registry.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

// A literal with every byte it spells, zeros included.
template <size_t N>
std::string Lit(const char (&text)[N])
{
    // N counts the zero the compiler appends, and N - 1 drops just that one: Lit("1\0") has N = 3
    // and yields two bytes, '1' and zero. Building the string from the pointer alone would stop at
    // the first zero.
    return std::string(text, N - 1);
}

// Creates (or opens) a key with full access; fails the test when it cannot.
HKEY MakeKey(HKEY root, const char* path, DWORD* disposition = nullptr)
{
    // The caller owns the handle and has to close it with RegCloseKey.
    HKEY key = 0;
    LONG rc = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              disposition);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so needs a void function.
    // After a failure the test therefore runs on with whatever handle the call left in key.
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    return key;
}

// Stores exactly data.size() bytes and adds no terminator, so a test that wants a stored zero puts
// it into data through Lit. The code is returned unchecked because several tests expect a refusal.
LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& data)
{
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

// Hands over the number's bytes as they lie in memory; on a little-endian machine 0x20 goes in as
// 20 00 00 00. The code is returned unchecked, as in SetBytes.
LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The value's bytes, asked for in the two steps a careful caller takes.
LONG GetBytes(HKEY key, const char* name, std::string& data, DWORD* type = nullptr)
{
    // The first call passes no buffer and learns type and size; the second fetches the bytes. When
    // the first fails, data keeps its old content, so a caller that reuses one string must look at
    // the code before the bytes.
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    // For an empty value size is 0, but data.data() is still not null, so the second call stays a
    // real read and does not turn into another size query.
    data.assign(size, '\0');
    rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return rc;
}

// Gives the raw text of a hive in the current data root. The tests count on an empty string for a
// hive that was never written.
std::string HiveText(const char* file)
{
    return testsupport::ReadFile(std::string("registry/") + file);
}

// Makes the next calls parse the hive files again: the files are copied to a
// fresh data root, which the registry has never seen.
class CFreshRoot {
public:
    // The order matters: the copy is finished before OSTREL_ROOT names it, so no registry call can
    // meet a half-copied hive. From then until the object dies, registry calls work on the copy
    // and the first root stays as it was.
    CFreshRoot()
        : m_strRoot(testsupport::Root() + "-again")
    {
        // The folder name is the same for each use under one root, and fs::copy without an
        // overwrite option throws when a target file exists. Leftovers of an aborted run therefore
        // have to go first.
        fs::remove_all(m_strRoot);
        fs::copy(testsupport::Root(), m_strRoot, fs::copy_options::recursive);
        m_pEnv = std::make_unique<testsupport::ScopedEnv>("OSTREL_ROOT", m_strRoot.c_str());
    }
    ~CFreshRoot()
    {
        // The variable is put back before the folder is removed, so OSTREL_ROOT does not name a
        // deleted root. Left to the member's own destructor, it would be put back after the
        // removal.
        m_pEnv.reset();
        fs::remove_all(m_strRoot);
    }

private:
    std::string m_strRoot;
    // Held by pointer so that it can be created after the copy and destroyed before the removal,
    // both of which happen inside the bodies of the constructor and destructor.
    std::unique_ptr<testsupport::ScopedEnv> m_pEnv;
};

// Names by index until ERROR_NO_MORE_ITEMS; enumerate(i, name, &size) is
// one call of the Reg*Enum* function.
template <class Enumerate>
std::vector<std::string> EnumNames(Enumerate enumerate)
{
    // Works by position, so the key must not change during the loop: a removed entry would shift
    // the later ones down and one would be skipped.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set again on each turn, because the call replaces the buffer size with the length of the
        // name. Without this, a 3-letter name would leave room for just 3 bytes on the next turn.
        DWORD size = sizeof(name);
        LONG rc = enumerate(i, name, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // An unexpected code fails the test and also ends the loop; an error that repeats for each
        // index would otherwise keep it running.
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS)
            break;
        // Takes the length from the call and not from the first zero in the buffer, so a wrong
        // count coming out of the function shows up as a wrong name.
        names.emplace_back(name, size);
    }
    return names;
}

// Lists the direct subkeys, not those further down. The order is the registry's own and is not
// sorted here, which lets tests check it.
std::vector<std::string> EnumKeys(HKEY key)
{
    return EnumNames([key](DWORD i, char* name, DWORD* size) {
        return RegEnumKeyExA(key, i, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

// Asks for neither type nor data, so a value of any size can be listed. The default value appears
// as an empty name.
std::vector<std::string> EnumValueNames(HKEY key)
{
    return EnumNames([key](DWORD i, char* name, DWORD* size) {
        return RegEnumValueA(key, i, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

} // namespace

// Writes values with awkward names, types and bytes, then runs the same checks twice: once in the
// state the writes left behind and once after a parse of the copied file. The order of the table
// counts, since the names are compared with it by index.
TEST(Registry, EveryTypeRoundTripsThroughTheFile)
{
    // 32 bytes: "Arial", zeros up to byte 19, 0x7f at 20, zeros again and 0xff at 31. Cutting the
    // text at its first zero would lose the last two marks.
    std::string face(32, '\0');
    std::memcpy(face.data(), "Arial", 5);
    face[20] = '\x7f';  // a LOGFONT face name is written whole, leftovers after the zero included
    face[31] = '\xff';
    // Holds each byte value from 0 to 255 once, so the binary encoding is tried with every byte it
    // can meet.
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);

    struct {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Text", REG_SZ, Lit("C:\\Program Files\\Gorlan.exe /A\0")},
        {"NoZero", REG_SZ, "10.0.0.5"},
        {"lfFaceName", REG_SZ, face},
        {"Ansi", REG_SZ, Lit("\xc7\xd1\xb1\xdb\x80\xff\0")},
        {"Awkward", REG_SZ, Lit("quote\" percent% %41 back\\ tab\t cr\r lf\n [x] @=\0")},
        {"Empty", REG_SZ, ""},
        {"Dword", REG_DWORD, Lit("\xf4\xff\xff\xff")},
        {"ShortDword", REG_DWORD, Lit("\x01\x02\x03")},
        {"Binary", REG_BINARY, allBytes},
        {"EmptyBinary", REG_BINARY, ""},
        {"Expand", REG_EXPAND_SZ, Lit("%SystemRoot%\\x\0")},
        {"Multi", REG_MULTI_SZ, Lit("a\0bc\0\0")},
        {"Odd type", 0x12345678u, Lit("\0\1")},
        {"name with \"quotes\", %25 and \\", REG_SZ, "v"},
        {"\xc7\xd1 name", REG_DWORD, Lit("\0\0\0\0")},
        {"", REG_SZ, Lit("default\0")},
    };

    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\CAM\\1");
    for (const auto& c : cases)
        ASSERT_EQ(SetBytes(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // An ASSERT inside the lambda leaves the lambda and not the test, so the later steps still
    // run. The text in when tells the two passes apart in a failure message.
    auto checkAll = [&](const char* when) {
        HKEY k = 0;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\CAM\\1", 0, KEY_READ, &k), ERROR_SUCCESS);
        for (const auto& c : cases) {
            std::string data;
            DWORD type = 0;
            ASSERT_EQ(GetBytes(k, c.name, data, &type), ERROR_SUCCESS) << when << ": " << c.name;
            EXPECT_EQ(type, c.type) << when << ": " << c.name;
            EXPECT_EQ(data, c.data) << when << ": " << c.name;
        }
        // The default value answers to a null name and to "".
        std::string viaNull;
        EXPECT_EQ(GetBytes(k, nullptr, viaNull), ERROR_SUCCESS);
        EXPECT_EQ(viaNull, Lit("default\0"));
        // The count is checked before the loop so that the index cannot run past the table. It
        // also shows that the value named "" is listed once, although a null name reaches it too.
        std::vector<std::string> names = EnumValueNames(k);
        ASSERT_EQ(names.size(), std::size(cases)) << when;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], cases[i].name) << when;
        RegCloseKey(k);
    };
    checkAll("cached");
    std::string text = HiveText("HKLM.reg");
    // A raw high byte fails whichever sign plain char has: 0x81 is either negative, so below 0x20,
    // or 129, so above 0x7e. Such bytes have to be written as escapes or hex digits.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "hive text must stay plain ASCII";
    // Lives to the end of the test, so the second pass has just the copied files to answer from.
    CFreshRoot fresh;
    checkAll("parsed from the file");
}

// Compares the complete text, which pins down header line, blank lines, order and escapes at once.
// Any change of the format shows here, and hives already on disk would be affected by it.
TEST(Registry, FileFormatIsAsDocumented)
{
    // The trailing backslash adds no key: the header in the file ends in User. Each key on the way
    // there gets a header of its own too, even without values.
    HKEY key = MakeKey(HKEY_CURRENT_USER, "SOFTWARE\\VB and VBA Program Settings\\OstrelDVR\\User\\");
    ASSERT_EQ(SetBytes(key, "TotalUser", REG_SZ, "2"), ERROR_SUCCESS);
    // In the sz text the high bytes, the quote, the percent sign and the zero become %81%FE, %22,
    // %25 and %00, while the comma and the letters stay. Here "\0x" is a zero byte followed by the
    // letter x.
    ASSERT_EQ(SetBytes(key, "0", REG_SZ, Lit("adm,\x81\xfe,\"%\0x")), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Count", 0x20), ERROR_SUCCESS);
    // The null name is written as @ without quotes, so it cannot be mistaken for a value whose
    // name is the character @. Binary digits are lower case, unlike those of the percent escapes.
    ASSERT_EQ(SetBytes(key, nullptr, REG_BINARY, Lit("\x00\xab")), ERROR_SUCCESS);
    // 7 is REG_MULTI_SZ, which the file gives by number as hex(7). The two letters become 6162,
    // and no zeros are added to them.
    ASSERT_EQ(SetBytes(key, "Odd", 7, "ab"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "Exp", REG_EXPAND_SZ, "%x%"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Values set directly on the root go under the empty header [], which comes before the named
    // keys although this value was set after theirs.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "AtRoot", 1), ERROR_SUCCESS);
    // A key without values or subkeys still needs its header; without one it would be gone after
    // the next parse.
    RegCloseKey(MakeKey(HKEY_CURRENT_USER, "Empty"));

    EXPECT_EQ(HiveText("HKCU.reg"),
              "# ostrel registry hive 1\n"
              "\n[]\n"
              "\"AtRoot\"=dword:00000001\n"
              "\n[Empty]\n"
              "\n[SOFTWARE]\n"
              "\n[SOFTWARE\\VB and VBA Program Settings]\n"
              "\n[SOFTWARE\\VB and VBA Program Settings\\OstrelDVR]\n"
              "\n[SOFTWARE\\VB and VBA Program Settings\\OstrelDVR\\User]\n"
              "\"TotalUser\"=sz:\"2\"\n"
              "\"0\"=sz:\"adm,%81%FE,%22%25%00x\"\n"
              "\"Count\"=dword:00000020\n"
              "@=hex:00ab\n"
              "\"Odd\"=hex(7):6162\n"
              "\"Exp\"=expand_sz:\"%25x%25\"\n");
    EXPECT_TRUE(HiveText("HKLM.reg").empty()) << "the other hive is not touched";

    struct stat st {};
    ASSERT_EQ(::stat(DataPath("registry/HKCU.reg").c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "hives hold passwords";
}

TEST(Registry, AHiveOpenedToOthersIsPrivateAgainAfterTheNextWrite)
{
    // Both hives hold passwords (the user list, the logon password): whatever
    // mode someone gave the file, a save leaves it to its owner alone.
    struct tagCASE {
        HKEY root;
        const char* file;
        unsigned mode;
    };
    // Each hive comes up twice, so a save has to restore the mode again and again and not just
    // when the file is first made.
    const tagCASE cases[] = {{HKEY_LOCAL_MACHINE, "HKLM.reg", 0644},
                             {HKEY_CURRENT_USER, "HKCU.reg", 0644},
                             {HKEY_LOCAL_MACHINE, "HKLM.reg", 0666},
                             {HKEY_CURRENT_USER, "HKCU.reg", 0640}};
    for (const tagCASE& c : cases) {
        // std::to_string writes decimal, so mode 0644 appears as 420 in a failure message.
        SCOPED_TRACE(std::string(c.file) + " was " + std::to_string(c.mode));
        HKEY key = MakeKey(c.root, "SOFTWARE\\Private");
        // Makes sure the file exists before chmod is applied to it.
        ASSERT_EQ(SetDword(key, "First", 1), ERROR_SUCCESS);
        const std::string path = DataPath(std::string("registry/") + c.file);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Using the mode as data makes the second round on a hive a real change: HKLM.reg first
        // stores 420 and then 438. Storing an equal value might not write the file at all.
        ASSERT_EQ(SetDword(key, "Second", c.mode), ERROR_SUCCESS);  // a change: the file is written
        RegCloseKey(key);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(Registry, ReadsAHiveWrittenByAnotherProgram)
{
    // What a simulated recorder or a person with an editor may write: CRLF,
    // blanks, upper-case hex with commas, raw high bytes, keys whose parents
    // have no header, the same key and value twice in other case.
    testsupport::WriteFile("registry/HKLM.reg",
                           "# ostrel registry hive 1\r\n"
                           "  [Software\\\\Tulvar\\Profile\\0\\]  \r\n"
                           "\"Info\"=sz:\"n\xe4me%2Cpw\"\r\n"
                           "\"Deleted\"=DWORD:0000000A\r\n"
                           "\r\n"
                           "[SOFTWARE\\TULVAR]\r\n"
                           "\"CODE\"=hex:DE,AD, be ef\r\n"
                           "[software\\tulvar\\profile\\0]\r\n"
                           "\"deleted\"=dword:00000001\r\n");
    // The first header in the file carries outer blanks, a doubled backslash and a trailing one,
    // yet it names this key. SOFTWARE and Tulvar\Profile exist just because a deeper header
    // implies them.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile\\0", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string data;
    ASSERT_EQ(GetBytes(key, "Info", data), ERROR_SUCCESS);
    // The raw byte 0xe4 is taken as it stands and %2C is decoded to a comma, so a reader must
    // accept more than the writer produces.
    EXPECT_EQ(data, "n\xe4me,pw");
    DWORD value = 0, size = sizeof(value), type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "DELETED", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    // The last header differs from the first in case alone, so both fill one key, and its
    // "deleted" replaces the earlier 0x0A with 1.
    EXPECT_EQ(value, 1u) << "a value given twice takes the last data";
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"Info", "Deleted"})) << "first spelling kept";
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\tulvar", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(GetBytes(key, "code", data, &type), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // Comma, comma with blank, and blank alone all separate the digit pairs: DE,AD, be ef gives
    // four bytes.
    EXPECT_EQ(data, "\xde\xad\xbe\xef");
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The spelling comes from the first header that mentioned the key, not from the later
    // [SOFTWARE\TULVAR].
    EXPECT_EQ(EnumKeys(key), std::vector<std::string>{"Tulvar"});
    RegCloseKey(key);
}

TEST(Registry, NamesIgnoreCaseButKeepTheirSpelling)
{
    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    ASSERT_EQ(SetBytes(key, "DVR_AutoStart", REG_SZ, "c:\\a\\Gorlan.exe"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "OstrelBackup", REG_SZ, "x"), ERROR_SUCCESS);
    // Matches the first value in spite of its case, so it replaces the data and adds no third
    // value.
    ASSERT_EQ(SetBytes(key, "dvr_autostart", REG_SZ, "c:\\b\\Gorlan.exe"), ERROR_SUCCESS);
    RegCloseKey(key);

    // Other case, a trailing backslash and doubled backslashes all name the same key.
    DWORD disposition = 0;
    // MakeKey creates what it does not find, so the handle alone would prove nothing. The
    // disposition is what shows that no second key was made.
    key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\\\microsoft\\WINDOWS\\currentversion\\RUN\\", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    std::string data;
    ASSERT_EQ(GetBytes(key, "DVR_AUTOSTART", data), ERROR_SUCCESS);
    EXPECT_EQ(data, "c:\\b\\Gorlan.exe");
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"DVR_AutoStart", "OstrelBackup"}))
        << "a rewrite in other case keeps the first spelling and place";
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\MICROSOFT", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Windows was spelled WINDOWS in the later call; opening an existing key must not rename it.
    EXPECT_EQ(EnumKeys(key), std::vector<std::string>{"Windows"});
    RegCloseKey(key);
}

TEST(Registry, ErrorCodes)
{
    HKEY key = MakeKey(HKEY_CURRENT_USER, "Software\\Test");
    ASSERT_EQ(SetBytes(key, "Name", REG_SZ, Lit("abcdef\0")), ERROR_SUCCESS);

    // Missing key and value.
    HKEY other = 77;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
    // other started as 77, so a zero here means that the failed open cleared it. A caller that
    // overlooks the code is then left without a stale handle.
    EXPECT_EQ(other, 0);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND)
        << "the other hive does not have it";
    DWORD size = 100;
    BYTE buffer[16];
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
    // A size query on a value that does not exist is an error too; it must not report success with
    // size 0.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "no default value was set";
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Missing"), ERROR_FILE_NOT_FOUND);

    // Sizes: too small leaves the buffer alone; null data asks for the size only.
    std::memset(buffer, 0xAA, sizeof(buffer));
    // The value is six letters and a zero, 7 bytes, so 6 is one too few. The call has to report
    // the 7 it needs, which lets a caller enlarge its buffer and ask again.
    size = 6;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(type, REG_SZ);
    for (BYTE b : buffer)
        ASSERT_EQ(b, 0xAA) << "buffer touched";
    // With a null buffer the incoming size does not count, so even 0 gives success and not
    // ERROR_MORE_DATA.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    size = 7;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    // Compares one byte more than the value has. The eighth byte is still the 0xAA put there
    // earlier, so the read wrote exactly 7 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), Lit("abcdef\0\xaa")) << "no extra zero";
    // A buffer without a size gives the call no limit to keep to, so it is refused before anything
    // is copied.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);
    // One name of 256 characters is refused here. The limit concerns names passed to the create
    // call: a header of 600 characters read from a hive can be opened, as the test with garbage
    // hives shows.
    EXPECT_EQ(RegCreateKeyExA(key, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other,
                              nullptr),
              ERROR_INVALID_PARAMETER);

    // Enumeration past the end.
    char name[64];
    DWORD nameSize = sizeof(name);
    // The key has one value, at index 0, so index 1 is the first past the end. It has no subkeys,
    // so for those index 0 is already too far.
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A key with subkeys is not deleted by RegDeleteKeyA, and nor is a root.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software"), ERROR_ACCESS_DENIED);
    // An empty subkey stands for the handle's own key, which here is the root.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

    // A read-only handle refuses writes.
    HKEY readOnly = 0;
    // Rights belong to the handle and not to the key: key itself stays open with full access while
    // this second handle on the same key is refused.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(readOnly, "Name", REG_SZ, "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(readOnly, "Name"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(readOnly, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_ACCESS_DENIED);
    HKEY writeOnly = 0;
    // Write access does not include read access, so a handle opened with KEY_WRITE alone cannot
    // query.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExA(writeOnly, "Name", nullptr, nullptr, buffer, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writeOnly);
    RegCloseKey(readOnly);
    RegCloseKey(key);
}

TEST(Registry, InvalidHandlesAreRefusedEverywhere)
{
    HKEY closed = MakeKey(HKEY_LOCAL_MACHINE, "Software\\Closed");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE) << "closing twice";

    // Covers zero, a negative number, a number that was not handed out, a handle already closed,
    // and a predefined root that has no hive here. No key is opened between closing the handle and
    // this loop, so its number cannot have gone to another key.
    for (HKEY bad : {HKEY(0), HKEY(-1), HKEY(12345), closed, HKEY_CLASSES_ROOT}) {
        SCOPED_TRACE(bad);
        // Set to a value other than 0 so that the check below can tell a cleared result from one
        // that was never touched.
        HKEY result = 5;
        BYTE data[8];
        DWORD size = sizeof(data);
        char name[32];
        DWORD nameSize = sizeof(name);
        EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &result), ERROR_INVALID_HANDLE);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(RegCreateKeyExA(bad, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetDword(bad, "x", 1), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTreeA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueA(bad, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        // The closed handle had its second close before the loop, so that check is not repeated
        // here.
        if (bad != closed) {
            EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "closing a root is harmless";
    // The root is valid, so it is the missing place for the result that is refused.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(Registry, HandleOfADeletedKeyFailsCleanly)
{
    // Three handles on one branch: the parent survives, while slot and below lose their keys
    // through a delete made on parent. Neither handle is told; they find out on their next use.
    HKEY parent = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile");
    HKEY slot = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile\\0");
    HKEY below = MakeKey(slot, "Site0");
    ASSERT_EQ(SetDword(below, "Port1", 3000), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(parent, "0"), ERROR_SUCCESS);

    for (HKEY gone : {slot, below}) {
        BYTE data[8];
        DWORD size = sizeof(data);
        char name[32];
        DWORD nameSize = sizeof(name);
        HKEY result = 0;
        // slot never had a value Port1, yet the answer is ERROR_KEY_DELETED and not
        // ERROR_FILE_NOT_FOUND: the key is checked before the value is looked for.
        EXPECT_EQ(RegQueryValueExA(gone, "Port1", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(SetDword(gone, "Port1", 1), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueA(gone, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegOpenKeyExA(gone, nullptr, 0, KEY_READ, &result), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExA(gone, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
                  ERROR_KEY_DELETED);
        // The key is gone but the handle is still open, so closing it succeeds and remains the
        // caller's duty.
        EXPECT_EQ(RegCloseKey(gone), ERROR_SUCCESS);
    }
    // slot was closed in the loop, so its variable is free to take the result of this open.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile\\0\\Site0", 0, KEY_READ, &slot),
              ERROR_FILE_NOT_FOUND)
        << "a write through a stale handle must not bring the key back";
    EXPECT_TRUE(EnumKeys(parent).empty());
    RegCloseKey(parent);
}

TEST(Registry, CreatesIntermediateKeysAndTellsTheDisposition)
{
    DWORD disposition = 0;
    // The disposition speaks of the last key in the path, whatever had to be created above it.
    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\COM\\1", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // SOFTWARE and PEMBRIK were never created by name. Opening them as existing keys shows that
    // the first call stored the keys in between.
    for (const char* existing : {"SOFTWARE", "software\\pembrik", "SOFTWARE\\PEMBRIK\\COM\\1", "SOFTWARE\\PEMBRIK\\COM\\"}) {
        disposition = 0;
        key = MakeKey(HKEY_LOCAL_MACHINE, existing, &disposition);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << existing;
        RegCloseKey(key);
    }

    // Relative to an open key; "" opens the key itself.
    HKEY table = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\COM");
    // The path is taken from the open key, so this makes 2 below COM and deeper below 2. EnumKeys
    // then shows 2 but not deeper.
    key = MakeKey(table, "2\\deeper", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    key = MakeKey(table, "", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(EnumKeys(key), (std::vector<std::string>{"1", "2"}));
    RegCloseKey(key);
    HKEY same = 0;
    ASSERT_EQ(RegOpenKeyExA(table, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    // Each open gives its own handle and needs its own close.
    EXPECT_NE(same, table) << "a new handle";
    EXPECT_EQ(EnumKeys(same), (std::vector<std::string>{"1", "2"}));
    RegCloseKey(same);
    RegCloseKey(table);

    // The older calls.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "A\\B", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "v", 1), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "a\\b", &key), ERROR_SUCCESS);
    // RegOpenKeyA has no parameter for access rights, so a successful write is how the test learns
    // what the handle may do.
    ASSERT_EQ(SetDword(key, "v", 2), ERROR_SUCCESS) << "full access";
    RegCloseKey(key);
}

TEST(Registry, DeletesValuesAndKeys)
{
    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    ASSERT_EQ(SetBytes(key, "AutoAdminLogon", REG_SZ, Lit("1\0")), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "DefaultUserName", REG_SZ, Lit("op\0")), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "DefaultPassword", REG_SZ, Lit("secret\0")), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "defaultpassword"), ERROR_SUCCESS);
    std::string data;
    EXPECT_EQ(GetBytes(key, "DefaultPassword", data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"AutoAdminLogon", "DefaultUserName"}));
    // Looks at the file and not at the answers of the calls: a deleted password must be gone from
    // disk, not just from the listing.
    EXPECT_EQ(HiveText("HKLM.reg").find("secret"), std::string::npos) << "a deleted secret leaves the file";
    RegCloseKey(key);

    HKEY base = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile");
    RegCloseKey(MakeKey(base, "0\\Site0"));
    RegCloseKey(MakeKey(base, "0\\Position0"));
    RegCloseKey(MakeKey(base, "1"));
    // Site0 and Position0 still stand below 0, so the plain delete refuses. After SITE0 is deleted
    // one child remains, and RegDeleteTreeA takes it together with 0.
    EXPECT_EQ(RegDeleteKeyA(base, "0"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(base, "0\\SITE0"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(base, "0\\Site0"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(base, "0"), ERROR_SUCCESS);
    EXPECT_EQ(EnumKeys(base), std::vector<std::string>{"1"});

    // RegDeleteKeyA with "" deletes the handle's own key.
    HKEY one = MakeKey(base, "1");
    // The handle outlives the key it deleted and still has to be closed.
    EXPECT_EQ(RegDeleteKeyA(one, ""), ERROR_SUCCESS);
    RegCloseKey(one);
    EXPECT_TRUE(EnumKeys(base).empty());

    // RegDeleteTreeA without a subkey empties the key and keeps it.
    ASSERT_EQ(SetDword(base, "ProfileCount", 2), ERROR_SUCCESS);
    RegCloseKey(MakeKey(base, "2\\General"));
    EXPECT_EQ(RegDeleteTreeA(base, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(base).empty());
    EXPECT_TRUE(EnumValueNames(base).empty());
    EXPECT_EQ(SetDword(base, "ProfileCount", 0), ERROR_SUCCESS) << "the key itself stays";
    RegCloseKey(base);

    // Deletes must have reached the file: a parse of the copy may find neither the removed subkeys
    // nor more values than the last one set.
    CFreshRoot fresh;
    HKEY check = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tulvar\\Profile", 0, KEY_READ, &check), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(check).empty());
    EXPECT_EQ(EnumValueNames(check), std::vector<std::string>{"ProfileCount"});
    RegCloseKey(check);
}

TEST(Registry, EnumeratesSubkeysAlphabeticallyAndValuesInCreationOrder)
{
    HKEY key = MakeKey(HKEY_CURRENT_USER, "Order");
    for (const char* name : {"zeta", "Alpha", "_under", "beta", "Gamma10", "gamma2", "BETA2"})
        RegCloseKey(MakeKey(key, name));
    for (const char* name : {"z", "A", "m"})
        ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);

    // The order is that of upper-cased names. '_' is 0x5F, above 'Z' at 0x5A, so _under comes
    // last; folding to lower case would put it first. Digits compare as characters, so Gamma10
    // stands before gamma2, and beta before BETA2 because it is the shorter prefix.
    const std::vector<std::string> keys{"Alpha", "beta", "BETA2", "Gamma10", "gamma2", "zeta", "_under"};
    EXPECT_EQ(EnumKeys(key), keys);
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"z", "A", "m"}));

    // Name buffers: the size counts the zero going in and not coming out.
    char name[8];
    std::memset(name, '#', sizeof(name));
    // Seven letters and the zero need 8 bytes, so 7 fails and 8 succeeds, after which size comes
    // back as 7.
    DWORD size = 7;  // "Gamma10" needs 8
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(name[0], '#') << "nothing copied";
    size = 8;
    // Starts as "xyz" so that the empty string expected afterwards shows that the call really
    // wrote the class.
    char keyClass[4] = "xyz";
    DWORD classSize = sizeof(keyClass);
    EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size, nullptr, keyClass, &classSize, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(name, "Gamma10");
    EXPECT_EQ(classSize, 0u);
    EXPECT_STREQ(keyClass, "");

    // Value data that does not fit: name, type and needed size come back, the data does not.
    ASSERT_EQ(SetBytes(key, "Long", REG_SZ, Lit("0123456789\0")), ERROR_SUCCESS);
    // Ten digits and a zero are 11 bytes, one more than fits. Long is the fourth value set on the
    // key, hence index 3 below.
    BYTE data[10];
    std::memset(data, 0xAA, sizeof(data));
    DWORD dataSize = sizeof(data), type = 0;
    size = sizeof(name);
    std::memset(name, '#', sizeof(name));
    EXPECT_EQ(RegEnumValueA(key, 3, name, &size, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_STREQ(name, "Long");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(dataSize, 11u);
    EXPECT_EQ(data[0], 0xAA);
    // "Long" needs 5 bytes with its zero, so here it is the name and not the data that does not
    // fit.
    size = 4;
    EXPECT_EQ(RegEnumValueA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // With null data the size parameter is output, so the 0 put in does not count and the call
    // succeeds.
    dataSize = 0;
    size = sizeof(name);
    EXPECT_EQ(RegEnumValueA(key, 3, name, &size, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(dataSize, 11u);
    RegCloseKey(key);

    CFreshRoot fresh;
    // Both orders must survive the file: values come back in creation order and not sorted.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Order", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(EnumKeys(key), keys);
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"z", "A", "m", "Long"}));
    RegCloseKey(key);
}

TEST(Registry, HivesAreIndependentAndFollowTheDataRoot)
{
    HKEY machine = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\VB and VBA Program Settings\\OstrelDVR\\User");
    HKEY user = MakeKey(HKEY_CURRENT_USER, "SOFTWARE\\VB and VBA Program Settings\\OstrelDVR\\User");
    ASSERT_EQ(SetBytes(machine, "TotalUser", REG_SZ, "3"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(user, "TotalUser", REG_SZ, "1"), ERROR_SUCCESS);
    // The two roots hold the same path, so this delete shows whether a change to one hive reaches
    // the other.
    ASSERT_EQ(RegDeleteValueA(user, "TotalUser"), ERROR_SUCCESS);
    std::string data;
    EXPECT_EQ(GetBytes(machine, "TotalUser", data), ERROR_SUCCESS);
    EXPECT_EQ(data, "3");
    EXPECT_EQ(GetBytes(user, "TotalUser", data), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(HiveText("HKLM.reg").find("TotalUser"), std::string::npos);
    EXPECT_EQ(HiveText("HKCU.reg").find("TotalUser"), std::string::npos);

    // The data root is looked up on every call.
    std::string otherRoot = testsupport::Root() + "-other";
    {
        testsupport::ScopedEnv env("OSTREL_ROOT", otherRoot.c_str());
        // The other root has no such key, so the handle answers as if its key had been deleted. It
        // is not ruined by this: once the variable is back, the same handle reads 3 again.
        EXPECT_EQ(GetBytes(machine, "TotalUser", data), ERROR_KEY_DELETED);
        HKEY probe = 0;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
        // The other root has no registry folder yet, so this write has to create it along with the
        // hive.
        ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Elsewhere", 1), ERROR_SUCCESS);
    }
    EXPECT_TRUE(fs::exists(otherRoot + "/registry/HKLM.reg"));
    // Done after the inner block, when OSTREL_ROOT no longer points to the folder being removed.
    fs::remove_all(otherRoot);
    EXPECT_EQ(GetBytes(machine, "TotalUser", data), ERROR_SUCCESS);
    EXPECT_EQ(data, "3");
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "Elsewhere", data), ERROR_FILE_NOT_FOUND);
    RegCloseKey(machine);
    RegCloseKey(user);
}

TEST(Registry, SeesChangesOtherProgramsMadeToTheFile)
{
    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\PEMBRIK\\LAN\\1");
    ASSERT_EQ(SetDword(key, "Port", 1), ERROR_SUCCESS);
    DWORD port = 0, size = sizeof(port);
    // Makes this process read the hive before the file changes, so a stale copy in memory would
    // show as port 1 below.
    ASSERT_EQ(RegQueryValueExA(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&port), &size), ERROR_SUCCESS);

    // Same size, same folder, replaced the way every writer replaces it.
    std::string text = HiveText("HKLM.reg");
    size_t at = text.find("dword:00000001");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "dword:00000001", six characters and eight digits. The replacement is
    // just as long, so the size of the file cannot give the change away.
    text.replace(at, 14, "dword:00000002");
    testsupport::WriteFile("registry/HKLM.reg.new", text);
    // A rename swaps the complete new file in at one stroke, so a reader sees either the old text
    // or the new one.
    fs::rename(DataPath("registry/HKLM.reg.new"), DataPath("registry/HKLM.reg"));
    size = sizeof(port);
    ASSERT_EQ(RegQueryValueExA(key, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&port), &size), ERROR_SUCCESS);
    EXPECT_EQ(port, 2u);

    // A writer starts from the file, not from what this process saw last.
    testsupport::WriteFile("registry/HKLM.reg", text + "\"Added\"=dword:00000003\n");
    ASSERT_EQ(SetDword(key, "Mine", 4), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(key), (std::vector<std::string>{"Port", "Added", "Mine"}));

    // The hive file removed: the registry is empty again, and the handle's key gone.
    fs::remove(DataPath("registry/HKLM.reg"));
    // key is still an open handle, but after the reread there is no key behind it.
    EXPECT_EQ(RegQueryValueExA(key, "Port", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

TEST(Registry, DamagedHiveIsReadAndItsLinesSurviveWrites)
{
    // B has 2 of 8 digits, C a percent sign not followed by two hex digits, D an odd number of
    // digits, E an unknown type, and G neither closing quote nor line end. The header of Broken
    // lacks its bracket, so Lost must not slip into Good, the last key read before it.
    const std::string damaged =
        "# ostrel registry hive 1\n"
        "# a note someone left\n"
        "\"RootValue\"=dword:00000007\n"
        "[Good]\n"
        "\"A\"=sz:\"one\"\n"
        "\"B\"=dword:12\n"
        "\"C\"=sz:\"bad %escape\"\n"
        "\"D\"=hex:abc\n"
        "\"E\"=unknown:00\n"
        "garbage \x01\x02\xff\n"
        "[Broken\\Header\n"
        "\"Lost\"=sz:\"belongs to no key\"\n"
        "[Good\\Child]\n"
        "\"F\"=sz:\"fine\"\n"
        "\"G\"=sz:\"cut off";
    testsupport::WriteFile("registry/HKLM.reg", damaged);

    HKEY good = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Good", 0, KEY_ALL_ACCESS, &good), ERROR_SUCCESS);
    // Just the readable line counts. The damaged ones are neither listed nor guessed at, and they
    // do not stop the key from being opened.
    EXPECT_EQ(EnumValueNames(good), std::vector<std::string>{"A"});
    EXPECT_EQ(EnumKeys(good), std::vector<std::string>{"Child"});
    HKEY child = 0;
    ASSERT_EQ(RegOpenKeyExA(good, "Child", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(child), std::vector<std::string>{"F"});
    RegCloseKey(child);
    std::string data;
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "RootValue", data), ERROR_SUCCESS);
    // The damaged header may have opened it: not found cannot be told.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Broken", 0, KEY_READ, &child), ERROR_BADDB);

    // A write produces the file anew, and this is where lines that could not be read might get
    // lost.
    ASSERT_EQ(SetBytes(good, "New", REG_SZ, "value"), ERROR_SUCCESS);
    std::string text = HiveText("HKLM.reg");
    // Looks for each line together with its line end. The last one had none, so the write must
    // have completed it; otherwise a later line could be glued to it.
    for (const char* kept : {"# a note someone left", "\"B\"=dword:12", "\"C\"=sz:\"bad %escape\"", "\"D\"=hex:abc",
                             "\"E\"=unknown:00", "garbage \x01\x02\xff", "[Broken\\Header",
                             "\"Lost\"=sz:\"belongs to no key\"", "\"G\"=sz:\"cut off"})
        EXPECT_NE(text.find(std::string(kept) + "\n"), std::string::npos) << kept;
    // The kept lines stay with their key and do not leak into others on the next read.
    CFreshRoot fresh;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Good", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(child), (std::vector<std::string>{"A", "New"}));
    RegCloseKey(child);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Good\\Child", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(child), std::vector<std::string>{"F"});
    RegCloseKey(child);
    // Written to the copied root, because fresh is still alive.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Again", 1), ERROR_SUCCESS);
    // The new line is 23 bytes long and goes under the root section that RootValue already opened,
    // so no header is added. Any further growth would mean that kept lines were written twice.
    EXPECT_EQ(HiveText("HKLM.reg").size(), text.size() + std::string("\"Again\"=dword:00000001\n").size())
        << "a second write keeps every line once";
    RegCloseKey(good);
}

TEST(Registry, TruncatedOrGarbageHivesNeverLoseTheWholeLines)
{
    // What is left of the hive after a cut at every byte: every value whose
    // line was complete is still there after the next write.
    {
        HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "S\\K1");
        ASSERT_EQ(SetBytes(key, "a", REG_SZ, Lit("x\0")), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, "b", 9), ERROR_SUCCESS);
        RegCloseKey(key);
        key = MakeKey(HKEY_LOCAL_MACHINE, "S\\K2");
        ASSERT_EQ(SetBytes(key, "c", REG_SZ, "yy"), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Taken once as the pattern; the cuts below are made from this text and not from what an
    // earlier round left in the file.
    const std::string whole = HiveText("HKLM.reg");
    struct {
        const char* key;
        const char* value;
        const char* line;
    } expected[] = {{"S\\K1", "a", "\"a\"=sz:\"x%00\"\n"}, {"S\\K1", "b", "\"b\"=dword:00000009\n"},
                    {"S\\K2", "c", "\"c\"=sz:\"yy\"\n"}};
    // Includes both ends: cut 0 is an empty file and the last cut is the undamaged hive.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        testsupport::WriteFile("registry/HKLM.reg", whole.substr(0, cut));
        // This write has to succeed even when the cut falls inside the first line. A beginning of
        // the header is thus treated as a damaged hive, while other foreign text is refused with
        // ERROR_BADDB.
        ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "After", static_cast<DWORD>(cut)), ERROR_SUCCESS);
        for (const auto& e : expected) {
            // Offset just behind the line end. With end equal to cut the line is complete and must
            // survive; a cut one byte earlier lacks the line end, and the value is not required.
            size_t end = whole.find(e.line) + std::strlen(e.line);
            if (end > cut)
                continue;
            HKEY key = 0;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, e.key, 0, KEY_READ, &key), ERROR_SUCCESS);
            std::string data;
            EXPECT_EQ(GetBytes(key, e.value, data), ERROR_SUCCESS) << e.value;
            RegCloseKey(key);
        }
        DWORD after = 0, size = sizeof(after);
        ASSERT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "After", nullptr, nullptr, reinterpret_cast<BYTE*>(&after),
                                   &size),
                  ERROR_SUCCESS);
        // A value that differs in each round shows that the write of this round was read, not one
        // left from before.
        EXPECT_EQ(after, cut);
    }

    // Binary rubbish, one endless line, NUL bytes after a good first line:
    // read as an empty registry, kept on writes.
    std::string rubbish = "# ostrel registry hive 1\n";
    // A fixed pattern and no random data, so a failure can be repeated. It runs through the values
    // 0 to 250, which include zero bytes and line ends.
    for (int i = 0; i < 70000; ++i)
        rubbish += static_cast<char>((i * 7919) % 251);
    rubbish += std::string(5, '\0') + "[" + std::string(100000, '\\') + "x]\n[" + std::string(600, 'k') + "]\n";
    testsupport::WriteFile("registry/HKCU.reg", rubbish);
    HKEY key = 0;
    // A plain not found is wanted here, although a key named by a damaged header answers
    // ERROR_BADDB in the test above.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Fine", 1), ERROR_SUCCESS);
    std::string data;
    EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "Fine", data), ERROR_SUCCESS);
    // The 600-letter header at the end is well formed, so it is still found after all the rubbish,
    // here in upper case.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, std::string(600, 'K').c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A loose lower bound, since the text written above is more than 170000 bytes long.
    EXPECT_GE(HiveText("HKCU.reg").size(), 60000u) << "the rubbish is kept";
}

TEST(Registry, AFileThatIsNoHiveIsNeitherReadAsEmptyNorWrittenOver)
{
    std::string rubbish;
    for (int i = 0; i < 5000; ++i)
        rubbish += static_cast<char>((i * 7919 + 3) % 256);
    // The second text consists of lines that would be valid in a hive and lacks just the first
    // line. It is that line which decides whether the file is accepted, not the look of the rest.
    const std::string foreign[] = {rubbish, "[SOFTWARE]\n\"A\"=dword:00000001\n", "REGEDIT4\n\n[HKEY_CURRENT_USER]\n"};
    for (const std::string& text : foreign) {
        for (const char* file : {"HKLM.reg", "HKCU.reg"}) {
            SCOPED_TRACE(std::string(file) + ": " + text.substr(0, 20));
            const HKEY root = std::string(file) == "HKLM.reg" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            testsupport::WriteFile(std::string("registry/") + file, text);
            HKEY key = 0;
            // Not found would be a false statement about a file that was not understood. Reads and
            // writes alike therefore report ERROR_BADDB.
            EXPECT_EQ(RegOpenKeyExA(root, "SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
            std::string data;
            EXPECT_EQ(GetBytes(root, "A", data), ERROR_BADDB);
            EXPECT_EQ(SetDword(root, "Fine", 1), ERROR_BADDB);
            EXPECT_EQ(RegCreateKeyExA(root, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_BADDB);
            EXPECT_EQ(RegDeleteTreeA(root, "SOFTWARE"), ERROR_BADDB);
            EXPECT_EQ(HiveText(file), text) << "never written over";
            std::remove(DataPath(std::string("registry/") + file).c_str());
        }
    }
    EXPECT_EQ(RegHiveFile(HKEY_LOCAL_MACHINE), DataPath("registry/HKLM.reg"));
    EXPECT_EQ(RegHiveFile(HKEY_CURRENT_USER), DataPath("registry/HKCU.reg"));
    // A number that is neither of the two roots gets an empty path.
    EXPECT_EQ(RegHiveFile(0x40), "");
}

TEST(Registry, AKeyWithADamagedLineCannotSayAValueIsAbsent)
{
    testsupport::WriteFile("registry/HKCU.reg",
                           "# ostrel registry hive 1\n"
                           "[Clean]\n"
                           "# only a comment\n"
                           "\"A\"=sz:\"a\"\n"
                           "[Cut]\n"
                           "\"A\"=sz:\"a\"\n"
                           "\"B\"=sz:\"cut of");
    std::string data;
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Clean", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key, "B", data), ERROR_FILE_NOT_FOUND) << "a comment is no damage";
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Cut", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(key, "A", data), ERROR_SUCCESS);
    // The damaged line may have held this value, so ERROR_FILE_NOT_FOUND would claim more than is
    // known.
    EXPECT_EQ(GetBytes(key, "B", data), ERROR_BADDB);
    // One damaged line puts any missing name in the key in doubt, not just the name it seems to
    // begin with. Values that were read, such as A, are answered as usual.
    EXPECT_EQ(GetBytes(key, "Other", data), ERROR_BADDB);
    RegCloseKey(key);
}

// A zero byte in a name read from the file would make a key or value that is
// listed but can never be asked for: such lines are damage.
TEST(Registry, NamesWithAZeroByteAreDamage)
{
    // The zero is added as a character because a literal turned into a std::string would end
    // there. The key name carries the raw byte and the value name the escape %00; both must be
    // treated alike.
    testsupport::WriteFile("registry/HKCU.reg", std::string("# ostrel registry hive 1\n[K]\n[K\\A") + '\0' +
                                                    "B]\n\"X\"=dword:00000001\n[L]\n\"V%00W\"=dword:00000002\n"
                                                    "\"Fine\"=dword:00000003\n");
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(key).empty());
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "L", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(key), std::vector<std::string>{"Fine"});
    std::string data;
    // Reading the name only as far as its zero would turn the line into a value V. It must count
    // as damage in L, which makes V uncertain and not found.
    EXPECT_EQ(GetBytes(key, "V", data), ERROR_BADDB);
    RegCloseKey(key);
}

TEST(Registry, AKeyNameNeverHoldsABackslashReadOrWritten)
{
    // An escaped backslash would read as one key "A\B" and be written back as
    // two nested keys, moving its values: the header is damage, kept verbatim.
    testsupport::WriteFile("registry/HKCU.reg",
                           "# ostrel registry hive 1\n"
                           "[A%5CB]\n"
                           "\"V\"=dword:00000001\n"
                           "[A]\n");
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(key).empty());
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &key), ERROR_BADDB) << "in damage, not absent";
    // Forces a save, so that the damaged header and the value below it have to pass through the
    // writer.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Other", 2), ERROR_SUCCESS);
    const std::string text = HiveText("HKCU.reg");
    // Searches for both lines as one piece, since V has to stay directly under its own header and
    // not move to [A].
    EXPECT_NE(text.find("[A%5CB]\n\"V\"=dword:00000001\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[A\\B]"), std::string::npos) << text;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(key).empty()) << "the next read agrees with the first";
    RegCloseKey(key);
}

TEST(Registry, AFailedWriteIsReportedAndLeavesNoPhantomValue)
{
    HKEY key = MakeKey(HKEY_CURRENT_USER, "Software\\Limit");
    ASSERT_EQ(SetBytes(key, "Kept", REG_SZ, "old"), ERROR_SUCCESS);

    // The file size limit makes the hive's replacement fail, for root as well.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error code that the registry can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit alone; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 8192 bytes become 16384 hex digits, well over the limit of 4096. The codes are stored and
    // checked later, because an ASSERT here would leave the test with the limit still in force.
    LONG rc = SetBytes(key, "Big", REG_BINARY, std::string(8192, 'x'));
    LONG rc2 = SetBytes(key, "Kept", REG_BINARY, std::string(8192, 'y'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, ERROR_CANTWRITE);
    EXPECT_EQ(rc2, ERROR_CANTWRITE);
    std::string data;
    // The failed writes must not remain in memory either: Big was new and has to be absent, and
    // Kept has to show its former data.
    EXPECT_EQ(GetBytes(key, "Big", data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetBytes(key, "Kept", data), ERROR_SUCCESS);
    EXPECT_EQ(data, "old");
    // Finds temporary files that a failed replacement did not clear away. The lock file may stay.
    for (const auto& entry : fs::directory_iterator(DataPath("registry")))
        EXPECT_TRUE(entry.path().filename() == "HKCU.reg" || entry.path().filename() == "HKCU.reg.lock")
            << entry.path() << " left behind";
    RegCloseKey(key);

    // A data root where no folder can be made.
    testsupport::WriteFile("blocked", "a file, not a folder");
    // DataPath is evaluated before the variable changes, so the path is built from the old root.
    // The new root is then a regular file, below which no registry folder can be created.
    testsupport::ScopedEnv env("OSTREL_ROOT", DataPath("blocked").c_str());
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "x", 1), ERROR_ACCESS_DENIED);
    HKEY result = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(result, 0);
}

TEST(Registry, ThreadsShareHandlesAndHivesSafely)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 40;
    HKEY shared = MakeKey(HKEY_LOCAL_MACHINE, "Threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t and shared are captured by value: t changes with the loop while earlier threads are
        // still running. An ASSERT in here ends the thread's function and not the test.
        threads.emplace_back([t, shared] {
            std::string path = "Threads\\T" + std::to_string(t);
            for (int i = 0; i < kValues; ++i) {
                HKEY own = 0;
                ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &own, nullptr),
                          ERROR_SUCCESS);
                std::string name = "v" + std::to_string(i);
                ASSERT_EQ(SetDword(own, name.c_str(), static_cast<DWORD>(t * 1000 + i)), ERROR_SUCCESS);
                // The name holds the thread number, such as t2v7, so no two threads write the same
                // value and a lower count below means a lost write.
                ASSERT_EQ(SetDword(shared, ("t" + std::to_string(t) + name).c_str(), 1), ERROR_SUCCESS);
                ASSERT_EQ(RegCloseKey(own), ERROR_SUCCESS);
            }
        });
    }
    // The threads must be finished before anything is counted.
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 40 values make 160 in the shared key, and each thread's own key adds one of
    // the 4 subkeys.
    EXPECT_EQ(EnumValueNames(shared).size(), static_cast<size_t>(kThreads * kValues));
    EXPECT_EQ(EnumKeys(shared).size(), static_cast<size_t>(kThreads));
    RegCloseKey(shared);
}

// A second program writing its own values into the shared key.
TEST_CHILD_MAIN(RegistryWriter)
{
    // Takes the name prefix and the number of values. at() throws when an argument is missing, so
    // the child cannot run on without one.
    const std::string prefix = args.at(0);
    const int count = std::stoi(args.at(1));
    // Opens and closes the key for each value, so the two writers meet in all of these calls and
    // not just in the set.
    for (int i = 0; i < count; ++i) {
        HKEY key = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return 1;
        std::string name = prefix + std::to_string(i);
        DWORD value = static_cast<DWORD>(i);
        LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value));
        // Closed before the result is looked at, so the handle is released on both ways out. Exit
        // code 1 means that the key could not be opened and 2 that the value could not be set.
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return 2;
    }
    std::printf("done\n");
    return 0;
}

TEST(Registry, TwoProcessesWritingOneHiveLoseNothing)
{
    constexpr int kCount = 150;
    HKEY key = MakeKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared");
    // Gives this process a hive that it has read before the children start. What it reports
    // afterwards shows whether it noticed their writes.
    ASSERT_EQ(SetDword(key, "Before", 1), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(key).size(), 1u) << "this process now holds the hive parsed";

    // Both are started before either is waited for, so that their writes can overlap.
    auto first = testsupport::StartChild("RegistryWriter", {"first", QString::number(kCount)});
    auto second = testsupport::StartChild("RegistryWriter", {"second", QString::number(kCount)});
    for (auto* child : {first.get(), second.get()}) {
        // Waits up to 60 seconds for each child. The exit status is checked apart from the code,
        // since a crashed child has no meaningful exit code.
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
    }

    std::vector<std::string> names = EnumValueNames(key);
    // Before and 150 values from each child make 301.
    EXPECT_EQ(names.size(), static_cast<size_t>(1 + 2 * kCount));
    // The count alone could hide a lost name behind a stray one, so each expected name is looked
    // up as well.
    std::set<std::string> seen(names.begin(), names.end());
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < kCount; ++i) {
            std::string name = prefix + std::to_string(i);
            ASSERT_TRUE(seen.count(name)) << name;
            DWORD value = 0, size = sizeof(value);
            ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    RegCloseKey(key);
}
