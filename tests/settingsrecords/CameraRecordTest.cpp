/*
 * Checks how camera records travel between an INI-style settings file and the store's memory. A
 * test prepares the file, loads a camera by its index from 0, edits the record in place through
 * the store's arrays, saves it and then looks at the file text or loads it again in a second
 * store. Sections and keys count cameras from 1, so index 0 belongs to Camera1. Loading must come
 * before saving, because the load creates the arrays that the save reads. The tests also pin what
 * a save leaves untouched in the file and how counts and indices out of range are handled.
 */
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

using recordstest::CTestStore;
using recordstest::Fixture;
using recordstest::InstallFixture;
using recordstest::ReadWindowsFile;
using recordstest::WriteIni;

namespace {

// Copies a plain array into a vector so that it can be compared in one check. The array must hold
// at least count values; the default is one value per hour of a day.
std::vector<int> Row(const int* values, int count = 24)
{
    return std::vector<int>(values, values + count);
}

// Gives the leading values and fills the remaining places with one value: Repeat({1, 0, 1}, 0) is
// 1, 0, 1 and then 21 zeros. A list longer than count would be cut to it.
std::vector<int> Repeat(std::initializer_list<int> first, int rest, int count = 24)
{
    std::vector<int> row(first);
    row.resize(static_cast<std::size_t>(count), rest);
    return row;
}

// Each side is checked on its own, so a failure names the side that differs and the others are
// still compared.
void ExpectRect(const win::RECT& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

} // namespace

TEST(CameraRecordTest, GoldenSectionLoadsFieldByField)
{
    InstallFixture("camera.dat", "CressikCam.dat");
    CTestStore store;
    store.LoadCamera(2);
    // The arrays are indexed straight afterwards, so a missing one has to stop the test here.
    ASSERT_NE(store.GetCameras(), nullptr);
    ASSERT_NE(store.GetPtz(), nullptr);
    const tagCAMERASETUP& c = store.GetCameras()[2];

    EXPECT_EQ(c.nUse, 1);
    EXPECT_STREQ(c.szName, "Gate");
    EXPECT_EQ(c.nType, 3);
    EXPECT_EQ(c.nNetworkRecord, 1);  // RemoteNetUse on, StoreImageOnlyNetwork 0
    EXPECT_EQ(c.nStoreImageOnlyNetwork, 0);
    EXPECT_EQ(c.nStoreImageOnly, 1);
    EXPECT_EQ(c.nStoreImageOnlyTv, 0);
    EXPECT_EQ(c.nPictureMode, 2);
    EXPECT_EQ(c.nCompressRate, 70);
    EXPECT_EQ(c.nCompressBitrate, 500);
    EXPECT_EQ(c.nCompressMaxBitrate, 800);
    EXPECT_EQ(c.nCompressMinBitrate, 200);
    EXPECT_EQ(c.nPreSave, 10);  // 30
    EXPECT_EQ(c.nPostSave, 5);
    EXPECT_EQ(c.nSaveSpeedCtrl, 1);
    EXPECT_EQ(c.nNormalSaveFrame, 15);
    EXPECT_EQ(c.nEventSaveFrame, 30);
    EXPECT_EQ(c.nPreSkips, 2);
    for (int day = 0; day < 7; ++day) {
        // Only day 3 differs in the schedule, with twelve hours of 2 and then twelve of 1, and
        // only day 1 in the notify table. One odd day in each table reveals a shift or a mix-up of
        // days.
        EXPECT_EQ(Row(c.nSchedule[day]), day == 3 ? Repeat({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 1) : Repeat({}, 1))
            << day;
        EXPECT_EQ(Row(c.nNotify[day]), day == 1 ? Repeat({1, 0, 1}, 0) : Repeat({}, 0)) << day;
    }
    EXPECT_EQ(c.nBright, 100);
    EXPECT_EQ(c.nContrast, 101);
    EXPECT_EQ(c.nHue, 102);
    EXPECT_EQ(c.nSaturationU, 103);
    EXPECT_EQ(c.nSaturationV, 104);
    EXPECT_EQ(c.nBrightOv, 105);
    EXPECT_EQ(c.nContrastOv, 106);
    EXPECT_EQ(c.nHueOv, 107);
    EXPECT_EQ(c.nSaturationOv, 108);
    EXPECT_EQ(c.nDefaultBright, 90);
    EXPECT_EQ(c.nDefaultContrast, 91);
    EXPECT_EQ(c.nDefaultHue, 92);
    EXPECT_EQ(c.nDefaultSaturation, 93);
    EXPECT_EQ(c.nImageResolution, 2);
    EXPECT_EQ(c.nWebResolution, 1);
    EXPECT_EQ(c.nUseSound, 0);
    EXPECT_EQ(c.nReserved, 4);  // System "Reserved"
    EXPECT_EQ(c.nMdCompare, 1);
    EXPECT_EQ(c.nMdCount, 2);
    EXPECT_EQ(c.nMdValue, 12);
    EXPECT_EQ(c.nMdPercent, 40);
    EXPECT_EQ(c.nMdBase[0], 704);
    EXPECT_EQ(c.nMdBase[1], 480);
    ExpectRect(c.mdAreas[0], 0, 0, 100, 100);
    ExpectRect(c.mdAreas[1], 10, 20, 30, 40);
    ExpectRect(c.mdAreas[2], 0, 0, 0, 0);  // beyond the count
    EXPECT_EQ(c.nMotionEvent, 1);
    EXPECT_EQ(c.nMaskAreaCount, 1);
    ExpectRect(c.maskAreas[0], 5, 5, 50, 50);
    EXPECT_EQ(c.nLossEvent, 1);
    EXPECT_EQ(c.nCheckCheat, 1);
    EXPECT_EQ(c.nUsePriority, 1);
    EXPECT_EQ(c.nSelectFrame, 4);
    EXPECT_EQ(c.nMaskCount, 2);
    EXPECT_EQ(c.nMaskErase, 1);
    EXPECT_EQ(c.nMaskWidth, 640);
    EXPECT_EQ(c.nMaskHeight, 480);
    ExpectRect(c.maskRects[0], 1, 2, 3, 4);
    ExpectRect(c.maskRects[1], 5, 6, 7, 8);
    EXPECT_EQ(c.nHolidayCount, 2);
    ASSERT_EQ(c.holidays.size(), 2u);
    EXPECT_STREQ(c.holidays[0].szDate, "0000-12-25");
    EXPECT_EQ(Row(c.holidays[0].nHours), Repeat({}, 0));
    EXPECT_STREQ(c.holidays[1].szDate, "2024-01-01");
    // The hours run through 1 to 6 four times, so a value read into the wrong place shows up in
    // the comparison.
    EXPECT_EQ(Row(c.holidays[1].nHours), (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6,
                                                           1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));

    // The source is optional and is dereferenced below; camera 0 further down has none.
    ASSERT_TRUE(c.pSource);
    EXPECT_STREQ(c.pSource->szKey1, "192.168.1.20");
    EXPECT_EQ(c.pSource->nKey2, 8000);
    EXPECT_EQ(c.pSource->nKey3, 1);
    EXPECT_EQ(c.pSource->nKey4, 2);
    EXPECT_EQ(c.pSource->nKey5, 3);
    EXPECT_EQ(c.pSource->nKey6, 4);
    EXPECT_STREQ(c.pSource->szKey7, "admin");
    EXPECT_STREQ(c.pSource->szKey8, "pass");
    EXPECT_EQ(c.pSource->nCelPosPort, 7);
    EXPECT_EQ(c.pSource->nCelPtzPort, 1);

    // The pan and tilt record sits in an array of its own under the same index, and the one
    // LoadCamera call fills both.
    const tagPTZSETUP& ptz = store.GetPtz()[2];
    EXPECT_EQ(ptz.nUse, 1);
    EXPECT_EQ(ptz.nMode, 1);
    EXPECT_STREQ(ptz.szName, "Tevra D");
    EXPECT_EQ(ptz.nNo, 4);
    EXPECT_EQ(ptz.cParity, 'e');  // "even"
    EXPECT_EQ(ptz.nPort, 1);
    EXPECT_EQ(ptz.nId, 3);
    EXPECT_EQ(ptz.nSpeed, 4800);
    EXPECT_EQ(ptz.nDataBit, 7);
    EXPECT_EQ(ptz.nStopBit, 2);

    // Motion: the e-mail setting of the recorder is off, so the section's
    // UseEmail 1 makes no mail action.
    ASSERT_TRUE(c.pMotionAction && c.pLossAction && c.pCameraMoveAction);
    const tagEVENTACTION& motion = *c.pMotionAction;
    EXPECT_EQ(motion.nUseSchedule, 1);
    ASSERT_TRUE(motion.pGeneral);
    EXPECT_EQ(motion.pGeneral->nAction, 33);
    ASSERT_TRUE(motion.pRelay);
    // Compares the whole relay record, so a field added to its equality is covered here as well.
    EXPECT_EQ(*motion.pRelay, (tagACTIONRELAY{3, 1000}));
    EXPECT_FALSE(motion.pMail);
    EXPECT_FALSE(motion.pSound);
    EXPECT_FALSE(motion.pPresets);
    ASSERT_TRUE(c.pCameraMoveAction->pGeneral);
    EXPECT_EQ(*c.pCameraMoveAction->pGeneral, (tagACTIONGENERAL{16, 0, 5, 6, 0}));
    ASSERT_TRUE(c.pLossAction->pGeneral);
    EXPECT_EQ(c.pLossAction->pGeneral->nAction, 2);
    EXPECT_FALSE(c.pLossAction->pRelay);

    // Other cameras read their defaults.
    store.LoadCamera(0);
    // These expectations differ from the values of camera 2, for example a compress rate of 60
    // against 70, so values carried over from the camera loaded before would be noticed.
    const tagCAMERASETUP& d = store.GetCameras()[0];
    EXPECT_EQ(d.nCompressRate, 60);
    EXPECT_EQ(d.nCompressBitrate, -1);
    EXPECT_EQ(d.nPostSave, 1);
    EXPECT_EQ(d.nNormalSaveFrame, 10);
    EXPECT_EQ(d.nEventSaveFrame, 990);
    EXPECT_EQ(d.nMdValue, 10);
    EXPECT_EQ(d.nMdBase[0], 352);
    EXPECT_EQ(d.nMdBase[1], 240);
    EXPECT_EQ(d.nBright, 110);
    EXPECT_EQ(d.nHue, 94);
    EXPECT_EQ(d.nSaturationOv, 127);
    EXPECT_EQ(d.nUseSound, -1);
    EXPECT_EQ(d.nSelectFrame, 8);
    EXPECT_FALSE(d.pSource);
    EXPECT_STREQ(store.GetPtz()[0].szName, "NO PANTILT");
    EXPECT_EQ(store.GetPtz()[0].cParity, 'n');
    EXPECT_EQ(store.GetPtz()[0].nSpeed, 9600);
    EXPECT_EQ(store.GetPtz()[0].nDataBit, 8);
    EXPECT_EQ(store.GetPtz()[0].nStopBit, 1);
}

TEST(CameraRecordTest, SaveIntoAnEmptyFileGivesTheGoldenText)
{
    InstallFixture("camera.dat", "Source.dat");
    CTestStore store("Source.dat");
    store.LoadCamera(2);
    // Only the target file changes; the records loaded from the source stay in memory. The save
    // therefore writes into a file that holds none of the keys yet, and what appears there comes
    // from the record alone.
    store.SetFile("CressikCam.dat", 0);
    EXPECT_EQ(store.SaveCamera(2), 1);
    // The whole text is compared, so the order of keys and sections, the number formats and the
    // line ends are all part of the expectation. A new or moved key needs the golden file to
    // change with it.
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), Fixture("camera-saved.golden"));

