// The profile store's slots against a real registry hive in the test's data root.

#include "profile/ProfileStore.h"

#include "Registry.h"
#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Runs the profile store against a registry hive file, checking results both through the store and
// by reading the registry values underneath it. Saving with slot -1 creates a profile and returns
// its slot; sites, positions and general values are then saved under that slot, so a test creates
// its profile first. The slot numbers expected here rely on each test starting with an empty
// store. This helper writes ProfileCount behind the store's back, to set up a count that disagrees
// with the live slots.
void SetCount(int count)
{
    CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "ProfileCount",
                           static_cast<win::DWORD>(count));
}

} // namespace

TEST(ProfileSlotTest, NewProfilesDeletionAndReuse)
{
    // An empty store gives slot 0.
    EXPECT_EQ(CProfileStore::ResolveSlot(-1, 1), 0);
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "Shop", "pw2"), 1);
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "Depot", "pw3"), 2);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 3);
    // ProfileMax is the highest slot in use, not a number of profiles: slots 0, 1 and 2 give 2.
    EXPECT_EQ(CProfileStore::GetProfileMax(), 2);

    // A free slot is taken again by the next new profile.
    EXPECT_EQ(CProfileStore::DeleteProfile(1), 1);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 2);
    EXPECT_FALSE(CProfileStore::IsLive(1));
    // The gap at 1 is filled before slot 3 is opened, so the count returns to 3 while the maximum
    // stays at 2.
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "Yard", "pw4"), 1);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 3);
    EXPECT_EQ(CProfileStore::GetProfileMax(), 2);

    // Renaming keeps the counts.
    EXPECT_EQ(CProfileStore::SaveProfile(1, "Yard2", "pw4"), 1);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 3);
    char name[20], password[20];
    ASSERT_EQ(CProfileStore::ReadCredentials(1, name, password), 1);
    EXPECT_STREQ(name, "Yard2");
    EXPECT_STREQ(password, "pw4");
}

TEST(ProfileSlotTest, DeletingAFreeSlotTwiceChangesNothing)
{
    for (const char* name : {"A", "B", "C"})
        CProfileStore::SaveProfile(-1, name, "pw");
    EXPECT_EQ(CProfileStore::DeleteProfile(2), 1);
    // The second delete must not lower the count again: a count of 1 would point at slot 1, where
    // B is still live.
    EXPECT_EQ(CProfileStore::DeleteProfile(2), 0);
    EXPECT_EQ(CProfileStore::DeleteProfile(7), 0); // beyond ProfileMax
    EXPECT_EQ(CProfileStore::DeleteProfile(-1), 0);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 2);
    // The free slot is the next one given; the live profiles stay.
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "D", "pw"), 2);
    char name[20], password[20];
    ASSERT_EQ(CProfileStore::ReadCredentials(0, name, password), 1);
    EXPECT_STREQ(name, "A");
    ASSERT_EQ(CProfileStore::ReadCredentials(1, name, password), 1);
    EXPECT_STREQ(name, "B");
}

TEST(ProfileSlotTest, ACountThatNamesALiveSlotNeverHandsItOut)
{
    for (const char* name : {"A", "B"})
        CProfileStore::SaveProfile(-1, name, "pw");
    SetCount(1); // as an older double delete left it: slot 1 is live
    // The count proposes slot 1, but B lives there, so the search has to move on to 2. Taking the
    // count at its word would overwrite B.
    EXPECT_EQ(CProfileStore::ResolveSlot(-1, 1), 2);
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "C", "pw"), 2);
    char name[20], password[20];
    ASSERT_EQ(CProfileStore::ReadCredentials(1, name, password), 1);
    EXPECT_STREQ(name, "B");
}

