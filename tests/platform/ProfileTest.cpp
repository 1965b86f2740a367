/*
 * Checks reading and writing of INI files through the private profile calls, the cache behind the
 * reads, concurrent writers and a few list and copy helpers. Most tests put a file with known
 * bytes at kNative under the data root, reach it through the drive path kFile, and compare either
 * the value returned or the exact bytes left on disk. The cache tests change the file behind the
 * API with raw system calls to see that stale content is noticed. The concurrency tests let two
 * threads or two processes add separate keys to one file and then look for all of them.
 */
#include "Paths.h"
#include "Profile.h"
#include "System.h"
#include "ChildProcess.h"
#include "TempRoot.h"
#include "internal/ProfileCache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win;

namespace {

// kFile and kNative name the same file, one as a program would write it and one relative to the
// data root. They must be changed together. The different case of the folder name is bridged by
// the path lookup.
const char* const kFile = "C:\\WINDOWS\\Test.ini";
const char* const kNative = "drives/c/windows/Test.ini";

// Expects text with bare LF ends: "a\nb\n" becomes "a\r\nb\r\n". A CR already present would be
// doubled.
std::string Crlf(std::string text, bool crlf)
{
    if (!crlf)
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Reads one value and hands back the text up to the first NUL, so it does not suit name lists. The
// size must be at least 1: a read with size 0 leaves the buffer untouched, and there would be no
// terminator to stop at.
std::string ReadString(const char* section, const char* key, const char* def, DWORD size, DWORD* count = nullptr,
                       const char* file = kFile)
{
    // Filling with 'Z' means a missing terminator shows up as extra letters in the result. The
    // eight spare bytes lie beyond the size the call is told.
    std::vector<char> buf(size + 8, 'Z');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file);
    if (count)
        *count = n;
    return std::string(buf.data());
}

// Sets a file's modification time, keeping its content.
void SetMtime(const std::string& native, time_t sec, long nsec)
{
    // Sets access and modification time alike. The status change time cannot be chosen this way;
    // the system moves it forward with each such call.
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
}

} // namespace

// ---- Reading ---------------------------------------------------------------

struct tagREADCASE {
    const char* what;
    const char* section;
    const char* key;
    const char* def;
    // Buffer size given to the call, including the terminator, so at most size - 1 characters come
    // back.
    DWORD size;
    // Its length is also the count the call must return.
    std::string expected;
};

