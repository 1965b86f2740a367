#pragma once

// Profiles the live-view tests share.

#include "profile/ProfileStore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace livetest {

// One site, single-site mode: position k shows camera k.
inline void MakeSingleSite(SiteProfile& p, const char* address = "127.0.0.1", int port = 3000)
{
    CProfileStore store;
    store.MakeCommandLineProfile(&p, "op", address, "admin", "pw", port, 3001, 8800, 3003, 3007);
}

// Multi-site: `sites` sites named S0, S1 ...; positions filled by the caller.
inline void MakeMultiSite(SiteProfile& p, int sites)
{
    ClearProfile(&p);
    p.profileIndex = 0;
    CopyField(p.profileName, "ops");
    p.Connection = 1;
    p.SiteCount = static_cast<std::uint16_t>(sites);
    p.sites = new SiteRecord[static_cast<std::size_t>(sites)]{};
    for (int i = 0; i < sites; ++i) {
        SiteRecord& s = p.sites[i];
        s.siteIndex = static_cast<std::uint16_t>(i);
        char key[20];
        std::snprintf(key, sizeof key, "S%d", i);
        CopyField(s.Key, key);
        CopyField(s.Address, "127.0.0.1");
        s.Port1 = 3000;
    }
    for (PositionRecord& pos : p.positions) {
        pos = PositionRecord{};
        pos.siteIndex = -1;
    }
    p.general.Split = 4;
    p.general.Caption = 1;
    p.general.Switching = 1000;
    p.OneSplit = 2;
}

inline void SetPosition(SiteProfile& p, int j, int site, std::initializer_list<int> cameras, bool cycling = false)
{
    PositionRecord& pos = p.positions[j];
    pos = PositionRecord{};
    pos.siteIndex = static_cast<std::int16_t>(site);
    CopyField(pos.SiteKey, p.sites[site].Key);
    std::memset(pos.cameras, 255, sizeof pos.cameras);
    int k = 0;
    for (int c : cameras)
        pos.cameras[k++] = static_cast<std::uint8_t>(c);
    pos.CameraCount = static_cast<std::uint16_t>(k);
    pos.switching = cycling ? 1 : 0;
}

// The path of a file in the folder (the last the listing gives), or empty:
// the folder a pane records its one clip into.
inline std::string FileIn(const std::string& folder)
{
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        path = entry.path().string();
    return path;
}

} // namespace livetest
