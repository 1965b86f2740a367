/*
 * Checks CProfileStore and CRegString against exact expected values. A profile is first built,
 * either from arguments and registry values or by a fixture. BuildChannelTable then turns its
 * positions into channel entries and writes the index of each entry back into the positions that
 * show it, so the tests look at both sides. A profile holds its site array until FreeProfileSites
 * releases it, which is why tests that build one end with that call.
 */
#include "LiveFixtures.h"

#include "Registry.h"
#include "TempRoot.h"
#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <vector>

using namespace livetest;

TEST(ProfileTest, CommandLineProfileIsOneSiteShowingItsCamerasInOrder)
{
    // The registry values must be in place before the profile is made, because
    // MakeCommandLineProfile reads them. The length 8 counts the characters of d:\clips without
    // the terminating null.
    CRegString::WriteString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "AviPath", "d:\\clips", 8);
    CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "LogSize", 7);
    CRegString::WriteDword(win::HKEY_LOCAL_MACHINE, CProfileStore::ROOT_KEY, "CODE", 0x12345);

    SiteProfile p;
    CProfileStore store;
    const std::string longName(30, 'n');
    const std::string longAddress(60, 'a');
    EXPECT_EQ(store.MakeCommandLineProfile(&p, longName.c_str(), longAddress.c_str(), "user", "secret", 1, 2, 3, 4,
                                           7),
              1);
    EXPECT_EQ(p.profileIndex, -1);
    // Texts are cut to fit their field: 30 characters of name leave 19, and 60 of address leave 49
    // in Address but 19 in Key, which is filled from the same argument.
    EXPECT_EQ(std::string(p.profileName), std::string(19, 'n'));
    ASSERT_EQ(p.SiteCount, 1);
    EXPECT_EQ(std::string(p.sites[0].Address), std::string(49, 'a'));
    EXPECT_EQ(std::string(p.sites[0].Key), std::string(19, 'a'));
    EXPECT_EQ(p.sites[0].Port1, 1);
    EXPECT_EQ(p.sites[0].Port4, 4);
    EXPECT_EQ(p.sites[0].Port5, 3005);
    EXPECT_EQ(p.sites[0].Port6, 4000);
    EXPECT_EQ(p.sites[0].Port7, 7);
    EXPECT_STREQ(p.sites[0].siteUser, "user");
    EXPECT_EQ(p.general.Split, 16);
    EXPECT_EQ(p.general.Caption, 1);
    EXPECT_STREQ(p.general.AviPath, "d:\\clips");
    // No LogPath was written above, so the default is expected here, while AviPath and LogSize
    // show the stored values.
    EXPECT_STREQ(p.general.LogPath, "c:\\");
    EXPECT_EQ(p.general.LogSize, 7);
    EXPECT_EQ(p.OneSplit, 2);
    // Only the low 16 bits of CODE are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(p.securityCode, 0x2345);
    for (int k = 0; k < LIVE_POSITIONS; ++k) {
        EXPECT_EQ(p.positions[k].CameraCount, 1);
        EXPECT_EQ(p.positions[k].cameras[0], k);
        EXPECT_EQ(p.positions[k].siteIndex, 0);
    }
    FreeProfileSites(&p);
    EXPECT_EQ(p.sites, nullptr);
}

