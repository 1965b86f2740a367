/*
 * Checks the Win32 file, path and drive calls against a temporary root in which drives/<letter>
 * stands for a drive. Tests build files, folders and links there with native calls, then reach
 * them through Windows-style paths and compare results, last errors and what is left on disk. Much
 * of it turns on case: names are matched without regard to it, yet the spelling on disk must
 * survive. Drive types are read from a fake mount table and device tree, which the fixture
 * withdraws after each test.
 */
#include "Paths.h"
#include "System.h"
#include "TempRoot.h"
#include "internal/DriveType.h"
#include "internal/Wildcard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace win;
namespace fs = std::filesystem;

namespace {

std::string Root()
{
    return testsupport::Root();
}

// The root with symbolic links resolved, for comparison with paths that come from the kernel, such
// as the current directory. If realpath fails, the plain root is used.
std::string RealRoot()
{
    char buf[PATH_MAX];
    return ::realpath(Root().c_str(), buf) ? std::string(buf) : Root();
}

void MakeDir(const std::string& relative)
{
    fs::create_directories(Root() + "/" + relative);
}

// The target is stored as given and need not exist, which is how the tests make a drive whose
// medium is gone.
void Link(const std::string& target, const std::string& relative)
{
    fs::create_symlink(target, Root() + "/" + relative);
}

bool Exists(const std::string& relative)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing, and the name must match
    // in its exact case.
    return ::lstat((Root() + "/" + relative).c_str(), &st) == 0;
}

// Restores the current directory when a test changed it.
class CScopedCwd {
public:
    // The old directory is saved in the initializer list, before the body changes it; the other
    // way round the destructor would restore the wrong one.
    explicit CScopedCwd(const std::string& path) : m_strOld(fs::current_path().string())
    {
        fs::current_path(path);
    }
    ~CScopedCwd() { fs::current_path(m_strOld); }

private:
    std::string m_strOld;
};

// Runs a whole search and returns the names in the order delivered. A search that fails to start
// gives an empty list, so callers that care about the reason call FindFirstFileA themselves.
std::vector<std::string> FindAll(const char* pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled in the first match, so the name is taken before the next
    // one is asked for.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    // FindNextFileA returns false both at the end and on an error; only the last error shows that
    // the list is complete.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
}

} // namespace

// ---- Path mapping ----------------------------------------------------------

TEST(NativePath, Table)
{
    testsupport::WriteFile("drives/c/Windows/CressikCam.dat", "x");
    MakeDir("drives/c/Data/Sub");
    MakeDir("drives/c/Foo");
    MakeDir("drives/c/FOO");
    MakeDir("elsewhere/Disk2/Backup");
    // Drive d is a link, and the expected result keeps the path through drives/d instead of the
    // link's target.
    Link(Root() + "/elsewhere/Disk2", "drives/d");
    const std::string c = Root() + "/drives/c";

    // Parts that exist take the spelling on disk and the rest keep the caller's:
    // c:\windows\New\File.txt becomes Windows/New/File.txt. A ".." at the drive's root stays
    // there, so C:\Data\..\..\..\x ends as x directly under drives/c. Where both Foo and FOO exist
    // an exact match wins, and foo, which matches neither exactly, goes to FOO. A trailing
    // separator is kept, and the drive letter becomes lower case even if the drive has no folder.
    const struct {
        const char* in;
        std::string expected;
    } cases[] = {
        {"C:\\WINDOWS\\cressikcam.dat", c + "/Windows/CressikCam.dat"},
        {"c:/windows/CRESSIKCAM.DAT", c + "/Windows/CressikCam.dat"},
        {"c:\\windows\\New\\File.txt", c + "/Windows/New/File.txt"},
        {"C:\\data\\SUB\\", c + "/Data/Sub/"},
        {"C:\\", c + "/"},
        {"C:", c},
        {"c:data", c + "/Data"},
        {"C:\\\\Data\\\\\\Sub", c + "/Data/Sub"},
        {"C:\\nothing\\..\\Data\\.\\sub", c + "/Data/Sub"},
        {"C:\\..\\..\\etc\\passwd", c + "/etc/passwd"},
        {"C:\\Data\\..\\..\\..\\x", c + "/x"},
        {"C:\\Foo", c + "/Foo"},
        {"C:\\FOO", c + "/FOO"},
        {"C:\\foo", c + "/FOO"},
        {"d:\\BACKUP\\x.bak", Root() + "/drives/d/Backup/x.bak"},
        {"Q:\\Some\\Where", Root() + "/drives/q/Some/Where"},
        {"", ""},
    };
    for (const auto& t : cases)
        EXPECT_EQ(NativePath(t.in), t.expected) << t.in;

    // Native paths are only matched up with the names on disk.
    EXPECT_EQ(NativePath(Root() + "/DRIVES/C/windows/cressikcam.DAT"), c + "/Windows/CressikCam.dat");
    // The ".." cancels "missing" as text; asking the file system to resolve it would fail, because
    // that folder does not exist.
    EXPECT_EQ(NativePath(Root() + "/drives/c/Windows/missing/../CressikCam.dat"), c + "/Windows/CressikCam.dat");
    EXPECT_EQ(NativePath(Root() + "/drives/c/Windows/"), c + "/Windows/");
}

