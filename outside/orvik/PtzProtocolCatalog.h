#pragma once

// The fixed part of the PTZ protocol library: which protocols exist, the
// value counts of their numbered settings, and which call presets.

#include <array>
#include <string>

namespace orvik {

inline constexpr int kItemKinds = 3;
inline constexpr int kCameras = 32;

struct tagPROTOCOL {
    const char* pszName;
    std::array<int, kItemKinds> nItemCounts;  // 0: the protocol has no such setting
    bool bPresets;                            // presets 1..999
};

// Number of protocols in the catalogue.
int ProtocolCount();
// The protocol, or null outside 0..ProtocolCount() - 1.
const tagPROTOCOL* Protocol(int index);
// "<folder>/Orvik.ini", the folder being the data root when empty.
std::string CatalogFile(const std::string& folder);

} // namespace orvik
