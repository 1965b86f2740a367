/*
 * Checks the getters and the read and write primitives of CSettingStore against an INI-style file
 * in the test's Windows folder, against blocks held in memory, and with neither present. A typical
 * test installs a fixture, points the store at it with SetFile and then reads; SetFile has to come
 * first because it sets the path the getters use. ExpectReaders runs one table of getters against
 * a chosen column of expected values. Tests on CTestStore create blocks themselves, after which
 * some getters answer from memory while others still go to the file.
 */
#include "SettingStore.h"
#include "StoreTestSupport.h"

#include "Profile.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace win;
using storetest::CTestStore;
using storetest::InstallFixture;

namespace {

// One getter call with the value it must return in each of three file states. The expected values
// share the type int so that a pointer to member can pick the column to compare.
struct ReaderCase {
    const char* name;
    // A lambda lets getters with and without arguments share one signature; the result is
    // converted to int, so a true or false answer is compared as 1 or 0.
    std::function<int(CSettingStore&)> read;
    int noFile;    // no settings file at all
    int readers;   // data/readers.dat
    int edge;      // data/edge.dat
};

// In the readers column GetRelayCount(1) gives 12 and GetRelayCount(2) gives 8, while selector 0
// adds them and is held at 16 instead of 20. The channel count 288 is 0x120, whose low byte 0x20
// is 32. An index outside the range gives the getter's neutral answer: 0 for most rows, but -1 for
// GetPtzId, where 0 is a valid id.
const ReaderCase kReaders[] = {
    {"GetOverlayMode", [](CSettingStore& s) { return s.GetOverlayMode(); }, 0, 3, 0},
    {"GetOverlayModeCached", [](CSettingStore& s) { return s.GetOverlayModeCached(); }, 0, 3, 0},
    {"GetBoardType", [](CSettingStore& s) { return s.GetBoardType(); }, 2, 5, 2},
    {"GetBoardSubType", [](CSettingStore& s) { return s.GetBoardSubType(); }, 2, 7, 2},
    {"GetImageFormat", [](CSettingStore& s) { return s.GetImageFormat(); }, 1, 0, 1},
    {"GetVideoSort", [](CSettingStore& s) { return s.GetVideoSort(); }, 0, 1, 0},
    {"GetChannelCount", [](CSettingStore& s) { return s.GetChannelCount(); }, 16, 32, 16},     // 288 -> low byte
    {"GetSensorCount", [](CSettingStore& s) { return s.GetSensorCount(); }, 16, 32, 16},       // 40 -> 32; empty
    {"GetRelayCount(0)", [](CSettingStore& s) { return s.GetRelayCount(0); }, 4, 16, 16},     // 12 + 8; 0 + 255
    {"GetRelayCount(1)", [](CSettingStore& s) { return s.GetRelayCount(1); }, 4, 12, 0},
    {"GetRelayCount(2)", [](CSettingStore& s) { return s.GetRelayCount(2); }, 0, 8, 16},
    {"GetRelayCount(3)", [](CSettingStore& s) { return s.GetRelayCount(3); }, 0, 0, 0},
    {"GetRelayCount(-1)", [](CSettingStore& s) { return s.GetRelayCount(-1); }, 0, 0, 0},
    {"GetEmailUse", [](CSettingStore& s) { return s.GetEmailUse(); }, 0, 2, 1},
    {"IsEmailUsed", [](CSettingStore& s) { return s.IsEmailUsed(); }, 0, 0, 1},               // only 1 counts
    {"GetBackupLen", [](CSettingStore& s) { return s.GetBackupLen(); }, 0, 3, 0},
    {"GetCmsUse", [](CSettingStore& s) { return s.GetCmsUse(); }, 0, INT_MAX, 0},             // clamped, no overflow
    {"GetHybridUse", [](CSettingStore& s) { return s.GetHybridUse(); }, 0, 12, 0},            // "12abc"
    {"GetAllUsers", [](CSettingStore& s) { return s.GetAllUsers(); }, 0, 1, 0},
    {"GetOverlayUpdate", [](CSettingStore& s) { return s.GetOverlayUpdate(); }, 0, -4, 0},
    {"GetWebPtzType(2)", [](CSettingStore& s) { return s.GetWebPtzType(2); }, 0, 4, 0},
    {"GetWebPtzType(31)", [](CSettingStore& s) { return s.GetWebPtzType(31); }, 0, 6, 0},
    {"GetWebPtzType(32)", [](CSettingStore& s) { return s.GetWebPtzType(32); }, 0, 0, 0},
    {"GetWebPtzType(-1)", [](CSettingStore& s) { return s.GetWebPtzType(-1); }, 0, 0, 0},
    {"IsPtzUsed(0)", [](CSettingStore& s) { return s.IsPtzUsed(0); }, 0, 1, 0},
    {"IsPtzUsed(1)", [](CSettingStore& s) { return s.IsPtzUsed(1); }, 0, 0, 0},
    {"IsPtzUsed(32)", [](CSettingStore& s) { return s.IsPtzUsed(32); }, 0, 0, 0},
    {"GetPtzId(0)", [](CSettingStore& s) { return s.GetPtzId(0); }, -1, 7, -1},
    {"GetPtzId(1)", [](CSettingStore& s) { return s.GetPtzId(1); }, -1, -1, -1},              // not used: PT_ID ignored
    {"GetPtzId(2)", [](CSettingStore& s) { return s.GetPtzId(2); }, -1, 0, -1},               // used, no PT_ID
    {"GetPtzId(31)", [](CSettingStore& s) { return s.GetPtzId(31); }, -1, 31, -1},
    {"GetPtzId(-1)", [](CSettingStore& s) { return s.GetPtzId(-1); }, -1, -1, -1},
};

// All rows run on the same store, so a getter that disturbs state used by a later row shows up as
// a failure of that row. A null fixture installs nothing.
void ExpectReaders(const char* fixture, int ReaderCase::*column)
{
    // The installed name and the name passed to SetFile differ in case, so the expected values are
    // reached only if the file lookup ignores case, as Windows does.
    if (fixture)
        InstallFixture(fixture, "CressikCam.dat");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    for (const ReaderCase& c : kReaders)
        EXPECT_EQ(c.read(store), c.*column) << c.name << " on " << (fixture ? fixture : "no file");
}

// Gives GetPtzName a buffer one byte larger than the size it is told, because that size counts
// characters without the terminator: a 7-character name with size 7 needs 8 bytes. The 'Z' fill
// shows whether anything was written.
std::string PtzName(CSettingStore& store, int camera, int size, int* result)
{
    std::string buffer(static_cast<std::size_t>(size) + 1, 'Z');
    *result = store.GetPtzName(camera, buffer.data(), size);
    return buffer;
}

} // namespace

