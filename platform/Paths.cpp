/*
 * Carries out Windows path, drive and file calls on a native file system. The file calls turn
 * their argument into a native path with NativePath, work on it with system calls, and report
 * failure as a Windows error through FailWith, often mapped from errno by ErrorFromErrno. Drive
 * letters are entries in the drives folder below DataRoot. A search is a snapshot that
 * FindFirstFileA builds, FindNextFileA steps through and FindClose drops. The program path set by
 * tests and the table of open searches are shared state, each under its own mutex.
 */
#include "Paths.h"

#include "System.h"
#include "internal/DriveType.h"
#include "internal/Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace win {

// The first variable that is set and not empty wins. The environment is read at each call, so a
// change moves the root for later calls but not for paths already built. Nothing is created here.
std::string DataRoot()
{
    if (const char* root = std::getenv("OSTREL_ROOT"); root && *root)
        return root;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/ostrel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/ostrel";
    return "/tmp/ostrel";
}

// Puts exactly one slash between the two when the root has none at its end: "/data" and "drives/c"
// give "/data/drives/c". An empty relative part returns the root as it is.
std::string DataPath(std::string_view relative)
{
    std::string path = DataRoot();
    if (!relative.empty()) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += relative;
    }
    return path;
}

bool EnsureDirectory(const std::string& nativePath)
{
    std::error_code ec;
    fs::create_directories(nativePath, ec);
    // The answer comes from this test because create_directories returns false for a folder that
    // was already there. An existing folder is a success; a plain file of that name is a failure.
    return fs::is_directory(nativePath, ec);
}

namespace {

std::mutex g_selfMutex;
bool g_bSelfOverride = false;
std::string g_strSelfOverride;

std::string SelfExe()
{
    {
        std::lock_guard lock(g_selfMutex);
        if (g_bSelfOverride)
            return g_strSelfOverride;
    }
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink adds no terminator, so the text is built from the returned length. A failure gives
    // an empty path.
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0)
        return 0;
    std::string path = SelfExe();
    // One byte is kept for the terminator. With size 5, a path of 10 characters is cut to 4 and
    // the result is 4.
    size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(fileName, path.data(), n);
    fileName[n] = '\0';
    return static_cast<DWORD>(n);
}

std::string ModuleDirectory()
{
    std::string path = SelfExe();
    size_t slash = path.rfind('/');
    // A path without a slash, including the empty one from a failed look-up, gives the current
    // directory.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The current directory belongs to the whole process: after this call NativePath resolves relative
// paths from the program's folder, in every thread.
int SetCurrentDirToModule()
{
    const std::string folder = ModuleDirectory();
    return !folder.empty() && ::chdir(folder.c_str()) == 0 ? 1 : 0;
}

void SetModuleFileForTesting(const char* path)
{
    std::lock_guard lock(g_selfMutex);
    g_bSelfOverride = path != nullptr;
    g_strSelfOverride = path ? path : "";
}

// ---- Windows paths ---------------------------------------------------------

namespace {

// Accepts ASCII letters only, and needs no separator after the colon, so "C:file" counts as a
// drive path too.
bool HasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A native path names the same entry with or without trailing slashes; the
// root keeps its one.
void DropTrailingSlashes(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// lstat does not follow links, so a link whose target is gone still exists here.
// GetDiskFreeSpaceExA relies on this to recognise a drive without its medium.
bool EntryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in the folder that equals `name` without regard to case; the
// lowest in byte order when several do. Empty when none.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        // readdir promises no order, so a fixed choice is needed for one spelling to reach the
        // same entry on each call: with "README" and "ReadMe" both present, "readme" finds
        // "README".
        if (internal::EqualNoCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    ::closedir(dir);
    return best;
}

std::string CurrentDirectory()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof(buf)))
        return "/";
    return buf;
}

