/*
 * Opens listening and connecting Unix-domain stream sockets by file path. Both directions build
 * their address through MakeAddress, which may leave a folder descriptor open; that descriptor
 * must stay open until bind or connect has used the address, and is closed by the caller
 * afterwards. Connection failures are sorted by errno into statuses, so a caller can tell an
 * absent listener from a busy one.
 */
#include "LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace win::internal {

namespace {

// Builds the address; `dirFd` receives a descriptor to close afterwards when
// the path had to go through the folder's descriptor.
bool MakeAddress(const std::string& path, sockaddr_un& addr, int& dirFd)
{
    dirFd = -1;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::string target = path;
    // sun_path holds 108 bytes on Linux, so a path of 107 characters goes in directly with its
    // terminating zero from the memset. A longer one becomes, with descriptor 7,
    // "/proc/self/fd/7/name".
    if (target.size() >= sizeof(addr.sun_path)) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        // O_PATH is enough because the descriptor only serves to resolve the name; it needs no
        // read permission on the folder.
        dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return false;
        target = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
        if (target.size() >= sizeof(addr.sun_path)) {
            ::close(dirFd);
            dirFd = -1;
            return false;
        }
    }
    std::memcpy(addr.sun_path, target.data(), target.size());
    return true;
}

} // namespace

bool SetNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int ListenLocal(const std::string& path, int backlog)
{
    sockaddr_un addr {};
    int dirFd = -1;
    if (!MakeAddress(path, addr, dirFd))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        ::unlink(path.c_str());
        // The mode is narrowed before listen, and connections are refused until then, so nobody
        // gets in while the socket file still has its default mode.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::chmod(path.c_str(), 0600) != 0
            || ::listen(fd, backlog) != 0) {
            ::close(fd);
            ::unlink(path.c_str());
            fd = -1;
        }
    }
    if (dirFd >= 0)
        ::close(dirFd);
    return fd;
}

int ConnectLocal(const std::string& path, int timeoutMs, EConnect& status)
{
    status = EConnect::Failed;
    sockaddr_un addr {};
    int dirFd = -1;
    if (!MakeAddress(path, addr, dirFd))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // A blocking connect waits for room in the listener's backlog at most
        // this long.
        timeval tv {};
        tv.tv_sec = timeoutMs / 1000;
        tv.tv_usec = (timeoutMs % 1000) * 1000;
        // An all-zero timeval would mean waiting without limit, so a timeout of 0 becomes 1 ms.
        // For comparison, 1500 ms gives 1 s and 500000 µs.
        if (timeoutMs <= 0)
            tv.tv_usec = 1000;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        int rc;
        do {
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        } while (rc != 0 && errno == EINTR);
        // Made non-blocking only now, since the send timeout applies to a blocking connect.
        if (rc == 0 && SetNonBlocking(fd)) {
            status = EConnect::Connected;
        } else {
            // Saved before close can overwrite it. EAGAIN is what a Unix-domain connect reports
            // when the backlog stayed full for the whole timeout.
            int err = errno;
            if (rc != 0 && (err == ECONNREFUSED || err == ENOENT))
                status = EConnect::NobodyListens;
            else if (rc != 0 && (err == EAGAIN || err == ETIMEDOUT || err == EINPROGRESS))
                status = EConnect::Busy;
            ::close(fd);
            fd = -1;
        }
    }
    if (dirFd >= 0)
        ::close(dirFd);
    return fd;
}

bool IsPeerSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof(cred);
    // The kernel records these credentials itself, so the peer does not get to state its own user
    // id.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

} // namespace win::internal
