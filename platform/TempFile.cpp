/*
 * Creates a uniquely named empty file beside a target and later renames it over that target, so a
 * reader finds either the old file or the finished new one.
 */
#include "TempFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

std::string MakeTemporaryBeside(const std::string& nativePath, const char* prefix)
{
    const std::string::size_type slash = nativePath.find_last_of('/');
    // Without a slash the current folder is used: "a.bin" with prefix "t" gives the pattern
    // "./tXXXXXX".
    std::string pattern = (slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash)) + "/" +
                          prefix + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

bool PublishTemporary(const std::string& temporary, const std::string& nativePath)
{
    // mkstemp creates files for the owner only; these are ordinary files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
    if (::rename(temporary.c_str(), nativePath.c_str()) == 0)
        return true;
    // unlink may change errno, so the rename's error is saved and restored for the caller.
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

} // namespace win