// The second argument of SetFile selects the registry root: 0 gives HKEY_CURRENT_USER and 2 gives
// HKEY_LOCAL_MACHINE. A later call replaces both path and root, and the path keeps the letter case
// it was given.
TEST(SettingStoreTest, SetFileJoinsTheWindowsFolderAndPicksTheRegistryRoot)
{
    CSettingStore store;
    EXPECT_EQ(store.GetFilePath(), "");
    EXPECT_EQ(store.GetRegistryRoot(), 0);
    store.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(store.GetFilePath(), "C:\\WINDOWS\\cressikcam.dat");
    EXPECT_EQ(store.GetRegistryRoot(), HKEY_CURRENT_USER);
    store.SetFile("cressikcam.tmp", 2);
    EXPECT_EQ(store.GetFilePath(), "C:\\WINDOWS\\cressikcam.tmp");
    EXPECT_EQ(store.GetRegistryRoot(), HKEY_LOCAL_MACHINE);
}

TEST(SettingStoreTest, ReadersWithoutASettingsFileGiveTheDefaults)
{
    ExpectReaders(nullptr, &ReaderCase::noFile);
    // Reading must not create the file: the defaults are returned without being written back.
    EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/drives/c/windows/cressikcam.dat"));
}

TEST(SettingStoreTest, ReadersOnAFileWithMixedCaseNamesAndWideValues)
{
    ExpectReaders("readers.dat", &ReaderCase::readers);
}

