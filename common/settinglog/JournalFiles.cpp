/*
 * Small helpers for journal files that measure free space, make a time stamp and write a whole
 * buffer, reporting failure through their results.
 */
#include "settinglog/JournalFiles.h"

#include "Paths.h"
#include "System.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace journal {

namespace {
constexpr std::uint64_t kMB = 1048576;
}

bool QueryDriveFreeSpace(const std::string& folder, std::uint64_t& totalFreeBytes)
{
    win::ULARGE_INTEGER totalFree{};
    if (!win::GetDiskFreeSpaceExA(folder.empty() ? nullptr : folder.c_str(), nullptr, nullptr, &totalFree))
        return false;
    totalFreeBytes = totalFree.QuadPart;
    return true;
}

int FreeDiskMB(const FreeSpaceFunction& query, const std::string& folder)
{
    std::uint64_t bytes = 0;
    // A failed query counts as a full drive, so the check against MIN_FREE_MB stops writing.
    if (!query || !query(folder, bytes))
        return 0;
    // Half a megabyte is added before dividing: 1.5 MB gives 2, and 100.4 MB gives 100, which
    // still counts as too little.
    const std::uint64_t mb = (bytes + kMB / 2) / kMB;
    return mb > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(mb);
}

std::string RolloverStamp()
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04u%02u%02u %02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return stamp;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Treated as an error, since retrying a write that makes no progress could loop forever.
        if (n == 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace journal