// Copies a text with Windows' rules for calls that return a needed size.
DWORD CopyOrNeed(const std::string& text, LPSTR buffer, DWORD size)
{
    // The needed size counts the terminator, the length returned on success does not. For the 10
    // characters of "C:\WINDOWS", a size of 10 copies nothing and returns 11, while a size of 11
    // copies the text and returns 10.
    if (!buffer || size < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

// ENOENT becomes a missing file here; callers that know a folder is missing choose
// ERROR_PATH_NOT_FOUND themselves before coming here. Codes not listed are reported as access
// denied.
DWORD ErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EIO:
        return ERROR_GEN_FAILURE;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".".
std::string ParentOf(const std::string& nativePath)
{
    std::string path = nativePath;
    DropTrailingSlashes(path);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Windows tells a missing file (2) from a missing folder on the way (3).
DWORD MissingError(const std::string& nativePath)
{
    struct stat st {};
    std::string parent = ParentOf(nativePath);
    // stat follows links, so a link to a folder counts as a folder on the way.
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

void FailWith(DWORD error)
{
    SetLastError(error);
}

} // namespace

// Both cases of a letter lead to one lower-case entry: 'C' gives drives/c below the data root.
// Anything but an ASCII letter gives an empty string.
std::string DriveRoot(char letter)
{
    char lower = internal::AsciiLower(letter);
    if (lower < 'a' || lower > 'z')
        return {};
    return DataPath(std::string("drives/") + lower);
}

// Works in three steps: choose a base and the text below it, fold that text into parts, then match
// the parts against the disk one by one. "C:\Docs\..\data\A.TXT" folds to "data" and "A.TXT" below
// the root of drive c, and each then takes the spelling found on disk.
std::string NativePath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string base;
    std::string relative;
    std::string_view rest = path;
    if (HasDriveLetter(path)) {
        base = DriveRoot(path[0]);
        // No current directory is kept per drive, so "C:a.txt" and "C:\a.txt" name the same file.
        rest.remove_prefix(2);
    } else if (IsSeparator(path[0])) {
        base = "/";
    } else {
        // ".." may climb above the current directory, as on Windows.
        base = "/";
        relative = CurrentDirectory() + "/" + path;
        rest = relative;
    }
    DropTrailingSlashes(base);
    // Remembered now because folding drops separators. It is put back at the end, and callers that
    // need the bare entry name call DropTrailingSlashes.
    bool trailing = IsSeparator(path.back());

    // Windows folds "." and ".." by text before it touches the disk; ".." stops
    // at the base, so no stored path reaches outside its drive.
    std::vector<std::string_view> parts;
    // The parts are views into path or relative, so neither string may change until the last part
    // has been used.
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i]))
            ++i;
        size_t start = i;
        while (i < rest.size() && !IsSeparator(rest[i]))
            ++i;
        std::string_view part = rest.substr(start, i - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    // A missing base shows when its first part is looked for.
    std::string out = base;
    // Once a part is missing, nothing below it can be on disk, so the remaining parts are appended
    // as spelt without scanning folders. This is also how a file about to be created keeps the
    // caller's spelling.
    bool resolving = true;
    for (std::string_view part : parts) {
        std::string name(part);
        std::string candidate = (out == "/" ? out : out + "/") + name;
        // The exact spelling is tried first: it saves a folder scan and wins over other entries
        // that differ only in case.
        if (resolving && !EntryExists(candidate)) {
            std::string onDisk = FindNoCase(out, name);
            if (onDisk.empty())
                resolving = false;
            else
                candidate = (out == "/" ? out : out + "/") + onDisk;
        }
        out = std::move(candidate);
    }
    if (trailing && out.back() != '/')
        out += '/';
    return out;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    static const std::string kWindows = "C:\\WINDOWS";
    // NativePath finds the folder under any mix of cases, so the lower-case one is made only when
    // none is there. The text returned is the fixed Windows path, even if making the folder fails.
    std::string native = NativePath(kWindows);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        EnsureDirectory(DriveRoot('c') + "/windows");
    return CopyOrNeed(kWindows, buffer, size);
}

// Returns the native path with forward slashes and no drive letter; NativePath takes such a path
// back as one from the root.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    return CopyOrNeed(CurrentDirectory(), buffer, size);
}

// "C:\docs\a.tar.gz" splits into "C:", "\docs\", "a.tar" and ".gz", so joining the four gives the
// path back unless a part was cut. A null output is skipped, and a null path gives empty parts.
// Each buffer given must have the room its _MAX_ constant states.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    auto put = [](char* out, int room, std::string_view text) {
        if (!out)
            return;
        size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
        if (n)
            std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    std::string_view p = path ? path : "";
    std::string_view driveText;
    if (HasDriveLetter(p)) {
        driveText = p.substr(0, 2);
        p.remove_prefix(2);
    }
    size_t lastSep = p.find_last_of("\\/");
    std::string_view dirText = lastSep == std::string_view::npos ? std::string_view() : p.substr(0, lastSep + 1);
    std::string_view name = lastSep == std::string_view::npos ? p : p.substr(lastSep + 1);
    // Only the last component is searched, so the dot in "v1.2\readme" does not start an
    // extension.
    size_t dot = name.rfind('.');
    std::string_view extText = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string_view nameText = dot == std::string_view::npos ? name : name.substr(0, dot);
    put(drive, _MAX_DRIVE, driveText);
    put(dir, _MAX_DIR, dirText);
    put(fname, _MAX_FNAME, nameText);
    put(ext, _MAX_EXT, extText);
}