TEST(SettingStoreTest, ReadersOnEmptyAndMalformedValues)
{
    ExpectReaders("edge.dat", &ReaderCase::edge);
}

TEST(SettingStoreTest, IsEmailUsedInAnotherFile)
{
    // Only other.dat is installed, so IsEmailUsed finds no file of its own and answers false.
    // IsEmailUsedIn reads the path it is handed, independent of SetFile, and treats a null path as
    // not used.
    InstallFixture("edge.dat", "Other.dat");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    EXPECT_FALSE(store.IsEmailUsed());
    EXPECT_TRUE(store.IsEmailUsedIn("C:\\WINDOWS\\other.dat"));
    EXPECT_FALSE(store.IsEmailUsedIn(nullptr));
}

TEST(SettingStoreTest, VersionTypeIsCutTo47BytesWithoutSplittingACharacter)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CSettingStore store;
    store.SetFile("CressikCam.dat", 0);
    // Without a size argument up to 48 bytes are written, so a caller's buffer must have that
    // room. The expected text is 26 capitals and 21 small letters, 47 characters, plus the
    // terminator.
    char buffer[48];
    std::memset(buffer, 'Z', sizeof(buffer));
    EXPECT_EQ(store.GetVersionType(buffer), 47);
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu");

    // Here the size includes the terminator, so 10 bytes hold 9 characters. This differs from
    // GetPtzName, whose size leaves the terminator out.
    char small[10];
    EXPECT_EQ(store.GetVersionType(small, sizeof(small)), 9);
    EXPECT_STREQ(small, "ABCDEFGHI");
    EXPECT_EQ(store.GetVersionType(nullptr), 0);

    // Installing under the same name replaces the file, and the same store then returns the new
    // text, so the version text is not kept from the first read.
    InstallFixture("edge.dat", "CressikCam.dat");
    std::memset(buffer, 'Z', sizeof(buffer));
    EXPECT_EQ(store.GetVersionType(buffer), 45);  // the three-byte character at 45..47 stays whole or out
    EXPECT_EQ(std::string(buffer), std::string(45, 'x'));
}

TEST(SettingStoreTest, OverlayModeIsCachedOncePerStore)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(store.GetOverlayModeCached(), 3);
    // The new value reaches the file, as GetOverlayMode shows by returning 9, while the cached
    // getter stays at the 3 it read first. The second store below gets 9, so the cache belongs to
    // one store object and is not shared.
    ASSERT_TRUE(store.WriteInt("SYSTEM", "BD_OVERLAY", 9, store.GetFilePath()));
    EXPECT_EQ(store.GetOverlayModeCached(), 3);
    EXPECT_EQ(store.GetOverlayMode(), 9);

    CSettingStore fresh;
    fresh.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(fresh.GetOverlayModeCached(), 9);
}