TEST(ProfileRead, TableOnCrlfAndLfFiles)
{
    // Duplicates are deliberate. [System] and [system] are one name, as are PT_USE and pt_use, so
    // the table can show that the first one wins and that "Later" in the second section is not
    // found.
    const std::string content =
        "; settings\n"
        "orphan=before any section\n"
        "[System]\n"
        "BD_CHANNEL=16\n"
        "Name =  Front door  \n"
        "Quoted=\"  padded  \"\n"
        "Single='x'\n"
        "Mixed=\"x'\n"
        "Lone=\"\n"
        "Empty=\n"
        "Eq=a=b=c\n"
        "Raw=\xC3\xA9\xFF\x80 \x01\n"
        ";Comment=1\n"
        "  Indented\t=\tyes\n"
        "no equals sign here\n"
        "[system]\n"
        "Later=1\n"
        "[ Camera1 ]\n"
        "PT_USE=1\n"
        "pt_use=2\n";
    // Trimming and unquoting come before cutting. "Name" with size 6 gives the 5 characters
    // "Front", and "Quoted" with size 5 gives "  pa", whose leading blanks were inside the quotes.
    // A default loses its trailing blanks but keeps its leading ones. An existing empty value is
    // returned as empty, not replaced by the default.
    const std::vector<tagREADCASE> cases = {
        {"exact names", "System", "BD_CHANNEL", "d", 256, "16"},
        {"names in other case", "SYSTEM", "bd_channel", "d", 256, "16"},
        {"names with blanks", "  System ", " BD_CHANNEL\t", "d", 256, "16"},
        {"value trimmed", "System", "Name", "d", 256, "Front door"},
        {"double quotes removed, inside kept", "System", "Quoted", "d", 256, "  padded  "},
        {"single quotes removed", "System", "Single", "d", 256, "x"},
        {"unmatched quotes kept", "System", "Mixed", "d", 256, "\"x'"},
        {"a lone quote kept", "System", "Lone", "d", 256, "\""},
        {"empty value is not the default", "System", "Empty", "d", 256, ""},
        {"'=' inside the value", "System", "Eq", "d", 256, "a=b=c"},
        {"raw bytes", "System", "Raw", "d", 256, "\xC3\xA9\xFF\x80 \x01"},
        {"comment is no key", "System", ";Comment", "d", 256, "d"},
        {"indented key", "system", "indented", "d", 256, "yes"},
        {"line without '='", "System", "no equals sign here", "d", 256, "d"},
        {"first section wins", "System", "Later", "d", 256, "d"},
        {"section name trimmed", "camera1", "PT_USE", "d", 256, "1"},
        {"first key wins", "Camera1", "pt_use", "d", 256, "1"},
        {"key before any section", "", "orphan", "d", 256, "d"},
        {"missing section", "Nope", "BD_CHANNEL", "fallback", 256, "fallback"},
        {"missing key", "System", "Nope", "fallback", 256, "fallback"},
        {"default's trailing blanks go", "System", "Nope", "  keep lead \t ", 256, "  keep lead"},
        {"null default", "System", "Nope", nullptr, 256, ""},
        {"empty key name", "System", "", "fallback", 256, "fallback"},
        {"value cut to size-1", "System", "Name", "d", 6, "Front"},
        {"size 1 gives nothing", "System", "Name", "d", 1, ""},
        {"default cut too", "System", "Nope", "abcdef", 4, "abc"},
        {"quotes go before the cut", "System", "Quoted", "d", 5, "  pa"},
    };
    // The same table must hold for both line ends; a CR left on a value would break the text and
    // the count.
    for (bool crlf : {true, false}) {
        testsupport::WriteFile(kNative, Crlf(content, crlf));
        for (const tagREADCASE& c : cases) {
            DWORD count = 0;
            std::string got = ReadString(c.section, c.key, c.def, c.size, &count);
            EXPECT_EQ(got, c.expected) << c.what << (crlf ? " (CRLF)" : " (LF)");
            EXPECT_EQ(count, c.expected.size()) << c.what << (crlf ? " (CRLF)" : " (LF)");
        }
    }
}

TEST(ProfileRead, MissingFileGivesDefaults)
{
    // The trailing blank of the default goes even when there is no file to read.
    EXPECT_EQ(ReadString("System", "BD_CHANNEL", "16 ", 256, nullptr, "C:\\WINDOWS\\Absent.dat"), "16");
    EXPECT_EQ(ReadString("System", "BD_CHANNEL", nullptr, 256, nullptr, "D:\\no\\drive\\at\\all.ini"), "");
    EXPECT_EQ(GetPrivateProfileIntA("System", "BD_CHANNEL", 16, "C:\\WINDOWS\\Absent.dat"), 16u);
    // The default passes through as unsigned, so -5 comes back as 4294967291, and callers cast to
    // int to see the sign.
    EXPECT_EQ(GetPrivateProfileIntA("System", "X", -5, nullptr), static_cast<UINT>(-5));
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetPrivateProfileStringA("a", "b", "c", buf, 0, kFile), 0u);
    EXPECT_EQ(buf[0], 'x') << "a zero-sized buffer is not touched";
}