// ---- Drives ----------------------------------------------------------------

DWORD GetLogicalDrives()
{
    // A link counts even when its target is away: a drive without its medium.
    // One listing of the drives' folder rather than a look-up per letter.
    DWORD mask = 0;
    const std::string drives = DataPath("drives");
    DIR* dir = ::opendir(drives.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char letter = entry->d_name[0];
        // Only names of a single lower-case letter are drives, matching what DriveRoot builds.
        // Entries a and c give bits 0 and 2, a mask of 5.
        if (letter < 'a' || letter > 'z' || entry->d_name[1] != '\0')
            continue;
        bool drive = entry->d_type == DT_DIR || entry->d_type == DT_LNK;
        // Some file systems leave the type out of the listing. The entry is then looked up without
        // following links, so that a link counts just as DT_LNK does.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            drive = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
        }
        if (drive)
            mask |= 1u << (letter - 'a');
    }
    ::closedir(dir);
    return mask;
}

namespace {

// The native folder a drive call asks about: a drive's root, or the folder of
// a native path; null is the current directory.
std::string VolumeFolder(LPCSTR path)
{
    if (!path || !*path)
        return CurrentDirectory();
    // Only the letter matters: "C:\docs" asks about the root of drive c, not about a file system
    // mounted on docs.
    if (HasDriveLetter(path))
        return DriveRoot(path[0]);
    return NativePath(path);
}

} // namespace

UINT GetDriveTypeA(LPCSTR rootPathName)
{
    return internal::DriveTypeOfFolder(VolumeFolder(rootPathName));
}

BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalNumberOfBytes, ULARGE_INTEGER* totalNumberOfFreeBytes)
{
    std::string folder = VolumeFolder(directoryName);
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) {
        // A letter whose link leads nowhere is a drive without its medium.
        int err = errno;
        // err was saved first because the lstat in EntryExists can overwrite errno. On ENOENT, an
        // entry that is still there gives ERROR_NOT_READY, and one that is absent gives
        // ERROR_PATH_NOT_FOUND.
        FailWith(EntryExists(folder) && err == ENOENT ? ERROR_NOT_READY
                                                      : (err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err)));
        return FALSE;
    }
    // The block counts are in units of f_frsize; f_bsize serves only when that is zero. The
    // caller's share uses f_bavail, which leaves out blocks reserved for privileged users, so it
    // can be smaller than the total free space from f_bfree.
    ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (freeBytesAvailableToCaller)
        freeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (totalNumberOfBytes)
        totalNumberOfBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (totalNumberOfFreeBytes)
        totalNumberOfFreeBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    return TRUE;
}

// ---- Files -----------------------------------------------------------------

