/*
 * Stores windows as small text files and hands out window handles from a shared counter file.
 * WriteWindowRecord and ParseRecord are two sides of one format and must change together;
 * ReadWindowRecord adds checks on the file itself, and ListWindowRecords goes through it for each
 * candidate name. Nothing is cached in memory, so programs coordinate through atomic replacement
 * and the counter's lock. The folder must exist before records are written or handles allocated,
 * which EnsureWindowFolder sees to.
 */
#include "WindowRecord.h"

#include "Ascii.h"
#include "AtomicFile.h"
#include "Paths.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::internal {

namespace {

constexpr std::size_t kMaxRecordFile = 64 * 1024;
// Must match the first line exactly, so a file with another number here is refused as a whole.
// Unknown keywords, in contrast, are skipped.
constexpr char kHeader[] = "OSTREL-WINDOW 1";

std::string RecordPath(HWND hwnd)
{
    return WindowFolder() + "/" + std::to_string(hwnd) + ".window";
}

// Digits only, so signs, blanks and empty text fail. Nineteen digits can still exceed a long long,
// but strtoll then returns the largest value, which is above each upper bound used in this code.
// The value may be written even when the result is false.
bool ParseNumber(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// A bad value for a known keyword rejects the whole record. Handle, process and socket are
// required; thread, class and title keep their defaults when absent.
bool ParseRecord(const std::string& text, tagWINDOWRECORD& record)
{
    record = tagWINDOWRECORD();
    std::size_t pos = 0;
    bool first = true;
    bool haveHwnd = false, havePid = false, haveSocket = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        std::size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        // Splits at the first space, so a second one becomes part of the value and makes a number
        // fail. A keyword alone gives an empty value, which fails for numbers and the socket.
        std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        long long number = 0;
        if (key == "hwnd") {
            if (!ParseNumber(value, FIRST_WINDOW_HANDLE, LAST_WINDOW_HANDLE, number))
                return false;
            record.hwnd = static_cast<HWND>(number);
            haveHwnd = true;
        } else if (key == "pid") {
            if (!ParseNumber(value, 1, 0x7FFFFFFF, number))
                return false;
            record.dwProcessId = static_cast<DWORD>(number);
            havePid = true;
        } else if (key == "tid") {
            if (!ParseNumber(value, 0, 0x7FFFFFFF, number))
                return false;
            record.dwThreadId = static_cast<DWORD>(number);
        } else if (key == "socket") {
            if (!IsValidSocketName(value))
                return false;
            record.strSocket = value;
            haveSocket = true;
        } else if (key == "class") {
            if (!FromHex(value, record.strClass, MAX_WINDOW_TEXT))
                return false;
        } else if (key == "title") {
            if (!FromHex(value, record.strTitle, MAX_WINDOW_TEXT))
                return false;
        }
    }
    // The test on first refuses an empty file, which never reached the header check.
    return !first && haveHwnd && havePid && haveSocket;
}

} // namespace

std::string WindowFolder()
{
    return DataPath("run/windows");
}

