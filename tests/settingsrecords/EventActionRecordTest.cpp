/*
 * Checks how a setting store turns one event's action record into INI keys and back. Most cases
 * write a file from lines, load the event over a prefilled record and compare what was replaced,
 * kept or dropped; the others save a record and compare the file text. The prefilled record
 * matters because loading works in place: a field that is not read keeps its earlier value. Mail
 * also depends on UseEmail under [System], so each test that expects mail to be loaded must set
 * that first.
 */
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using recordstest::CTestStore;
using recordstest::ReadWindowsFile;
using recordstest::WriteIni;

namespace {

// Loads section "EVENT_SENSOR1" of the given lines, with the recorder's
// e-mail setting as given.
tagEVENTACTION LoadSensorEvent(std::vector<std::string> lines, int emailUse, tagEVENTACTION start = {})
{
    // Each insert goes to the front, so the heads are added in reverse and the file reads
    // [System], UseEmail, [EVENT_SENSOR1], then the caller's lines. A UseEmail among those lines
    // is a separate key, since it falls under the event's section.
    lines.insert(lines.begin(), "[EVENT_SENSOR1]");
    lines.insert(lines.begin(), "UseEmail=" + std::to_string(emailUse));
    lines.insert(lines.begin(), "[System]");
    WriteIni("CressikCam.dat", lines);
    CTestStore store;
    // Index 0 is the section numbered 1. The final 1 marks the event as enabled; with 0 the load
    // would drop the sub-records.
    store.LoadEventAction(EVENT_KIND_SENSOR, 0, &start, 1);
    return start;
}

// Fills every optional sub-record, so a save of it writes every key and a load over it shows which
// parts are cleared. The record starts zeroed, which leaves the second phone number empty.
tagEVENTACTION FullRecord()
{
    tagEVENTACTION record{};
    record.nUseSchedule = 1;
    record.pGeneral = tagACTIONGENERAL{EVENT_ACTION_MASK, 1, 640, 480, 2000};
    // 0x8001 has the highest and lowest of 16 bits set and must appear in the file as 32769, not
    // as a negative number.
    record.pRelay = tagACTIONRELAY{0x8001, 7000};
    record.pMail.emplace();
    std::strcpy(record.pMail->szSubject, "Motion");
    std::strcpy(record.pMail->szBody, "Something moved");
    record.pMail->nSendInterval = 300000;
    record.pMail->nAttachImage = 1;
    record.pSound.emplace();
    std::strcpy(record.pSound->szPhone[0], "110");
    std::strcpy(record.pSound->szPhone[2], "+49 30 123456");
    std::strcpy(record.pSound->szWaveFile, "C:\\Sounds\\Alarm.wav");
    record.pSound->nPlayTime = 20;
    record.pSound->nDialInterval = 120000;
    // The first list holds cameras and the second their presets, paired by position: row 3 is
    // camera 31 with preset 127, and -1 with -1 is an unused row.
    record.pPresets = tagACTIONPRESET{{0, -1, 31, -1, 2}, {4, -1, 127, -1, 0}};
    return record;
}

} // namespace

// Indexes count from 0 and section names from 1, so sensor 31 gives EVENT_SENSOR32. Disk, startup
// and disk warning have one section each and ignore the index, as disk with index 9 shows. Kinds 3
// and 8 have no section and give an empty name.
TEST(EventActionRecordTest, SectionNamesByKind)
{
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_MOTION, 0), "EVENT_MOTION1");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_SENSOR, 31), "EVENT_SENSOR32");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_LOSS, 4), "EVENT_LOSS5");
    EXPECT_EQ(CSettingStore::EventSection(3, 0), "");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_DISK, 9), "EVENT_DISK");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_STARTUP, 0), "EVENT_STARTUP");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_DISK_WARNING, 0), "EVENT_DISK_WARNING");
    EXPECT_EQ(CSettingStore::EventSection(EVENT_KIND_CAMERA_MOVE, 2), "CAMERA_MOVE_EVENT_3");
    EXPECT_EQ(CSettingStore::EventSection(8, 0), "");
}