    // Read back, the saved camera is the one that was loaded.
    CTestStore again;
    again.LoadCamera(2);
    const tagCAMERASETUP& a = store.GetCameras()[2];
    const tagCAMERASETUP& b = again.GetCameras()[2];
    EXPECT_EQ(std::memcmp(a.nSchedule, b.nSchedule, sizeof(a.nSchedule)), 0);
    EXPECT_EQ(std::memcmp(a.mdAreas, b.mdAreas, sizeof(a.mdAreas)), 0);
    EXPECT_EQ(*a.pMotionAction, *b.pMotionAction);
    EXPECT_EQ(*a.pCameraMoveAction, *b.pCameraMoveAction);
    EXPECT_EQ(*a.pLossAction, *b.pLossAction);
    // A byte comparison also covers what lies behind the end of each text and any padding in the
    // struct. Both loads must therefore fill those bytes alike, or equal texts would still fail.
    EXPECT_EQ(std::memcmp(&*a.pSource, &*b.pSource, sizeof(tagCAMERAEX)), 0);
}

TEST(CameraRecordTest, NetworkRecordingFollowsTheSystemSwitch)
{
    struct Case {
        int remoteNetUse;
        int storeImageOnlyNetwork;
        int expected;
    };
    // Recording over the network is on only if the system switch is not 0 and the camera's own key
    // is 0. Any other number counts as set: 5 with 0 gives 1, while 5 with 2 gives 0.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{1, 0, 1}, Case{1, 1, 0}, Case{5, 0, 1}, Case{5, 2, 0}}) {
        WriteIni("CressikCam.dat", {"[System]", "RemoteNetUse=" + std::to_string(c.remoteNetUse), "[Camera1]",
                                    "StoreImageOnlyNetwork=" + std::to_string(c.storeImageOnlyNetwork)});
        CTestStore store;
        store.LoadCamera(0);
        EXPECT_EQ(store.GetCameras()[0].nNetworkRecord, c.expected) << c.remoteNetUse << "/" << c.storeImageOnlyNetwork;
    }
}

