// Settings files come from other programs and, in remote mode, from another
// recorder over the network: counts, numbers and texts of any size must load
// without writing outside a record or allocating what a number asks for.

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using recordstest::CTestStore;
using recordstest::WriteIni;

namespace {

// One settings file and the count that must result. The loader is a function because the counts
// sit in different records, and some cases check the rows behind the count as well.
struct CountCase {
    const char* what;
    std::vector<std::string> lines;
    std::function<int(CTestStore&)> load;  // loads and returns the count the record holds
    int expected;
};

// Takes the field as a member pointer, so one helper serves all plain system counts. The load
// comes first because the record is read straight after it without a null check.
int SystemCount(CTestStore& store, int tagSYSTEMSETUP::*field)
{
    store.LoadSystem();
    return store.GetSystem()->*field;
}

// Index 0 corresponds to the section [Camera1] that Camera() writes.
int CameraCount(CTestStore& store, int tagCAMERASETUP::*field)
{
    store.LoadCamera(0);
    return store.GetCameras()[0].*field;
}

std::vector<std::string> Camera(const std::string& line)
{
    return {"[Camera1]", line};
}

// The list is built on the first call and then kept, so the returned reference stays valid. The
// cases cover counts that are too large, negative, beyond the int range, and followed by letters,
// as in "12abc", which reads as 12.
const std::vector<CountCase>& CountCases()
{
    static const std::vector<CountCase> cases = {
        {"PREVENTIP COUNT 500", {"[PREVENTIP]", "COUNT=500"},
         [](CTestStore& s) { return SystemCount(s, &tagSYSTEMSETUP::nPreventIpCount); }, MAX_PREVENT_IP},
        {"PREVENTIP COUNT -7", {"[PREVENTIP]", "COUNT=-7"},
         [](CTestStore& s) { return SystemCount(s, &tagSYSTEMSETUP::nPreventIpCount); }, 0},
        {"COUNTCMSEX -1", {"[CMS]", "USECMS=1", "[CMSNETSETTING]", "COUNTCMSEX=-1"},
         [](CTestStore& s) {
             // Adds the number of rows to the stored count so that the one expected 0 covers both.
             s.LoadSystem();
             return static_cast<int>(s.GetSystem()->cmsServers.size()) + s.GetSystem()->nCmsServerCount;
         }, 0},
        {"COUNTCMSEX 10^9", {"[CMS]", "USECMS=1", "[CMSNETSETTING]", "COUNTCMSEX=1000000000"},
         [](CTestStore& s) {
             s.LoadSystem();
             // The list must have as many rows as the bounded count says, not the thousand million
             // the file asks for.
             EXPECT_EQ(s.GetSystem()->cmsServers.size(), static_cast<std::size_t>(s.GetSystem()->nCmsServerCount));
             return s.GetSystem()->nCmsServerCount;
         }, MAX_CMS_SERVER},
        {"COUNTCMSEX 2^32-1", {"[CMS]", "USECMS=1", "[CMSNETSETTING]", "COUNTCMSEX=4294967295"},
         [](CTestStore& s) { return SystemCount(s, &tagSYSTEMSETUP::nCmsServerCount); }, 0},
        {"SensorCount 300", {"[System]", "SensorCount=300"},
         [](CTestStore& s) { return SystemCount(s, &tagSYSTEMSETUP::nSensorCount); }, 32},
        {"RelayCount 255, RelayExCount 270: rows", {"[System]", "RelayCount=255", "RelayExCount=270"},
         [](CTestStore& s) {
             s.LoadSystem();
             // The two counts are bounded differently. 255 is cut to the maximum, while 270 = 256
             // + 14 keeps only its low byte, 14.
             EXPECT_EQ(s.GetSystem()->nRelayCount, MAX_RELAY);
             EXPECT_EQ(s.GetSystem()->nRelayExCount, 14);  // 270: low byte
             return static_cast<int>(s.GetSystem()->relayHours.size());
         }, MAX_RELAY},
        {"MD_Count 75", Camera("MD_Count=75"), [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMdCount); },
         MAX_MOTION_AREA},
        {"MD_Count -3", Camera("MD_Count=-3"), [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMdCount); },
         0},
        {"MD_Count 12abc", Camera("MD_Count=12abc"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMdCount); }, 12},
        {"MASK_RCount 40", Camera("MASK_RCount=40"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskAreaCount); }, MAX_MASK_AREA},
        {"MASK_RCount 50", Camera("MASK_RCount=50"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskAreaCount); }, MAX_MASK_AREA},
        {"MASK_RCount 75", Camera("MASK_RCount=75"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskAreaCount); }, 5},
        {"MASK_RCount -2", Camera("MASK_RCount=-2"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskAreaCount); }, 0},
        {"MASK_Count 9", Camera("MASK_Count=9"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskCount); }, 5},
        {"MASK_Count 6", Camera("MASK_Count=6"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskCount); }, 6},
        {"MASK_Count -1", Camera("MASK_Count=-1"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nMaskCount); }, 0},
        {"PreSave 30", Camera("PreSave=30"), [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nPreSave); },
         10},
        {"Holiday_Count 10^9", Camera("Holiday_Count=1000000000"),
         [](CTestStore& s) {
             s.LoadCamera(0);
             // The rows are held to the same maximum as the count returned below, so a loop up to
             // that count stays inside the list.
             EXPECT_EQ(s.GetCameras()[0].holidays.size(), static_cast<std::size_t>(MAX_HOLIDAY));
             return s.GetCameras()[0].nHolidayCount;
         }, MAX_HOLIDAY},
        {"Holiday_Count -1", Camera("Holiday_Count=-1"),
         [](CTestStore& s) { return CameraCount(s, &tagCAMERASETUP::nHolidayCount); }, 0},
        {"LEN 50", {"[BACKUP]", "LEN=50", "PATH20=D:\\last", "PATH21=D:\\beyond"},
         [](CTestStore& s) {
             // The return value is LEN as stored, 50 here and -5 in the next case, so it is no
             // bound for walking the entries. PATH20 fills the last entry, and PATH21 has no entry
             // to go to.
             int count = s.LoadBackup(16);
             EXPECT_STREQ(s.GetBackup()->entries[MAX_BACKUP_ENTRY - 1].szPath, "D:\\last");
             return count;
         }, 50},
        {"LEN -5", {"[BACKUP]", "LEN=-5"}, [](CTestStore& s) { return s.LoadBackup(16); }, -5},
    };
    return cases;
}

} // namespace