TEST(EventActionRecordTest, SaveWritesTheKeysInOrderAndKeepsTheUnwritten)
{
    WriteIni("CressikCam.dat", {"[EVENT_LOSS2]", "RelayDelay=1234", "Subject=old subject", "Custom=kept"});
    CTestStore store;
    tagEVENTACTION record{};
    record.nUseSchedule = 1;
    // The action is 16 + 2 = 18. Only the popup bit has a companion key here, so PopupPos is
    // written while the speaker flag 1 and the dwell time 4000 stay out of the file.
    record.pGeneral = tagACTIONGENERAL{EVENT_ACTION_POPUP | 2, 1, 10, 20, 4000};
    EXPECT_EQ(store.SaveEventAction(EVENT_KIND_LOSS, 1, &record), 1);
    // New keys go after the ones already in the section. RelayDelay and Subject keep their old
    // values, because a record without a relay or mail writes only RelayValue=0 and UseEmail=0.
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"),
              "[EVENT_LOSS2]\r\nRelayDelay=1234\r\nSubject=old subject\r\nCustom=kept\r\nUseSchedule=1\r\n"
              "Action=18\r\nPopupPos=10, 20\r\nRelayValue=0\r\nUseEmail=0\r\nUsePhone=0\r\nUsePreset=0\r\n");

    // The same store is used again on an emptied file, so the text expected next must hold nothing
    // from the first save.
    WriteIni("CressikCam.dat", {});
    tagEVENTACTION full = FullRecord();
    EXPECT_EQ(store.SaveEventAction(EVENT_KIND_MOTION, 0, &full), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"),
              "[EVENT_MOTION1]\r\nUseSchedule=1\r\nAction=63\r\nUsePCSpeaker=1\r\nDwellTime=2000\r\n"
              "PopupPos=640, 480\r\nRelayValue=32769\r\nRelayDelay=7000\r\nUseEmail=1\r\nAttachImage=1\r\n"
              "SendInterval=300000\r\nSubject=Motion\r\nBody=Something moved\r\nUsePhone=1\r\nPlayTime=20\r\n"
              "DialInterval=120000\r\nPhone1=110\r\nPhone2=\r\nPhone3=+49 30 123456\r\n"
              "WaveFile=C:\\Sounds\\Alarm.wav\r\nUsePreset=1\r\nPreset1=0,4\r\nPreset2=-1,-1\r\nPreset3=31,127\r\n"
              "Preset4=-1,-1\r\nPreset5=2,0\r\n");
}

TEST(EventActionRecordTest, RoundTripGivesTheSameRecord)
{
    // Without this setting the load would leave mail alone, and the fresh record would come back
    // without it.
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1"});
    CTestStore store;
    const tagEVENTACTION full = FullRecord();
    store.SaveEventAction(EVENT_KIND_CAMERA_MOVE, 6, &full);
    tagEVENTACTION loaded{};
    store.LoadEventAction(EVENT_KIND_CAMERA_MOVE, 6, &loaded, 1);
    EXPECT_EQ(loaded, full);

    // The second save leaves the record's optional parts out while the loaded record is still
    // full. The load must therefore clear each sub-record itself, going by the zero values now
    // stored.
    const tagEVENTACTION empty{};
    store.SaveEventAction(EVENT_KIND_CAMERA_MOVE, 6, &empty);
    store.LoadEventAction(EVENT_KIND_CAMERA_MOVE, 6, &loaded, 1);
    EXPECT_EQ(loaded, empty);
}

// Both refusals return 0 before anything reaches the file. Kind 3 is refused because it has no
// section name to write under.
TEST(EventActionRecordTest, NullRecordOrUnknownKindWritesNothing)
{
    CTestStore store;
    EXPECT_EQ(store.SaveEventAction(EVENT_KIND_MOTION, 0, nullptr), 0);
    const tagEVENTACTION record = FullRecord();
    EXPECT_EQ(store.SaveEventAction(3, 0, &record), 0);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "");
    store.LoadEventAction(EVENT_KIND_MOTION, 0, nullptr, 1);  // nothing to fill
}