TEST(ProfileRead, IntegerTable)
{
    // Conversion reads an optional sign and digits after blanks and stops at the first other
    // character: "0x10" gives 0, "2.9" gives 2, "1,1,1" gives 1. Large numbers wrap at 32 bits, so
    // 4294967297, which is 2^32 + 1, gives 1.
    testsupport::WriteFile(kNative,
                           "[Ints]\r\n"
                           "Plain=42\r\n"
                           "Neg=-1\r\n"
                           "List=1,1,1\r\n"
                           "Hex=0x10\r\n"
                           "Text=abc\r\n"
                           "Empty=\r\n"
                           "Blank=   \r\n"
                           "QuotedEmpty=\"\"\r\n"
                           "Lead=  7x\r\n"
                           "Plus=+12\r\n"
                           "MinusOnly=-\r\n"
                           "Wrap=4294967297\r\n"
                           "QuotedNum=\" 5\"\r\n"
                           "MinInt=-2147483648\r\n"
                           "Float=2.9\r\n");
    // 77 is the default passed below. It comes back for a missing key and for a value that is
    // empty after trimming and unquoting, while text without digits, such as "abc" or "-", gives
    // 0.
    const struct {
        const char* key;
        UINT expected;
    } cases[] = {
        {"Plain", 42},     {"Neg", 0xFFFFFFFFu}, {"List", 1},       {"Hex", 0},          {"Text", 0},
        {"Empty", 77},     {"Blank", 77},        {"QuotedEmpty", 77}, {"Lead", 7},       {"Plus", 12},
        {"MinusOnly", 0},  {"Wrap", 1},          {"QuotedNum", 5},  {"MinInt", 0x80000000u}, {"Float", 2},
        {"Missing", 77},   {"plain", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("ints", c.key, 77, kFile), c.expected) << c.key;
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Ints", "Neg", 0, kFile)), -1);
}

TEST(ProfileRead, BareNameLivesInTheWindowsFolderAndNamesIgnoreCase)
{
    // The file is stored in mixed case. The reads below use all lower and all upper case, once as
    // a bare name and once joined to the Windows folder.
    testsupport::WriteFile("drives/c/windows/CressikCam.dat", "[System]\r\nBD_CHANNEL=32\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("SYSTEM", "BD_CHANNEL", 16, "cressikcam.dat"), 32u);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    std::string joined = std::string(windows) + "\\" + "CRESSIKCAM.DAT";
    EXPECT_EQ(GetPrivateProfileIntA("System", "BD_CHANNEL", 16, joined.c_str()), 32u);
}

TEST(ProfileRead, ListsSectionAndKeyNames)
{
    testsupport::WriteFile(kNative, "[A]\r\nk1=1\r\n; c\r\nK2=2\r\n[Bee]\r\n[a]\r\nk3=3\r\n");
    char buf[64];
    std::memset(buf, 'Z', sizeof(buf));
    // A null section asks for the section names, and the key is ignored. Each name ends with a NUL
    // and one more NUL closes the list. The count leaves that last one out: "A", "Bee" and "a"
    // take 2 + 4 + 2 = 8 characters. Unlike a lookup, the listing shows both [A] and [a].
    DWORD n = GetPrivateProfileStringA(nullptr, "ignored", "def", buf, sizeof(buf), kFile);
    EXPECT_EQ(std::string(buf, n + 1), std::string("A\0Bee\0a\0\0", 9));
    EXPECT_EQ(n, 8u);

    std::memset(buf, 'Z', sizeof(buf));
    n = GetPrivateProfileStringA("a", nullptr, "def", buf, sizeof(buf), kFile);
    EXPECT_EQ(std::string(buf, n + 1), std::string("k1\0K2\0\0", 7)) << "keys of the first [A] only";

    std::memset(buf, 'Z', sizeof(buf));
    // With 6 bytes the list is cut after 4 characters, "A", NUL, "Be", and the last two bytes are
    // both NUL. A reader that stops at a double NUL still finds its end.
    n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, 6, kFile);
    EXPECT_EQ(n, 4u) << "a cut list returns size-2";
    EXPECT_EQ(std::string(buf, 6), std::string("A\0Be\0\0", 6));

    std::memset(buf, 'Z', sizeof(buf));
    // The default is returned as a list of one: the count 3 covers "def" alone, yet two NULs
    // follow it.
    n = GetPrivateProfileStringA("Bee", nullptr, "def", buf, sizeof(buf), kFile);
    EXPECT_EQ(std::string(buf, n + 2), std::string("def\0\0", 5)) << "a section without keys gives the default";

    std::memset(buf, 'Z', sizeof(buf));
    n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof(buf), "C:\\WINDOWS\\None.ini");
    EXPECT_EQ(n, 0u);
    // An empty list still needs two NULs, so that code walking the names stops at once.
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
}

// ---- Writing ---------------------------------------------------------------

struct tagWRITEOP {
    const char* section;
    // Null removes the whole section, and the value is then ignored.
    const char* key;
    // Null removes the key, while an empty string keeps it with nothing after the '='.
    const char* value;
};

struct tagWRITECASE {
    const char* what;
    // nullopt starts the case without a file.
    std::optional<std::string> initial;
    // Applied in order to the same file, so a later step sees the result of an earlier one.
    std::vector<tagWRITEOP> ops;
    std::optional<std::string> expected;  // nullopt: no file
};

