/*
 * Checks how user lists travel between memory and the registry, and how single settings are
 * scrambled. LoadUsers creates the store's user block and fills it from the values "0", "1" and so
 * on, bounded by TotalUser; SaveUsers writes that block back, so a load has to come first.
 * CUserRegistry handles the same registry values but exports from an array the caller passes in.
 * RegValue and SetRegValue work on the stored text directly, which lets loading and saving be
 * checked apart from each other. The scrambler tests cover EncodeSetting and DecodeSetting, whose
 * key text can be set in ostrel.ini.
 */
#include "SettingStore.h"
#include "StoreTestSupport.h"
#include "UserInfo.h"
#include "UserList.h"
#include "UserRegistry.h"

#include "scrambler/RegString.h"
#include "Registry.h"
#include "StoreLogCapture.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace win;

namespace {

const char* const kKey = USER_REGISTRY_KEY;

// Starts from an all-zero record, so whatever is not given reads as 0, and snprintf cuts name and
// password to their fields with a terminator. The channel numbers are used directly as indexes and
// must lie between 0 and 31.
USERINFO MakeUser(const char* name, const char* password, int level, std::initializer_list<int> channels = {})
{
    USERINFO user{};
    std::snprintf(user.szName, sizeof(user.szName), "%s", name);
    std::snprintf(user.szPassword, sizeof(user.szPassword), "%s", password);
    user.nLevel = level;
    for (int c : channels)
        user.nChannels[c] = 1;
    return user;
}

// Returns the stored bytes as they are, or a marker: "<no key>" if the key cannot be opened,
// "<missing>" if the value cannot be read. The two markers let a test tell a list that was never
// written from one that lacks an entry. A value longer than 512 bytes would also come back as
// "<missing>".
std::string RegValue(HKEY root, const char* name)
{
    HKEY key = 0;
    if (RegOpenKeyExA(root, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[512];
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return "<missing>";
    return std::string(buffer, size);  // as stored: no terminator expected
}

// Stores exactly the bytes of the string, without a terminator. If the assertion fails it ends
// only this helper, and the calling test goes on.
void SetRegValue(HKEY root, const char* name, const std::string& value)
{
    ASSERT_TRUE(CRegString::WriteString(root, kKey, name, value.data(), static_cast<DWORD>(value.size())));
}

// Looks at all 32 flags whatever channel count was loaded, so a flag set beyond that count is seen
// too.
std::vector<int> Channels(const USERINFO& user)
{
    std::vector<int> set;
    for (int i = 0; i < 32; ++i) {
        if (user.nChannels[i])
            set.push_back(i);
    }
    return set;
}

// Gives each test its own store on HKEY_CURRENT_USER, which the second argument 0 selects.
class UsersTest : public ::testing::Test {
protected:
    void SetUp() override { m_store.SetFile("cressikcam.dat", 0); }

    // Loads first because GetUsers is null until the block exists and SaveUsers refuses to work
    // without it. The given users then overwrite the block from the front; older entries may
    // remain behind them, but the count passed to SaveUsers keeps those out.
    int Save(const std::vector<USERINFO>& users, int channelCount = 16)
    {
        m_store.LoadUsers(channelCount);
        std::copy(users.begin(), users.end(), m_store.GetUsers());
        return m_store.SaveUsers(static_cast<int>(users.size()), channelCount);
    }

    CSettingStore m_store;
};

} // namespace

// Pins the byte layout of a user record: name at 0 and password at 30, seven rights from 60, the
// level at 88, 32 channels from 92 and four more integers from 220. Integers are stored low byte
// first.
TEST(UserInfoTest, GoldenBytes)
{
    USERINFO user = MakeUser("admin", "pw", 2);
    for (int i = 0; i < 7; ++i)
        user.nRights[i] = i + 1;
    user.nChannels[0] = 1;
    user.nChannels[31] = 0x01020304;
    user.nValue4 = 0x11223344;
    user.nDefault = 1;
    user.nValue5 = -1;
    user.nReserved = 0x7F;

    USERINFOBYTES b = UserInfoToBytes(user);
    std::vector<std::uint8_t> expected(USERINFO_SIZE, 0);
    auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, {'a', 'd', 'm', 'i', 'n'});
    put(30, {'p', 'w'});
    for (int i = 0; i < 7; ++i)
        put(60 + 4 * static_cast<std::size_t>(i), {static_cast<std::uint8_t>(i + 1), 0, 0, 0});
    put(88, {2, 0, 0, 0});
    put(92, {1, 0, 0, 0});
    // Channel 31 is the last one, at 92 + 4 * 31 = 216, which ends just before the integer at 220.
    put(92 + 4 * 31, {0x04, 0x03, 0x02, 0x01});
    put(220, {0x44, 0x33, 0x22, 0x11});
    put(224, {1, 0, 0, 0});
    put(228, {0xFF, 0xFF, 0xFF, 0xFF});
    put(232, {0x7F, 0, 0, 0});
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), expected);

    USERINFO back = UserInfoFromBytes(b.data());
    // memcmp also compares the bytes behind the terminators, which must come back as the zeros
    // they were.
    EXPECT_EQ(std::memcmp(&back, &user, sizeof(user)), 0);

    // With no zero byte in either 30-byte text field, the reader must end each string itself,
    // which leaves 29 characters.
    std::vector<std::uint8_t> full(USERINFO_SIZE, 'A');
    USERINFO hostile = UserInfoFromBytes(full.data());
    EXPECT_EQ(std::strlen(hostile.szName), 29u);
    EXPECT_EQ(std::strlen(hostile.szPassword), 29u);
}

