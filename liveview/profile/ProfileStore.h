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

    // Loads a live slot (positions made for single-site mode unless the
    // setup window edits them); 1 loaded, 0 not.
    int LoadProfile(int slot, SiteProfile* out, int forEditing);

    // The parts the setup pages save; 0 for a slot out of range or missing
    // records. A dial-up site's account password is not written here.
    static int SaveSites(int slot, std::uint16_t count, const SiteRecord* sites);
    static int SavePositions(int slot, int connection, const char* singleSite, std::uint16_t count,
                             const PositionRecord* positions);
    static int SaveIpServer(int slot, int use, const IpServerBlock* block);

    // ---- Slots ----
    // A slot is live with Deleted 0 and an Info value, free with Deleted 1.
    static int GetProfileCount();
    static int GetProfileMax();
    static int GetLastProfile();
    static void SetLastProfile(int slot);
    // Allocating: the first free slot up to ProfileMax, else ProfileCount
    // unless that slot is live (then the first slot above ProfileMax that
    // holds no profile), so a live profile is never handed out again. Not
    // allocating: the slot when it lies in 0..ProfileMax, else -1.
    static int ResolveSlot(int slot, int allocate);
    static bool IsLive(int slot);
    // Stores the name and password of a profile (slot -1: a new one); the
    // slot written, or -1 when nothing was stored.
    static int SaveProfile(int slot, const char* name, const char* password);
    // Frees a live slot with everything below it; 0 for a slot out of range
    // or already free (nothing is written then).
    static int DeleteProfile(int slot);
    // The slot's name and password; 0 for a free slot or one without a
    // readable Info.
    static int ReadCredentials(int slot, char name[20], char password[20]);
    // The general block of a slot, or (toGlobal) the four values a direct
    // connection keeps for every run.
    static int SaveGeneral(int slot, const GeneralBlock* block, int toGlobal);
    // The four global values (folders, journal size, task-bar auto-hide)
    // that a command-line profile uses.
    static void LoadGlobalPaths(GeneralBlock* general);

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