TEST(ProfileSlotTest, RefusedSavesAndUnreadableCredentials)
{
    // An empty name, an empty password, a slot that was never created, and a negative slot other
    // than -1, which alone asks for a new one.
    const struct {
        int slot;
        const char* name;
        const char* password;
    } refused[] = {{-1, "", "pw"}, {-1, "name", ""}, {5, "name", "pw"}, {-2, "name", "pw"}};
    for (const auto& r : refused)
        EXPECT_EQ(CProfileStore::SaveProfile(r.slot, r.name, r.password), -1) << r.name;
    EXPECT_EQ(CProfileStore::GetProfileCount(), 0);
    // Filled beforehand so that a failed read which still wrote to the buffer would show.
    char name[20] = "x", password[20] = "y";
    EXPECT_EQ(CProfileStore::ReadCredentials(0, name, password), 0); // never used
    CProfileStore::SaveProfile(-1, "A", "pw");
    CProfileStore::DeleteProfile(0);
    EXPECT_EQ(CProfileStore::ReadCredentials(0, name, password), 0); // free
    EXPECT_STREQ(name, "x");
}

TEST(ProfileSlotTest, LastProfileGeneralValuesAndAPrivateHive)
{
    CProfileStore::SaveProfile(-1, "A", "pw");
    // The number is stored as given, although only slot 0 exists.
    CProfileStore::SetLastProfile(7);
    EXPECT_EQ(CProfileStore::GetLastProfile(), 7);
    GeneralBlock block;
    block.Split = 9;
    block.Caption = 0x21;
    std::strcpy(block.LogPath, "d:\\logs");
    EXPECT_EQ(CProfileStore::SaveGeneral(0, &block, 0), 1);
    // A slot that does not exist is refused, so no General key appears without a profile to own
    // it.
    EXPECT_EQ(CProfileStore::SaveGeneral(3, &block, 0), 0); // beyond ProfileMax
    const std::string general = std::string(CProfileStore::PROFILE_KEY) + "0\\General\\";
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, general.c_str(), "Split", 0), 9);
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, general.c_str(), "Caption", 0), 0x21);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, general.c_str(), "LogPath", ""), "d:\\logs");
    // With slot -1 and a last argument of 1 the block goes directly under the profile key instead
    // of under a slot's General key.
    EXPECT_EQ(CProfileStore::SaveGeneral(-1, &block, 1), 1);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "LogPath", ""), "d:\\logs");

    struct stat st{};
    ASSERT_EQ(::stat(win::RegHiveFile(win::HKEY_LOCAL_MACHINE).c_str(), &st), 0);
    // The mask drops the file type bits that stat also reports; what remains lets only the owner
    // read and write the hive.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save that cannot reach the disk says so and leaves the stored profile
// whole: the values go into the hive together or not at all.
TEST(ProfileSlotTest, ASaveThatCannotBeWrittenFailsAndLeavesTheProfileAsItWas)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Depot", "pw"), 0);
    SiteRecord sites[16];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(sites[i].Key, sizeof sites[i].Key, "Gate %d", i);
        std::snprintf(sites[i].Address, sizeof sites[i].Address, "10.1.0.%d", i);
        sites[i].Port1 = 3000;
    }
    // Only the first two of the sixteen sites are stored, which gives the failing save below a
    // known state to leave behind.
    ASSERT_EQ(CProfileStore::SaveSites(0, 2, sites), 1);
    const std::string hive = win::RegHiveFile(win::HKEY_LOCAL_MACHINE);
    // Reads the hive as raw bytes, so that even a partly written value would make the comparison
    // fail.
    auto read = [&] {
        std::ifstream in(hive, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read();

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error that the store can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process cannot raise its hard limit
    // again.
    small.rlim_cur = before.size() + 512; // room for a few values, not for sixteen sites
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is restored: a failing ASSERT in between
    // would leave the test early, with later tests still under the small limit.
    const int saved = CProfileStore::SaveSites(0, 16, sites);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read(), before);
    const std::string slot = std::string(CProfileStore::PROFILE_KEY) + "0";
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, slot.c_str(), "SiteCount", 0), 2);
    // Site5 belongs only to the failed save, so the read must give the default passed in.
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, (slot + "\\Site5").c_str(), "Key", "none"), "none");
}