TEST(CameraRecordTest, TypeZeroDropsTheCameraSourceAndWritesNoSourceKeys)
{
    InstallFixture("camera.dat", "Source.dat");
    CTestStore store("Source.dat");
    store.LoadCamera(2);
    // A reference into the store's own array: setting the type through it changes the record that
    // SaveCamera will write.
    tagCAMERASETUP& c = store.GetCameras()[2];
    ASSERT_TRUE(c.pSource);
    c.nType = 0;
    // Starting from an empty file means that a source key found later could only have been written
    // by this save.
    WriteIni("CressikCam.dat", {});
    store.SetFile("CressikCam.dat", 0);
    store.SaveCamera(2);
    // The save also drops the source from memory, so a caller must not hold on to a pointer into
    // it across SaveCamera.
    EXPECT_FALSE(c.pSource);
    const std::string text = ReadWindowsFile("CressikCam.dat");
    EXPECT_NE(text.find("TYPE=0\r\n"), std::string::npos);
    // Index 2 would have its source in section CameraEx3. Neither the section nor its first key
    // may appear.
    EXPECT_EQ(text.find("CameraEx3"), std::string::npos);
    EXPECT_EQ(text.find("KEY1"), std::string::npos);
}

TEST(CameraRecordTest, ConditionalKeysKeepWhatTheFileHad)
{
    // The switches are all 0 here, and the values that depend on them carry numbers and names that
    // no later edit uses. What is in the file after the save then tells whether a dependent key
    // was written.
    WriteIni("CressikCam.dat", {"[Camera1]", "SaveSpeedCtrl=0", "NormalSaveFrame=33", "EventSaveFrame=44",
                                "PT_USE=0", "PT_NAME=Old", "PT_SPEED=1200", "Motion_Event=0", "CheckCheat=0",
                                "Loss_Event=0", "[EVENT_MOTION1]", "Action=7", "[EVENT_LOSS1]", "Action=8"});
    CTestStore store;
    store.LoadCamera(0);
    tagCAMERASETUP& c = store.GetCameras()[0];
    // The memory now disagrees with the file: 1 against 33, 2 against 44 and "New" against "Old".
    // With the switches still 0 the save has to leave the file's values alone.
    c.nNormalSaveFrame = 1;
    c.nEventSaveFrame = 2;
    std::strcpy(store.GetPtz()[0].szName, "New");
    c.pMotionAction->nUseSchedule = 1;
    store.SaveCamera(0);
    // The fallback of 0 differs from the expected 33, so a key that had been deleted would fail
    // just as one overwritten with 1 would.
    EXPECT_EQ(store.ReadInt("Camera1", "NormalSaveFrame", 0, store.GetFilePath()), 33);
    EXPECT_EQ(store.ReadInt("Camera1", "EventSaveFrame", 0, store.GetFilePath()), 44);
    EXPECT_EQ(store.ReadInt("Camera1", "PT_SPEED", 0, store.GetFilePath()), 1200);
    const std::string text = ReadWindowsFile("CressikCam.dat");
    EXPECT_NE(text.find("PT_NAME=Old\r\n"), std::string::npos);
    // Looking for the section name and its key as one text shows that the old action still follows
    // the header directly, with no new key put between them.
    EXPECT_NE(text.find("[EVENT_MOTION1]\r\nAction=7\r\n"), std::string::npos);
    EXPECT_NE(text.find("[EVENT_LOSS1]\r\nAction=8\r\n"), std::string::npos);
    // The file had no such section before, and with CheckCheat at 0 the save must not create one.
    EXPECT_EQ(text.find("CAMERA_MOVE_EVENT_1"), std::string::npos);
}