TEST_F(UsersTest, RegistryTextsOfAnAdministratorAndAUser)
{
    USERINFO admin = MakeUser("admin", "secret", USER_LEVEL_ADMIN, {1});
    admin.nRights[0] = admin.nRights[6] = 1;
    admin.nValue4 = 4;
    admin.nValue5 = 5;
    USERINFO user = MakeUser("bob", "pw", USER_LEVEL_USER, {0, 2, 20});  // 20 is beyond 16 channels
    user.nRights[3] = 1;
    ASSERT_EQ(Save({admin, user}), 1);

    // After the name and the scrambled password come seven right digits, the level digit and the
    // channel mask in hex, then nValue4 and nValue5. Here 1000001 are the rights, 0 is the level,
    // and the mask is all ones although only channel 1 was marked, because an administrator gets
    // every channel.
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "0"), "admin," + CRegString::Encode(1, "secret") + ",10000010FFFFFFFF,4,5");
    // 0001000 is right 3, the next 1 is the level, and 0005 has bits 0 and 2 set. Channel 20 is
    // dropped because only 16 channels are saved.
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "1"), "bob," + CRegString::Encode(1, "pw") + ",000100010005,0,0");
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "2");
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "DefaultUser"), "0");  // nobody marked default
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, "TotalUser"), "<no key>");
}

