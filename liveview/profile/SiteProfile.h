#pragma once

// A live-view profile in memory: the recorder sites of one operator's login,
// the 36 screen positions and the display, storage and IP-server options.
// The registry image of a profile belongs to CProfileStore; these records
// are the shape every window of the client works with.

#include "WinTypes.h"

#include <cstdint>

inline constexpr int LIVE_POSITIONS = 36;
inline constexpr int LIVE_CAMERAS = 32;
inline constexpr int LIVE_CHANNELS = 1152;

struct SiteRecord {
    std::uint16_t siteIndex = 0;
    char Key[20] = {};
    char Address[50] = {};
    char resolvedAddress[50] = {}; // filled before a program is started for the site; never stored
    std::uint8_t Method = 0;       // 0 direct, 1 dial-up, 2 address from the IP server
    std::int32_t Port1 = 0, Port2 = 0, Port3 = 0, Port4 = 0, Port5 = 0, Port6 = 0, Port7 = 0;
    char RasUser[20] = {};
    char RasPassword[20] = {};
    char siteUser[20] = {};
    char sitePassword[20] = {};
};

struct PositionRecord {
    char SiteKey[20] = {};
    std::int16_t siteIndex = -1;
    std::uint16_t CameraCount = 0; // 0 empty, 1 one camera, 2..31 a cycled list, 32 all cameras
    std::uint8_t cameras[LIVE_CAMERAS] = {};
    // The channel entry serving each camera slot. Sixteen bits wide: the
    // engine's table has more entries than a byte can name.
    std::uint16_t channels[LIVE_CAMERAS] = {};
    std::int32_t switching = 0;
    std::int32_t switchCursor = 0;
};

struct GeneralBlock {
    std::uint8_t Split = 4;
    std::int32_t Switching = 1000;
    std::uint16_t Caption = 1;
    char AviPath[260] = {};
    char LogPath[260] = {};
    std::int32_t LogSize = 5;
    std::int32_t EventMute = 0;
    std::int32_t AutoHideTask = 0;
};

struct IpServerBlock {
    char ipServerAddress[50] = {};
    char ipServerCode[20] = {};
    std::int32_t NotifyInterval = 0;
};

struct SiteProfile {
    std::int16_t profileIndex = 0; // -1: built from the command line
    char profileName[20] = {};
    char profilePassword[20] = {};
    std::uint16_t SiteCount = 0;
    SiteRecord* sites = nullptr; // owned; freed by FreeProfileSites
    std::int32_t Connection = 0; // 0 single-site, 1 multi-site
    char SingleSite[20] = {};
    std::int16_t singleSiteIndex = -1;
    PositionRecord positions[LIVE_POSITIONS];
    GeneralBlock general;
    std::int32_t UseIPServer = 0;
    IpServerBlock ipServer;
    std::uint8_t OneSplit = 2;
    std::int32_t FrameCount = 0;
    std::uint16_t securityCode = 0;
};

// One library channel: one (site, camera) pair and the positions showing it.
struct ChannelEntry {
    std::uint16_t site = 0;
    std::uint16_t camera = 0;
    int posCount = 0;
    std::int16_t pos[LIVE_POSITIONS] = {};
    int ready = 0;
    int videoLoss = 0;
    int restart = 0;
};

// Frees the profile's sites; the profile keeps no dangling pointer.
void FreeProfileSites(SiteProfile* profile);

// Clears a profile to its zero state (sites freed first).
void ClearProfile(SiteProfile* profile);

// The first entry below n with that site and camera that is ready; -1 none.
int FindChannelEntry(const ChannelEntry* table, int n, int site, int camera);

// Copies a text into a fixed field, cut to the field less one byte without
// splitting a UTF-8 character, always terminated.
void CopyField(char* field, std::size_t size, const char* text);
template <std::size_t N>
void CopyField(char (&field)[N], const char* text)
{
    CopyField(field, N, text);
}