TEST(CameraRecordTest, AreaKeysOfAShrunkCountStayAndPageCountsNeverPassTheRoom)
{
    WriteIni("CressikCam.dat", {"[Camera1]", "MD_Count=3", "MD_POS1=1,1,1,1", "MD_POS2=2,2,2,2", "MD_POS3=3,3,3,3"});
    CTestStore store;
    store.LoadCamera(0);
    tagCAMERASETUP& c = store.GetCameras()[0];
    // A lower count only limits how many areas are written. The keys of areas 2 and 3 are not
    // removed, so readers have to rely on MD_Count and not on which keys exist.
    c.nMdCount = 1;
    store.SaveCamera(0);
    EXPECT_NE(ReadWindowsFile("CressikCam.dat").find("MD_POS3=3,3,3,3"), std::string::npos);

    // Each count now goes past the room of its array. The save has to write the reduced count and
    // stop its loop there too, or it would read beyond the array.
    c.nMdCount = 60;
    c.nMaskAreaCount = 31;
    c.nMaskCount = 7;
    c.nHolidayCount = 3;  // the list holds none
    store.SaveCamera(0);
    EXPECT_EQ(store.ReadInt("Camera1", "MD_Count", 0, store.GetFilePath()), MAX_MOTION_AREA);
    EXPECT_EQ(store.ReadInt("Camera1", "MASK_RCount", 0, store.GetFilePath()), MAX_MASK_AREA);
    EXPECT_EQ(store.ReadInt("Camera1", "MASK_Count", 0, store.GetFilePath()), MAX_MASK_RECT);
    // The holiday count is bounded by the length of the list, which is empty, so 3 becomes 0. The
    // fallback of -1 tells a written 0 from a missing key.
    EXPECT_EQ(store.ReadInt("Camera1", "Holiday_Count", -1, store.GetFilePath()), 0);
    const std::string text = ReadWindowsFile("CressikCam.dat");
    // The last area with room is still written and the next one is not, which catches a limit that
    // is off by one in either direction. Areas stop at 50 and mask areas at 30.
    EXPECT_NE(text.find("MD_POS50="), std::string::npos);
    EXPECT_EQ(text.find("MD_POS51="), std::string::npos);
    EXPECT_NE(text.find("MASK_POS30="), std::string::npos);
    EXPECT_EQ(text.find("MASK_POS31="), std::string::npos);
    EXPECT_EQ(text.find("MASK_Rect_7="), std::string::npos);
    EXPECT_EQ(text.find("Holiday_Data_1="), std::string::npos);
}