TEST_F(UsersTest, RoundTripThroughTheRegistry)
{
    USERINFO admin = MakeUser("admin", "secret", USER_LEVEL_ADMIN);
    USERINFO user = MakeUser("관리자", "비밀 pass,word!", USER_LEVEL_USER, {0, 2, 15});
    user.nRights[1] = 1;
    user.nValue4 = -7;
    user.nValue5 = 1;
    user.nDefault = 1;
    user.nReserved = 99;  // not kept in the registry
    USERINFO guest = MakeUser("guest", "", USER_LEVEL_GUEST, {5});
    std::string printable;
    // The characters 0x20 to 0x3C make 29, the longest password that fits with its terminator. The
    // comma among them is allowed because the password is scrambled before it is stored.
    for (char c = 0x20; c < 0x20 + 29; ++c)
        printable += c;
    USERINFO symbols = MakeUser("symbols", printable.c_str(), USER_LEVEL_USER);
    ASSERT_EQ(Save({admin, user, guest, symbols}), 1);
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "DefaultUser"), "1");

    // A second store is used so that the values must come from the registry and not from the block
    // that m_store still holds.
    CSettingStore other;
    other.SetFile("cressikcam.dat", 0);
    ASSERT_EQ(other.LoadUsers(16), 4);
    const USERINFO* loaded = other.GetUsers();
    EXPECT_STREQ(loaded[0].szName, "admin");
    EXPECT_STREQ(loaded[0].szPassword, "secret");
    // No channel was marked for this user and only 16 were asked for, yet all 32 flags are set on
    // loading.
    EXPECT_EQ(Channels(loaded[0]).size(), 32u);  // an administrator has every channel
    EXPECT_EQ(loaded[0].nDefault, 0);
    EXPECT_STREQ(loaded[1].szName, "관리자");
    EXPECT_STREQ(loaded[1].szPassword, "비밀 pass,word!");
    EXPECT_EQ(loaded[1].nRights[1], 1);
    EXPECT_EQ(loaded[1].nLevel, USER_LEVEL_USER);
    EXPECT_EQ(Channels(loaded[1]), (std::vector<int>{0, 2, 15}));
    EXPECT_EQ(loaded[1].nValue4, -7);
    EXPECT_EQ(loaded[1].nValue5, 1);
    EXPECT_EQ(loaded[1].nDefault, 1);
    EXPECT_EQ(loaded[1].nReserved, 0);
    EXPECT_STREQ(loaded[2].szPassword, "");
    EXPECT_EQ(Channels(loaded[2]), (std::vector<int>{5}));
    EXPECT_STREQ(loaded[3].szPassword, printable.c_str());
}

TEST_F(UsersTest, ReadingHandWrittenValues)
{
    struct Case {
        const char* value;
        int channelCount;
        std::string name;
        std::string password;
        std::vector<int> rights;  // seven flags and the level
        std::vector<int> channels;
        int value4;
        int value5;
    };
    const std::string pw = CRegString::Encode(1, "pw");
    // In the first row the empty password is followed by seven zero rights, level 1 and the mask
    // 0005, which is channels 0 and 2. The mask is then limited by the channel count: the same
    // FFFFFFFF gives 16 channels in one row and 4 in the next. For "gus" the mask exceeds 32 bits
    // and becomes all ones, so all 20 channels are set. Fields after the fifth are ignored.
    const Case cases[] = {
        {"bob,,000000010005,4,5", 16, "bob", "", {0, 0, 0, 0, 0, 0, 0, 1}, {0, 2}, 4, 5},       // empty password
        {"amy,,00000001FFFFFFFF", 16, "amy", "", {0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, 0},
        {"cat,,00000001FFFFFFFF", 4, "cat", "", {0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 2, 3}, 0, 0},
        {"dan,,00000001", 16, "dan", "", {0, 0, 0, 0, 0, 0, 0, 1}, {}, 0, 0},                    // no mask
        {"eve,,1010", 16, "eve", "", {1, 0, 1, 0, 0, 0, 0, 0}, {}, 0, 0},                       // short: missing digits 0
        {"fay,,0000000200ZZ,1", 16, "fay", "", {0, 0, 0, 0, 0, 0, 0, 2}, {}, 1, 0},               // no hex digits
        {"gus,,00000001123456789AB", 20, "gus", "", {0, 0, 0, 0, 0, 0, 0, 1},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0, 0},           // saturates
        {"hal,,x1y1z1w2", 16, "hal", "", {0, 1, 0, 1, 0, 1, 0, 2}, {}, 0, 0},                     // non-digits read 0
        {"", 16, "", "", {0, 0, 0, 0, 0, 0, 0, 0}, {}, 0, 0},                                     // empty: level 0
        {"ivy,,000000010003,1,2,extra,fields", 16, "ivy", "", {0, 0, 0, 0, 0, 0, 0, 1}, {0, 1}, 1, 2},
        {"jo,,000000090001,99999999999", 16, "jo", "", {0, 0, 0, 0, 0, 0, 0, 9}, {0}, INT_MAX, 0},
    };
    int i = 0;
    for (const Case& c : cases)
        SetRegValue(HKEY_CURRENT_USER, std::to_string(i++).c_str(), c.value);
    // The counter has run past the last row, so TotalUser equals the number of values written.
    SetRegValue(HKEY_CURRENT_USER, "TotalUser", std::to_string(i));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A load reads every row, but with one channel count for all of them, so each row needs
        // its own load and checks only its own entry.
        CSettingStore store;
        store.SetFile("cressikcam.dat", 0);
        ASSERT_EQ(store.LoadUsers(c.channelCount), i);
        // c refers to an element of cases, so the pointer difference is the row number, which is
        // also the name of its registry value.
        const USERINFO& u = store.GetUsers()[&c - cases];
        EXPECT_EQ(u.szName, c.name);
        EXPECT_EQ(u.szPassword, c.password);
        std::vector<int> rights(u.nRights, u.nRights + 7);
        rights.push_back(u.nLevel);
        EXPECT_EQ(rights, c.rights);
        // A text whose level digit is missing reads as level 0, the administrator, who gets every
        // channel whatever the mask says. The expected channels apply to the other levels only.
        if (u.nLevel != USER_LEVEL_ADMIN) {
            EXPECT_EQ(Channels(u), c.channels);
        }
        EXPECT_EQ(u.nValue4, c.value4);
        EXPECT_EQ(u.nValue5, c.value5);
    }
}

