#pragma once

// Unix-domain stream sockets named by a path below the data root. Paths too
// long for a socket address are reached through the folder's descriptor
// (/proc/self/fd/N/name), so a deep data root still works.

#include <string>

namespace win::internal {

enum class EConnect {
    Connected,
    NobodyListens,  // no socket file, or nobody accepts on it: its owner has ended
    Busy,           // the listener did not take the connection in time
    Failed,
};

// A listening, close-on-exec socket at the path (an old file there is
// replaced); -1 on failure.
int ListenLocal(const std::string& path, int backlog);

// A connected, non-blocking socket, or -1 with the reason in `status`.
int ConnectLocal(const std::string& path, int timeoutMs, EConnect& status);

// True when the peer runs as the same user as this process.
bool IsPeerSameUser(int fd);

bool SetNonBlocking(int fd);

} // namespace win::internal