TEST(NativePath, RelativeToTheCurrentDirectory)
{
    MakeDir("drives/c/Data/Sub");
    MakeDir("drives/c/Windows");
    // The current directory is reported with links resolved, so the expected paths must start from
    // the resolved root.
    const std::string c = RealRoot() + "/drives/c";
    CScopedCwd cwd(c + "/Data");
    EXPECT_EQ(NativePath("sub\\..\\SUB\\f.txt"), c + "/Data/Sub/f.txt");
    EXPECT_EQ(NativePath("..\\windows"), c + "/Windows");
    EXPECT_EQ(NativePath("."), c + "/Data");

    char buf[PATH_MAX];
    // On success the return value is the length without the NUL, so building the string from n
    // checks the count as well as the text.
    DWORD n = GetCurrentDirectoryA(sizeof(buf), buf);
    EXPECT_EQ(std::string(buf, n), c + "/Data");
    char small[4] = "ab";
    // The path is the drive folder plus "/Data", which is 5 characters, plus 1 for the NUL. The
    // four-byte buffer must stay as it was.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(small), small), c.size() + 5 + 1) << "the size needed, with the NUL";
    EXPECT_STREQ(small, "ab");
}

TEST(WindowsDirectory, WindowsFormOverItsOwnFolder)
{
    char buf[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof(buf)), 10u);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    // The test has not made this folder, so it must be there as a result of the call above.
    EXPECT_TRUE(fs::is_directory(Root() + "/drives/c/windows"));
    EXPECT_EQ(NativePath(std::string(buf) + "\\CressikCam.dat"), Root() + "/drives/c/windows/CressikCam.dat");

    // Ten bytes hold the ten characters of C:\WINDOWS but not its NUL, so the call must ask for 11
    // and leave the buffer alone.
    char small[10] = "unchanged";
    EXPECT_EQ(GetWindowsDirectoryA(small, sizeof(small)), 11u);
    EXPECT_STREQ(small, "unchanged");
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 11u);
}

TEST(WindowsDirectory, ExistingFolderInOtherCaseIsKept)
{
    MakeDir("drives/c/Windows");
    char buf[MAX_PATH];
    // Called for its effect on the disk: it must recognise "Windows" as the folder it needs and
    // not add a second one in lower case.
    GetWindowsDirectoryA(buf, sizeof(buf));
    EXPECT_FALSE(Exists("drives/c/windows"));
    EXPECT_EQ(NativePath("C:\\WINDOWS\\x.ini"), Root() + "/drives/c/Windows/x.ini");
}