TEST(ProfileWrite, Table)
{
    // Expected texts are whole files, since untouched lines must keep their bytes. A replaced line
    // keeps all up to the '=', so "  Key\t =  old  " becomes "  Key\t =new", and it is written
    // with CRLF even in an LF file. Replacing touches only the first matching key. Deleting a key
    // removes its duplicates in the first matching section but not in a second copy of it;
    // deleting a section removes every copy, along with the blank line that follows it.
    const std::vector<tagWRITECASE> cases = {
        {"new file", std::nullopt, {{"S", "k", "v"}}, "[S]\r\nk=v\r\n"},
        {"replace in place, keeping spelling and position",
         "[Sys]\r\nName=old\r\nOther=1\r\n",
         {{"SYS", "NAME", "new"}},
         "[Sys]\r\nName=new\r\nOther=1\r\n"},
        {"replace keeps what stands before '='", "[A]\r\n  Key\t =  old  \r\n", {{"a", "key", "new"}},
         "[A]\r\n  Key\t =new\r\n"},
        {"new key after the section's last key, before its comments",
         "[A]\r\na=1\r\n; note\r\n\r\n[B]\r\nb=1\r\n",
         {{"a", "c", "3"}},
         "[A]\r\na=1\r\nc=3\r\n; note\r\n\r\n[B]\r\nb=1\r\n"},
        {"new key into a section without keys", "[A]\r\n\r\n[B]\r\n", {{"A", "k", "1"}}, "[A]\r\nk=1\r\n\r\n[B]\r\n"},
        {"new section after a blank line", "[A]\r\na=1\r\n", {{"B", "b", "2"}}, "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n"},
        {"new section, file without a last line end", "[A]\r\na=1", {{"B", "b", "2"}},
         "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n"},
        {"new section, file already ending in a blank line", "[A]\r\na=1\r\n\r\n", {{"B", "b", "2"}},
         "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n"},
        {"new key after a last line without its end", "[A]\r\na=1", {{"A", "b", "2"}}, "[A]\r\na=1\r\nb=2\r\n"},
        {"LF file: untouched lines keep LF, written lines get CRLF",
         "[A]\nx=1\n;c\n",
         {{"A", "x", "2"}, {"A", "y", "3"}},
         "[A]\nx=2\r\ny=3\r\n;c\n"},
        {"delete a key", "[A]\r\na=1\r\nb=2\r\n", {{"A", "A", nullptr}}, "[A]\r\nb=2\r\n"},
        {"delete a key and its duplicates", "[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n", {{"a", "k", nullptr}},
         "[A]\r\n[a]\r\nk=3\r\n"},
        {"delete a missing key changes nothing", "[A]\n a = 1 \n", {{"A", "b", nullptr}, {"B", "a", nullptr}},
         "[A]\n a = 1 \n"},
        {"delete a key of a missing file creates nothing", std::nullopt, {{"A", "b", nullptr}}, std::nullopt},
        {"delete a section, every copy of it",
         "; head\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n\r\n[a]\r\nz=9\r\n",
         {{"A", nullptr, nullptr}},
         "; head\r\n[B]\r\nb=2\r\n"},
        {"delete a middle section, the next keeps its blank line", "[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n\r\n[C]\r\n",
         {{"b", nullptr, nullptr}},
         "[A]\r\na=1\r\n\r\n[C]\r\n"},
        {"delete a missing section changes nothing", "[A]\r\n", {{"Q", nullptr, "ignored"}}, "[A]\r\n"},
        {"duplicate keys: the first is replaced", "[A]\r\nk=1\r\nk=2\r\n", {{"A", "k", "3"}}, "[A]\r\nk=3\r\nk=2\r\n"},
        {"duplicate sections: the first gets the new key",
         "[A]\r\na=1\r\n[a]\r\nb=1\r\n",
         {{"A", "b", "2"}},
         "[A]\r\na=1\r\nb=2\r\n[a]\r\nb=1\r\n"},
        {"keys before any section stay", "orphan=1\r\n[A]\r\n", {{"A", "orphan", "2"}},
         "orphan=1\r\n[A]\r\norphan=2\r\n"},
        {"value written verbatim", std::nullopt, {{"A", "k", "  \"q\"  "}}, "[A]\r\nk=  \"q\"  \r\n"},
        {"raw bytes and '=' in a value", std::nullopt, {{"A", "k", "\xFF\x80=\xC3"}}, "[A]\r\nk=\xFF\x80=\xC3\r\n"},
        {"a value stops at its first line break", std::nullopt, {{"A", "k", "one\r\n[Evil]\r\nx=1"}},
         "[A]\r\nk=one\r\n"},
        {"empty value", std::nullopt, {{"A", "k", ""}}, "[A]\r\nk=\r\n"},
        {"names are trimmed", std::nullopt, {{" A ", " k ", "v"}, {"a", "K", "w"}}, "[A]\r\nk=w\r\n"},
        {"same value again leaves the file alone", "[A]\r\nk=v\r\n", {{"A", "k", "v"}}, "[A]\r\nk=v\r\n"},
        {"comments, blank and unknown lines survive byte for byte",
         "  ;  odd comment \t\r\n# hash\r\n\r\n[A]\r\nnot a key line\r\n\t\r\n;k=v\r\na=1\r\n[B \r\n",
         {{"A", "a", "2"}, {"A", "n", "3"}, {"C", "c", "4"}, {"A", "n", nullptr}},
         "  ;  odd comment \t\r\n# hash\r\n\r\n[A]\r\nnot a key line\r\n\t\r\n;k=v\r\na=2\r\n[B \r\n\r\n[C]\r\nc=4\r\n"},
    };
    for (const tagWRITECASE& c : cases) {
        std::string native = testsupport::Root() + "/" + kNative;
        ::unlink(native.c_str());
        // The unlink above removes what the previous case left. The folder must exist first,
        // because a write creates the file but not its folders.
        EnsureDirectory(testsupport::Root() + "/drives/c/windows");
        if (c.initial)
            testsupport::WriteFile(kNative, *c.initial);
        // Each step must report success, even a deletion that finds nothing to delete.
        for (const tagWRITEOP& op : c.ops)
            EXPECT_TRUE(WritePrivateProfileStringA(op.section, op.key, op.value, kFile)) << c.what;
        struct stat st {};
        // Tells "no file" from an empty one: deleting from a missing file must not create it.
        bool exists = ::stat(native.c_str(), &st) == 0;
        EXPECT_EQ(exists, c.expected.has_value()) << c.what;
        if (c.expected && exists) {
            EXPECT_EQ(testsupport::ReadFile(kNative), *c.expected) << c.what;
        }
    }
}