TEST_F(UsersTest, LongAndHostileValuesAreCutNotOverrun)
{
    std::string longName(40, 'n');
    std::string koreanName;  // 10 three-byte characters: a 29-byte cut would split the tenth
    for (int k = 0; k < 10; ++k)
        koreanName += "가";
    SetRegValue(HKEY_CURRENT_USER, "0", longName + "," + CRegString::Encode(1, std::string(40, 'p')) + ",00000001");
    SetRegValue(HKEY_CURRENT_USER, "1", koreanName + ",,00000001");
    SetRegValue(HKEY_CURRENT_USER, "2", std::string(300, 'x'));  // beyond the 256-byte buffer: an empty user
    SetRegValue(HKEY_CURRENT_USER, "TotalUser", "3");
    SetRegValue(HKEY_CURRENT_USER, "DefaultUser", "2");

    ASSERT_EQ(m_store.LoadUsers(16), 3);
    const USERINFO* users = m_store.GetUsers();
    EXPECT_EQ(std::string(users[0].szName), std::string(29, 'n'));
    EXPECT_EQ(std::string(users[0].szPassword), std::string(29, 'p'));
    // Ten characters of three bytes are 30 bytes, one more than fits, so nine whole characters
    // remain, 27 bytes.
    EXPECT_EQ(std::string(users[1].szName), koreanName.substr(0, 27));
    // The value that does not fit still takes its place in the list as an empty user. This keeps
    // later numbers in step, and DefaultUser 2 still marks this entry.
    EXPECT_STREQ(users[2].szName, "");
    EXPECT_EQ(users[2].nDefault, 1);
}

