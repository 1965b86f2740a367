#pragma once

// Files that are written piece by piece and must appear whole or not at all
// (stills, exported clips): they grow under a temporary name in the target's
// own folder, so the final rename never crosses file systems.

#include <string>

namespace win {

// Creates an empty "<folder of nativePath>/<prefix>XXXXXX" and returns its
// path; empty (errno set) when the folder cannot take it.
std::string MakeTemporaryBeside(const std::string& nativePath, const char* prefix);

// Gives the finished temporary file the usual permissions and the final name
// (replacing a file there). On failure the temporary file is removed and
// false returned (errno set).
bool PublishTemporary(const std::string& temporary, const std::string& nativePath);

} // namespace win