TEST(ProfileWrite, EveryKindReadsBack)
{
    // Written by bare name and read back through a full path in other case, so both must lead to
    // the same file in the Windows folder.
    ASSERT_TRUE(WritePrivateProfileStringA("System", "Name", "Front door", "RoundTrip.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("System", "Count", "-7", "RoundTrip.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("System", "Empty", "", "RoundTrip.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Camera1", "Title", "\xB0\xE1\xFF", "RoundTrip.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Camera1", "List", FormatIntList(std::vector<int>{1, -2, 3}.data(), 3).c_str(),
                                           "RoundTrip.ini"));
    const char* file = "c:\\windows\\roundtrip.ini";
    EXPECT_EQ(ReadString("SYSTEM", "name", "", 256, nullptr, file), "Front door");
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("system", "count", 0, file)), -7);
    // The two readers differ on an empty value: the integer call falls back to its default, the
    // string call returns the empty text.
    EXPECT_EQ(GetPrivateProfileIntA("System", "Empty", 9, file), 9u) << "empty value reads as the default";
    EXPECT_EQ(ReadString("System", "Empty", "dflt", 256, nullptr, file), "");
    EXPECT_EQ(ReadString("camera1", "title", "", 256, nullptr, file), "\xB0\xE1\xFF");
    EXPECT_EQ(ReadString("Camera1", "List", "", 256, nullptr, file), "1,-2,3");

    ASSERT_TRUE(WritePrivateProfileStringA("System", "Count", nullptr, file));
    EXPECT_EQ(GetPrivateProfileIntA("System", "Count", 5, file), 5u);
    ASSERT_TRUE(WritePrivateProfileStringA("camera1", nullptr, nullptr, file));
    EXPECT_EQ(ReadString("Camera1", "Title", "gone", 256, nullptr, file), "gone");
    EXPECT_EQ(ReadString("System", "Name", "", 256, nullptr, file), "Front door");
    // Count and all of [Camera1] are gone, and so is the blank line that was put before the new
    // section.
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/RoundTrip.ini"), "[System]\r\nName=Front door\r\nEmpty=\r\n");
}