TEST(CameraRecordTest, HolidayTextsWithPartsTooLongLeaveTheirFieldsEmpty)
{
    // 24 digits and 23 commas make 47 characters, a full day that must still load.
    const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    struct Case {
        std::string text;
        const char* date;
        std::vector<int> hours;
    };
    // A text is a date, a colon and the hours, and the two parts are judged apart. The ten
    // characters of 0000-12-25 fit, while the longer 2024-001-005 leaves the date empty and still
    // loads its hours 1, 1. Seventeen tens with their commas are 50 characters, and then all hours
    // stay 0 although the date is kept. Without a colon the whole text is taken as the date, so
    // "0" is kept and the long sentence is not. Hours not given are 0.
    const std::vector<Case> cases = {
        {"0000-12-25:" + zeros, "0000-12-25", Repeat({}, 0)},
        {"2024-1-5:1,2", "2024-1-5", Repeat({1, 2}, 0)},
        {"2024-001-005:1,1", "", Repeat({1, 1}, 0)},                            // an 11-character date
        {"0000-12-25:10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,10,10", "0000-12-25", Repeat({}, 0)},  // 50
        {"0", "0", Repeat({}, 0)},                                             // the default: no hours
        {"no colon at all here", "", Repeat({}, 0)},
        {":3,4", "", Repeat({3, 4}, 0)},
    };
    for (const Case& c : cases) {
        WriteIni("CressikCam.dat", {"[Camera1]", "Holiday_Count=1", "Holiday_Data_1=" + c.text});
        CTestStore store;
        store.LoadCamera(0);
        const tagCAMERASETUP& camera = store.GetCameras()[0];
        // The entry counts even when its date or hours stayed empty, so the list keeps the length
        // that the file states.
        ASSERT_EQ(camera.holidays.size(), 1u) << c.text;
        EXPECT_STREQ(camera.holidays[0].szDate, c.date) << c.text;
        EXPECT_EQ(Row(camera.holidays[0].nHours), c.hours) << c.text;
    }
}