TEST(SettingStoreTest, PtzNameFitsTheGivenSizeOrIsNotCopied)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);

    struct Case {
        int camera;
        int size;
        int result;
        std::string buffer;  // what the buffer holds afterwards
    };
    // A result of 0 covers two outcomes. For camera 31 the blank name is copied and the buffer
    // becomes an empty string; in the refused cases the buffer is left alone. A caller that uses
    // the buffer after a 0 must therefore have initialised it.
    const Case cases[] = {
        {0, 255, 7, "Tevra-D"},
        {0, 7, 7, "Tevra-D"},                 // exactly the name's length
        {0, 6, 0, std::string(7, 'Z')},       // longer than the size: nothing copied
        {1, 255, 0, std::string(256, 'Z')},   // PTZ not used
        {2, 255, 10, "NO PANTILT"},           // used, no name stored
        {31, 255, 0, ""},                     // a blank name reads as empty
        {32, 255, 0, std::string(256, 'Z')},
        {-1, 255, 0, std::string(256, 'Z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << " size " << c.size);
        int result = -99;
        std::string buffer = PtzName(store, c.camera, c.size, &result);
        EXPECT_EQ(result, c.result);
        // c_str() ends at the first terminator. An untouched buffer has none inside, so the whole
        // run of size + 1 letters comes back: 7 for size 6, 256 for size 255.
        EXPECT_EQ(std::string(buffer.c_str()), c.buffer);
    }
    EXPECT_EQ(store.GetPtzName(0, nullptr, 255), 0);
    // With a negative size nothing may be written, not even a terminator, so the old text must
    // survive.
    char small[4] = "abc";
    EXPECT_EQ(store.GetPtzName(0, small, -1), 0);
    EXPECT_STREQ(small, "abc");
}

TEST(SettingStoreTest, PtzReadersPreferTheLoadedBlock)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CTestStore store;
    store.SetFile("cressikcam.dat", 0);
    // Once this block exists GetPtz returns it and the PTZ getters answer from it instead of the
    // file.
    tagPTZSETUP* ptz = store.CreatePtzBlock();
    ASSERT_EQ(store.GetPtz(), ptz);
    // A fresh block is zero: nothing is used, whatever the file says.
    EXPECT_EQ(store.IsPtzUsed(0), 0);
    // For camera 0 readers.dat gives the id 7, so -1 can only come from the zeroed block.
    EXPECT_EQ(store.GetPtzId(0), -1);

    ptz[5].nUse = 1;
    ptz[5].nId = 12;
    std::memset(ptz[5].szName, 'N', sizeof(ptz[5].szName));  // no terminator: bounded by the field
    EXPECT_EQ(store.IsPtzUsed(5), 1);
    EXPECT_EQ(store.GetPtzId(5), 12);
    char name[256];
    // The name fills szName to its last byte, so 50 is the size of the field. The copy must add
    // the terminator that the field lacks, or the string built from it below would run on.
    EXPECT_EQ(store.GetPtzName(5, name, 255), 50);
    EXPECT_EQ(std::string(name), std::string(50, 'N'));
    EXPECT_EQ(store.CreatePtzBlock(), ptz);  // created once
}

TEST(SettingStoreTest, SingleValuesComeFromTheSystemBlockOnceLoaded)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CTestStore store;
    store.SetFile("cressikcam.dat", 0);
    EXPECT_EQ(store.GetSystem(), nullptr);
    tagSYSTEMSETUP* system = store.CreateSystemBlock();
    ASSERT_EQ(store.GetSystem(), system);
    // The values set here differ from what the same getters return for readers.dat, for example 21
    // against 3 and 0 against 1 for the video sort. A getter that still went to the file would
    // therefore fail below.
    system->nOverlay = 21;
    system->nBoardType = 22;
    system->nImageFormat = 23;
    system->nVideoSort = 0;
    system->byChannel = 16;
    system->nSensorCount = 8;
    system->nRelayCount = 10;
    system->nRelayExCount = 9;
    system->nUseEmail = 1;

    EXPECT_EQ(store.GetOverlayMode(), 21);
    EXPECT_EQ(store.GetBoardType(), 22);
    EXPECT_EQ(store.GetImageFormat(), 23);
    EXPECT_EQ(store.GetVideoSort(), 0);
    EXPECT_EQ(store.GetChannelCount(), 16);
    EXPECT_EQ(store.GetSensorCount(), 8);
    // 10 + 9 = 19 is held at 16, the same limit as for counts from the file, while selectors 1 and
    // 2 return their parts unchanged.
    EXPECT_EQ(store.GetRelayCount(0), 16);
    EXPECT_EQ(store.GetRelayCount(1), 10);
    EXPECT_EQ(store.GetRelayCount(2), 9);
    EXPECT_EQ(store.GetEmailUse(), 1);
    // Values the table reads from the file whatever is loaded.
    EXPECT_EQ(store.GetBoardSubType(), 7);
    EXPECT_EQ(store.GetOverlayModeCached(), 3);
    // GetEmailUse follows the block and returns 1, but IsEmailUsed reads the file, where the value
    // is 2, and only 1 counts as used. The two can disagree while a block is loaded.
    EXPECT_EQ(store.IsEmailUsed(), FALSE);
    EXPECT_EQ(store.GetBackupLen(), 3);
}