TEST(EventActionRecordTest, ZeroActionAndRelayMakeNoSubRecordsAndNoRelayDelay)
{
    // Starting from a full record shows what the load removes. UsePhone and UsePreset are not in
    // the file and count as 0, so sound and presets go as well.
    tagEVENTACTION record = LoadSensorEvent({"UseSchedule=1", "Action=0", "RelayValue=0", "RelayDelay=300"}, 0,
                                            FullRecord());
    EXPECT_EQ(record.nUseSchedule, 1);
    EXPECT_FALSE(record.pGeneral);
    EXPECT_FALSE(record.pRelay);
    EXPECT_FALSE(record.pSound);
    EXPECT_FALSE(record.pPresets);
    EXPECT_TRUE(record.pMail);  // e-mail setting off: the mail action is kept

    // The second file starts empty, so a RelayDelay found there could only come from this save and
    // not from the 300 stored above.
    WriteIni("Out.dat", {});
    CTestStore store("Out.dat");
    record.pMail.reset();
    store.SaveEventAction(EVENT_KIND_SENSOR, 0, &record);
    const std::string text = ReadWindowsFile("Out.dat");
    // The three keys must be adjacent: with action 0 no PopupPos comes after Action, and with
    // relay 0 no RelayDelay comes after RelayValue.
    EXPECT_NE(text.find("Action=0\r\nRelayValue=0\r\nUseEmail=0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("RelayDelay"), std::string::npos);
}

// The numbers are read from the left and reading stops at the first mismatch. In " -5 ,6" the
// leading space is skipped and x becomes -5, but the space before the comma ends the parse, so y
// keeps 55. A missing key gives 0, 0, while an empty value keeps both.
TEST(EventActionRecordTest, PairsParseAsTwoNumbersAndKeepWhatDoesNotParse)
{
    struct Case {
        const char* popupPos;  // nullptr: no key
        int x;
        int y;
    };
    const Case cases[] = {
        {"10, 20", 10, 20}, {nullptr, 0, 0},  {"7,8", 7, 8},     {" -5 ,6", -5, 55},
        {"3", 3, 55},       {"x, 9", 44, 55}, {"", 44, 55},      {"1,2,3", 1, 2},
    };
    for (const Case& c : cases) {
        // Action 16 sets the popup bit; without it PopupPos would not be read at all.
        std::vector<std::string> lines = {"Action=16"};
        if (c.popupPos)
            lines.push_back(std::string("PopupPos=") + c.popupPos);
        tagEVENTACTION start{};
        // 44 and 55 occur in no input, so seeing them afterwards means the field was left
        // untouched.
        start.pGeneral = tagACTIONGENERAL{0, 0, 44, 55, 0};
        tagEVENTACTION record = LoadSensorEvent(lines, 0, start);
        ASSERT_TRUE(record.pGeneral);
        EXPECT_EQ(record.pGeneral->nPopupX, c.x) << (c.popupPos ? c.popupPos : "(none)");
        EXPECT_EQ(record.pGeneral->nPopupY, c.y) << (c.popupPos ? c.popupPos : "(none)");
    }
}

TEST(EventActionRecordTest, PresetRowsNotStoredAreNone)
{
    tagEVENTACTION start{};
    start.pPresets = tagACTIONPRESET{{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}};
    // Rows count from 1, so Preset2 fills index 1. "5" gives a camera and leaves its preset at -1;
    // "x,2" fails at once and leaves both at -1. Rows 1 and 3 have no key and must lose their
    // earlier 1s.
    tagEVENTACTION record = LoadSensorEvent({"UsePreset=1", "Preset2=3,4", "Preset4=5", "Preset5=x,2"}, 0, start);
    ASSERT_TRUE(record.pPresets);
    EXPECT_EQ(*record.pPresets, (tagACTIONPRESET{{-1, 3, -1, 5, -1}, {-1, 4, -1, -1, -1}}));
}

TEST(EventActionRecordTest, ActionBitsReadOnlyTheirCompanions)
{
    tagEVENTACTION start{};
    start.pGeneral = tagACTIONGENERAL{0, 9, 1, 2, 777};
    // Bit 3 clear: DwellTime is not read; bit 0 set: UsePCSpeaker is.
    tagEVENTACTION record = LoadSensorEvent({"Action=1", "UsePCSpeaker=0", "DwellTime=5", "PopupPos=8,8"}, 0, start);
    // The popup bit is clear too, so the stored 8,8 is passed over and 1, 2 stays. Only the action
    // and the speaker flag change, the latter from 9 to 0.
    EXPECT_EQ(*record.pGeneral, (tagACTIONGENERAL{1, 0, 1, 2, 777}));
    // Missing companions read their defaults.
    record = LoadSensorEvent({"Action=8", "RelayValue=2", "UsePhone=1"}, 0);
    EXPECT_EQ(record.pGeneral->nDwellTime, 10000);
    EXPECT_EQ(record.pRelay->nRelayDelay, 5000);
    EXPECT_EQ(record.pSound->nDialInterval, 60000);
    EXPECT_EQ(record.pSound->nPlayTime, 0);
    record = LoadSensorEvent({"UseEmail=1"}, 1);
    ASSERT_TRUE(record.pMail);
    EXPECT_EQ(record.pMail->nSendInterval, 60000);
}

TEST(EventActionRecordTest, MailIsReadOnlyWithTheRecordersEmailSetting)
{
    EXPECT_FALSE(LoadSensorEvent({"UseEmail=1", "Subject=s"}, 0).pMail);
    tagEVENTACTION record = LoadSensorEvent({"UseEmail=1", "Subject=s"}, 1);
    ASSERT_TRUE(record.pMail);
    EXPECT_STREQ(record.pMail->szSubject, "s");
    // With the setting on, UseEmail 0 drops the mail action.
    EXPECT_FALSE(LoadSensorEvent({"UseEmail=0"}, 1, FullRecord()).pMail);

    // The setting comes from the loaded system record when there is one.
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1", "[EVENT_SENSOR1]", "UseEmail=1"});
    CTestStore store;
    store.LoadSystem();
    // The loaded record now says 0 while the file still says 1, and the event's own UseEmail is 1.
    // Mail stays absent only if the value in memory wins.
    store.GetSystem()->nUseEmail = 0;
    tagEVENTACTION fromBlock{};
    store.LoadEventAction(EVENT_KIND_SENSOR, 0, &fromBlock, 1);
    EXPECT_FALSE(fromBlock.pMail);
}

TEST(EventActionRecordTest, DisabledEventDropsEverySubRecordAndKeepsTheSchedule)
{
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1", "[EVENT_SENSOR1]", "UseSchedule=0", "Action=1"});
    CTestStore store;
    tagEVENTACTION record = FullRecord();
    // The last argument 0 disables the event. The schedule stays 1 although the file says 0, and
    // the stored Action=1 creates no general part.
    store.LoadEventAction(EVENT_KIND_SENSOR, 0, &record, 0);
    EXPECT_EQ(record.nUseSchedule, 1);
    EXPECT_FALSE(record.pGeneral || record.pRelay || record.pMail || record.pSound || record.pPresets);
}

// All texts are longer than their fields, so each length checked is the most that field keeps. The
// second phone number has no key and must be empty, which also shows that the first did not run on
// into it.
TEST(EventActionRecordTest, TextsAreCutToTheirRoom)
{
    const std::string longText(400, 'b');
    tagEVENTACTION record = LoadSensorEvent(
        {"UseEmail=1", "Subject=" + longText, "Body=" + longText, "UsePhone=1", "Phone1=" + longText,
         "WaveFile=C:\\" + longText},
        1);
    ASSERT_TRUE(record.pMail && record.pSound);
    EXPECT_EQ(std::strlen(record.pMail->szSubject), 79u);
    EXPECT_EQ(std::strlen(record.pMail->szBody), 254u);
    EXPECT_EQ(std::strlen(record.pSound->szPhone[0]), 29u);
    EXPECT_EQ(std::strlen(record.pSound->szWaveFile), 259u);
    EXPECT_EQ(record.pSound->szPhone[1][0], '\0');
}

TEST(EventActionRecordTest, ACopyIsDeep)
{
    const tagEVENTACTION original = FullRecord();
    tagEVENTACTION copy = original;
    // Each change touches a different sub-record through the copy: a text byte, an array element
    // and the removal of a whole part. If the two records shared storage, the original would show
    // it.
    copy.pMail->szSubject[0] = 'X';
    copy.pPresets->nCamera[0] = 9;
    copy.pRelay.reset();
    EXPECT_STREQ(original.pMail->szSubject, "Motion");
    EXPECT_EQ(original.pPresets->nCamera[0], 0);
    EXPECT_TRUE(original.pRelay);
    // Assignment has to bring back the removed relay as well as overwrite the parts that still
    // exist.
    copy = original;
    EXPECT_EQ(copy, original);
}