TEST_F(UsersTest, CountsAreBoundedByTheRoom)
{
    struct Case {
        const char* total;
        int read;
    };
    // The count is read from text: what is no number or is negative gives 0, and what is too large
    // ends at 203, even when it would overflow an int. No user values are stored here, so entries
    // without a value count as well.
    const Case cases[] = {{"500", 203}, {"203", 203}, {"202", 202}, {"-4", 0}, {"abc", 0}, {"", 0}, {"99999999999", 203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        SetRegValue(HKEY_CURRENT_USER, "TotalUser", c.total);
        CSettingStore store;
        store.SetFile("cressikcam.dat", 0);
        EXPECT_EQ(store.LoadUsers(16), c.read);
    }
    CSettingStore empty;
    empty.SetFile("cressikcam.dat", 1);  // nothing under HKEY_LOCAL_MACHINE
    EXPECT_EQ(empty.LoadUsers(16), 0);
    // A load that finds nothing still creates the block, so a first list can be built in it and
    // saved.
    EXPECT_NE(empty.GetUsers(), nullptr);
}

TEST_F(UsersTest, SavesThatAreRefused)
{
    CSettingStore never;
    never.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(never.SaveUsers(1, 16), 0);  // the block was never loaded
    // The refused save must not even create the key.
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "<no key>");

    ASSERT_EQ(Save({MakeUser("keep", "pw", 1, {1})}), 1);
    const std::string before = RegValue(HKEY_CURRENT_USER, "0");
    m_store.LoadUsers(16);
    // A load can return 203, but a save of that many is refused, as is a negative count.
    EXPECT_EQ(m_store.SaveUsers(203, 16), 0);
    EXPECT_EQ(m_store.SaveUsers(-1, 16), 0);

    // A comma in a name, or a password byte that scrambles to a comma or a NUL,
    // would shift the fields: nothing of such a list is written.
    const std::string commaByte = CRegString::Decode(1, ",");      // at an even position
    const std::string nulByte = CRegString::Decode(1, std::string(1, '\0'));
    // The third record needs that byte in second place, where the scrambling differs. Decoding
    // "a," gives the right byte for each place, and substr(1) keeps only the second, which then
    // follows a plain 'a'.
    for (const USERINFO& bad : {MakeUser("a,b", "pw", 1), MakeUser("x", commaByte.c_str(), 1),
                                MakeUser("y", ("a" + CRegString::Decode(1, "a,").substr(1)).c_str(), 1),
                                MakeUser("z", nulByte.c_str(), 1)}) {
        SCOPED_TRACE(bad.szName);
        // The valid user stands in front of the bad one, yet value "0" must stay as it was. The
        // whole list therefore has to be checked before the first value is written.
        EXPECT_EQ(Save({MakeUser("first", "pw", 0), bad}), 0);
        EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "0"), before);
        EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "1"), "<missing>");
        EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "1");
    }
}

TEST_F(UsersTest, ASaveOnAFullDiskFailsWholeAndIsLogged)
{
    ASSERT_EQ(Save({MakeUser("admin", "old", 0), MakeUser("op", "pw", 1, {2})}), 1);
    // Keeps the file's bytes from before the failed saves, so that any partial change shows up in
    // the comparisons below.
    const std::string hive = testsupport::ReadFile("registry/HKCU.reg");
    // A new password keeps the count and the default user, so only user
    // values change: the writes a full disk refuses while the rest "succeed".
    struct tagCASE {
        const char* what;
        std::vector<USERINFO> users;
    };
    const std::vector<tagCASE> cases = {
        {"a new password", {MakeUser("admin", "new", 0), MakeUser("op", "pw", 1, {2})}},
        {"a user more", {MakeUser("admin", "old", 0), MakeUser("op", "pw", 1, {2}), MakeUser("lee", "x", 2)}},
    };
    for (const tagCASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case lets the check below count the reports of this save alone.
        testsupport::CStoreLogCapture log;
        int saved = -1;
        {
            // The inner block lifts the limit as soon as the save is done, so later writes,
            // including the final save, have room again.
            testsupport::ScopedFileSizeLimit full(0);
            ASSERT_TRUE(full.IsSet());
            saved = Save(c.users);
        }
        EXPECT_EQ(saved, 0) << "a save that wrote nothing reported success";
        EXPECT_EQ(testsupport::ReadFile("registry/HKCU.reg"), hive);
        EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "2") << "the registry reads the file as it is";
        // The second case would add this value. It must be absent from what the registry reports
        // as well as from the file.
        EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "2"), "<missing>");
        ASSERT_EQ(log.Reports().size(), 1u);
        const std::string& report = log.Reports()[0];
        EXPECT_NE(report.find("user list could not be written to " + testsupport::Root() + "/registry/HKCU.reg"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("new"), std::string::npos) << "no value in the log";
    }
    // A failed save must not leave the store unusable: the same list that was refused above is now
    // written, and the changed password alters the file.
    EXPECT_EQ(Save(cases[0].users), 1) << "with room again the save goes through";
    EXPECT_NE(testsupport::ReadFile("registry/HKCU.reg"), hive);
}