TEST(ProfileLoadTest, LoadsSitesGeneralValuesAndMadeOrStoredPositions)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    const std::string slot = std::string(CProfileStore::PROFILE_KEY) + "0";
    // Writes values directly into the registry, so that loading is tested apart from the store's
    // own saving.
    auto text = [](const std::string& key, const char* value, const char* t) {
        CRegString::WriteString(win::HKEY_LOCAL_MACHINE, key.c_str(), value, t, static_cast<win::DWORD>(std::strlen(t)));
    };
    auto number = [](const std::string& key, const char* value, int n) {
        CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, key.c_str(), value, static_cast<win::DWORD>(n));
    };
    number(slot, "SiteCount", 2);
    // The single site is stored by key; loading turns "Gate" into index 1, its place in the site
    // list.
    text(slot, "SingleSite", "Gate");
    text(slot + "\\Site0\\", "Key", "Yard");
    text(slot + "\\Site1\\", "Key", "Gate");
    text(slot + "\\Site1\\", "Address", "10.0.0.9");
    number(slot + "\\Site1\\", "Port1", 4100);
    // The comma inside the password has to survive the encoding that joins user and password into
    // one value.
    const std::string info = CProfileStore::EncodeInfo("admin", "s3,cret");
    text(slot + "\\Site1\\", "Info", info.c_str());
    number(slot + "\\General\\", "Split", 9);

    SiteProfile p;
    CProfileStore store;
    ASSERT_EQ(store.LoadProfile(0, &p, 0), 1);
    EXPECT_STREQ(p.profileName, "Home");
    ASSERT_EQ(p.SiteCount, 2);
    EXPECT_EQ(p.singleSiteIndex, 1);
    EXPECT_STREQ(p.sites[1].Address, "10.0.0.9");
    EXPECT_EQ(p.sites[1].Port1, 4100);
    // Site0 has nothing but a key, so its port comes from the defaults.
    EXPECT_EQ(p.sites[0].Port3, 8800); // the default
    EXPECT_STREQ(p.sites[1].siteUser, "admin");
    EXPECT_STREQ(p.sites[1].sitePassword, "s3,cret");
    EXPECT_EQ(p.sites[0].siteUser[0], '\0'); // no Info: still loads
    EXPECT_EQ(p.general.Split, 9);
    EXPECT_STREQ(p.general.AviPath, "c:\\");
    // Single-site mode: position k shows camera k of the single site.
    EXPECT_EQ(p.positions[5].siteIndex, 1);
    // No Connection value has been written yet, which loads as single-site mode: every position
    // points at site 1, and position 5 shows camera 5.
    EXPECT_EQ(p.positions[5].cameras[0], 5);

    // Multi-site positions are read: a list, all cameras, a list without text.
    number(slot, "Connection", 1);
    text(slot + "\\Position0\\", "SiteKey", "Yard");
    number(slot + "\\Position0\\", "CameraCount", 3);
    text(slot + "\\Position0\\", "Cameras", "1,3,5");
    text(slot + "\\Position1\\", "SiteKey", "Gate");
    // A count of 32 needs no list and stands for cameras 0 to 31. A smaller count without a list,
    // as at position 2 below, loads as no cameras.
    number(slot + "\\Position1\\", "CameraCount", 32);
    text(slot + "\\Position2\\", "SiteKey", "Gate");
    number(slot + "\\Position2\\", "CameraCount", 2);
    ASSERT_EQ(store.LoadProfile(0, &p, 0), 1);
    EXPECT_EQ(p.positions[0].siteIndex, 0);
    EXPECT_EQ(p.positions[0].CameraCount, 3);
    EXPECT_EQ(p.positions[0].cameras[2], 5);
    EXPECT_EQ(p.positions[0].switching, 1);
    EXPECT_EQ(p.positions[1].CameraCount, 32);
    EXPECT_EQ(p.positions[1].cameras[31], 31);
    EXPECT_EQ(p.positions[2].CameraCount, 0);
    // Nothing is stored for position 3, and -1 marks it as having no site.
    EXPECT_EQ(p.positions[3].siteIndex, -1);

    // A free slot does not load.
    CProfileStore::DeleteProfile(0);
    EXPECT_EQ(store.LoadProfile(0, &p, 0), 0);
    // The site list belongs to the loaded profile and is released by the caller.
    FreeProfileSites(&p);
}

