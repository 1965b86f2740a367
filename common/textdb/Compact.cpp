/*
 * Rewrites an SQLite file without its unused space, either into a second file or over the
 * original. The in-place route settles the write-ahead log, has CompactAccessDatabase write a copy
 * beside the database, settles both files, syncs the copy and renames it over the old name. The
 * order matters: the old file keeps its name until a complete, synced copy is ready to replace it.
 */
#include "textdb/Compact.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textdb {
namespace {

bool SetWalMode(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    const bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

bool SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes a rename in this folder durable. "db" gives ".", "/db" gives "/" and "/a/db" gives "/a".
// Failure is ignored because the rename has already happened.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Opens and closes the database read-write. The last connection to close
// folds the write-ahead log back into the file and removes it, so a log that
// remains afterwards means another connection still has the database open.
bool Settle(const std::string& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok && !Exists(path + "-wal") && !Exists(path + "-journal");
}

} // namespace

long GetJetEngineType(const char* path)
{
    if (!path)
        return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char header[20] = {};
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    // The 16 compared bytes are the 15 visible characters plus the terminating zero, which belongs
    // to the file signature.
    if (got != ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return 0;
    // Bytes 18 and 19: the write and read format versions.
    if (header[18] == 2 && header[19] == 2)
        return 2;
    if (header[18] == 1 && header[19] == 1)
        return 1;
    return 0;
}

bool CompactAccessDatabase(const char* source, const char* destination)
{
    if (!source || !destination)
        return false;
    std::remove(destination);
    // A 0 here does not stop the compaction; SQLite decides below whether it can read the source.
    // Only 2 leads to an extra step on the copy.
    const long engine = GetJetEngineType(source);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(source, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) == SQLITE_OK;
    if (ok) {
        // Binding the path as a value means quotes in a file name need no escaping.
        sqlite3_bind_text(stmt, 1, destination, -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (ok && engine == 2)
        ok = SetWalMode(destination) && GetJetEngineType(destination) == 2;
    if (!ok)
        std::remove(destination);
    return ok;
}

bool CompactDatabaseInPlace(const std::string& path, std::string& error)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the database file does not exist";
        return false;
    }
    if (GetJetEngineType(path.c_str()) == 0) {
        error = "the file is no database";
        return false;
    }
    if (!Settle(path)) {
        error = "the database is in use";
        return false;
    }
    // The copy's name is reserved first so no other file can take it.
    std::string temp = path + ".compact-XXXXXX";
    // mkstemp writes the final name into temp itself. Staying in the same folder keeps both names
    // on one file system, which rename needs.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::string("no temporary file beside the database: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    auto cleanup = [&] {
        std::remove(temp.c_str());
        std::remove((temp + "-wal").c_str());
        std::remove((temp + "-shm").c_str());
        std::remove((temp + "-journal").c_str());
    };
    if (!CompactAccessDatabase(path.c_str(), temp.c_str())) {
        cleanup();
        error = "the database could not be compacted";
        return false;
    }
    // No log may remain beside either file: one beside the old name would be
    // replayed into the new file. The read-only compaction leaves an empty
    // one behind, which the settling connection removes.
    if (!Settle(path) || !Settle(temp) || Exists(temp + "-shm") || Exists(path + "-shm")) {
        cleanup();
        error = "the database is in use";
        return false;
    }
    // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644. The sync
    // comes before the rename so that a crash cannot leave the name on unwritten data.
    if (::chmod(temp.c_str(), st.st_mode & 07777) != 0 || !SyncFile(temp)) {
        cleanup();
        error = "the compacted copy could not be written";
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // The reason is taken before cleanup, whose own calls may overwrite errno.
        error = std::string("the compacted copy could not replace the database: ") + std::strerror(errno);
        cleanup();
        return false;
    }
    SyncFolderOf(path);
    return true;
}

} // namespace textdb