TEST(SplitPath, Table)
{
    // In each row the four parts joined together give back the path. The extension starts at the
    // last dot of the last component, so name.tar.gz splits into name.tar and .gz, while the dot
    // in a.b/c belongs to the folder. A name such as .bashrc is all extension, and a network path
    // has no drive.
    const struct {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"c:\\SettingLog.dat", "c:", "\\", "SettingLog", ".dat"},
        {"C:\\a\\b.c\\name.tar.gz", "C:", "\\a\\b.c\\", "name.tar", ".gz"},
        {"c:name.ext", "c:", "", "name", ".ext"},
        {"name", "", "", "name", ""},
        {".bashrc", "", "", "", ".bashrc"},
        {"name.", "", "", "name", "."},
        {"dir/", "", "dir/", "", ""},
        {"a.b/c", "", "a.b/", "c", ""},
        {"/usr/lib/x.so", "", "/usr/lib/", "x", ".so"},
        {"\\\\server\\share\\f", "", "\\\\server\\share\\", "f", ""},
        {"C:", "C:", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& t : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(t.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, t.drive) << t.path;
        EXPECT_STREQ(dir, t.dir) << t.path;
        EXPECT_STREQ(fname, t.fname) << t.path;
        EXPECT_STREQ(ext, t.ext) << t.path;
    }
    char fname[_MAX_FNAME];
    // A null pointer means that the part is not wanted.
    _splitpath("c:\\x\\name.txt", nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ(fname, "name");

    std::string longName = "c:\\" + std::string(400, 'n') + "." + std::string(300, 'e');
    char dir[_MAX_DIR], ext[_MAX_EXT];
    // Filled with non-NUL bytes, so the length checked below comes out right only if the call
    // writes the terminator itself.
    std::memset(fname, 'Z', sizeof(fname));
    _splitpath(longName.c_str(), nullptr, dir, fname, ext);
    EXPECT_EQ(std::strlen(fname), static_cast<size_t>(_MAX_FNAME - 1)) << "cut to fit its room";
    EXPECT_EQ(std::strlen(ext), static_cast<size_t>(_MAX_EXT - 1));
}

// ---- Wildcards and file search ---------------------------------------------

TEST(Wildcard, Table)
{
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything.at.all", true},
        {"*", "", true},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", "..", true},
        {"*.bak", "x.bak", true},
        {"*.bak", "X.BAK", true},
        {"*.bak", ".bak", true},
        {"*.bak", "x.bak.old", false},
        {"*.bak", "xbak", false},
        {"SettingLog*.bak", "SettingLog20070103 142501.bak", true},
        {"SettingLog*.bak", "settinglog.BAK", true},
        {"SettingLog*.bak", "SettingLog.dat", false},
        {"SettingLog*.bak", "OtherSettingLog1.bak", false},
        {"*.", "README", true},
        {"*.", "a.b", false},
        {"abc.", "abc", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a??", "a", true},
        {"a??", "abc", true},
        {"a??", "abcd", false},
        {"a?.txt", "a.txt", true},
        {"a?.txt", "ab.txt", true},
        {"a?.txt", "abc.txt", false},
        {"*.txt", "notes.TXT", true},
        {"M4DATA", "m4data", true},
        {"M4DATA", "m4data2", false},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
        {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(internal::MatchWildcard(t.pattern, t.name), t.match) << t.pattern << " vs " << t.name;
}

TEST(FindFile, ListsMatchesWithoutRegardToCase)
{
    testsupport::WriteFile("drives/c/SettingLog.dat", "0123456789");
    testsupport::WriteFile("drives/c/SettingLog20070103 142501.BAK", "old");
    testsupport::WriteFile("drives/c/settinglog1.bak", "older");
    testsupport::WriteFile("drives/c/other.bak", "");
    testsupport::WriteFile("drives/c/README", "");
    testsupport::WriteFile("drives/c/M4DATA/a.mp4", "a");
    testsupport::WriteFile("drives/c/M4DATA/B.mp4", "b");

    using V = std::vector<std::string>;
    // Results come sorted without regard to case, not in the order of creation: settinglog1
    // precedes SettingLog2007 because '1' sorts before '2'.
    EXPECT_EQ(FindAll("C:\\SettingLog*.bak"), (V{"settinglog1.bak", "SettingLog20070103 142501.BAK"}));
    EXPECT_EQ(FindAll("c:\\*.*"), (V{"M4DATA", "other.bak", "README", "SettingLog.dat", "settinglog1.bak",
                                     "SettingLog20070103 142501.BAK"}))
        << "a drive's root lists no '.' and '..'";
    // Below the root "." and ".." are listed, and they come first.
    EXPECT_EQ(FindAll("C:\\m4data\\*.*"), (V{".", "..", "a.mp4", "B.mp4"}));
    EXPECT_EQ(FindAll("C:\\M4DATA\\*.MP4"), (V{"a.mp4", "B.mp4"}));
    EXPECT_EQ(FindAll("C:\\*."), (V{"M4DATA", "README"}));
    EXPECT_EQ(FindAll("C:\\settinglog.DAT"), (V{"SettingLog.dat"}));

    SetLastError(0);
    WIN32_FIND_DATAA data;
    // No match in an existing folder and a missing folder give different errors. A path ending in
    // a separator names no pattern, so it finds nothing either.
    EXPECT_EQ(FindFirstFileA("C:\\*.xyz", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("C:\\NoFolder\\*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("C:\\M4DATA\\", &data), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindClose(12345));
}

TEST(FindFile, ReportsAttributesSizeAndTime)
{
    testsupport::WriteFile("drives/c/SettingLog.dat", std::string(10, 'x'));
    MakeDir("drives/c/M4DATA");
    // 2007-01-03 14:25:01.5 UTC.
    struct timespec times[2] = {{1167834301, 500000000}, {1167834301, 500000000}};
    // Sets the time to the nanosecond, so that the half second can be checked and not just whole
    // seconds.
    ASSERT_EQ(::utimensat(AT_FDCWD, (Root() + "/drives/c/SettingLog.dat").c_str(), times, 0), 0);

    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\SettingLog.dat", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 10u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // FILETIME splits its 64-bit count into two halves, which are joined again here.
    ULONGLONG ticks = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32)
        | data.ftLastWriteTime.dwLowDateTime;
    // The count runs in units of 100 ns from 1601. 11644473600 is the number of seconds from then
    // to 1970, and the half second adds 5000000 units.
    EXPECT_EQ(ticks, (1167834301ull + 11644473600ull) * 10000000ull + 5000000ull);
    // A pattern without wildcards can match just one entry, so the second step already ends the
    // search.
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h)) << "a handle closes once";

    h = FindFirstFileA("C:\\M4DATA", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST(FindFile, ClearsAFolderAndRollsALogOver)
{
    // The recording-folder clean-up: delete everything found but "." and "..".
    for (const char* name : {"a.mp4", "b.MP4", "info.txt"})
        testsupport::WriteFile(std::string("drives/d/M4DATA/") + name, "x");
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("D:\\M4DATA\\*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int deleted = 0;
    // Files are deleted while the search is still open, and the count of three shows that
    // vanishing entries neither end it early nor make it skip any.
    do {
        if (std::strcmp(data.cFileName, ".") && std::strcmp(data.cFileName, "..")) {
            std::string path = std::string("D:\\M4DATA\\") + data.cFileName;
            deleted += DeleteFileA(path.c_str()) ? 1 : 0;
        }
    } while (FindNextFileA(h, &data));
    FindClose(h);
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(fs::is_empty(Root() + "/drives/d/M4DATA"));

    // The journal roll-over: drop old backups, rename the journal.
    testsupport::WriteFile("drives/c/SettingLog.dat", "log");
    testsupport::WriteFile("drives/c/SettingLog20070103 142501.bak", "old");
    testsupport::WriteFile("drives/c/settinglog20060101 000000.BAK", "older");
    testsupport::WriteFile("drives/c/Other.bak", "keep");
    h = FindFirstFileA("c:\\SettingLog*.bak", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        EXPECT_TRUE(DeleteFileA((std::string("c:\\") + data.cFileName).c_str())) << data.cFileName;
    } while (FindNextFileA(h, &data));
    FindClose(h);
    // The new backup name matches SettingLog*.bak as well, so the rename has to come after the
    // deletion loop, or the fresh backup could be deleted with the old ones.
    EXPECT_TRUE(MoveFileA("c:\\SettingLog.dat", "c:\\SettingLog20070104 100000.bak"));
    EXPECT_EQ(testsupport::ReadFile("drives/c/SettingLog20070104 100000.bak"), "log");
    EXPECT_TRUE(Exists("drives/c/Other.bak"));
    EXPECT_FALSE(Exists("drives/c/SettingLog.dat"));
    EXPECT_FALSE(Exists("drives/c/SettingLog20070103 142501.bak"));
}

// ---- File calls --------------------------------------------------------------

TEST(FileCalls, DeleteFile)
{
    testsupport::WriteFile("drives/c/Data/File.txt", "x");
    EXPECT_TRUE(DeleteFileA("c:\\DATA\\file.TXT"));
    EXPECT_FALSE(Exists("drives/c/Data/File.txt"));

    SetLastError(0);
    // The file is gone but its folder remains, which gives "file not found"; the next call names a
    // missing folder and must give "path not found".
    EXPECT_FALSE(DeleteFileA("c:\\Data\\File.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("c:\\NoFolder\\File.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A folder is refused with "access denied" and stays in place.
    EXPECT_FALSE(DeleteFileA("c:\\Data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Exists("drives/c/Data"));
}

TEST(FileCalls, MoveFile)
{
    testsupport::WriteFile("drives/c/a.txt", "A");
    testsupport::WriteFile("drives/c/b.txt", "B");
    MakeDir("drives/c/Sub");

    SetLastError(0);
    // B.TXT matches the existing b.txt in another case. A bare POSIX rename would either replace
    // the target silently or create a second file beside it.
    EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\B.TXT"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(testsupport::ReadFile("drives/c/b.txt"), "B") << "an existing file is never replaced";
    EXPECT_EQ(testsupport::ReadFile("drives/c/a.txt"), "A");

    // The existing folder is found as Sub, while the new last component keeps the caller's
    // spelling.
    EXPECT_TRUE(MoveFileA("C:\\A.TXT", "c:\\sub\\moved.txt"));
    EXPECT_EQ(testsupport::ReadFile("drives/c/Sub/moved.txt"), "A");
    EXPECT_FALSE(Exists("drives/c/a.txt"));

    // The destination matches the source itself, which must not count as an existing file, and the
    // new spelling has to reach the disk.
    EXPECT_TRUE(MoveFileA("C:\\b.txt", "C:\\B.txt")) << "a change of case only";
    EXPECT_TRUE(Exists("drives/c/B.txt"));
    EXPECT_FALSE(Exists("drives/c/b.txt"));

    EXPECT_TRUE(MoveFileA("C:\\Sub", "C:\\Folder"));
    EXPECT_TRUE(Exists("drives/c/Folder/moved.txt"));

    EXPECT_FALSE(MoveFileA("C:\\none.txt", "C:\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The source exists, so the error speaks of the destination's folder, and the source must be
    // left where it was.
    EXPECT_FALSE(MoveFileA("C:\\B.txt", "C:\\NoFolder\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(Exists("drives/c/B.txt"));
}

TEST(FileCalls, CreateDirectoryAndAttributes)
{
    MakeDir("drives/c");
    EXPECT_TRUE(CreateDirectoryA("C:\\M4DATA", nullptr));
    EXPECT_TRUE(fs::is_directory(Root() + "/drives/c/M4DATA"));
    SetLastError(0);
    // Differs from the existing folder only in case; on a case-sensitive file system a plain mkdir
    // would succeed and leave two folders.
    EXPECT_FALSE(CreateDirectoryA("c:\\m4data", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last component is ever created, so a missing parent is an error and nothing is left
    // behind.
    EXPECT_FALSE(CreateDirectoryA("C:\\a\\b\\c", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(Exists("drives/c/a"));

    testsupport::WriteFile("drives/c/M4DATA/file.dat", "x");
    testsupport::WriteFile("drives/c/M4DATA/.hidden", "x");
    testsupport::WriteFile("drives/c/M4DATA/locked.dat", "x");
    ::chmod((Root() + "/drives/c/M4DATA/locked.dat").c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA("C:\\m4data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\M4DATA\\FILE.DAT"), FILE_ATTRIBUTE_ARCHIVE);
    // A leading dot stands for the hidden attribute, and the file without write permission below
    // gives the read-only one.
    EXPECT_EQ(GetFileAttributesA("C:\\M4DATA\\.hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA("C:\\M4DATA\\locked.dat"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA("C:\\M4DATA\\none.dat"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\none\\none.dat"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// ---- Drives ------------------------------------------------------------------

TEST(Drives, LogicalDrivesAreTheLetterFolders)
{
    EXPECT_EQ(GetLogicalDrives(), 0u);
    MakeDir("drives/c");
    MakeDir("drives/zz");
    MakeDir("drives/D");
    testsupport::WriteFile("drives/f", "not a folder");
    Link(Root() + "/nowhere", "drives/e");
    MakeDir("elsewhere");
    Link(Root() + "/elsewhere", "drives/z");
    // Bit 0 is A, so c, e and z give bits 2, 4 and 25. The link to nowhere still counts as a
    // drive, whereas zz, the upper-case D and the plain file f do not.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4) | (1u << 25));
}

class DriveTypeTest : public ::testing::Test {
protected:
    // The sources are set for the whole process, so they are withdrawn after each test; otherwise
    // a later one would read a table whose folder belongs to this test.
    void TearDown() override { internal::SetMountSources("", ""); }

    // A device in the fake device tree: <sysfs>/devices/<path>/<disk>/<part>.
    void Device(const std::string& sysfs, const std::string& devPath, const std::string& disk, const std::string& part,
                const char* removable, const std::string& devNumber, const std::string& className = {})
    {
        std::string diskDir = sysfs + "/devices/" + devPath + "/block/" + disk;
        fs::create_directories(diskDir + "/" + part);
        // WriteFile takes paths relative to the root, so the root and its slash are cut off; sysfs
        // must therefore lie below Root().
        testsupport::WriteFile(diskDir.substr(Root().size() + 1) + "/removable", std::string(removable) + "\n");
        // The removable flag belongs to the disk and this marker to the partition, so a lookup
        // that lands on the partition has to go up one level.
        testsupport::WriteFile(diskDir.substr(Root().size() + 1) + "/" + part + "/partition", "1\n");
        // The link by device number and the one by name are both optional, which lets a test offer
        // just one way of finding a device.
        if (!devNumber.empty()) {
            fs::create_directories(sysfs + "/dev/block");
            fs::create_symlink(diskDir + "/" + part, sysfs + "/dev/block/" + devNumber);
        }
        if (!className.empty()) {
            fs::create_directories(sysfs + "/class/block");
            fs::create_symlink(diskDir + "/" + part, sysfs + "/class/block/" + className);
        }
    }
};

TEST_F(DriveTypeTest, FromTheMountBehindTheDrive)
{
    const std::string real = RealRoot();
    const std::string sysfs = Root() + "/fakesys";
    // sda is a fixed disk and sdb has its removable flag set. sdc has the flag at 0 and is known
    // only by the usb in its path, and sdd, also on USB, can be found only by name because it gets
    // no device number.
    Device(sysfs, "pci0/ata1", "sda", "sda1", "0", "8:1");
    Device(sysfs, "pci0/ata2", "sdb", "sdb1", "1", "8:17");
    Device(sysfs, "pci0/usb2/2-1/2-1:1.0/host6", "sdc", "sdc1", "0", "8:33");
    Device(sysfs, "pci0/usb3/3-1/3-1:1.0/host7", "sdd", "sdd1", "0", "", "sdd1");
    for (const char* letter : {"c", "d", "e", "f", "g", "h", "i", "j", "m"})
        MakeDir(std::string("drives/") + letter);
    MakeDir("mnt point");
    Link(Root() + "/mnt point", "drives/l");
    Link(Root() + "/gone", "drives/k");

    const std::string d = real + "/drives/";
    // The layout is that of /proc/self/mountinfo. Some rows carry an optional field such as
    // shared:5 and others none, so the type and source must be looked for after the lone "-", not
    // at a fixed column. A blank in a mount point is written as \040.
    std::string table = "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                        "29 22 0:40 / " + d + "c rw - tmpfs tmpfs rw\n"
                        "30 22 8:1 / " + d + "c rw,relatime shared:5 - ext4 /dev/sda1 rw\n"
                        "31 22 8:17 / " + d + "d rw - vfat /dev/sdb1 rw\n"
                        "32 22 0:50 / " + d + "e rw - nfs4 server:/export rw\n"
                        "33 22 11:0 / " + d + "f ro - iso9660 /dev/sr0 ro\n"
                        "34 22 0:51 / " + d + "g rw - tmpfs tmpfs rw\n"
                        "35 22 0:52 / " + d + "h rw - proc proc rw\n"
                        "36 22 8:33 / " + d + "i rw - exfat /dev/sdc1 rw\n"
                        "37 22 0:53 / " + d + "j rw - fuseblk /dev/sdd1 rw\n"
                        "38 22 0:54 / " + real + "/mnt\\040point rw - cifs //server/share rw\n";
    testsupport::WriteFile("fake/mountinfo", table);
    internal::SetMountSources(Root() + "/fake/mountinfo", sysfs);

    const struct {
        const char* root;
        UINT type;
    } cases[] = {
        {"C:\\", DRIVE_FIXED},        // the later of two mounts on one point
        {"c:", DRIVE_FIXED},
        {"D:\\", DRIVE_REMOVABLE},    // removable flag of the disk
        {"E:\\", DRIVE_REMOTE},
        {"F:\\", DRIVE_CDROM},
        {"G:\\", DRIVE_RAMDISK},
        {"H:\\", DRIVE_UNKNOWN},
        {"I:\\", DRIVE_REMOVABLE},    // a disk on USB
        {"J:\\", DRIVE_REMOVABLE},    // found by its source's name
        {"K:\\", DRIVE_NO_ROOT_DIR},  // a link to nowhere
        {"L:\\", DRIVE_REMOTE},       // through a link, to a mount point with a blank
        {"M:\\", DRIVE_FIXED},        // no mount of its own: the root's
        {"N:\\", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& t : cases)
        EXPECT_EQ(GetDriveTypeA(t.root), t.type) << t.root;

    // The folder lies below the mount point of drive e, so the nearest mount above it decides the
    // type.
    testsupport::WriteFile("drives/e/dir/x", "");
    EXPECT_EQ(GetDriveTypeA((real + "/drives/e/dir").c_str()), DRIVE_REMOTE) << "a native path";
}

TEST_F(DriveTypeTest, RealMachineGivesAnAnswer)
{
    MakeDir("drives/c");
    // No fake sources are set here, so the answer depends on the machine; the test asks only for a
    // known type other than "no root directory".
    UINT type = GetDriveTypeA("C:\\");
    EXPECT_NE(type, DRIVE_NO_ROOT_DIR);
    EXPECT_LE(type, DRIVE_RAMDISK);
    EXPECT_EQ(GetDriveTypeA("X:\\"), DRIVE_NO_ROOT_DIR);
}

TEST(Drives, FreeSpaceIsTheTotalFree)
{
    MakeDir("drives/c");
    ULARGE_INTEGER caller{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &caller, &total, &totalFree));
    struct statvfs vfs {};
    // drives/c is an ordinary folder below the root, so both lie on the same file system and must
    // show the same totals.
    ASSERT_EQ(::statvfs(Root().c_str(), &vfs), 0);
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize);
    // Other programs write meanwhile; the figures must agree to within a little.
    const double expectedFree = static_cast<double>(vfs.f_bfree) * vfs.f_frsize;
    // Allows 64 MiB plus one percent: with 100 GiB free, the figures may differ by about 1.06 GiB.
    EXPECT_NEAR(static_cast<double>(totalFree.QuadPart), expectedFree, 64.0 * 1024 * 1024 + expectedFree * 0.01);
    // The space open to the caller can be smaller than the total free, since file systems may
    // reserve blocks.
    EXPECT_LE(caller.QuadPart, totalFree.QuadPart);
    EXPECT_EQ(total.LowPart, static_cast<DWORD>(total.QuadPart & 0xFFFFFFFFu));
    EXPECT_EQ(total.HighPart, static_cast<DWORD>(total.QuadPart >> 32));

    ULARGE_INTEGER only{};
    // Outputs that are not wanted may be null, and the drive may be given without its backslash.
    EXPECT_TRUE(GetDiskFreeSpaceExA("c:", nullptr, nullptr, &only));
    EXPECT_GT(only.QuadPart, 0u);

    SetLastError(0);
    EXPECT_FALSE(GetDiskFreeSpaceExA("Y:\\", &caller, &total, &totalFree));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    Link(Root() + "/unplugged", "drives/u");
    // The drive's entry exists but leads nowhere, which is reported as "not ready", unlike drive Y
    // above, which has no entry at all.
    EXPECT_FALSE(GetDiskFreeSpaceExA("U:\\", &caller, &total, &totalFree));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}
