/*
 * Appends fixed-size records to a journal file and, once the file has outgrown its limit, renames
 * it to a time-stamped backup and starts a new one. Open remembers folder, name and limit; Append
 * tests free space, then size, then writes; Rollover reuses the remembered names. These calls run
 * under one mutex, and a descriptor of -1 means closed.
 */
#include "engine/EventLog.h"

#include "Paths.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsStampChar(char c, std::size_t i)
{
    return i == 8 ? c == ' ' : (c >= '0' && c <= '9');
}

// base + "yyyymmdd hhmmss" + ".bak", exactly.
bool IsBackupOf(const std::string& name, const std::string& base)
{
    // The stamp has 15 characters and ".bak" 4, so for the base "NET_a" just names of 24
    // characters can match.
    if (name.size() != base.size() + 15 + 4 || name.compare(0, base.size(), base) != 0)
        return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (!IsStampChar(name[base.size() + i], i))
            return false;
    return name.compare(base.size() + 15, 4, ".bak") == 0;
}

} // namespace

std::string JournalFileName(const char* profileName)
{
    std::string name = profileName ? profileName : "";
    for (char& c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged; as signed values they would compare below 0x20 and be
        // replaced.
        if (b < 0x20 || b == 0x7F || std::strchr("<>:\"/\\|?*", c))
            c = '_';
    }
    return "NET_" + name + ".log";
}

CEventLog::CEventLog() : m_fnFreeSpace(journal::QueryDriveFreeSpace) {}

CEventLog::~CEventLog()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

void CEventLog::SetFreeSpaceFunction(journal::FreeSpaceFunction function)
{
    std::lock_guard lock(m_mutex);
    m_fnFreeSpace = function ? std::move(function) : journal::FreeSpaceFunction(journal::QueryDriveFreeSpace);
}

int CEventLog::Open(const char* folder, const char* fileName, int limitMB)
{
    std::lock_guard lock(m_mutex);
    std::string dir = folder ? folder : "";
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/'))
        dir += '\\';
    // The limit is taken even from a call that finds the journal open; folder and name then stay
    // as they were.
    m_nLimitMB = limitMB;
    if (m_nFd >= 0)
        return 0;
    m_strFolder = dir;
    m_strFileName = fileName ? fileName : "";
    m_strFullName = dir + m_strFileName;
    return OpenFile() > 0 ? 1 : -1;
}

int CEventLog::OpenFile()
{
    if (m_strFileName.empty())
        return -1;
    m_nFd = ::open(win::NativePath(m_strFullName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return m_nFd >= 0 ? 1 : -1;
}

int CEventLog::Append(const EventRecord& record)
{
    std::lock_guard lock(m_mutex);
    if (journal::FreeDiskMB(m_fnFreeSpace, m_strFolder) <= journal::MIN_FREE_MB)
        return -2;
    // The size is tested before the write, so a file may end up to one record over the limit. With
    // a limit of 1, 2,596 records make 1,048,784 bytes, and the next append rolls over. A limit of
    // 0 or less rolls over any file that is not empty.
    if (m_nFd >= 0) {
        struct stat st{};
        if (::fstat(m_nFd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) >
                static_cast<std::uint64_t>(m_nLimitMB > 0 ? m_nLimitMB : 0) * 1048576u) {
            if (Rollover() <= 0)
                return -1;
        }
    }
    if (m_nFd < 0)
        return 0;
    const EVENTRECORDBYTES bytes = EventRecordToBytes(record);
    struct stat before{};
    const bool haveBefore = ::fstat(m_nFd, &before) == 0;
    if (!journal::WriteAll(m_nFd, bytes.data(), bytes.size())) {
        // A record cut short would shift every later one: take it back.
        if (haveBefore)
            (void)::ftruncate(m_nFd, before.st_size);
        return -3;
    }
    return 1;
}

int CEventLog::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_nFd < 0)
        return 0;
    ::close(m_nFd);
    m_nFd = -1;
    return 1;
}

int CEventLog::Rollover()
{
    if (m_nFd >= 0) {
        ::close(m_nFd);
        // An open descriptor follows the file through the rename, and OpenFile overwrites m_nFd,
        // so the old one has to be closed first.
        m_nFd = -1;
    }
    const std::string stamp = journal::RolloverStamp();
    // The base drops only the last extension, so the journal of a profile
    // named "a.b" never touches the backups of a profile named "a".
    std::string base = m_strFileName;
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);

    const std::string nativeFolder = win::NativePath(m_strFolder);
    std::error_code ec;
    // Earlier backups are deleted before the rename, which keeps a single generation.
    for (const auto& entry : std::filesystem::directory_iterator(nativeFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsBackupOf(name, base) && entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
    }
    const std::string backup = nativeFolder + "/" + base + stamp + ".bak";
    // After a failed rename the journal stays closed until Open is called again.
    if (::rename(win::NativePath(m_strFullName).c_str(), backup.c_str()) != 0)
        return -2;
    return OpenFile() > 0 ? 1 : -1;
}
