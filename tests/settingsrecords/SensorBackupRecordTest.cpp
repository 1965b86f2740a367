/*
 * Exercises how the setting store moves the sensor, sound, audio input and backup records between
 * a settings file and memory. A typical case puts text in the file, loads it through a CTestStore
 * and then compares either the record's fields or the text that a save leaves behind. The
 * golden-text cases load from Source.dat and then point the same store at CressikCam.dat, so the
 * record in memory is the one link between the two files. Order matters throughout: a save answers
 * 0 and writes nothing until a load has created its record.
 */
#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using recordstest::CTestStore;
using recordstest::Fixture;
using recordstest::InstallFixture;
using recordstest::ReadWindowsFile;
using recordstest::WriteIni;

namespace {

// Copies the first count flags of a record's array into a vector, so one comparison covers the
// flags that must be clear as well as those that must be set. The count must not exceed the
// array's length.
std::vector<int> Flags(const int* flags, int count)
{
    return std::vector<int>(flags, flags + count);
}

// Builds the expected flags from the indexes that are set: FlagsOf({0, 3}, 4) gives 1, 0, 0, 1.
// The indexes count from 0 and must stay below count, since operator[] does no range check.
std::vector<int> FlagsOf(std::initializer_list<int> set, int count)
{
    std::vector<int> flags(static_cast<std::size_t>(count), 0);
    for (int n : set)
        flags[static_cast<std::size_t>(n)] = 1;
    return flags;
}

} // namespace

// ---- Sensors -----------------------------------------------------------------

TEST(SensorRecordTest, GoldenSectionsLoadFieldByField)
{
    InstallFixture("sensors.dat", "CressikCam.dat");
    CTestStore store;
    // The first argument is the number of channels, the second the sensor's index. One call loads
    // one sensor, so both calls are needed before the two records below hold values from the file.
    store.LoadSensor(4, 0);
    store.LoadSensor(4, 1);
    const tagSENSORSETUP* sensors = store.GetSensors();
    ASSERT_NE(sensors, nullptr);

    const tagSENSORSETUP& s = sensors[0];
    EXPECT_EQ(s.nUse, 1);
    EXPECT_STREQ(s.szPosition, "Back door");
    EXPECT_EQ(s.nType, 1);
    EXPECT_EQ(s.nCheckInterval, 500);
    // "2, 5" with 4 channels: camera 5 is not one of them.
    EXPECT_EQ(s.nCameraCount, 1);
    // The stored 2 sets flag 2, so the list counts cameras from 0. The dropped 5 leaves no flag,
    // which a wider channel count would have set.
    EXPECT_EQ(Flags(s.nCameras, 32), FlagsOf({2}, 32));
    EXPECT_EQ(s.nForceSave, 1);
    EXPECT_EQ(s.nSensorEvent, 1);
    ASSERT_TRUE(s.pAction);
    EXPECT_EQ(s.pAction->nUseSchedule, 1);
    // A part of the action that the load did not create stays a null pointer, so code that uses
    // the record has to test each part before reading it.
    EXPECT_FALSE(s.pAction->pGeneral);
    EXPECT_FALSE(s.pAction->pRelay);
    ASSERT_TRUE(s.pAction->pMail);  // the recorder's e-mail setting is on
    EXPECT_STREQ(s.pAction->pMail->szSubject, "Alarm");
    EXPECT_STREQ(s.pAction->pMail->szBody, "Back door opened");
    EXPECT_EQ(s.pAction->pMail->nSendInterval, 30000);
    EXPECT_EQ(s.pAction->pMail->nAttachImage, 1);
    ASSERT_TRUE(s.pAction->pPresets);
    // The record is compared whole, so a -1 slot that came out as 0 would fail as surely as a
    // wrong preset number.
    EXPECT_EQ(*s.pAction->pPresets, (tagACTIONPRESET{{-1, 3, -1, -1, -1}, {-1, 4, -1, -1, -1}}));

    const tagSENSORSETUP& t = sensors[1];
    EXPECT_EQ(t.nUse, 0);
    EXPECT_STREQ(t.szPosition, "Side gate");
    EXPECT_EQ(t.nCameraCount, 2);
    EXPECT_EQ(Flags(t.nCameras, 4), FlagsOf({0, 1}, 4));
    ASSERT_TRUE(t.pAction && t.pAction->pGeneral);
    EXPECT_EQ(t.pAction->pGeneral->nAction, 4);
}