TEST(ProfileWrite, FlushSucceedsAndChangesNothing)
{
    testsupport::WriteFile(kNative, "[A]\nk=1\n");
    // Three null names form a flush request, which succeeds without rewriting the file; the LF
    // ends would otherwise be at risk.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, kFile));
    EXPECT_EQ(testsupport::ReadFile(kNative), "[A]\nk=1\n");
    // A flush on a file that does not exist succeeds as well and does not create it.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "C:\\WINDOWS\\Absent.ini"));
    EXPECT_NE(::access((testsupport::Root() + "/drives/c/windows/Absent.ini").c_str(), F_OK), 0);
}

TEST(ProfileWrite, FailsWithoutCreatingFolders)
{
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", "C:\\NoSuchFolder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_NE(::access((testsupport::Root() + "/drives/c/NoSuchFolder").c_str(), F_OK), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", nullptr));
    // A null section is accepted only as part of a flush. Together with a key it names nothing and
    // fails.
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", kFile));
}

TEST(ProfileWrite, RefusesNamesThatCannotBeReadBack)
{
    // Each of these names would change meaning in the file. A line break in the section would
    // start a second header, "k=x" would read back as key "k" with a value beginning "x=", and a
    // blank key is empty once trimmed. A line break in a value is handled differently: the write
    // succeeds and the value is cut there.
    const struct {
        const char* section;
        const char* key;
    } bad[] = {{"A\r\n[B]", "k"}, {"A", "k\nx"}, {"A", "k=x"}, {"A", "  "}, {"A", ""}};
    for (const auto& b : bad) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(b.section, b.key, "v", kFile)) << b.key;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Refusal comes before anything is written, so the file was never created.
    EXPECT_NE(::access((testsupport::Root() + "/" + kNative).c_str(), F_OK), 0);
}

TEST(ProfileWrite, ExistingFileFoundWithoutRegardToCase)
{
    testsupport::WriteFile("drives/c/windows/CressikCam.dat", "[System]\r\nBD_CHANNEL=16\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("system", "bd_channel", "32", "cressikcam.dat"));
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"), "[System]\r\nBD_CHANNEL=32\r\n");
    // A second file in the spelling of the request would hide the first one on a case-sensitive
    // file system.
    EXPECT_NE(::access((testsupport::Root() + "/drives/c/windows/cressikcam.dat").c_str(), F_OK), 0);
}

// ---- Cache -----------------------------------------------------------------

TEST(ProfileCache, ThousandsOfReadsParseOnce)
{
    std::string native = testsupport::Root() + "/" + kNative;
    // Runs once with a just written file and once with one dated an hour back. A recent time
    // cannot vouch for the content, so this shows that even then repeated reads do not parse
    // again.
    for (bool old : {false, true}) {
        testsupport::WriteFile(kNative, old ? "[A]\r\nk=2\r\n" : "[A]\r\nk=1\r\n");
        if (old)
            SetMtime(native, ::time(nullptr) - 3600, 0);
        // The counter keeps running across reads of other files, so only the difference counts.
        std::uint64_t before = internal::CProfileCache::ParseCount();
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), old ? 2u : 1u);
        EXPECT_EQ(internal::CProfileCache::ParseCount() - before, 1u) << (old ? "old file" : "fresh file");
    }
}

