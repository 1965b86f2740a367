#pragma once

// Paths as the suite's Windows-born files and texts show them: a folder below
// the data root's drives/<x>/ is "X:\...", anything else stays native.

#include <string>

// The Windows form of a native path: below drives/<x>/ it becomes "X:\...",
// anything else stays native.
std::string WindowsPathOf(const std::string& nativePath);

// The folder with its trailing separator in its own form: a Windows path
// ("D:\Clips") gets '\', a native one '/'; a path that already ends in its
// separator ("D:\", "/") is kept.
std::string WithTrailingSeparator(const std::string& folder);