TEST(SensorRecordTest, SaveIntoAnEmptyFileGivesTheGoldenText)
{
    InstallFixture("sensors.dat", "Source.dat");
    CTestStore store("Source.dat");
    store.LoadSensor(4, 0);
    store.LoadSensor(4, 1);
    // The loaded sensors stay in memory while the store turns to the other file. Without this
    // switch the saves would go back into Source.dat and the comparison would find nothing.
    store.SetFile("CressikCam.dat", 0);
    EXPECT_EQ(store.SaveSensor(4, 0), 1);
    EXPECT_EQ(store.SaveSensor(4, 1), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), Fixture("sensors-saved.golden"));
}

TEST(SensorRecordTest, SensorOutOfUseKeepsItsOtherKeys)
{
    InstallFixture("sensors.dat", "CressikCam.dat");
    const std::string before = ReadWindowsFile("CressikCam.dat");
    CTestStore store;
    // This sensor is out of use in the fixture, and a save of such a sensor must not carry its
    // other fields to the file. The changed position and type are there to show up if it did.
    store.LoadSensor(4, 1);
    tagSENSORSETUP& s = store.GetSensors()[1];
    std::strcpy(s.szPosition, "changed");
    s.nType = 9;
    EXPECT_EQ(store.SaveSensor(4, 1), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), before);  // SENSOR_USE was 0 already
}

TEST(SensorRecordTest, SensorsOutsideTheBlockAreLeftAlone)
{
    CTestStore store;
    // No load has run yet, so there is no sensor block to save from and the answer is 0.
    EXPECT_EQ(store.SaveSensor(16, 0), 0);
    store.LoadSensor(16, 32);
    // A load with an index out of range still creates the block. The two saves further down are
    // therefore refused for their index, not for a missing block.
    ASSERT_NE(store.GetSensors(), nullptr);
    store.LoadSensor(16, -1);
    EXPECT_EQ(store.SaveSensor(16, 32), 0);
    EXPECT_EQ(store.SaveSensor(16, -1), 0);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "");
}

// ---- Sound and audio input ------------------------------------------------------

TEST(SoundRecordTest, LoadsDefaultsAndWritesItsThreeKeys)
{
    CTestStore store;
    EXPECT_EQ(store.SaveSound(), 0);
    // The file has no sound keys at this point, so the values below are the defaults of the load.
    store.LoadSound(16);
    ASSERT_NE(store.GetSound(), nullptr);
    EXPECT_EQ(store.GetSound()->nUse, 0);
    EXPECT_EQ(store.GetSound()->nChannel, 1);
    EXPECT_EQ(store.GetSound()->nVolume, 255);

    InstallFixture("system.dat", "CressikCam.dat");
    store.LoadSound();
    EXPECT_EQ(store.GetSound()->nUse, 1);
    EXPECT_EQ(store.GetSound()->nChannel, 2);
    EXPECT_EQ(store.GetSound()->nVolume, 100);

    // With the file emptied, what appears in it comes from the record alone: use 1 and channel 2
    // from the load above, volume 7 from the change.
    WriteIni("CressikCam.dat", {});
    store.GetSound()->nVolume = 7;
    EXPECT_EQ(store.SaveSound(16), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "[System]\r\nSoundUse=1\r\nSoundChannel=2\r\nSoundVolume=7\r\n");
}

TEST(AudioInputRecordTest, LivesBesideTheSettingsFile)
{
    // A store bound to no file has no directory in which to look for the audio file. Its load
    // leaves the caller's record as it was, so the 5 survives, and its save answers 0.
    CSettingStore unbound;
    EXPECT_EQ(unbound.GetAudioInputFile(), "");
    tagAUDIOINPUT record{5, 6, 7};
    unbound.LoadAudioInput(&record);
    EXPECT_EQ(record.nDeviceCount, 5);
    EXPECT_EQ(unbound.SaveAudioInput(&record), 0);

    // The directory comes from the bound settings file and the name is replaced, so even a .tmp
    // settings file leads to the same audio file.
    CTestStore store("CressikCam.tmp");
    EXPECT_EQ(store.GetAudioInputFile(), "C:\\WINDOWS\\AudioCtrl.ini");
}