TEST(ProfileTest, FieldsAreCutWithoutSplittingACharacter)
{
    char field[6];
    CopyField(field, "abcd\xC3\xA9xyz"); // 'é' would be cut in half at byte 5
    EXPECT_STREQ(field, "abcd");
    CopyField(field, "ab");
    EXPECT_STREQ(field, "ab");
    // A null source empties the field instead of leaving the earlier text in it.
    CopyField(field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST(ProfileTest, SingleSiteTableHasOneChannelPerCamera)
{
    SiteProfile p;
    MakeSingleSite(p);
    std::vector<ChannelEntry> table(LIVE_CHANNELS);
    CProfileStore store;
    ASSERT_EQ(store.BuildChannelTable(&p, table.data(), LIVE_CHANNELS), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(table[i].site, 0);
        EXPECT_EQ(table[i].camera, i);
        EXPECT_EQ(table[i].posCount, 1);
        EXPECT_EQ(table[i].pos[0], i);
        EXPECT_EQ(table[i].ready, 1);
        EXPECT_EQ(p.positions[i].channels[0], i);
    }
    FreeProfileSites(&p);
}

TEST(ProfileTest, MultiSiteTableSharesOneChannelPerSiteAndCamera)
{
    SiteProfile p;
    MakeMultiSite(p, 2);
    SetPosition(p, 0, 0, {2});
    SetPosition(p, 1, 1, {2});
    SetPosition(p, 5, 0, {2});        // the same (site, camera) as position 0
    SetPosition(p, 6, 1, {0, 2, 4}, true);
    p.positions[7].siteIndex = 1;     // no cameras: no channel
    std::vector<ChannelEntry> table(LIVE_CHANNELS);
    CProfileStore store;
    // Positions are walked in order, and a (site, camera) pair gets a new entry only when first
    // met: (0,2) is 0, (1,2) is 1, position 5 reuses 0, and position 6 adds (1,0) as 2 and (1,4)
    // as 3.
    ASSERT_EQ(store.BuildChannelTable(&p, table.data(), LIVE_CHANNELS), 4);
    EXPECT_EQ(table[0].site, 0);
    EXPECT_EQ(table[0].camera, 2);
    ASSERT_EQ(table[0].posCount, 2);
    EXPECT_EQ(table[0].pos[1], 5);
    EXPECT_EQ(p.positions[0].channels[0], 0);
    EXPECT_EQ(p.positions[5].channels[0], 0);
    EXPECT_EQ(p.positions[1].channels[0], 1);
    EXPECT_EQ(p.positions[6].channels[0], 2);
    EXPECT_EQ(p.positions[6].channels[1], 1) << "camera 2 of site 1 is served by position 1's channel";
    EXPECT_EQ(p.positions[6].channels[2], 3);

    EXPECT_EQ(FindChannelEntry(table.data(), 4, 1, 4), 3);
    table[3].ready = 0;
    EXPECT_EQ(FindChannelEntry(table.data(), 4, 1, 4), -1) << "only ready entries are found";
    FreeProfileSites(&p);
}

TEST(ProfileTest, ChannelIndexesBeyondAByteSurvive)
{
    // 36 positions x 32 cameras of distinct sites: entries up to 1151.
    SiteProfile p;
    MakeMultiSite(p, 36);
    for (int j = 0; j < 36; ++j) {
        SetPosition(p, j, j, {});
        p.positions[j].CameraCount = 32;
    }
    std::vector<ChannelEntry> table(LIVE_CHANNELS);
    CProfileStore store;
    ASSERT_EQ(store.BuildChannelTable(&p, table.data(), LIVE_CHANNELS), 1152);
    // Position j and camera c get index j * 32 + c, so the last is 35 * 32 + 31 = 1151. Kept in a
    // byte it would come back as 127.
    EXPECT_EQ(p.positions[35].channels[31], 1151);
    EXPECT_EQ(table[1151].site, 35);
    EXPECT_EQ(table[1151].camera, 31);
    FreeProfileSites(&p);
}

TEST(ProfileTest, NumberListsTakeTokensUpToTheirCount)
{
    struct Case {
        const char* text;
        int max;
        int taken;
        std::vector<int> out;
    };
    // Empty tokens are skipped and not counted. A token that is no number, like x, is counted and
    // takes up an entry that still reads 255. Values are stored in a byte, so 300 becomes 300 -
    // 256 = 44.
    const Case cases[] = {
        {"0,3,7", 5, 3, {0, 3, 7, 255, 255}},
        {",,1,,2,", 5, 2, {1, 2, 255, 255, 255}},
        {"1,x,4", 3, 3, {1, 255, 4}},
        {"1,2,3,4", 2, 2, {1, 2, 255, 255}},
        {"300", 1, 1, {44}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[8];
        std::memset(out, 255, sizeof out);
        std::string text = c.text;
        EXPECT_EQ(CProfileStore::ParseNumberList(text.data(), out, ",", c.max), c.taken) << c.text;
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(out[i], c.out[i]) << c.text << " entry " << i;
    }
}

TEST(ProfileTest, RegistryNumbersAndKeys)
{
    using win::HKEY_LOCAL_MACHINE;
    EXPECT_EQ(CRegString::ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Missing", 42), 42);
    EXPECT_TRUE(CRegString::WriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\A\\B", "N", 0xDEADBEEF));
    EXPECT_EQ(static_cast<unsigned>(CRegString::ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\A\\B", "N", 0)),
              0xDEADBEEFu);
    char small[2];
    EXPECT_EQ(CRegString::ReadBinary(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\A\\B", "N", small, 2), 0u)
        << "a value larger than the buffer reads nothing";
    // Deleting A takes B with it, so the read below falls back to its default 5 and a second
    // delete fails.
    EXPECT_TRUE(CRegString::DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "A"));
    EXPECT_EQ(CRegString::ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T\\A\\B", "N", 5), 5);
    EXPECT_FALSE(CRegString::DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "A"));
}
