#pragma once

// What the suite's journals of fixed records share: the free-space rule, the
// roll-over stamp and whole writes. The settings program's change log and
// the live-view client's event journal both build on these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace journal {

// Total free bytes of the drive holding a folder (Windows path); false when
// it cannot be asked.
using FreeSpaceFunction = std::function<bool(const std::string& folder, std::uint64_t& totalFreeBytes)>;

// The drive query through the platform layer.
bool QueryDriveFreeSpace(const std::string& folder, std::uint64_t& totalFreeBytes);

// Free megabytes, rounded to the nearest; 0 when they cannot be asked.
int FreeDiskMB(const FreeSpaceFunction& query, const std::string& folder);

// Nothing is written while the drive has this many megabytes free or fewer.
inline constexpr int MIN_FREE_MB = 100;

// The local time as "yyyymmdd hhmmss" (15 characters), for backup names.
std::string RolloverStamp();

// Writes every byte (retrying short writes); false on an error.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);

} // namespace journal