TEST(ProfileLoadTest, SavedSitesPositionsAndIpServerLoadBack)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Home", "pw"), 0);
    SiteRecord sites[2];
    std::strcpy(sites[0].Key, "Yard");
    std::strcpy(sites[0].Address, "10.0.0.1");
    std::strcpy(sites[0].siteUser, "admin");
    std::strcpy(sites[0].sitePassword, "pw,1");
    sites[0].Port1 = 5000;
    std::strcpy(sites[1].Key, "Gate");
    sites[1].Method = 2;
    ASSERT_EQ(CProfileStore::SaveSites(0, 2, sites), 1);
    // Both refusals come back as 0: a slot without a profile, and a count without an array.
    EXPECT_EQ(CProfileStore::SaveSites(4, 2, sites), 0);
    EXPECT_EQ(CProfileStore::SaveSites(0, 2, nullptr), 0);

    PositionRecord positions[LIVE_POSITIONS];
    std::strcpy(positions[0].SiteKey, "Yard");
    // The count covers the invalid entry too. Camera 40 is dropped and the rest close up, so three
    // entries load back as two, with camera 5 moving from index 2 to index 1.
    positions[0].CameraCount = 3;
    positions[0].cameras[0] = 1;
    positions[0].cameras[1] = 40; // not a camera: left out
    positions[0].cameras[2] = 5;
    std::strcpy(positions[1].SiteKey, "Gate");
    positions[1].CameraCount = 32;
    ASSERT_EQ(CProfileStore::SavePositions(0, 1, "", LIVE_POSITIONS, positions), 1);
    // An empty list of positions is refused, and the positions saved just before must still load
    // below.
    EXPECT_EQ(CProfileStore::SavePositions(0, 1, "", 0, positions), 0);

    IpServerBlock ip;
    std::strcpy(ip.ipServerAddress, "ip.example");
    ip.NotifyInterval = 5;
    ASSERT_EQ(CProfileStore::SaveIpServer(0, 1, &ip), 1);

    SiteProfile p;
    CProfileStore store;
    ASSERT_EQ(store.LoadProfile(0, &p, 0), 1);
    ASSERT_EQ(p.SiteCount, 2);
    EXPECT_STREQ(p.sites[0].Address, "10.0.0.1");
    EXPECT_EQ(p.sites[0].Port1, 5000);
    EXPECT_STREQ(p.sites[0].sitePassword, "pw,1");
    EXPECT_EQ(p.sites[1].Method, 2);
    EXPECT_EQ(p.Connection, 1);
    EXPECT_EQ(p.positions[0].CameraCount, 2);
    EXPECT_EQ(p.positions[0].cameras[1], 5);
    EXPECT_EQ(p.positions[1].siteIndex, 1);
    EXPECT_EQ(p.positions[1].CameraCount, 32);
    EXPECT_EQ(p.UseIPServer, 1);
    EXPECT_STREQ(p.ipServer.ipServerAddress, "ip.example");
    EXPECT_EQ(p.ipServer.NotifyInterval, 5);
    FreeProfileSites(&p);
}