namespace {

FILETIME ToFileTime(const struct timespec& ts)
{
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr ULONGLONG kEpochDelta = 11644473600ull;
    ULONGLONG ticks = 0;
    // A FILETIME counts steps of 100 nanoseconds from 1601, so seconds are multiplied by 10000000
    // and nanoseconds divided by 100. One second past the start of 1970 gives 116444736010000000.
    // Times before 1601 cannot be expressed and give 0.
    if (ts.tv_sec >= 0 || static_cast<ULONGLONG>(-ts.tv_sec) <= kEpochDelta)
        ticks = (static_cast<ULONGLONG>(ts.tv_sec + static_cast<LONGLONG>(kEpochDelta)) * 10000000ull)
            + static_cast<ULONGLONG>(ts.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& st, std::string_view name)
{
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
        // Only the owner's write bit is looked at, and only for entries that are not folders: mode
        // 0444 is read-only, 0644 is not.
        if (!(st.st_mode & S_IWUSR))
            attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // Dot files are shown as hidden; "." and ".." are not.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

bool FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAA& data)
{
    // The name must leave room for its terminator. Such an entry is left out of the search rather
    // than shown with a cut name that could not be opened.
    if (name.size() >= sizeof(data.cFileName))
        return false;
    std::string full = (folder == "/" ? folder : folder + "/") + name;
    struct stat st {};
    // A link is described by its target. When the target is gone, the second call describes the
    // link itself, so it still appears in the listing.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0)
        return false;
    // The zeroed record also supplies the terminator for the name copied in below.
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = AttributesOf(st, name);
    // The modification time stands in for file systems that record no birth time; it is replaced
    // below when one is reported.
    data.ftCreationTime = ToFileTime(st.st_mtim);
    struct statx stx {};
    if (::statx(AT_FDCWD, full.c_str(), 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME)) {
        struct timespec birth {};
        birth.tv_sec = stx.stx_btime.tv_sec;
        birth.tv_nsec = stx.stx_btime.tv_nsec;
        data.ftCreationTime = ToFileTime(birth);
    }
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    // A file of 5368709120 bytes gives a high part of 1 and a low part of 1073741824.
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(data.cFileName, name.data(), name.size());
    return true;
}

// The results of one search, complete before the first is handed out, so later changes in the
// folder do not show. nNext is the index of the entry FindNextFileA returns next.
struct tagSEARCH {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t nNext = 0;
};

// Guards both the table and the handle counter below. FindNextFileA holds it while it uses an
// entry, so FindClose cannot remove the search from under it.
std::mutex g_searchMutex;
std::map<HANDLE, tagSEARCH> g_searches;
HANDLE g_hNextSearch = 0x46460000;

} // namespace

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData)
{
    if (!fileName || !findData) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view path = fileName;
    size_t sep = path.find_last_of("\\/");
    std::string folderPart;
    std::string_view pattern;
    if (sep != std::string_view::npos) {
        folderPart = std::string(path.substr(0, sep + 1));
        pattern = path.substr(sep + 1);
    } else if (HasDriveLetter(path)) {
        // "C:*.txt" has no separator: the folder is "C:" and the pattern "*.txt".
        folderPart = std::string(path.substr(0, 2));
        pattern = path.substr(2);
    } else {
        folderPart = ".";
        pattern = path;
    }
    if (pattern.empty()) {
        FailWith(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = NativePath(folderPart);
    DropTrailingSlashes(folder);

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        int err = errno;
        FailWith(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    // A drive's root has no "." and "..", as on Windows.
    char real[PATH_MAX];
    // Real paths are compared because a drive's root may be a link, and a folder inside the drive
    // may lead back to it.
    char realDrive[PATH_MAX];
    bool isRoot = false;
    if (::realpath(folder.c_str(), real)) {
        isRoot = std::strcmp(real, "/") == 0
            || (HasDriveLetter(folderPart) && ::realpath(DriveRoot(folderPart[0]).c_str(), realDrive)
                && std::strcmp(real, realDrive) == 0);
    }

    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (isRoot && (name == "." || name == ".."))
            continue;
        if (internal::MatchWildcard(pattern, name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Gives a stable order where readdir has none: "." and ".." first, then names by lower case,
    // with byte order deciding between equals. "b", "a" and "A" come out as "A", "a", "b".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        std::string la = a, lb = b;
        std::transform(la.begin(), la.end(), la.begin(), internal::AsciiLower);
        std::transform(lb.begin(), lb.end(), lb.begin(), internal::AsciiLower);
        return la != lb ? la < lb : a < b;
    });

    tagSEARCH search;
    for (const std::string& name : names) {
        WIN32_FIND_DATAA data;
        // An entry can vanish between the listing and this look-up. It is skipped, which is why
        // the test for an empty result comes after this loop and not after the match.
        if (FillFindData(folder, name, data))
            search.entries.push_back(data);
    }
    if (search.entries.empty()) {
        FailWith(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search.entries[0];
    search.nNext = 1;
    std::lock_guard<std::mutex> lock(g_searchMutex);
    HANDLE handle = g_hNextSearch++;
    g_searches.emplace(handle, std::move(search));
    return handle;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData)
{
    std::lock_guard<std::mutex> lock(g_searchMutex);
    auto it = g_searches.find(findFile);
    if (it == g_searches.end() || !findData) {
        FailWith(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    tagSEARCH& search = it->second;
    // Reaching the end does not close the search: its records stay in memory, and further calls
    // fail the same way, until FindClose.
    if (search.nNext >= search.entries.size()) {
        FailWith(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = search.entries[search.nNext++];
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    std::lock_guard<std::mutex> lock(g_searchMutex);
    if (g_searches.erase(findFile) == 0) {
        FailWith(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        FailWith(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string native = NativePath(fileName);
    struct stat st {};
    // Neither lstat nor unlink follows a link in the last part, so deleting a link leaves its
    // target alone.
    if (::lstat(native.c_str(), &st) != 0) {
        FailWith(MissingError(native));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        FailWith(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(native.c_str()) != 0) {
        FailWith(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// Copies a file to a new name on another file system, then removes the old.
bool MoveByCopy(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // With no copy options an existing target is an error, so a file that appeared there in the
    // meantime is not overwritten.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) {
        FailWith(ErrorFromErrno(ec.value()));
        return false;
    }
    // If the old name cannot be removed, the new copy is taken away again, so a failed move does
    // not leave two files. The error is saved before that second unlink can change errno.
    if (::unlink(from.c_str()) != 0) {
        int err = errno;
        ::unlink(to.c_str());
        FailWith(ErrorFromErrno(err));
        return false;
    }
    return true;
}

} // namespace

// Refuses an existing target unless it is the source itself, then tries a rename, a hard link and
// a copy, in that order, going on only when the error shows that the file system cannot do the
// step before.
BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName)
{
    if (!existingFileName || !newFileName || !*existingFileName || !*newFileName) {
        FailWith(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string from = NativePath(existingFileName);
    std::string to = NativePath(newFileName);
    DropTrailingSlashes(from);
    DropTrailingSlashes(to);
    struct stat src {};
    if (::lstat(from.c_str(), &src) != 0) {
        FailWith(MissingError(from));
        return FALSE;
    }
    struct stat dst {};
    if (::lstat(to.c_str(), &dst) == 0) {
        // Device and inode must both match, as inode numbers repeat across file systems.
        if (dst.st_dev != src.st_dev || dst.st_ino != src.st_ino) {
            FailWith(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // The same file under another spelling: Windows renames it to the
        // spelling given.
        std::string given = newFileName;
        // NativePath has already turned the new name into the spelling on disk, so the wanted one
        // must come from the caller's text. Moving "a.txt" to "A.TXT" resolves both to a.txt; the
        // last component of the argument restores "A.TXT".
        while (!given.empty() && IsSeparator(given.back()))
            given.pop_back();
        size_t sep = given.find_last_of("\\/:");
        std::string name = sep == std::string::npos ? given : given.substr(sep + 1);
        to = ParentOf(to) + "/" + name;
        if (to == from)
            return TRUE;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            FailWith(ErrorFromErrno(errno));
            return FALSE;
        }
        return TRUE;
    }
    // The kernel checks the target and renames in one step, so a name created since the lstat
    // above fails with EEXIST, reported as ERROR_ALREADY_EXISTS, and is not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without no-replace renames: a hard link claims the
        // name only when it is free.
        if (!S_ISDIR(src.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return TRUE;
        }
        // For a folder no link is tried, so errno still holds the rename's error.
        err = errno;
        if (err != EXDEV) {
            FailWith(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
            return FALSE;
        }
    }
    // Reached from the rename or from the link. Only regular files are copied; folders and links
    // fail with ERROR_NOT_SAME_DEVICE.
    if (err == EXDEV) {
        if (S_ISREG(src.st_mode))
            return MoveByCopy(from, to) ? TRUE : FALSE;
        FailWith(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    // The source was found above, so ENOENT normally means that the target's folder is missing.
    FailWith(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
    return FALSE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPVOID)
{
    if (!pathName || !*pathName) {
        FailWith(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string native = NativePath(pathName);
    DropTrailingSlashes(native);
    // Makes one level only: a missing parent gives ERROR_PATH_NOT_FOUND, and an existing entry
    // ERROR_ALREADY_EXISTS. The process umask reduces the mode.
    if (::mkdir(native.c_str(), 0777) != 0) {
        int err = errno;
        FailWith(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        FailWith(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string native = NativePath(fileName);
    DropTrailingSlashes(native);
    struct stat st {};
    // Follows links, so a link has its target's attributes, and one without a target is reported
    // as missing.
    if (::stat(native.c_str(), &st) != 0) {
        int err = errno;
        FailWith(err == ENOENT ? MissingError(native) : ErrorFromErrno(err));
        return INVALID_FILE_ATTRIBUTES;
    }
    // The hidden flag needs the bare name, which is why trailing slashes were dropped first:
    // "/a/.cfg/" would otherwise give an empty name.
    return AttributesOf(st, native.substr(native.rfind('/') + 1));
}

} // namespace win