TEST(ProfileCache, SeesAnotherWriterWithTheSameSize)
{
    std::string native = testsupport::Root() + "/" + kNative;
    const time_t past = ::time(nullptr) - 3600;

    // Rewritten in place: same inode, same size, the old modification time put back.
    testsupport::WriteFile(kNative, "[A]\r\nk=1\r\n");
    // The time is set to the nanosecond, so that restoring it after the change leaves no
    // difference in size or modification time.
    SetMtime(native, past, 123456789);
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 1u);
    {
        int fd = ::open(native.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Offset 7 is the digit in "[A]\r\nk=1\r\n": five bytes for the header line, then "k=".
        // Overwriting one byte keeps the size and the inode.
        ASSERT_EQ(::pwrite(fd, "2", 1, 7), 1);
        ::close(fd);
    }
    // Modification time, size and inode now equal those of the first read. The status change time
    // still differs, as utimensat moves it on.
    SetMtime(native, past, 123456789);
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 2u);

    // Replaced by a rename: another inode, same size and time.
    std::string other = native + ".new";
    {
        int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The 10 bytes match the length of the file being replaced, so size cannot give the change
        // away.
        ASSERT_EQ(::write(fd, "[A]\r\nk=3\r\n", 10), 10);
        ::close(fd);
    }
    SetMtime(other, past, 123456789);
    // The rename puts another inode under the same name, so the cache may not rely on the path and
    // the times alone.
    ASSERT_EQ(::rename(other.c_str(), native.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 3u);

    // Within the file-time step of our read even equal times and inode cannot
    // prove the content: the bytes are compared.
    const time_t future = ::time(nullptr) + 3600;
    // A time in the future is never older than the read, so it can at no point count as settled.
    SetMtime(native, future, 0);
    // Loads the content "3" into the cache under the future time, so the change to "4" below has
    // something stale to compete with.
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 3u);
    {
        int fd = ::open(native.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "4", 1, 7), 1);
        ::close(fd);
    }
    SetMtime(native, future, 0);
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 4u);

    // Gone behind our back.
    ASSERT_EQ(::unlink(native.c_str()), 0);
    // The default 0 must come back rather than the cached 4 once the file is gone.
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, kFile), 0u);
}

TEST(ProfileCache, OwnWritesAreSeenAtOnce)
{
    // Most steps keep the file's size and follow each other quickly, so neither size nor a coarse
    // file time would reveal the new value. The default -1 differs from every value written, so a
    // missed key cannot pass as a match.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(WritePrivateProfileStringA("A", "k", std::to_string(i).c_str(), kFile));
        ASSERT_EQ(GetPrivateProfileIntA("A", "k", -1, kFile), static_cast<UINT>(i));
    }
}

// ---- Concurrent writers ----------------------------------------------------

namespace {

// Puts even numbers in [Even] and odd ones in [Odd], with the number as value: prefix "a" and 3
// give a3=3 in [Odd]. ExpectAllKeys relies on the same rule. A failed write aborts the process, as
// this runs on other threads and in a child process, where a test assertion would not stop the
// test.
void WriteKeys(const char* file, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        std::string key = prefix + std::to_string(i);
        if (!WritePrivateProfileStringA(i % 2 ? "Odd" : "Even", key.c_str(), std::to_string(i).c_str(), file))
            std::abort();
    }
}

// Needs the prefix and count given to WriteKeys. The default -1 becomes the largest UINT and
// equals none of the numbers, so a lost key always shows.
void ExpectAllKeys(const char* file, const std::string& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        std::string key = prefix + std::to_string(i);
        EXPECT_EQ(GetPrivateProfileIntA(i % 2 ? "Odd" : "Even", key.c_str(), -1, file), static_cast<UINT>(i)) << key;
    }
}

} // namespace

// A writer that reads the file, adds its key and puts it back could drop a key another writer
// added in between. The prefixes keep the two key sets apart, so each key has one writer and must
// survive.
TEST(ProfileConcurrency, TwoThreadsLoseNothing)
{
    ASSERT_TRUE(WritePrivateProfileStringA("Even", "start", "1", kFile));
    std::thread a(WriteKeys, kFile, "a", 100);
    std::thread b(WriteKeys, kFile, "b", 100);
    // Adds reads while the file is changing. The values are ignored because a1 may not have been
    // written yet.
    std::thread reader([] {
        for (int i = 0; i < 500; ++i)
            (void)GetPrivateProfileIntA("Odd", "a1", 0, kFile);
    });
    // All threads must be joined before the checks, both to see the final file and because
    // destroying a running std::thread ends the process.
    a.join();
    b.join();
    reader.join();
    ExpectAllKeys(kFile, "a", 100);
    ExpectAllKeys(kFile, "b", 100);
}

// Expects the file, the key prefix and the count, in that order; at() throws if one is missing.
// The line "done" tells the test that all writes went through, since WriteKeys aborts otherwise.
TEST_CHILD_MAIN(ProfileKeyWriter)
{
    WriteKeys(args.at(0).c_str(), args.at(1), std::stoi(args.at(2)));
    std::printf("done\n");
    return 0;
}

