/*
 * Hands out parsed files from a map keyed by path, and goes back to disk when a file's stat data
 * has changed or is too recent to rely on. Get stats the file, looks for a matching entry, reads
 * and parses if needed, and ends in Store; Put takes content the caller has already parsed down
 * the same last step. One mutex guards the map and the use clock. It is not held while files are
 * read or parsed, so two threads may parse the same file at once, and the later Store wins.
 */
#include "ProfileCache.h"

#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace win::internal {

namespace {

std::atomic<std::uint64_t> g_nParses{0};

// Longer than the coarsest file-time step of the file systems a drive may sit
// on (FAT keeps two seconds).
constexpr std::int64_t kRacyWindowNs = 2'100'000'000;

// A handful of INI files per program; more than this are old skins and pages.
constexpr size_t kMaxEntries = 64;

std::int64_t NowNs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t Ns(const struct timespec& ts)
{
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::shared_ptr<const CIniFile> Parse(std::string bytes)
{
    g_nParses.fetch_add(1, std::memory_order_relaxed);
    return std::make_shared<const CIniFile>(std::move(bytes));
}

} // namespace

CProfileCache& CProfileCache::Instance()
{
    static CProfileCache cache;
    return cache;
}

std::uint64_t CProfileCache::ParseCount()
{
    return g_nParses.load(std::memory_order_relaxed);
}

bool CProfileCache::Identify(const std::string& path, tagIDENTITY& identity, int& error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file or parent folder is an ordinary answer, not a failure, so it gives false
        // with error 0.
        error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return false;
    }
    identity.nDev = st.st_dev;
    identity.nIno = st.st_ino;
    identity.nSize = st.st_size;
    identity.nMtimeNs = Ns(st.st_mtim);
    identity.nCtimeNs = Ns(st.st_ctim);
    error = 0;
    return true;
}

// Both times must be more than 2.1 s before the read began: a file changed 2 s earlier is not
// trusted, one changed 3 s earlier is. The change time is tested too because a program can set the
// modification time back. Times in the future fail as well.
bool CProfileCache::IsTrusted(const tagIDENTITY& identity, std::int64_t readStartNs)
{
    // A later write lands at least one file-time step after the times seen here.
    return identity.nMtimeNs < readStartNs - kRacyWindowNs && identity.nCtimeNs < readStartNs - kRacyWindowNs;
}

std::shared_ptr<const CIniFile> CProfileCache::Get(const std::string& nativePath, int& error)
{
    // Clock first, then stat, then read. If the file changes after the stat, the entry carries the
    // older identity, and the next call sees a mismatch and reads again.
    std::int64_t readStart = NowNs();
    tagIDENTITY identity;
    if (!Identify(nativePath, identity, error)) {
        Forget(nativePath);
        return nullptr;
    }

    std::shared_ptr<const CIniFile> known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(nativePath);
        if (it != m_entries.end() && it->second.identity == identity) {
            it->second.nLastUse = ++m_nUseClock;
            if (it->second.bTrusted)
                return it->second.file;
            // Same identity but too recent: keep the old parse to compare against the bytes, which
            // saves the parse though not the read.
            known = it->second.file;
        }
    }

    std::string bytes;
    if (!ReadWholeFile(nativePath, bytes)) {
        // The file may vanish between stat and read, which again counts as absent. EIO stands in
        // when errno is 0, so that a failed read is not taken for a missing file.
        error = errno == ENOENT ? 0 : (errno ? errno : EIO);
        Forget(nativePath);
        return nullptr;
    }
    tagENTRY entry;
    entry.identity = identity;
    entry.bTrusted = IsTrusted(identity, readStart);
    // Trust is worked out afresh here. A file written at 10 s and read at 11 s is untrusted; a
    // read at 13 s finds equal bytes, keeps the same object and marks it trusted.
    entry.file = (known && known->Bytes() == bytes) ? known : Parse(std::move(bytes));
    std::shared_ptr<const CIniFile> result = entry.file;
    Store(nativePath, std::move(entry));
    return result;
}

void CProfileCache::Put(const std::string& nativePath, std::shared_ptr<const CIniFile> file)
{
    std::int64_t now = NowNs();
    tagENTRY entry;
    int error = 0;
    if (!Identify(nativePath, entry.identity, error)) {
        Forget(nativePath);
        return;
    }
    entry.file = std::move(file);
    entry.bTrusted = IsTrusted(entry.identity, now);
    Store(nativePath, std::move(entry));
}

void CProfileCache::Store(const std::string& path, tagENTRY entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry.nLastUse = ++m_nUseClock;
    // Replacing a known path needs no room, so only a new path evicts. The scan covers the whole
    // map, and callers still holding the evicted file keep it alive through their shared pointer.
    if (m_entries.size() >= kMaxEntries && m_entries.find(path) == m_entries.end()) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.nLastUse < oldest->second.nLastUse)
                oldest = it;
        }
        m_entries.erase(oldest);
    }
    m_entries[path] = std::move(entry);
}

void CProfileCache::Forget(const std::string& nativePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(nativePath);
}

} // namespace win::internal