TEST(AudioInputRecordTest, KeysAreReadAsTextAndWrittenAsNumbers)
{
    struct Case {
        const char* value;
        int expected;
    };
    // Leading blanks are skipped, reading stops at the first character that is no digit, text
    // without a number gives 0, and a number too large for an int stops at 2147483647.
    for (const Case& c : {Case{"2", 2}, Case{"", 0}, Case{"  12abc", 12}, Case{"-3", -3}, Case{"x", 0},
                          Case{"99999999999", 2147483647}}) {
        WriteIni("AudioCtrl.ini", {"[SOUND_IN]", "NUMOFDEVICE=2", "IDS_00=1", std::string("IDS_01=") + c.value});
        CTestStore store;
        // The fields start at 9 so that an expected 0 proves the load stored it, rather than left
        // the field alone.
        tagAUDIOINPUT record{9, 9, 9};
        store.LoadAudioInput(&record);
        EXPECT_EQ(record.nDeviceCount, 2);
        EXPECT_EQ(record.nMode, 1);
        EXPECT_EQ(record.nLevel, c.expected) << c.value;
    }

    WriteIni("AudioCtrl.ini", {});
    CTestStore store;
    tagAUDIOINPUT record{1, 3, 200};
    EXPECT_EQ(store.SaveAudioInput(&record), 1);
    // A null record is refused, and the text checked below still holds the values of the save
    // before it.
    EXPECT_EQ(store.SaveAudioInput(nullptr), 0);
    EXPECT_EQ(ReadWindowsFile("AudioCtrl.ini"), "[SOUND_IN]\r\nNUMOFDEVICE=1\r\nIDS_00=3\r\nIDS_01=200\r\n");
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "");
}

// ---- Backup ------------------------------------------------------------------

TEST(BackupRecordTest, GoldenSectionLoadsFieldByField)
{
    InstallFixture("backup.dat", "CressikCam.dat");
    CTestStore store;
    // The answer is the number of entries read, here the file's LEN.
    EXPECT_EQ(store.LoadBackup(16), 2);
    const tagBACKUPSETUP* backup = store.GetBackup();
    ASSERT_NE(backup, nullptr);

    const tagBACKUPENTRY& a = backup->entries[0];
    EXPECT_EQ(a.nType, 2);  // 258: low byte
    EXPECT_EQ(Flags(a.nWeekdays, 7), FlagsOf({0, 3, 6}, 7));
    EXPECT_EQ(a.nCameraCount, 3);
    EXPECT_EQ(Flags(a.nCameras, 32), FlagsOf({0, 2, 5}, 32));
    EXPECT_EQ(a.nHour, 7);
    EXPECT_EQ(a.nMinute, 5);
    EXPECT_STREQ(a.szPath, "D:\\Backup");
    EXPECT_EQ(a.nFolderSize, 100);
    EXPECT_EQ(a.nMethod, 1);
    EXPECT_EQ(a.nLastPos, 12);

    const tagBACKUPENTRY& b = backup->entries[1];
    EXPECT_EQ(b.nType, 1);
    EXPECT_EQ(Flags(b.nWeekdays, 7), FlagsOf({1, 2}, 7));  // 9 names no weekday
    EXPECT_EQ(b.nCameraCount, 1);                           // 17 is beyond 16 channels
    EXPECT_EQ(Flags(b.nCameras, 32), FlagsOf({3}, 32));
    EXPECT_EQ(b.nHour, 0);
    EXPECT_STREQ(b.szPath, "E:\\Copy");
    EXPECT_EQ(backup->entries[2].nType, 0);  // beyond LEN: not read
    EXPECT_STREQ(backup->entries[2].szPath, "");

    store.LoadBackupGeneral();
    const tagBACKUPGENERAL* general = store.GetBackupGeneral();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->nStartup, 1);
    EXPECT_EQ(general->nOverwrite, 1);
    EXPECT_STREQ(general->szBackupExe, "C:\\Backup.exe");
    EXPECT_STREQ(general->szBackupCap, "Ostrel Backup");
    EXPECT_EQ(general->nLastPosTotal, 77);
}

