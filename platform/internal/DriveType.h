#pragma once

// What kind of drive a folder lies on, from the mount table and the block
// devices behind it.

#include "WinTypes.h"

#include <string>

namespace win::internal {

// Where the mount table and the device tree are read from. Tests point them at
// a fake tree; empty strings restore /proc/self/mountinfo and /sys.
void SetMountSources(const std::string& mountInfoPath, const std::string& sysfsRoot);

// The DRIVE_* type of the file system holding an existing native folder;
// DRIVE_NO_ROOT_DIR when the folder cannot be reached.
UINT DriveTypeOfFolder(const std::string& nativeFolder);

} // namespace win::internal