TEST(SettingStoreTest, EnabledResolutionsFromTheFile)
{
    InstallFixture("readers.dat", "CressikCam.dat");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);

    // Room for seven entries, filled with 99, shows how many a call really writes.
    int values[7];
    int names[7];
    std::fill(std::begin(values), std::end(values), 99);
    std::fill(std::begin(names), std::end(names), 99);
    store.GetEnabledResolutions(0, 7, values, names);  // set 1 is not in the file: the defaults
    // Five entries are written although seven were offered, so the last two keep 99. Unused places
    // hold -1 in the values and 0 in the names, which means a 0 among the values is a real entry
    // and not a gap.
    EXPECT_EQ(std::vector<int>(values, values + 7), (std::vector<int>{0, 2, 4, -1, -1, 99, 99}));
    EXPECT_EQ(std::vector<int>(names, names + 7), (std::vector<int>{0, 0, 0, 0, 0, 99, 99}));

    store.GetEnabledResolutions(1, 7, values, names);
    EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{6, 7, -1, -1, -1}));
    EXPECT_EQ(std::vector<int>(names, names + 5), (std::vector<int>{9, 0, 0, 0, 0}));  // "9 , 8": sscanf stops

    std::fill(std::begin(values), std::end(values), 99);
    // A count of 2 writes two entries and leaves the third at 99. The names array is optional, so
    // null is accepted.
    store.GetEnabledResolutions(1, 2, values, nullptr);
    EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{6, 7, 99}));
    store.GetEnabledResolutions(1, -3, values, names);
    EXPECT_EQ(values[0], 6);
}

TEST(SettingStoreTest, EnabledResolutionsDefaultsAndTheBlocksSet)
{
    CTestStore store;
    store.SetFile("cressikcam.dat", 0);
    int values[5];
    int names[5];
    // With no file in place the first argument alone picks the defaults: 1, 3, 5 here, against 0,
    // 2, 4 when it is 0.
    store.GetEnabledResolutions(1, 5, values, names);
    EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{1, 3, 5, -1, -1}));
    EXPECT_EQ(std::vector<int>(names, names + 5), (std::vector<int>{0, 0, 0, 0, 0}));

    tagSYSTEMSETUP* system = store.CreateSystemBlock();
    for (int i = 0; i < 5; ++i) {
        system->nResolutions[i] = 10 + i;
        system->nResolutionNames[i] = 20 + i;
    }
    // The block's set is the one its load chose; the argument is not consulted.
    for (int second : {0, 1}) {
        // The count 9 exceeds the five elements of both arrays, so this call relies on a set never
        // yielding more than five entries.
        store.GetEnabledResolutions(second, 9, values, names);
        EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{10, 11, 12, 13, 14}));
        EXPECT_EQ(std::vector<int>(names, names + 5), (std::vector<int>{20, 21, 22, 23, 24}));
    }
}

