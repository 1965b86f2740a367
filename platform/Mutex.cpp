#include "Mutex.h"

#include "Paths.h"
#include "internal/Ascii.h"
#include "internal/KernelObject.h"

#include <QCryptographicHash>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A named mutex is a lock file run/mutex/<name>.lock below the data root.
// Every holder keeps its own descriptor of the file with a shared flock on
// it, so the kernel drops a holder the moment its process ends, crash
// included. Whether others hold the name is tested with a non-blocking
// exclusive lock: it succeeds only when no other descriptor holds a lock.
// Creating and closing are serialised by an exclusive lock on
// run/mutex/.guard, which makes the test-then-share step atomic against
// other creators and lets the last holder remove the file safely.

namespace win {

namespace {

std::string MutexFolder()
{
    return DataPath("run/mutex");
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return false;
}

// Windows names may hold any byte (a full program path with '\' and ':' is
// common); the file name keeps the harmless characters, escapes the rest, and
// turns very long names into a prefix plus a digest.
std::string FileNameFor(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || (c == '.' && !out.empty());
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            internal::AppendHexByte(out, c);
        }
    }
    if (out.size() > 200) {
        QByteArray digest = QCryptographicHash::hash(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
            QCryptographicHash::Sha256).toHex();
        out = out.substr(0, 120) + '~' + digest.toStdString();
    }
    return out + ".lock";
}

bool Flock(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Holds the exclusive guard lock for its lifetime.
class CGuard {
public:
    explicit CGuard(const std::string& folder)
    {
        std::string path = folder + "/.guard";
        m_nFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_nFd >= 0 && !Flock(m_nFd, LOCK_EX)) {
            ::close(m_nFd);
            m_nFd = -1;
        }
    }
    ~CGuard()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;
    bool IsHeld() const { return m_nFd >= 0; }

private:
    int m_nFd = -1;
};

class CNamedMutex : public internal::CKernelObject {
public:
    CNamedMutex(std::string folder, std::string path, int fd)
        : m_strFolder(std::move(folder)), m_strPath(std::move(path)), m_nFd(fd)
    {
    }

    ~CNamedMutex() override
    {
        if (m_nFd < 0)
            return;
        // The last holder removes the file, under the guard so that no
        // creator is between opening the file and locking it.
        CGuard guard(m_strFolder);
        if (guard.IsHeld() && ::flock(m_nFd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(m_strPath.c_str());
        ::close(m_nFd);
    }

    void TakeOwnership()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_owner = std::this_thread::get_id();
        m_nOwnCount = 1;
    }

    bool Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nOwnCount == 0 || m_owner != std::this_thread::get_id())
            return false;
        if (--m_nOwnCount == 0)
            m_owner = std::thread::id();
        return true;
    }

private:
    std::string m_strFolder;
    std::string m_strPath;
    int m_nFd;
    std::mutex m_mutex;
    std::thread::id m_owner;
    int m_nOwnCount = 0;
};

} // namespace

HANDLE CreateMutexA(void*, BOOL initialOwner, LPCSTR name)
{
    if (!name || !*name) {
        auto mutex = std::make_shared<CNamedMutex>(std::string(), std::string(), -1);
        if (initialOwner)
            mutex->TakeOwnership();
        SetLastError(0);
        return internal::InsertHandle(mutex);
    }

    std::string folder = MutexFolder();
    if (!EnsureDirectory(DataPath("run")) || !EnsurePrivateFolder(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string path = folder + "/" + FileNameFor(name);

    bool existed = false;
    int fd = -1;
    {
        CGuard guard(folder);
        if (!guard.IsHeld()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                ::close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            existed = true;
        }
        // Exclusive locks are only ever taken under the guard we hold, so
        // the shared lock cannot be refused here.
        if (!Flock(fd, LOCK_SH | LOCK_NB)) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }

    auto mutex = std::make_shared<CNamedMutex>(folder, path, fd);
    if (initialOwner && !existed)
        mutex->TakeOwnership();
    HANDLE h = internal::InsertHandle(mutex);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = internal::LookupHandleAs<CNamedMutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!internal::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // namespace win
