/*
 * Turns native paths below the data root's drives folder into drive-letter form and picks the
 * folder a dialog starts in. Both tests of a drive path look at the text alone, while
 * DialogStartFolder asks the file system.
 */
#include "WindowsPath.h"

#include "Paths.h"

#include <cctype>
#include <filesystem>

std::string WindowsPathOf(const std::string& nativePath)
{
    const std::string drives = win::DataPath("drives/");
    if (nativePath.size() > drives.size() && nativePath.compare(0, drives.size(), drives) == 0) {
        const char letter = nativePath[drives.size()];
        const std::size_t rest = drives.size() + 1;
        // The letter has to be a whole folder name: below the drives folder "c/clips/a" gives
        // "C:\clips\a", but "cd/a" stays native because 'd' follows instead of '/'.
        if (std::isalpha(static_cast<unsigned char>(letter)) && (nativePath.size() == rest || nativePath[rest] == '/')) {
            std::string out;
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            out += ":\\";
            std::string tail = nativePath.size() > rest ? nativePath.substr(rest + 1) : std::string();
            for (char& c : tail)
                if (c == '/')
                    c = '\\';
            // The drive's own backslash sits in out, so a bare drive still ends as "C:\" while
            // "c/clips/" becomes "C:\clips".
            while (!tail.empty() && tail.back() == '\\')
                tail.pop_back();
            return out + tail;
        }
    }
    return nativePath;
}

bool IsDrivePath(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path.size() == 2 || path[2] == '\\');
}

std::string DialogStartFolder(const std::string& stored)
{
    if (!stored.empty()) {
        std::error_code error;
        std::filesystem::path place(win::NativePath(stored));
        // A stored file name falls back one level, to its parent; the error argument keeps a
        // failed lookup from throwing.
        if (!std::filesystem::is_directory(place, error))
            place = place.parent_path();
        if (!place.empty() && place.is_absolute() && std::filesystem::is_directory(place, error))
            return place.string();
    }
    const std::string drive = win::DriveRoot('c');
    win::EnsureDirectory(drive);
    return drive;
}

std::string WithTrailingSeparator(const std::string& folder)
{
    if (folder.empty())
        return folder;
    const bool windows = folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':';
    const char separator = windows ? '\\' : '/';
    if (folder.back() == separator)
        return folder;
    return folder + separator;
}