TEST(SettingStoreTest, PrimitivesFollowThePrivateProfileRules)
{
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    const std::string& file = store.GetFilePath();
    ASSERT_TRUE(store.WriteInt("Camera1", "Bright", -5, file));
    ASSERT_TRUE(store.WriteString("Camera1", "CAMERA_NAME", "Gate", file));
    ASSERT_TRUE(store.WriteString("Camera1", "Empty", "", file));
    ASSERT_TRUE(store.WriteString("Camera1", "Word", "abc", file));
    // The section header is written once, the keys follow in the order of the calls, and lines end
    // in CR LF. An empty string still leaves its key in the file.
    EXPECT_EQ(testsupport::ReadFile("drives/c/windows/cressikcam.dat"),
              "[Camera1]\r\nBright=-5\r\nCAMERA_NAME=Gate\r\nEmpty=\r\nWord=abc\r\n");

    // Section and key names match without regard to case. A missing key and an empty value both
    // give the default 7, but a value that is present and does not start with a number gives 0.
    EXPECT_EQ(store.ReadInt("CAMERA1", "bright", 7, file), -5);
    EXPECT_EQ(store.ReadInt("Camera1", "Missing", 7, file), 7);
    EXPECT_EQ(store.ReadInt("Camera1", "Empty", 7, file), 7);
    EXPECT_EQ(store.ReadInt("Camera1", "Word", 7, file), 0);

    char buffer[8];
    std::memset(buffer, 'Z', sizeof(buffer));
    EXPECT_EQ(store.ReadString("camera1", "camera_name", "", buffer, sizeof(buffer), file), 4);
    // The explicit length 8 is needed because the expected text contains zero bytes, at which the
    // string would otherwise end.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("Gate\0\0\0\0", 8));  // zero-filled
    // The default is cut like a stored value: 8 bytes hold the 7 characters "default" and the
    // terminator, and the result counts the characters only.
    EXPECT_EQ(store.ReadString("Camera1", "Missing", "default text", buffer, sizeof(buffer), file), 7);
    EXPECT_STREQ(buffer, "default");
    EXPECT_EQ(store.ReadString("Camera1", "Word", "", nullptr, 8, file), 0);
    EXPECT_EQ(store.ReadString("Camera1", "Word", "", buffer, 0, file), 0);
}

// A null pointer from a getter means that the block has not been created. The checks look at the
// last elements of the arrays, so a block zeroed only in part would be noticed.
TEST(SettingStoreTest, BlocksAreNullUntilCreatedAndZeroWhenCreated)
{
    CTestStore store;
    EXPECT_EQ(store.GetSystem(), nullptr);
    EXPECT_EQ(store.GetCameras(), nullptr);
    EXPECT_EQ(store.GetSensors(), nullptr);
    EXPECT_EQ(store.GetPtz(), nullptr);
    EXPECT_EQ(store.GetSound(), nullptr);
    EXPECT_EQ(store.GetUsers(), nullptr);
    EXPECT_EQ(store.GetBackup(), nullptr);
    EXPECT_EQ(store.GetBackupGeneral(), nullptr);

    tagCAMERASETUP* cameras = store.CreateCameraBlock();
    EXPECT_EQ(cameras[31].nUse, 0);
    EXPECT_FALSE(cameras[31].pSource);
    EXPECT_TRUE(cameras[0].holidays.empty());
    cameras[3].pSource.emplace();  // owned: freed with the store
    cameras[3].holidays.resize(4);
    // A second call must return the existing block; a new one would lose the contents set above
    // and leave the caller's pointer behind.
    EXPECT_EQ(store.CreateCameraBlock(), cameras);

    tagSENSORSETUP* sensors = store.CreateSensorBlock();
    EXPECT_EQ(sensors[31].nCameras[31], 0);
    USERINFO* users = store.CreateUserBlock();
    EXPECT_EQ(users[MAX_USER - 1].nLevel, 0);
    EXPECT_EQ(store.CreateSoundBlock()->nVolume, 0);
    EXPECT_EQ(store.CreateBackupBlock()->entries[MAX_BACKUP_ENTRY - 1].nType, 0);
    EXPECT_EQ(store.CreateBackupGeneralBlock()->nLastPosTotal, 0);
    tagSYSTEMSETUP* system = store.CreateSystemBlock();
    EXPECT_FALSE(system->pszPreventIp[MAX_PREVENT_IP - 1]);
    system->pszPreventIp[0].emplace();
    system->relayHours.resize(MAX_RELAY);
}