TEST(ProfileConcurrency, TwoProcessesLoseNothing)
{
    ASSERT_TRUE(WritePrivateProfileStringA("Even", "start", "1", kFile));
    // The child writes its 60 keys while this process writes its own, so a lock known only inside
    // one process would not be enough to keep both sets.
    auto child = testsupport::StartChild("ProfileKeyWriter", {kFile, "c", "60"});
    WriteKeys(kFile, "p", 60);
    EXPECT_EQ(testsupport::ReadChildLine(*child, 60000), "done");
    // The exit code is meaningful only once the process has finished.
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 0);
    ExpectAllKeys(kFile, "c", 60);
    ExpectAllKeys(kFile, "p", 60);
}

// ---- Helpers of the settings store -------------------------------------------

TEST(ProfileHelpers, ScanIntListFollowsScanfWithinTheIntRange)
{
    // Blanks are skipped before a number but not before a comma, so "2, 5" gives two numbers and
    // "2 , 5" only the first. Reading stops at the first malformed item and keeps what came
    // before: "1,2147483648,3" gives just 1. The range test goes by value and not by digit count,
    // so the long run of zeros before 42 is accepted.
    const struct {
        const char* text;
        // Upper limit on the numbers stored; text beyond it is left unread, and 0 stores nothing.
        int max;
        std::vector<int> expected;
    } cases[] = {
        {"0,2,4", 5, {0, 2, 4}},
        {"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", 3, {1, 1, 1}},
        {"2 , 5", 5, {2}},
        {"2, 5", 5, {2, 5}},
        {"  -3,+4,x", 5, {-3, 4}},
        {"7,", 5, {7}},
        {",7", 5, {}},
        {"", 5, {}},
        {"-", 5, {}},
        {"1,2", 0, {}},
        {"2147483647,-2147483648", 5, {2147483647, -2147483647 - 1}},
        // Out of the int range: malformed, never wrapped to a small number.
        {"4294967297,-2147483648", 5, {}},
        {"99999999999999999999", 5, {}},
        {"4294968022", 5, {}},
        {"1,2147483648,3", 5, {1}},
        {"1,-2147483649", 5, {1}},
        {"00000000000000000000042,7", 5, {42, 7}},
        {"12abc,3", 5, {12}},
    };
    for (const auto& c : cases) {
        // The filler -99 occurs in no case, so any write past the returned count is seen.
        int values[8] = {-99, -99, -99, -99, -99, -99, -99, -99};
        int n = ScanIntList(c.text, values, c.max);
        EXPECT_EQ(std::vector<int>(values, values + n), c.expected) << c.text;
        for (int i = n; i < 8; ++i)
            EXPECT_EQ(values[i], -99) << c.text << ": nothing written beyond the numbers read";
    }
    // A null text is an empty list, and the null target is not touched.
    EXPECT_EQ(ScanIntList(nullptr, nullptr, 3), 0);
}

TEST(ProfileHelpers, FormatIntListAndCopyCut)
{
    const int values[] = {3, -5, 0};
    EXPECT_EQ(FormatIntList(values, 3), "3,-5,0");
    // The separator goes between items only, and the count, not the array's length, decides how
    // many are used.
    EXPECT_EQ(FormatIntList(values, 2, ", "), "3, -5");
    EXPECT_EQ(FormatIntList(values, 0), "");

    char small[4];
    // The size is taken from the array itself: 4 bytes hold 3 characters and the terminator. The
    // result counts the characters copied, not the length of the source.
    EXPECT_EQ(CopyCut(small, "abcdef"), 3u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(CopyCut(small, "ab"), 2u);
    EXPECT_STREQ(small, "ab");
    char one[1] = {'x'};
    // With room for the terminator alone nothing is copied, but the terminator is still written.
    EXPECT_EQ(CopyCut(one, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
    // The cut falls inside the second two-byte character and leaves its first byte, C3, at the
    // end. Callers holding multi-byte text must expect a broken last character.
    EXPECT_EQ(CopyCut(small, std::string("\xC3\xA9\xC3\xA9", 4)), 3u) << "a plain byte cut";
}