TEST(CameraRecordTest, HolidaysRoundTripAndACountOfZeroEmptiesTheList)
{
    CTestStore store;
    // The load is needed for its side effect: it creates the arrays in which the holidays are then
    // edited.
    store.LoadCamera(4);
    tagCAMERASETUP& c = store.GetCameras()[4];
    c.holidays.resize(2);
    std::strcpy(c.holidays[0].szDate, "0000-12-25");
    std::strcpy(c.holidays[1].szDate, "2025-05-05");
    // The last hour of the last holiday is the one that goes missing first if a text or a loop
    // ends too early.
    c.holidays[1].nHours[23] = 6;
    // The list and its count are separate, and resizing the list does not set the count.
    // SaveHolidays needs both: the earlier test with a count of 3 and an empty list wrote 0.
    c.nHolidayCount = 2;
    EXPECT_EQ(store.SaveHolidays(4), 2);
    EXPECT_EQ(store.LoadHolidays(4), 2);
    EXPECT_EQ(c.holidays[1].nHours[23], 6);

    // Lowering the count alone is enough to store an empty list; the vector itself need not be
    // cleared.
    c.nHolidayCount = 0;
    EXPECT_EQ(store.SaveHolidays(4), 0);
    EXPECT_EQ(store.LoadHolidays(4), 0);
    EXPECT_EQ(c.nHolidayCount, 0);
    // The array of the earlier load stays; the count says none of it counts.
    EXPECT_EQ(c.holidays.size(), 2u);
    EXPECT_STREQ(c.holidays[1].szDate, "2025-05-05");
    // The texts of the longer list stay in the file.
    EXPECT_NE(ReadWindowsFile("CressikCam.dat").find("Holiday_Data_2=2025-05-05:"), std::string::npos);
}