TEST(HostileInputTest, CountsAreBoundedByTheRoomTheyFill)
{
    for (const CountCase& c : CountCases()) {
        // Each case gets its own file and a new store, so no block loaded for an earlier case can
        // supply the count.
        WriteIni("CressikCam.dat", c.lines);
        CTestStore store;
        EXPECT_EQ(c.load(store), c.expected) << c.what;
    }
}

// Asks for more rows than there is room for and supplies 80 of each kind. The rows hold 9, 8 and
// 7, while the fields checked afterwards hold 3, 4 and 0, so a row written past its area would
// stand out.
TEST(HostileInputTest, BoundedAreasLeaveTheNeighbouringFieldsAlone)
{
    std::vector<std::string> lines = {"[Camera1]", "MD_Count=75", "MASK_RCount=45", "MASK_Count=6", "Motion_Event=3",
                                      "Loss_Event=4", "Holiday_Count=0"};
    for (int n = 1; n <= 80; ++n) {
        lines.push_back("MD_POS" + std::to_string(n) + "=9,9,9,9");
        lines.push_back("MASK_POS" + std::to_string(n) + "=8,8,8,8");
        lines.push_back("Mask_Rect_" + std::to_string(n) + "=7,7,7,7,7,7");
    }
    WriteIni("CressikCam.dat", lines);
    CTestStore store;
    store.LoadCamera(0);
    const tagCAMERASETUP& c = store.GetCameras()[0];
    // The last row of each area must be filled, so the bound may not cut the list short either.
    EXPECT_EQ(c.mdAreas[MAX_MOTION_AREA - 1].bottom, 9);
    EXPECT_EQ(c.maskAreas[MAX_MASK_AREA - 1].bottom, 8);
    EXPECT_EQ(c.maskRects[MAX_MASK_RECT - 1].bottom, 7);
    EXPECT_EQ(c.nMotionEvent, 3);
    EXPECT_EQ(c.nLossEvent, 4);
    EXPECT_EQ(c.nHolidayCount, 0);
}

