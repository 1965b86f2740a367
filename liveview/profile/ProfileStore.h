#pragma once

// The live-view client's site profiles. This part builds profiles in memory:
// the one a direct connection from the command line makes (never stored),
// and the engine's channel table from a profile's positions. The registry
// side (loading, saving, slots) lives in the same class.

#include "profile/SiteProfile.h"

#include <string>

class CProfileStore {
public:
    virtual ~CProfileStore() = default;

    // The registry keys of the store.
    static constexpr const char* ROOT_KEY = "SOFTWARE\\Tulvar\\";
    static constexpr const char* PROFILE_KEY = "SOFTWARE\\Tulvar\\Profile\\";

    // A single-site profile for a direct connection; index -1. Global paths,
    // log size, task-bar option, single-view size, statistics line and
    // security code come from the registry's global values. Returns 1.
    int MakeCommandLineProfile(SiteProfile* out, const char* name, const char* address, const char* user,
                               const char* password, int port1, int port2, int port3, int port4, int port7);

    // Gives each distinct (site, camera) pair of the profile one entry of the
    // cleared table and names, for every camera slot of every position, the
    // entry that serves it. Returns the number of entries made.
    int BuildChannelTable(SiteProfile* profile, ChannelEntry* table, int capacity);

    // Splits a text at any of the delimiters (runs count as one) and takes
    // the low byte of the number each of the first `max` tokens begins with;
    // a token without a number leaves its entry and still counts. Returns
    // the tokens taken. The text is modified.
    static int ParseNumberList(char* text, std::uint8_t* out, const char* delimiters, int max);

    // The scrambled Info values: "first,second" through the scrambler with
    // the store key and the store's own constant 10. DecodeInfo: 1 with both
    // parts copied (each shorter than its size), 0 for an empty first part
    // or a part that does not fit; without a "," only the first is set.
    static std::string EncodeInfo(const char* first, const char* second);
    static int DecodeInfo(const std::string& text, char* first, int firstSize, char* second, int secondSize);
    // The store key: [Tulvar] ProfileKey of ostrel.ini, default 3 (with it
    // no byte that can be typed scrambles to a zero byte).
    static int StoreKey();
    static constexpr int INFO_CONSTANT = 10;

    // Position k of a single-site profile shows camera k of that site.
    static void MakeSingleSitePositions(SiteProfile* profile, std::int16_t siteIndex);
};