TEST(CameraRecordTest, CamerasOutsideTheBlockAreLeftAlone)
{
    CTestStore store;
    EXPECT_EQ(store.SaveCamera(0), 0);  // never loaded
    EXPECT_EQ(store.SaveHolidays(0), 0);
    EXPECT_EQ(store.LoadHolidays(0), 0);
    // Valid indices end at 31. An index just past the end still creates the arrays but loads no
    // record into them, so the saves below are refused because of their index and not because the
    // arrays are missing.
    store.LoadCamera(32);
    ASSERT_NE(store.GetCameras(), nullptr);  // the blocks exist
    ASSERT_NE(store.GetPtz(), nullptr);
    store.LoadCamera(-1);
    EXPECT_EQ(store.SaveCamera(32), 0);
    EXPECT_EQ(store.SaveCamera(-1), 0);
    tagCAMERAEX source{};
    // One call has a bad index with a good record, the next a good index with a null record, so
    // each condition is seen to refuse by itself.
    EXPECT_EQ(store.SaveCameraEx(32, &source), 0);
    EXPECT_EQ(store.SaveCameraEx(0, nullptr), 0);
    store.LoadCameraEx(0, nullptr);
    // After all the refused calls the file has no text: not even an empty section was written.
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "");
}

TEST(CameraRecordTest, ACameraCopyIsDeep)
{
    InstallFixture("camera.dat", "CressikCam.dat");
    CTestStore store;
    store.LoadCamera(2);
    // A copy by value, made while the source, the holidays and the actions are filled. Each edit
    // that follows goes through a different nested member, so any one of them that shared its
    // storage would change the store's record as well.
    tagCAMERASETUP snapshot = store.GetCameras()[2];
    snapshot.pSource->nKey2 = 1;
    snapshot.holidays[0].nHours[0] = 9;
    // Removing a part of the copy is a separate case from changing one: the original must still
    // have its general action afterwards.
    snapshot.pLossAction->pGeneral.reset();
    snapshot.pMotionAction->pRelay->nRelayValue = 0;
    const tagCAMERASETUP& c = store.GetCameras()[2];
    EXPECT_EQ(c.pSource->nKey2, 8000);
    EXPECT_EQ(c.holidays[0].nHours[0], 0);
    EXPECT_TRUE(c.pLossAction->pGeneral);
    EXPECT_EQ(c.pMotionAction->pRelay->nRelayValue, 3);
}

// Saving every camera must not replace the file once per value: the file
// changes once per camera saved.
TEST(CameraRecordTest, ASaveReplacesTheFileOnce)
{
    InstallFixture("camera.dat", "CressikCam.dat");
    CTestStore store;
    for (int camera = 0; camera < MAX_CAMERA; ++camera)
        store.LoadCamera(camera);
    for (int camera = 0; camera < MAX_CAMERA; ++camera) {
        store.GetCameras()[camera].nUse = 1;
        // Each camera gets a value of its own, from 50 up to 50 + 31 = 81, so each save has
        // something new to write and the last can be recognised when read back.
        store.GetCameras()[camera].nBright = 50 + camera;
    }

    // Without the non-blocking flag the read loop below would wait forever once the events are
    // used up.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after the loads and before the first save, so only files created by the
    // saves are counted.
    ASSERT_GE(inotify_add_watch(watch, (testsupport::Root() + "/drives/c/windows").c_str(), IN_CREATE), 0);
    for (int camera = 0; camera < MAX_CAMERA; ++camera)
        EXPECT_EQ(store.SaveCamera(camera), 1);

    int replaced = 0;
    // The bytes are read as inotify_event records, so the buffer needs the alignment of that type.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = ::read(watch, buffer, sizeof(buffer));
        // An empty queue makes the non-blocking read return -1, which ends the loop in the normal
        // case.
        if (n <= 0)
            break;
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            // Each replacement writes a new file of a name of its own first.
            const std::string name = event->len ? event->name : "";
            // Matches names that begin with "CressikCam.dat." and have more after the dot. The
            // settings file itself has no such dot, and the lock file is left out because it is
            // not a replacement.
            if (name.rfind("CressikCam.dat.", 0) == 0 && name != "CressikCam.dat.lock")
                ++replaced;
            // Records vary in size: the fixed header is followed by len bytes of name, padding
            // included. Stepping by the header size alone would land inside a name.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // The count must match exactly: more would mean several replacements per camera, fewer that a
    // save returned 1 without replacing the file.
    EXPECT_EQ(replaced, MAX_CAMERA);

    // A second store has to read the value from disk, which shows that the last of the saves
    // really reached the file.
    CTestStore again;
    again.LoadCamera(31);
    EXPECT_EQ(again.GetCameras()[31].nBright, 81);
}