TEST_F(UsersTest, DefaultUserIsTheLastMarkedAndEntriesBeyondTheCountStay)
{
    std::vector<USERINFO> users = {MakeUser("a", "1", 1), MakeUser("b", "2", 1), MakeUser("c", "3", 1)};
    // Two users are marked, but DefaultUser holds a single number, and the last marked one, 2,
    // wins.
    users[1].nDefault = users[2].nDefault = 1;
    ASSERT_EQ(Save(users), 1);
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "DefaultUser"), "2");

    ASSERT_EQ(Save({MakeUser("only", "1", 1)}), 1);
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "1");
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "DefaultUser"), "0");
    // The shorter list does not delete old values. They are out of reach for a load because
    // TotalUser is now 1, so that count, and not the presence of a value, decides who belongs to
    // the list.
    EXPECT_NE(RegValue(HKEY_CURRENT_USER, "2"), "<missing>");  // left as it was

    // Zero users is a valid list.
    m_store.LoadUsers(16);
    EXPECT_EQ(m_store.SaveUsers(0, 16), 1);
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "0");
}

TEST_F(UsersTest, AllUsersKeepsTheListUnderTheMachineKey)
{
    CSettingStore machine;
    // The second argument 1 moves the whole list to HKEY_LOCAL_MACHINE; m_store, opened with 0,
    // must still find nothing at the end.
    machine.SetFile("cressikcam.dat", 1);
    machine.LoadUsers(16);
    machine.GetUsers()[0] = MakeUser("root", "pw", 0);
    ASSERT_EQ(machine.SaveUsers(1, 16), 1);
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, "TotalUser"), "1");
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "TotalUser"), "<no key>");
    EXPECT_EQ(m_store.LoadUsers(16), 0);
}

TEST(UserRegistryTest, ImportAndExport)
{
    CUserRegistry registry;
    EXPECT_EQ(registry.GetBuffer(), nullptr);
    USERINFO users[3] = {MakeUser("admin", "a", 0), MakeUser("op", "b", 1, {3}), MakeUser("odd", "c", 1, {4})};
    users[1].nDefault = 1;
    // A null array and a count of 203 are refused with 0, in line with SaveUsers. Neither export
    // needs an import first, since the users come from the argument.
    EXPECT_EQ(registry.ExportUsers(nullptr, 1, 16), 0);
    EXPECT_EQ(registry.ExportUsers(users, 203, 16), 0);
    ASSERT_EQ(registry.ExportUsers(users, 3, 16), 1);
    EXPECT_EQ(RegValue(HKEY_CURRENT_USER, "DefaultUser"), "1");

    // A level other than administrator, user and guest loses its channels on
    // import, though the store would take them from the mask.
    SetRegValue(HKEY_CURRENT_USER, "2", "odd,,000000050010");
    ASSERT_EQ(registry.ImportUsers(16), 3);
    const USERINFO* buffer = registry.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Channels(buffer[0]).size(), 32u);
    EXPECT_EQ(Channels(buffer[1]), (std::vector<int>{3}));
    EXPECT_EQ(buffer[1].nDefault, 1);
    EXPECT_EQ(buffer[2].nLevel, 5);
    EXPECT_EQ(Channels(buffer[2]), (std::vector<int>{}));

    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    ASSERT_EQ(store.LoadUsers(16), 3);
    EXPECT_EQ(Channels(store.GetUsers()[2]), (std::vector<int>{4}));

    // Switches the same object to the machine key, which is still empty. After the export there
    // and the switch back, the three users of the first list are found again, so the two lists do
    // not touch each other.
    registry.SetAllUsers(1);
    EXPECT_EQ(registry.ImportUsers(16), 0);
    ASSERT_EQ(registry.ExportUsers(users, 1, 16), 1);
    EXPECT_EQ(RegValue(HKEY_LOCAL_MACHINE, "TotalUser"), "1");
    registry.SetAllUsers(0);
    EXPECT_EQ(registry.ImportUsers(16), 3);
}

