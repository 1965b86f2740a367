#pragma once

// Files that another program may read at any moment are replaced whole: the
// new content goes to a temporary file in the same folder, is flushed, and is
// renamed over the old one. Writers of one file serialise on an advisory lock
// held on a companion "<file>.lock".

#include <string>
#include <string_view>

namespace win::internal {

// Replaces the file with the bytes; false (old file untouched) on any failure.
// `mode` applies to a newly created file; a replaced file keeps its mode,
// except that a private `mode` (0600 for files that hold secrets) is applied
// to every write.
// The rename alone keeps readers from ever seeing a half-written file; a
// durable write also waits for the bytes to reach the disk, which costs
// milliseconds and is kept for explicit flushes (a settings save writes the
// file once per key, as Windows does).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                     bool durable = false);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& out);

// An exclusive advisory lock on "<path>.lock", held for the object's lifetime.
// Locks of the same path within one process nest correctly across threads.
class CFileLock {
public:
    explicit CFileLock(const std::string& path);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool IsLocked() const { return m_nFd >= 0; }

private:
    int m_nFd = -1;
};

} // namespace win::internal
