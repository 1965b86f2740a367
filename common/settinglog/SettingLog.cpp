#include "settinglog/SettingLog.h"

#include "settinglog/JournalFiles.h"

#include "Paths.h"
#include "Profile.h"
#include "System.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win;

namespace {
constexpr std::uint64_t kMB = 1048576;
} // namespace

CSettingLog::CSettingLog()
    : m_nMode(0), m_nLimitMB(0), m_bInit(false), m_bOpen(false), m_header{}, m_nFd(-1),
      m_fnFreeSpace(journal::QueryDriveFreeSpace)
{
    m_szPath[0] = m_szFolder[0] = m_szFileName[0] = '\0';
}

CSettingLog::~CSettingLog()
{
    CloseFile();
}

void CSettingLog::CloseFile()
{
    if (m_nFd < 0)
        return;
    // A journal this object made and never wrote to (the drive was full, a
    // record failed) goes again: an empty file is no journal, and readers
    // would take it for one that lost its records.
    struct stat st {};
    const bool empty = m_bCreated && m_nMode == LOG_MODE_WRITE && ::fstat(m_nFd, &st) == 0 && st.st_size == 0;
    // Linux releases the descriptor even when close reports an error, so the
    // file is never left open here.
    ::close(m_nFd);
    m_nFd = -1;
    m_bCreated = false;
    if (empty)
        ::unlink(NativePath(m_szPath).c_str());
}

void CSettingLog::Init(int mode, const tagSETTINGLOG* header)
{
    std::lock_guard lock(m_mutex);
    if (m_bInit)
        return;
    m_bInit = true;
    m_nMode = mode;
    if (header)
        m_header = *header;
}

int CSettingLog::Open(const char* path, int limitMB)
{
    std::lock_guard lock(m_mutex);
    if (m_bOpen || (m_nMode != LOG_MODE_WRITE && m_nMode != LOG_MODE_READ))
        return 0;
    int failed = m_nMode == LOG_MODE_WRITE ? -1 : -2;
    // A path cut to fit would name another file.
    if (!path || !*path || std::strlen(path) >= sizeof(m_szPath))
        return failed;
    std::strcpy(m_szPath, path);
    m_nLimitMB = limitMB;

    if (m_nMode == LOG_MODE_READ) {
        m_nFd = ::open(NativePath(m_szPath).c_str(), O_RDONLY | O_CLOEXEC);
        if (m_nFd < 0)
            return -2;
        m_bOpen = true;
        return 2;
    }
    if (OpenForWriting() < 0)
        return -1;

    char drive[_MAX_DRIVE];
    char dir[_MAX_DIR];
    char fname[_MAX_FNAME];
    char ext[_MAX_EXT];
    _splitpath(m_szPath, drive, dir, fname, ext);
    CopyCut(m_szFileName, std::string(fname) + ext);
    CopyCut(m_szFolder, std::string(drive) + dir);
    return 1;
}

int CSettingLog::OpenForWriting()
{
    // Appending puts every record at the end even when another object or
    // program writes to the same journal.
    const std::string path = NativePath(m_szPath);
    m_nFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    m_bCreated = false;
    if (m_nFd < 0 && errno == ENOENT) {
        m_nFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        m_bCreated = m_nFd >= 0;
        if (m_nFd < 0 && errno == EEXIST)  // another writer made it meanwhile
            m_nFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (m_nFd < 0)
        return -1;
    m_bOpen = true;
    return 1;
}

int CSettingLog::Write(const tagSETTINGLOG& record)
{
    std::lock_guard lock(m_mutex);
    tagSETTINGLOG entry = record;

    if (GetFreeDiskMB() <= journal::MIN_FREE_MB)
        return -2;
    if (!m_bOpen)
        return 0;

    struct stat st {};
    if (::fstat(m_nFd, &st) != 0)
        return -3;
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t limit = static_cast<std::uint64_t>(m_nLimitMB > 0 ? m_nLimitMB : 0) * kMB;
    if (length > limit) {
        if (Rollover() <= 0)
            return -1;
    }

    // Header and entry go out in one piece, so a reader or another writer
    // never sees one without the other.
    std::uint8_t buffer[2 * SETTINGLOG_SIZE];
    std::size_t size = 0;
    if (length == 0) {
        SETTINGLOGBYTES header = SettingLogToBytes(m_header);
        std::memcpy(buffer, header.data(), SETTINGLOG_SIZE);
        size = SETTINGLOG_SIZE;
    }
    SETTINGLOGBYTES bytes = SettingLogToBytes(entry);
    std::memcpy(buffer + size, bytes.data(), SETTINGLOG_SIZE);
    size += SETTINGLOG_SIZE;

    struct stat before {};
    bool haveBefore = ::fstat(m_nFd, &before) == 0;
    if (!journal::WriteAll(m_nFd, buffer, size)) {
        // A record cut short would shift every later record: take it back.
        if (haveBefore)
            (void)::ftruncate(m_nFd, before.st_size);
        return -3;
    }
    return 1;
}

int CSettingLog::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_bOpen)
        return 0;
    CloseFile();
    m_bOpen = false;
    return m_nMode == LOG_MODE_READ ? 2 : 1;
}

int CSettingLog::GetFreeDiskMB()
{
    return journal::FreeDiskMB(m_fnFreeSpace, m_szFolder);
}

int CSettingLog::Rollover()
{
    std::lock_guard lock(m_mutex);
    if (m_bOpen) {
        ::close(m_nFd);
        m_nFd = -1;
        m_bOpen = false;
    }

    const std::string stamp = journal::RolloverStamp();

    std::string base = m_szFileName;
    if (std::size_t dot = base.find('.'); dot != std::string::npos)
        base.erase(dot);

    // The journal keeps one backup: the older ones go first.
    std::string pattern = std::string(m_szFolder) + base + "*.bak";
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((std::string(m_szFolder) + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }

    std::string backup = std::string(m_szFolder) + base + stamp + ".bak";
    if (!MoveFileA(m_szPath, backup.c_str()))
        return -2;
    return OpenForWriting() < 0 ? -1 : 1;
}

void CSettingLog::SetFreeSpaceFunction(FreeSpaceFunction function)
{
    std::lock_guard lock(m_mutex);
    m_fnFreeSpace = function ? std::move(function) : FreeSpaceFunction(journal::QueryDriveFreeSpace);
}
