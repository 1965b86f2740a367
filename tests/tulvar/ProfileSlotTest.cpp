// The profile store's slots against a real registry hive in the test's data root.

#include "profile/ProfileStore.h"

#include "Registry.h"
#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace {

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
    EXPECT_EQ(CProfileStore::GetProfileMax(), 2);

    // A free slot is taken again by the next new profile.
    EXPECT_EQ(CProfileStore::DeleteProfile(1), 1);
    EXPECT_EQ(CProfileStore::GetProfileCount(), 2);
    EXPECT_FALSE(CProfileStore::IsLive(1));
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
    EXPECT_EQ(CProfileStore::ResolveSlot(-1, 1), 2);
    EXPECT_EQ(CProfileStore::SaveProfile(-1, "C", "pw"), 2);
    char name[20], password[20];
    ASSERT_EQ(CProfileStore::ReadCredentials(1, name, password), 1);
    EXPECT_STREQ(name, "B");
}

TEST(ProfileSlotTest, RefusedSavesAndUnreadableCredentials)
{
    const struct {
        int slot;
        const char* name;
        const char* password;
    } refused[] = {{-1, "", "pw"}, {-1, "name", ""}, {5, "name", "pw"}, {-2, "name", "pw"}};
    for (const auto& r : refused)
        EXPECT_EQ(CProfileStore::SaveProfile(r.slot, r.name, r.password), -1) << r.name;
    EXPECT_EQ(CProfileStore::GetProfileCount(), 0);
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
    CProfileStore::SetLastProfile(7);
    EXPECT_EQ(CProfileStore::GetLastProfile(), 7);
    GeneralBlock block;
    block.Split = 9;
    block.Caption = 0x21;
    std::strcpy(block.LogPath, "d:\\logs");
    EXPECT_EQ(CProfileStore::SaveGeneral(0, &block, 0), 1);
    EXPECT_EQ(CProfileStore::SaveGeneral(3, &block, 0), 0); // beyond ProfileMax
    const std::string general = std::string(CProfileStore::PROFILE_KEY) + "0\\General\\";
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, general.c_str(), "Split", 0), 9);
    EXPECT_EQ(CRegString::ReadDword(win::HKEY_LOCAL_MACHINE, general.c_str(), "Caption", 0), 0x21);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, general.c_str(), "LogPath", ""), "d:\\logs");
    EXPECT_EQ(CProfileStore::SaveGeneral(-1, &block, 1), 1);
    EXPECT_EQ(CRegString::ReadString(win::HKEY_LOCAL_MACHINE, CProfileStore::PROFILE_KEY, "LogPath", ""), "d:\\logs");

    struct stat st{};
    ASSERT_EQ(::stat(win::RegHiveFile(win::HKEY_LOCAL_MACHINE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