bool EnsureWindowFolder()
{
    // The parent comes first because mkdir creates a single level.
    if (!EnsureDirectory(DataPath("run")))
        return false;
    std::string folder = WindowFolder();
    // Owner-only: whoever can reach the sockets can send messages.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Ruling out '/' and a leading '.' keeps the joined path inside the folder: "12-ab.sock" passes,
// "../x" fails at its first character and "a/b" at the slash.
bool IsValidSocketName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string SocketPathFor(const std::string& socketName)
{
    return WindowFolder() + "/" + socketName;
}

bool WriteWindowRecord(const tagWINDOWRECORD& record)
{
    // Refuses what the reader would reject. Class and title double in size as hexadecimal, at most
    // 4 * 4096 = 16384 digits together, well below the reader's 64 KiB limit.
    if (record.strTitle.size() > MAX_WINDOW_TEXT || record.strClass.size() > MAX_WINDOW_TEXT
        || !IsValidSocketName(record.strSocket))
        return false;
    std::string text = std::string(kHeader) + "\n";
    text += "hwnd " + std::to_string(record.hwnd) + "\n";
    text += "pid " + std::to_string(record.dwProcessId) + "\n";
    text += "tid " + std::to_string(record.dwThreadId) + "\n";
    text += "socket " + record.strSocket + "\n";
    // Hexadecimal keeps a newline in the text from ending the line early and starting a false
    // keyword.
    text += "class " + ToHex(record.strClass) + "\n";
    text += "title " + ToHex(record.strTitle) + "\n";
    return WriteFileAtomic(RecordPath(record.hwnd), text, 0600);
}

bool ReadWindowRecord(HWND hwnd, tagWINDOWRECORD& record)
{
    if (hwnd < FIRST_WINDOW_HANDLE || hwnd > LAST_WINDOW_HANDLE)
        return false;
    std::string path = RecordPath(hwnd);
    struct stat st {};
    // Checked before opening, so that a pipe cannot block the read and a huge file is not loaded.
    // The size is tested again after reading because the file may have grown in between.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxRecordFile))
        return false;
    std::string text;
    if (!ReadWholeFile(path, text) || text.size() > kMaxRecordFile)
        return false;
    // The handle inside must agree with the file name, so a record copied to another name is not
    // taken for a second window.
    return ParseRecord(text, record) && record.hwnd == hwnd;
}

std::vector<tagWINDOWRECORD> ListWindowRecords()
{
    std::vector<tagWINDOWRECORD> records;
    DIR* dir = ::opendir(WindowFolder().c_str());
    if (!dir)
        return records;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        const std::string suffix = ".window";
        // The folder also holds sockets, the counter and its lock; this keeps names with at least
        // one character before the suffix.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        long long number = 0;
        if (!ParseNumber(name.substr(0, name.size() - suffix.size()), FIRST_WINDOW_HANDLE, LAST_WINDOW_HANDLE, number))
            continue;
        tagWINDOWRECORD record;
        // A window may close between the directory read and this one, so a failure just leaves it
        // out.
        if (ReadWindowRecord(static_cast<HWND>(number), record))
            records.push_back(std::move(record));
    }
    ::closedir(dir);
    return records;
}

void RemoveWindowRecord(HWND hwnd)
{
    if (hwnd >= FIRST_WINDOW_HANDLE && hwnd <= LAST_WINDOW_HANDLE)
        ::unlink(RecordPath(hwnd).c_str());
}

HWND AllocateWindowHandle(const std::function<bool(HWND)>& isTaken)
{
    std::string counterPath = WindowFolder() + "/next-hwnd";
    // Held until the function returns, so two programs cannot read the same counter value and take
    // the same handle.
    CFileLock lock(counterPath);
    if (!lock.IsLocked())
        return 0;
    // Used when the counter is missing or damaged. Starting over costs extra tries but no
    // duplicates, as the loop checks each candidate.
    long long next = FIRST_WINDOW_HANDLE;
    std::string text;
    if (ReadWholeFile(counterPath, text)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        long long stored = 0;
        if (ParseNumber(text, FIRST_WINDOW_HANDLE, LAST_WINDOW_HANDLE, stored))
            next = stored;
    }
    // Handles go up and wrap; a handle still in use (or left by a program
    // that ended without clean-up) is skipped, never handed out twice.
    for (long long tries = 0; tries < 1000000; ++tries) {
        HWND candidate = static_cast<HWND>(next);
        // Computed before the candidate is tested, so skipped handles advance the counter too.
        // After 0x7FFFFFFE comes 0x10000 again.
        next = next >= LAST_WINDOW_HANDLE ? FIRST_WINDOW_HANDLE : next + 1;
        struct stat st {};
        // lstat does not follow links, so even a dangling link under that name counts as in use.
        if (isTaken(candidate) || ::lstat(RecordPath(candidate).c_str(), &st) == 0)
            continue;
        // Saved before the handle is given out: taking 65536 leaves 65537 in the file, so another
        // program gets a different handle even before this window's record is written.
        if (!WriteFileAtomic(counterPath, std::to_string(next) + "\n", 0600))
            return 0;
        return candidate;
    }
    return 0;
}

} // namespace win::internal