TEST(HostileInputTest, WeekdaysOutsideTheWeekSetNothing)
{
    // A value that is too large is skipped and reading goes on, while -1 ends the list. So "7,8,3"
    // sets day 3, "-1,2" sets nothing, and 2147483647 is passed over before day 6 is set.
    WriteIni("CressikCam.dat", {"[BACKUP]", "LEN=3", "WEEK1=7,8,3", "WEEK2=-1,2", "WEEK3=2147483647,6",
                                "CAMERA1=31,32,-1,0", "CAMERA2=100000"});
    CTestStore store;
    ASSERT_EQ(store.LoadBackup(32), 3);
    const tagBACKUPSETUP& b = *store.GetBackup();
    EXPECT_EQ(std::vector<int>(b.entries[0].nWeekdays, b.entries[0].nWeekdays + 7),
              (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(b.entries[1].nWeekdays, b.entries[1].nWeekdays + 7), std::vector<int>(7, 0));
    EXPECT_EQ(std::vector<int>(b.entries[2].nWeekdays, b.entries[2].nWeekdays + 7),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(b.entries[0].nCameraCount, 1);  // 31; 32 is beyond the channels, -1 ends the list
    EXPECT_EQ(b.entries[0].nCameras[31], 1);
    // Channel 0 stands after the -1 in the list, so it must not be switched on.
    EXPECT_EQ(b.entries[0].nCameras[0], 0);
    EXPECT_EQ(b.entries[1].nCameraCount, 0);
    EXPECT_EQ(b.entries[1].nLastPos, 0);  // the field after the cameras
}

// Feeds one damaged value to each kind of parser. What can be read from the left is kept, and the
// rest falls back to a default or zero.
TEST(HostileInputTest, MalformedNumbersAndListsLoadWithoutHarm)
{
    WriteIni("CressikCam.dat",
             {"[System]", "AutoShutDown=1", "AutoShutDown_Time=8,1,1,-3,2,2,2147483647,3,3,6,23,59",
              "LogOption=a,b", "DATEWARNING_STARTDATE=2024,x,1", "EnableSplits=" + std::string(200, '1'),
              "EnableResolutions1=1,2,3,4,5,6,7,8,9,10,11,12", "SCHRELAY_1=99999999999999999999,-5,x",
              "INIT_SCR=0x8", "NotifyMethod=--2", "LOGSIZE=-99999999999",
              "[Camera1]", "MD_Count=1", "MD_POS1=abc", "MD_Base=1,2,3", "ScheduleDay0=" + std::string(300, '9'),
              "PT_PARITY=", "Bright=+12", "Contrast= 7 ", "Hue=\"30\""});
    CTestStore store;
    store.LoadSystem();
    const tagSYSTEMSETUP& s = *store.GetSystem();
    // The times are read in threes as day, hour and minute. Days 8, -3 and 2147483647 lie outside
    // 1 to 7 and are skipped without ending the list. The last group, 6, 23, 59, goes to row 5,
    // since day n is stored at n - 1.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(s.shutdown[day].nDay, day == 5 ? 6 : 0) << day;
    EXPECT_EQ(s.shutdown[5].nHour, 23);
    EXPECT_EQ(std::vector<int>(s.nLogOptions, s.nLogOptions + 7), std::vector<int>(7, 0));
    // The year is read before the list breaks at "x", so the year is kept and the month stays 0.
    EXPECT_EQ(s.diskWarning.nDateStart[0], 2024);
    EXPECT_EQ(s.diskWarning.nDateStart[1], 0);
    EXPECT_EQ(s.nSplits[0], 0);  // one huge number: malformed, never wrapped to a small one
    EXPECT_EQ(s.nSplits[1], 0);
    EXPECT_EQ(s.nResolutions[4], 5);
    // A first number beyond the int range ends the list: the row keeps every hour on.
    EXPECT_EQ(s.relayHours[0][0], 1);
    EXPECT_EQ(s.relayHours[0][1], 1);
    EXPECT_EQ(s.relayHours[0][2], 1);
    // "0x8" is read as decimal: the 0 is taken and the x ends the number, so the result is 0 and
    // not 8.
    EXPECT_EQ(s.nInitScreen, 0);
    EXPECT_EQ(s.nNotifyMethod, 0);
    EXPECT_EQ(s.nResolutionNames[4], 0);

    store.LoadCamera(0);
    const tagCAMERASETUP& c = store.GetCameras()[0];
    EXPECT_EQ(c.mdAreas[0].left, 0);
    // The third number of MD_Base does not disturb the first two.
    EXPECT_EQ(c.nMdBase[0], 1);
    EXPECT_EQ(c.nMdBase[1], 2);
    // The 300 nines form a single number beyond the int range, so the row keeps its default of on,
    // as the relay hours above do.
    EXPECT_EQ(c.nSchedule[0][1], 1);
    EXPECT_EQ(store.GetPtz()[0].cParity, '\0');
    // A plus sign, surrounding spaces and a pair of double quotes are all accepted around a
    // number.
    EXPECT_EQ(c.nBright, 12);
    EXPECT_EQ(c.nContrast, 7);
    EXPECT_EQ(c.nHue, 30);
    // A parity of nothing is written as nothing.
    store.GetPtz()[0].nUse = 1;
    store.SaveCamera(0);
    // Both the buffer and the default hold "?", so an empty result means that the key is present
    // with an empty value. A missing key would give "?".
    char text[8] = "?";
    store.ReadString("Camera1", "PT_PARITY", "?", text, sizeof(text), store.GetFilePath());
    EXPECT_STREQ(text, "");
}

// Texts that are too long keep as much as their field holds, whereas a malformed code is dropped
// entirely: "12a456" gives an empty password and not the part before the letter.
TEST(HostileInputTest, LongAndBrokenTextsAreCutOrDropped)
{
    const std::string huge(5000, '7');  // a setting code of 1666 bytes and a digit
    WriteIni("CressikCam.dat",
             {"[System]", "UseEmail=1", "DVR_NAME=" + std::string(300, 'N'), "Service_ID=" + huge,
              "Service_PW=12a456", "Set1=" + std::string(300, 'x'), "MainCode=" + std::string(100, 'm'),
              "[PREVENTIP]", "COUNT=1", "DATA_1=" + std::string(100, '1'),
              "[CMS]", "USECMS=1", "[CMSNETSETTING]", "COUNTCMSEX=1", "IP1=" + std::string(100, '2')});
    CTestStore store;
    store.LoadSystem();
    const tagSYSTEMSETUP& s = *store.GetSystem();
    EXPECT_EQ(std::strlen(s.szName), 49u);
    EXPECT_EQ(std::strlen(s.mail.szSenderName), 49u);
    EXPECT_LE(std::strlen(s.szServiceId), 49u);
    EXPECT_STREQ(s.szServicePassword, "");  // not a code
    EXPECT_EQ(std::strlen(s.mail.szUser), 49u);
    EXPECT_EQ(std::strlen(s.szMainCode), 19u);
    // The count of 1 in the file is what makes row 0 exist here; the same holds for the server row
    // below.
    EXPECT_EQ(std::strlen(s.pszPreventIp[0]->data()), 24u);
    EXPECT_EQ(std::strlen(s.cmsServers[0].szAddress), 24u);
}

TEST(HostileInputTest, TextsAreNotCutInsideACharacter)
{
    // 24 bytes of room: "é" is two bytes, the 24th would split it.
    WriteIni("CressikCam.dat",
             {"[PREVENTIP]", "COUNT=1", "DATA_1=" + std::string(23, 'a') + "\xC3\xA9", "[Camera1]",
              "CAMERA_NAME=" + std::string(48, 'b') + "\xE2\x82\xAC"});
    CTestStore store;
    store.LoadSystem();
    // The text is 23 + 2 = 25 bytes long. A plain cut at 24 would leave half of the last
    // character, so the whole character goes and 23 bytes remain.
    EXPECT_EQ(std::string(store.GetSystem()->pszPreventIp[0]->data()), std::string(23, 'a'));
    store.LoadCamera(0);
    // Here the last character has three bytes, 48 + 3 = 51 in all. The name holds 49 bytes, which
    // leaves room for one of the three, so the cut falls back to 48.
    EXPECT_EQ(std::string(store.GetCameras()[0].szName), std::string(48, 'b'));
}