TEST(BackupRecordTest, SaveIntoAnEmptyFileGivesTheGoldenText)
{
    InstallFixture("backup.dat", "Source.dat");
    CTestStore store("Source.dat");
    store.LoadBackup(16);
    store.LoadBackupGeneral();
    store.SetFile("CressikCam.dat", 0);
    // The second argument is the number of entries to write, not an index as in SaveSensor; it
    // also becomes LEN.
    EXPECT_EQ(store.SaveBackup(16, 2), 1);
    EXPECT_EQ(store.SaveBackupGeneral(), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), Fixture("backup-saved.golden"));
}

TEST(BackupRecordTest, EveryLoadClearsAllEntries)
{
    InstallFixture("backup.dat", "CressikCam.dat");
    CTestStore store;
    EXPECT_EQ(store.LoadBackup(16), 2);
    // TYPE1 and PATH1 are present but LEN is 0, so they must not be read. The loop then shows that
    // what the first load put into the entries is gone as well.
    WriteIni("CressikCam.dat", {"[BACKUP]", "LEN=0", "TYPE1=5", "PATH1=D:\\x"});
    EXPECT_EQ(store.LoadBackup(16), 0);
    for (const tagBACKUPENTRY& entry : store.GetBackup()->entries) {
        EXPECT_EQ(entry.nType, 0);
        EXPECT_EQ(entry.nCameraCount, 0);
        EXPECT_STREQ(entry.szPath, "");
    }
}

TEST(BackupRecordTest, KeysOfEntriesBeyondTheCountStayInTheFile)
{
    InstallFixture("backup.dat", "CressikCam.dat");
    CTestStore store;
    store.LoadBackup(16);
    // Saving one entry lowers LEN to 1 but deletes nothing. The second entry's keys stay in the
    // file, and a later load stops before them because of LEN.
    EXPECT_EQ(store.SaveBackup(16, 1), 1);
    const std::string text = ReadWindowsFile("CressikCam.dat");
    EXPECT_NE(text.find("LEN=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("PATH2=E:\\Copy\r\n"), std::string::npos);

    // Neither backup record exists in a store that has loaded nothing, so both saves answer 0.
    CTestStore unloaded;
    EXPECT_EQ(unloaded.SaveBackup(16, 1), 0);
    EXPECT_EQ(unloaded.SaveBackupGeneral(), 0);
}

TEST(BackupRecordTest, WeekdaysAndTimesKeepTheirFormats)
{
    struct Case {
        const char* week;
        const char* time;
        const char* savedWeek;
        const char* savedTime;
    };
    const Case cases[] = {
        {"0, 3, 6", "7,5", "0, 3, 6", "07,05"},
        {"6,5,4,3,2,1,0", "23,59", "0, 1, 2, 3, 4, 5, 6", "23,59"},
        {"2,-1,4", "12", "2", "12,00"},   // a negative number ends the list; one number sets the hour
        {"", "", "", "00,00"},
        {"x", "a,b", "", "00,00"},
    };
    // The weekdays are held as seven flags, so they come back in rising order, whatever order the
    // text had: "6,5,4,3,2,1,0" is saved as "0, 1, 2, 3, 4, 5, 6". The time is held as two numbers
    // and written with two digits each, so "7,5" becomes "07,05".
    for (const Case& c : cases) {
        WriteIni("CressikCam.dat", {"[BACKUP]", "LEN=1", std::string("WEEK1=") + c.week,
                                    std::string("TIME1=") + c.time});
        CTestStore store;
        store.LoadBackup(16);
        store.SaveBackup(16, 1);
        char text[64];
        // The default "?" tells a key that was saved empty from one that was not written at all.
        store.ReadString("BACKUP", "WEEK1", "?", text, sizeof(text), store.GetFilePath());
        EXPECT_STREQ(text, c.savedWeek) << c.week;
        store.ReadString("BACKUP", "TIME1", "?", text, sizeof(text), store.GetFilePath());
        EXPECT_STREQ(text, c.savedTime) << c.time;
    }
}
