#pragma once

// Paths as the suite's Windows-born files and texts show them: a folder below
// the data root's drives/<x>/ is "X:\...", anything else stays native.

#include <string>

// The Windows form of a native path: below drives/<x>/ it becomes "X:\...",
// anything else stays native.
std::string WindowsPathOf(const std::string& nativePath);

// Whether the path is in Windows form on a drive ("D:\Clips", "C:\"): what
// the suite's files store for a place below the data root's drives.
bool IsDrivePath(const std::string& path);

// The native folder a file or folder dialog opens in: the stored path's folder
// (the path itself when it is a folder; Windows or native form) when that
// exists, else drive C: of the data root, made when it is missing, as drive
// C: always exists on the recorder PC. Never the program's current folder.
std::string DialogStartFolder(const std::string& stored);

// The folder with its trailing separator in its own form: a Windows path
// ("D:\Clips") gets '\', a native one '/'; a path that already ends in its
// separator ("D:\", "/") is kept.
std::string WithTrailingSeparator(const std::string& folder);