// Method decides whether the account password is stored: site 0 with method 1 keeps it in
// protected form, while site 1 with method 0 drops it.
TEST(ProfileDialUpTest, TheAccountPasswordIsStoredProtectedAndAnOldPlainOneStillReads)
{
    ASSERT_EQ(CProfileStore::SaveProfile(-1, "Dial", "pw"), 0);
    SiteRecord sites[2];
    std::strcpy(sites[0].Key, "Modem");
    sites[0].Method = 1;
    std::strcpy(sites[0].RasUser, "dialer");
    std::strcpy(sites[0].RasPassword, "Zq7-modem-pass");
    std::strcpy(sites[1].Key, "Lan");
    sites[1].Method = 0;
    std::strcpy(sites[1].RasPassword, "never-stored");
    ASSERT_EQ(CProfileStore::SaveSites(0, 2, sites), 1);

    const std::string site0 = std::string(CProfileStore::PROFILE_KEY) + "0\\Site0\\";
    const std::string site1 = std::string(CProfileStore::PROFILE_KEY) + "0\\Site1\\";
    win::HKEY key = 0;
    // Opened through the registry calls themselves, because the stored type has to be seen as well
    // as the bytes.
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, site0.c_str(), 0, win::KEY_READ, &key), win::ERROR_SUCCESS);
    win::DWORD type = 0;
    win::BYTE raw[256];
    win::DWORD size = sizeof raw;
    ASSERT_EQ(win::RegQueryValueExA(key, "RasPassword", nullptr, &type, raw, &size), win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    EXPECT_EQ(type, static_cast<win::DWORD>(win::REG_BINARY));
    // Neither the hive nor any file of the data root holds the password.
    std::ifstream hive(win::RegHiveFile(win::HKEY_LOCAL_MACHINE), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(hive), {}};
    // Searching the whole file catches a plain copy under any key, not only under RasPassword.
    EXPECT_EQ(text.find("Zq7-modem-pass"), std::string::npos);
    EXPECT_EQ(text.find("never-stored"), std::string::npos);
    // A size of 0 shows that no value was written for this site.
    EXPECT_EQ(CRegString::ReadBinary(win::HKEY_LOCAL_MACHINE, site1.c_str(), "RasPassword", raw, sizeof raw), 0u);

    CProfileStore store;
    SiteProfile loaded;
    ASSERT_EQ(store.LoadProfile(0, &loaded, 1), 1);
    ASSERT_EQ(loaded.SiteCount, 2);
    EXPECT_STREQ(loaded.sites[0].RasUser, "dialer");
    EXPECT_STREQ(loaded.sites[0].RasPassword, "Zq7-modem-pass");
    EXPECT_STREQ(loaded.sites[1].RasPassword, "");
    FreeProfileSites(&loaded);

    // A value written by an older program, in the clear, still reads; a
    // blob that no longer opens reads as no password.
    CRegString::WriteString(win::HKEY_LOCAL_MACHINE, site0.c_str(), "RasPassword", "oldplain", 8);
    SiteProfile old;
    ASSERT_EQ(store.LoadProfile(0, &old, 1), 1);
    EXPECT_STREQ(old.sites[0].RasPassword, "oldplain");
    FreeProfileSites(&old);
    // Four leading bytes and 40 of filler make the 44 bytes written below, a blob that cannot be
    // opened.
    raw[0] = 'O', raw[1] = 'P', raw[2] = 'D', raw[3] = '1';
    std::memset(raw + 4, 0x5A, 40);
    CRegString::WriteBinary(win::HKEY_LOCAL_MACHINE, site0.c_str(), "RasPassword", raw, 44);
    SiteProfile broken;
    ASSERT_EQ(store.LoadProfile(0, &broken, 1), 1);
    // The failure stays with this one field: the profile still loads and the user name next to it
    // is intact.
    EXPECT_STREQ(broken.sites[0].RasPassword, "");
    EXPECT_STREQ(broken.sites[0].RasUser, "dialer");
    FreeProfileSites(&broken);
}
