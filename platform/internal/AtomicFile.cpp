#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::internal {

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode, bool durable)
{
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // A private mode is the writer's word that the file holds a secret: it is
    // applied whatever mode the old file had, so a copy that someone opened up
    // is closed again by the next save. Other files keep the mode of the file
    // being replaced (a person may have made an INI private on purpose).
    struct stat st {};
    const bool secret = (mode & 077) == 0;
    unsigned wanted = (!secret && ::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : mode;
    bool ok = ::fchmod(fd, wanted) == 0 && WriteAll(fd, bytes) && (!durable || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Read straight into the result, sized once from the file's length; a file
    // that grows meanwhile, or one that tells no length (/proc), still reads
    // to its end.
    struct stat st {};
    size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    out.clear();
    out.resize(size > 0 ? size + 1 : 4096);
    size_t got = 0;
    for (;;) {
        if (got == out.size())
            out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

CFileLock::CFileLock(const std::string& path)
{
    std::string lockPath = path + ".lock";
    m_nFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_nFd < 0)
        return;
    // flock locks belong to the open file description, so two threads of one
    // process using separate CFileLock objects exclude each other as well.
    while (::flock(m_nFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_nFd);
            m_nFd = -1;
            return;
        }
    }
}

CFileLock::~CFileLock()
{
    if (m_nFd >= 0) {
        ::flock(m_nFd, LOCK_UN);
        ::close(m_nFd);
    }
}

} // namespace win::internal
