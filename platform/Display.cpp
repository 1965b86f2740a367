/*
 * Decides whether a window system can be reached before a program tries to open windows.
 * HasDisplay accepts an explicitly chosen Qt platform first, then probes the Wayland and X
 * displays named in the environment; RequireDisplay adds the error message for a program's main.
 * The probes look at local sockets only.
 */
#include "Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cstddef>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace win {

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Some X servers listen only on the abstract socket of the same name.
bool AbstractSocketAnswers(const std::string& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which takes one place in sun_path.
    if (name.size() + 1 > sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The exact length matters: in an abstract address trailing zero bytes would count as part of
    // the name.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return answers;
}

// ":N" or ":N.S" is this machine's display N, reached through its socket;
// "host:N" is another machine's, which only a connection could test.
bool XDisplayReachable(const std::string& display)
{
    // The last colon separates host and display, since a host may itself contain colons.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix" && host.find('/') == std::string::npos)
        return true;
    if (host.find('/') != std::string::npos)
        return Exists(host);  // a launcher's socket path given as the host
    std::string number = display.substr(colon + 1);
    // Drops the screen: ":10.0" gives "10" and so /tmp/.X11-unix/X10. Without a dot, find returns
    // npos and the whole text stays.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    return Exists(socketPath) || AbstractSocketAnswers(socketPath);
}

bool WaylandReachable(const std::string& name)
{
    // An absolute name is the socket path itself; any other is relative to XDG_RUNTIME_DIR and
    // unreachable when that is unset.
    if (!name.empty() && name.front() == '/')
        return Exists(name);
    const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR");
    return runtime && Exists(std::string(runtime) + "/" + name);
}

} // namespace

bool HasDisplay(int argc, char** argv)
{
    // A chosen platform may need no display at all, such as "offscreen", so nothing is probed.
    if (NonEmptyEnv("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        // The option counts only with an argument after it; a trailing "-platform" is ignored.
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) &&
            i + 1 < argc)
            return true;
    }
    if (const char* wayland = NonEmptyEnv("WAYLAND_DISPLAY"); wayland && WaylandReachable(wayland))
        return true;
    if (const char* display = NonEmptyEnv("DISPLAY"); display && XDisplayReachable(display))
        return true;
    return false;
}

bool RequireDisplay(const char* program, int argc, char** argv)
{
    if (HasDisplay(argc, argv))
        return true;
    std::fprintf(stderr, "%s: no display: set DISPLAY, or run under xvfb-run\n", program ? program : "ostrel");
    return false;
}

} // namespace win