TEST(SettingScramblerTest, GoldenCodesAndMalformedInput)
{
    CSettingStore store;
    // One byte: offset 1 % 39 = 1, K[1] = 'V' (86) XOR 'A' (65) = 23.
    EXPECT_EQ(store.EncodeSetting("A"), "023");
    EXPECT_EQ(store.DecodeSetting("023"), "A");
    EXPECT_EQ(store.EncodeSetting(""), "");
    EXPECT_EQ(store.DecodeSetting(""), "");

    struct Case {
        const char* code;
        std::string text;
    };
    // A character that is no digit empties the whole result, even if it comes after a good group,
    // as in "023a45". An incomplete last group is only dropped, so "02345" still gives "A" and
    // "99" gives nothing. In the row "086" the key byte cancels itself: 86 XOR 86 = 0.
    const Case cases[] = {
        {"02a", ""},                 // a letter in a group
        {"023a45", ""},              // ... in any group
        {"023 45", ""},
        {"-23", ""},
        {"02345", "A"},              // one or two characters beyond the last group are ignored
        {"0234", "A"},
        {"086", ""},                 // decodes to a zero byte, which adds nothing
        {"99", ""},
        {"343", "\x01"},             // 86 XOR 343 = 0x101: beyond 255, cut to 8 bits
        {"342", ""},                 // 86 XOR 342 = 0x100: cut to a zero byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.DecodeSetting(c.code), c.text) << c.code;
}

TEST(SettingScramblerTest, RoundTripsEveryByteAtEveryLength)
{
    CSettingStore store;
    std::string all;
    // Starts at 1 because a zero byte adds nothing when decoded and could not survive the round
    // trip.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // The key offset repeats after 39 bytes, so lengths up to 80 pass the wrap twice. The
    // different starts bring other bytes to the same key offsets.
    for (std::size_t length = 1; length <= 80; ++length) {
        for (std::size_t start = 0; start + length <= all.size(); start += 37) {
            std::string text = all.substr(start, length);
            std::string code = store.EncodeSetting(text);
            ASSERT_EQ(code.size(), 3 * length);
            ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
            ASSERT_EQ(store.DecodeSetting(code), text) << length << " " << start;
        }
    }
    // A long logon password, as the system family stores it.
    std::string password = "Very-long service password 0123456789 !\"#$%&'()*+,-./";
    // At 53 bytes this text is longer than the 39 key offsets, so its tail is scrambled with
    // offsets already used.
    EXPECT_EQ(store.DecodeSetting(store.EncodeSetting(password)), password);
}

TEST(SettingScramblerTest, TheKeyTextIsASetting)
{
    // The same "A" gave 023 with the default key text, so a result of 027 shows that the text from
    // this file is in use.
    testsupport::WriteFile("ostrel.ini", "[Scrambler]\nSettingKey=ZZZZZZZ00000000000000000000000000000000\n");
    CSettingStore store;
    // K[1] = 'Z' (90) XOR 'A' (65) = 27.
    EXPECT_EQ(store.EncodeSetting("A"), "027");
}
