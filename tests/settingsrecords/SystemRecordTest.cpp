/*
 * Pins down how the system settings travel between the settings file and the tagSYSTEMSETUP
 * record. LoadSystem turns text into fields, applying defaults, limits and conversions; SaveSystem
 * writes back only some of the keys, and certain groups only while a switch such as UseEmail or
 * USECMS is on. The tests change the record or the file between the two calls and then inspect
 * either side. Several switch the store to a second file first, so that only values the record
 * carries can turn up there. A record must exist before a save, made by LoadSystem or
 * CreateSystemBlock.
 */
#include "RecordsTestSupport.h"

#include "InstallationSettings.h"
#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using recordstest::CLogCapture;
using recordstest::CTestStore;
using recordstest::Fixture;
using recordstest::InstallFixture;
using recordstest::ReadWindowsFile;
using recordstest::WriteIni;

namespace {

// Builds one relay's row of 24 hours: the given values first, then rest for the remaining hours.
// Hours({0, 0}, 1) is two zeros followed by 22 ones. The list must hold at most 24 values, as the
// writes are not range checked.
std::array<int, 24> Hours(std::initializer_list<int> first, int rest)
{
    std::array<int, 24> row;
    row.fill(rest);
    int i = 0;
    for (int value : first)
        row[static_cast<std::size_t>(i++)] = value;
    return row;
}

} // namespace

TEST(SystemRecordTest, GoldenSectionLoadsFieldByField)
{
    InstallFixture("system.dat", "CressikCam.dat");
    CTestStore store;
    store.LoadSystem();
    const tagSYSTEMSETUP* s = store.GetSystem();
    ASSERT_NE(s, nullptr);

    // 257 is 256 + 1, so a byte keeps just the 1.
    EXPECT_EQ(s->byKillForSetup, 1);  // 257: low byte
    EXPECT_EQ(s->nAutoStart, 1);
    EXPECT_EQ(s->byCctvType, 2);
    EXPECT_EQ(s->nOverlay, 1);
    EXPECT_EQ(s->nBoardType, 3);
    EXPECT_EQ(s->nImageFormat, 0);
    EXPECT_EQ(s->nVideoSort, 1);
    // The 40 in the file is above the 32 sensors the record allows and is cut to that limit.
    EXPECT_EQ(s->nSensorCount, 32);  // 40
    EXPECT_EQ(s->nRelayCount, 2);
    EXPECT_EQ(s->nRelayExCount, 1);
    EXPECT_EQ(s->nRelayExtendMode, 1);
    EXPECT_STREQ(s->szLocation, "Main street");
    EXPECT_STREQ(s->szName, "Store 7");
    EXPECT_EQ(s->byDateMode, 2);
    // 288 is 256 + 32, so its low byte is 32.
    EXPECT_EQ(s->byChannel, 32);  // 288
    EXPECT_EQ(s->nLineCompare, 0);
    EXPECT_EQ(s->nVideoLevel, 3);
    EXPECT_EQ(s->nVideoDelay, 4);
    EXPECT_EQ(s->nLogoffTime, 15);
    EXPECT_EQ(s->nInitScreen, 9);  // a stored 8
    EXPECT_EQ(s->nFullScreenMode, 1);
    EXPECT_EQ(s->nWatchDogUse, 1);
    EXPECT_EQ(s->nWatchDogTime, 30);
    EXPECT_EQ(s->nWatchDogOption, 2);
    EXPECT_EQ(s->nWatchDogBell, 0);
    EXPECT_EQ(s->nAutoShutDown, 1);
    EXPECT_EQ(s->nOutCctvMode, 1);
    EXPECT_EQ(s->nOutCctvInterval, 5);
    EXPECT_EQ(s->nScreenAutoChange, 4);
    EXPECT_EQ(s->nRemoteNetUse, 1);
    EXPECT_STREQ(s->szMainCode, "M-100");
    EXPECT_EQ(s->nNotifyUse, 1);
    EXPECT_EQ(s->nNotifyMethod, 2);  // a stored 3
    EXPECT_STREQ(s->szRasUser, "dial");
    EXPECT_STREQ(s->szRasPassword, "secret");
    EXPECT_STREQ(s->szNotifyIp, "10.0.0.5");
    EXPECT_EQ(s->nServerUse, 1);
    EXPECT_STREQ(s->szServerIp, "10.0.0.6");
    EXPECT_EQ(s->nServerIpCheckTime, 90);
    // The text "1,2,3,4,5,6,7" holds the record's 4th option first.
    EXPECT_EQ(std::vector<int>(s->nLogOptions, s->nLogOptions + 7), (std::vector<int>{2, 3, 4, 1, 5, 6, 7}));
    EXPECT_EQ(s->nUseEmail, 1);
    EXPECT_EQ(s->mail.nSendMode, 3);
    EXPECT_STREQ(s->mail.szSmtpServer, "smtp.example.org");
    EXPECT_STREQ(s->mail.szToAddress, "a@example.org;b@example.org");
    EXPECT_STREQ(s->mail.szFromAddress, "dvr@example.org");
    EXPECT_STREQ(s->mail.szSenderName, "Store 7");
    EXPECT_STREQ(s->mail.szUser, "mailer");
    // Twenty characters is the longest mail password the record holds, so this value fills the
    // field to its end.
    EXPECT_STREQ(s->mail.szPassword, "pw-of-twenty-chars!!");
    EXPECT_EQ(s->nSharpness, 6);
    EXPECT_EQ(s->diskWarning.nUse, 1);
    EXPECT_EQ(s->diskWarning.nValue, 80);
    EXPECT_EQ(s->diskWarning.nOption, 1);
    EXPECT_EQ(s->diskWarning.nSave, 0);
    EXPECT_EQ(s->diskWarning.nDateUse, 1);
    EXPECT_EQ(std::vector<int>(s->diskWarning.nDateStart, s->diskWarning.nDateStart + 3),
              (std::vector<int>{2024, 3, 15}));
    EXPECT_EQ(s->diskWarning.nDateTime[0], 7);
    EXPECT_EQ(s->diskWarning.nDateTime[1], 45);
    EXPECT_EQ(s->diskWarning.nDateTerm, 30);
    EXPECT_EQ(s->diskWarning.nDateEvent, 1);
    EXPECT_EQ(s->nDiskError, 1);
    EXPECT_EQ(s->nDiskWarningPopup, 1);
    EXPECT_EQ(s->nDiskWarningEvent, 1);
    EXPECT_STREQ(s->szLogFile, "D:\\Logs\\Gorlan.dat");
    EXPECT_STREQ(s->szCdBurn, "E:\\");
    EXPECT_EQ(s->nTestCode, 5);
    EXPECT_EQ(s->nFrameCount, 6);
    // The entries are placed by day: day 1 is entry 0 and day 3 is entry 2. A day of 0 marks an
    // entry with no shutdown time, which is why entry 1 between them is checked too.
    EXPECT_EQ(s->shutdown[0].nDay, 1);
    EXPECT_EQ(s->shutdown[0].nHour, 22);
    EXPECT_EQ(s->shutdown[0].nMinute, 30);
    EXPECT_EQ(s->shutdown[1].nDay, 0);
    EXPECT_EQ(s->shutdown[2].nDay, 3);
    EXPECT_EQ(s->shutdown[2].nHour, 23);
    EXPECT_EQ(s->shutdown[2].nMinute, 0);
    for (int d : {3, 4, 5, 6})
        EXPECT_EQ(s->shutdown[d].nDay, 0) << d;
    EXPECT_EQ(s->nKeyOnly, 1);
    EXPECT_EQ(s->nKeyInterval, 8);
    EXPECT_EQ(s->nReserved, 9);
    EXPECT_EQ(s->nSoundTime, 5000);
    EXPECT_STREQ(s->szMotion1, "1,2,3");
    EXPECT_STREQ(s->szMotion2, "4,5,6");
    // The slot after the last split stays 0, so a reader of the list can tell where it ends.
    EXPECT_EQ(std::vector<int>(s->nSplits, s->nSplits + 4), (std::vector<int>{1, 4, 9, 0}));
    // VideoSort 1 picks the second set; a shorter set leaves -1, shorter
    // names keep what they had.
    EXPECT_EQ(std::vector<int>(s->nResolutions, s->nResolutions + 5), (std::vector<int>{1, 3, -1, -1, -1}));
    EXPECT_EQ(std::vector<int>(s->nResolutionNames, s->nResolutionNames + 5), (std::vector<int>{7, 8, 0, 0, 0}));
    EXPECT_EQ(s->nLogSize, 1000000);
    EXPECT_STREQ(s->szLogUser, "loguser");
    EXPECT_STREQ(s->szLogPassword, "logpw");
    EXPECT_STREQ(s->szLogName, "logdb");
    EXPECT_STREQ(s->szLogServer, "logsrv");
    EXPECT_EQ(s->nCdBurnXpUse, 0);
    EXPECT_EQ(s->nLogMode, 1);
    EXPECT_EQ(s->nSpeakOut, 1);
    EXPECT_EQ(s->nModemSpeed, 5);
    EXPECT_EQ(s->nStartupEvent, 0);
    EXPECT_EQ(s->nPreventIpUse, 1);
    EXPECT_EQ(s->nPreventIpCount, 2);
    // Addresses are held through pointers, and the load creates them only as far as the count
    // reaches. The assertion has to come before the two comparisons that follow the pointers.
    ASSERT_TRUE(s->pszPreventIp[0] && s->pszPreventIp[1]);
    EXPECT_STREQ(s->pszPreventIp[0]->data(), "192.168.0.10");
    EXPECT_STREQ(s->pszPreventIp[1]->data(), "192.168.0.11");
    EXPECT_FALSE(s->pszPreventIp[2]);  // beyond COUNT
    EXPECT_EQ(s->nCmsServerCount, 2);
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(s->cmsServers.size(), 2u);
    EXPECT_STREQ(s->cmsServers[0].szAddress, "10.1.1.1");
    EXPECT_EQ(s->cmsServers[0].nPort, 9000);
    EXPECT_STREQ(s->cmsServers[1].szAddress, "10.1.1.2");
    EXPECT_EQ(s->cmsServers[1].nPort, 0);
    EXPECT_EQ(s->nServiceUse, 1);
    EXPECT_EQ(s->nServiceLogon, 1);
    EXPECT_STREQ(s->szServiceId, "operator");
    EXPECT_STREQ(s->szServicePassword, "longer-than-sixteen-bytes-password");
    EXPECT_EQ(s->nAutoDTime, 1);
    EXPECT_EQ(s->nUseScheduleRelay, 1);
    ASSERT_EQ(s->relayHours.size(), 3u);  // RelayCount + RelayExCount
    EXPECT_EQ(s->relayHours[0], Hours({0, 0, 0}, 1));
    EXPECT_EQ(s->relayHours[1], Hours({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 1));
    EXPECT_EQ(s->relayHours[2], Hours({}, 1));

    // The three event records: the date warning's in full, the start-up's
    // not read (Startup_Event 0), the disk warning's with no actions.
    ASSERT_TRUE(s->pDateWarningAction && s->pStartupAction && s->pDiskWarningAction);
    const tagEVENTACTION& date = *s->pDateWarningAction;
    EXPECT_EQ(date.nUseSchedule, 1);
    ASSERT_TRUE(date.pGeneral);
    // Comparing the whole struct checks its five fields together; it needs pGeneral to be set,
    // hence the assertion before it.
    EXPECT_EQ(*date.pGeneral, (tagACTIONGENERAL{25, 1, 10, 20, 3000}));
    ASSERT_TRUE(date.pRelay);
    EXPECT_EQ(*date.pRelay, (tagACTIONRELAY{5, 2000}));
    ASSERT_TRUE(date.pMail);
    EXPECT_STREQ(date.pMail->szSubject, "Disk date");
    EXPECT_STREQ(date.pMail->szBody, "Check the disks");
    EXPECT_EQ(date.pMail->nSendInterval, 120000);
    EXPECT_EQ(date.pMail->nAttachImage, 1);
    ASSERT_TRUE(date.pSound);
    EXPECT_STREQ(date.pSound->szPhone[0], "0123");
    EXPECT_STREQ(date.pSound->szPhone[1], "4567");
    EXPECT_STREQ(date.pSound->szPhone[2], "");
    EXPECT_STREQ(date.pSound->szWaveFile, "C:\\alarm.wav");
    EXPECT_EQ(date.pSound->nPlayTime, 30);
    EXPECT_EQ(date.pSound->nDialInterval, 30000);
    ASSERT_TRUE(date.pPresets);
    EXPECT_EQ(*date.pPresets, (tagACTIONPRESET{{-1, 3, -1, -1, -1}, {-1, 4, -1, -1, -1}}));
    // An event that was not read still has a record, equal to a default-constructed one. Code may
    // therefore follow these three pointers after a load, but must still test the parts inside
    // them.
    EXPECT_EQ(*s->pStartupAction, tagEVENTACTION{});
    EXPECT_EQ(*s->pDiskWarningAction, tagEVENTACTION{});
}

TEST(SystemRecordTest, SaveIntoAnEmptyFileGivesTheGoldenText)
{
    InstallFixture("system.dat", "Source.dat");
    CTestStore store("Source.dat");
    store.LoadSystem();
    // Central monitoring is on in the target, so its servers are written.
    WriteIni("CressikCam.dat", {"[CMS]", "USECMS=1"});
    // The record loaded from Source.dat stays in memory while the store turns to the new file, so
    // any value carried over has passed through the record.
    store.SetFile("CressikCam.dat", 0);
    EXPECT_EQ(store.SaveSystem(), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), Fixture("system-saved.golden"));

    // The record keeps its own form of the converted values.
    EXPECT_EQ(store.GetSystem()->nNotifyMethod, 2);
}

TEST(SystemRecordTest, AbsentFileLoadsTheDefaultsAndASaveCreatesThePrivateFile)
{
    CTestStore store;
    // Nothing has written the settings file in this test, so the fields checked below show the
    // defaults the load falls back on.
    store.LoadSystem();
    const tagSYSTEMSETUP* s = store.GetSystem();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nBoardType, 2);
    EXPECT_EQ(s->nImageFormat, 1);
    EXPECT_EQ(s->nSensorCount, 16);
    EXPECT_EQ(s->nRelayCount, 4);
    EXPECT_EQ(s->byDateMode, 1);
    EXPECT_EQ(s->byChannel, 16);
    EXPECT_EQ(s->nLineCompare, 1);
    EXPECT_EQ(s->nLogoffTime, 10);
    EXPECT_EQ(s->nInitScreen, 4);
    EXPECT_EQ(s->nWatchDogTime, 60);
    EXPECT_EQ(s->nWatchDogBell, 1);
    EXPECT_EQ(s->nOutCctvInterval, 3);
    EXPECT_EQ(s->nScreenAutoChange, 2);
    EXPECT_EQ(s->nSharpness, 8);
    EXPECT_EQ(s->diskWarning.nSave, 1);
    EXPECT_STREQ(s->szLogFile, "C:\\GorlanLog.dat");
    EXPECT_EQ(s->nKeyInterval, 4);
    EXPECT_EQ(s->nSoundTime, 10000);
    EXPECT_STREQ(s->szMotion1, "0,0,0");
    EXPECT_EQ(std::vector<int>(s->nSplits, s->nSplits + 8), (std::vector<int>{1, 4, 6, 9, 10, 16, 33, 0}));
    // The default set has three resolutions, and the two slots left over are -1, not 0, because 0
    // is itself an entry of the set.
    EXPECT_EQ(std::vector<int>(s->nResolutions, s->nResolutions + 5), (std::vector<int>{0, 2, 4, -1, -1}));
    EXPECT_EQ(s->nLogSize, 5000000);
    EXPECT_EQ(s->nCdBurnXpUse, 1);
    // One row for each relay: the default of 4 relays and no extended ones.
    EXPECT_EQ(s->relayHours.size(), 4u);
    EXPECT_TRUE(s->pDateWarningAction && s->pStartupAction && s->pDiskWarningAction);

    // The save has to create the file here, so the mode checked next is the one it is given at
    // creation and not one it had before.
    EXPECT_EQ(store.SaveSystem(), 1);
    struct stat st {};
    ASSERT_EQ(::stat((testsupport::Root() + "/drives/c/windows/CressikCam.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds account passwords
    // Keys that the settings program only reads are never written.
    const std::string text = ReadWindowsFile("CressikCam.dat");
    // The "=" ties a search to the end of a key's name. EnableResolutions is searched without it,
    // so that longer names beginning that way are caught too.
    for (const char* key : {"BD_TYPE=", "BD_CHANNEL=", "SensorCount=", "EnableSplits=", "Service_Use=", "Sharpness=",
                            "SoundTime=", "MOTION1=", "EnableResolutions", "KILL_FOR_SETUP=", "WatchDog_Time="})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

TEST(SystemRecordTest, ExistingLooseFileIsMadePrivateOnSave)
{
    WriteIni("CressikCam.dat", {"[System]", "DVR_NAME=x"});
    const std::string path = testsupport::Root() + "/drives/c/windows/CressikCam.dat";
    // Mode 0644 lets the group and others read the file. Setting it by hand makes the 0600 found
    // afterwards the work of the save.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    CTestStore store;
    store.LoadSystem();
    store.SaveSystem();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SystemRecordTest, SaveWithoutALoadWritesNothing)
{
    // A new store holds no system record, so the save has nothing to write from and answers 0.
    CTestStore store;
    EXPECT_EQ(store.SaveSystem(), 0);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat"), "");
}

TEST(SystemRecordTest, NotifyMethodIsOneLowerInTheRecordAndSavesTheSameTwice)
{
    struct Case {
        int stored;
        int record;
        const char* saved;
    };
    // Stored values from 2 up are one lower in the record, while 0 and -1 are the same on both
    // sides. A stored 1 and a stored 2 both load as 1, and a record of 1 is saved as 2, so a file
    // holding 1 comes back with 2.
    for (const Case& c : {Case{0, 0, "0"}, Case{1, 1, "2"}, Case{2, 1, "2"}, Case{3, 2, "3"}, Case{-1, -1, "-1"}}) {
        WriteIni("CressikCam.dat", {"[System]", "NotifyMethod=" + std::to_string(c.stored)});
        CTestStore store;
        store.LoadSystem();
        EXPECT_EQ(store.GetSystem()->nNotifyMethod, c.record) << c.stored;
        // The second round catches a save that converts the record in place: a record of 2 is
        // written as 3, and if the record itself had become 3, the next save would write 4.
        for (int round = 0; round < 2; ++round) {
            store.SaveSystem();
            EXPECT_EQ(store.ReadInt("System", "NotifyMethod", 99, store.GetFilePath()), std::atoi(c.saved))
                << c.stored << " round " << round;
            EXPECT_EQ(store.GetSystem()->nNotifyMethod, c.record);
        }
    }
}

TEST(SystemRecordTest, ShutdownTimesStopAtDayZeroAndSkipDaysOutsideTheWeek)
{
    struct Case {
        const char* autoShutDown;
        const char* text;
        const char* saved;  // nullptr: the key is not written
    };
    // The text is a run of triples of day, hour and minute. In "2,23,30,0,0,0,5,1,0" the second
    // triple has day 0 and ends the reading, so the time for day 5 is never reached and only
    // "2,23,30" is saved.
    const Case cases[] = {
        {"1", "2,23,30,0,0,0,5,1,0", "2,23,30"},
        {"1", "1,22,30,3,23,0", "1,22,30,3,23,0"},
        {"1", "7,1,2,1,3,4", "1,3,4,7,1,2"},       // kept by day, written by day
        {"1", "9,1,1,-2,5,5,4,6,7,8,9", "4,6,7"},  // days outside 1..7 name no entry; 8,9 is no triple
        {"1", "", ""},
        {"1", "abc", ""},
        {"0", "2,23,30", nullptr},                 // read and written only while on
    };
    for (const Case& c : cases) {
        WriteIni("CressikCam.dat", {"[System]", std::string("AutoShutDown=") + c.autoShutDown,
                                    std::string("AutoShutDown_Time=") + c.text});
        CTestStore store;
        store.LoadSystem();
        // With the switch off the load must leave all seven entries at day 0, even though the file
        // does hold a time.
        if (!c.saved) {
            for (const tagSHUTDOWNTIME& entry : store.GetSystem()->shutdown)
                EXPECT_EQ(entry.nDay, 0);
        }
        // The save goes to a fresh file. In the old one the original key would still be there and
        // could pass for one that the save wrote.
        WriteIni("Out.dat", {});
        store.SetFile("Out.dat", 0);
        store.SaveSystem();
        char text[256];
        int n = store.ReadString("System", "AutoShutDown_Time", "<none>", text, sizeof(text), store.GetFilePath());
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), c.saved ? c.saved : "<none>") << c.text;
    }
}

TEST(SystemRecordTest, MailBlockIsTouchedOnlyWhileEmailIsOn)
{
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=0", "SendMode=2", "SMTPServer=smtp.file.org"});
    CTestStore store;
    // Making the record ahead of the load lets the mail fields hold values that the load must
    // leave alone. LoadSystem fills this same block, so the pointer stays good afterwards.
    tagSYSTEMSETUP* s = store.CreateSystemBlock();
    s->mail.nSendMode = 4;
    std::strcpy(s->mail.szSmtpServer, "kept.example.org");
    store.LoadSystem();
    EXPECT_EQ(s->mail.nSendMode, 4);
    EXPECT_STREQ(s->mail.szSmtpServer, "kept.example.org");

    store.SaveSystem();
    // The file still has its own 2 and not the record's 4, so the save skipped the mail keys as
    // the load did.
    EXPECT_EQ(store.ReadInt("System", "SendMode", 99, store.GetFilePath()), 2);
    const std::string text = ReadWindowsFile("CressikCam.dat");
    EXPECT_NE(text.find("SMTPServer=smtp.file.org"), std::string::npos);
    // These keys were not in the file before, and a save with e-mail off must not add them, not
    // even empty.
    for (const char* key : {"Set1=", "Set2=", "FromAddressEx=", "ToAddressEx="})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

TEST(SystemRecordTest, EmptyRecipientsKeepTheRecordsAndTheSenderFallsBackToTheSetting)
{
    // The recipient key is present but empty and there is no sender key, which are two different
    // paths: the first keeps what the record has, the second takes a default.
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1", "ToAddressEx="});
    CTestStore store;
    tagSYSTEMSETUP* s = store.CreateSystemBlock();
    std::strcpy(s->mail.szToAddress, "earlier@example.org");
    store.LoadSystem();
    EXPECT_STREQ(s->mail.szToAddress, "earlier@example.org");
    EXPECT_STREQ(s->mail.szFromAddress, INSTALLATION_DEFAULT_SENDER);
    EXPECT_STREQ(s->mail.szSenderName, "DVR");

    // The installation's setting is looked up again on each load, so the same store picks it up
    // although the sender field already holds the built-in default.
    testsupport::WriteFile("ostrel.ini", "[Mail]\r\nDefaultSender=alarm@site.example\r\n");
    store.LoadSystem();
    EXPECT_STREQ(s->mail.szFromAddress, "alarm@site.example");
}

TEST(SystemRecordTest, LongLogonAccountAndTwentyCharacterMailPasswordSurviveSaveAndLoad)
{
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1"});
    const std::string id = "RECORDER\\night-shift-operator-of-the-north-gate!!";  // 49 bytes
    const std::string password = "a much longer logon password than 16!";
    const std::string mailPassword = "20-character-secret!";
    {
        CTestStore store;
        store.LoadSystem();
        tagSYSTEMSETUP* s = store.GetSystem();
        // The account fills its field up to the terminator. The check has to come before the
        // copies, because strcpy would run past a smaller field.
        ASSERT_EQ(id.size(), sizeof(s->szServiceId) - 1);
        std::strcpy(s->szServiceId, id.c_str());
        std::strcpy(s->szServicePassword, password.c_str());
        std::strcpy(s->mail.szPassword, mailPassword.c_str());
        std::strcpy(s->mail.szUser, "a.rather.long.mail.account.name@example.org");
        EXPECT_EQ(store.SaveSystem(), 1);
    }
    // Saved twice through fresh stores: a value that decoded wrongly would
    // come back changed the second time.
    for (int round = 0; round < 2; ++round) {
        // A new store has nothing in memory, so the values compared below must have been decoded
        // from the file.
        CTestStore store;
        store.LoadSystem();
        const tagSYSTEMSETUP* s = store.GetSystem();
        EXPECT_EQ(std::string(s->szServiceId), id) << round;
        EXPECT_EQ(std::string(s->szServicePassword), password) << round;
        EXPECT_EQ(std::string(s->mail.szPassword), mailPassword) << round;
        EXPECT_STREQ(s->mail.szUser, "a.rather.long.mail.account.name@example.org");
        // Encodes the decoded values again, so the second round reads codes made from what the
        // first round loaded.
        store.SaveSystem();
    }
    // The file holds scrambled codes only.
    const std::string text = ReadWindowsFile("CressikCam.dat");
    for (const std::string& secret : {id, password, mailPassword})
        EXPECT_EQ(text.find(secret), std::string::npos);
}

TEST(SystemRecordTest, OverlongMailPasswordInTheFileIsCutToTwentyCharacters)
{
    // The record cannot hold 25 characters, so the code is made directly and written to the file
    // without a save. The load decodes it in full and keeps the first 20.
    const std::string code = CRegString::Encode(CRegString::DefaultKey(), "twenty-five-characters!!!");
    testsupport::WriteFile("drives/c/windows/CressikCam.dat", "[System]\r\nUseEmail=1\r\nSet2=" + code + "\r\n");
    CTestStore store;
    store.LoadSystem();
    EXPECT_EQ(std::string(store.GetSystem()->mail.szPassword), "twenty-five-characte");
}

TEST(SystemRecordTest, MailValueThatCannotBeScrambledForTheFileKeepsTheOldValueAndIsReported)
{
    WriteIni("CressikCam.dat", {"[System]", "UseEmail=1"});
    // This is the value that must survive the failed change, encoded the same way as the store's
    // own mail password so that a load can read it.
    const std::string oldCode = CRegString::Encode(CRegString::DefaultKey(), "old");
    testsupport::WriteFile("drives/c/windows/CressikCam.dat",
                           "[System]\r\nUseEmail=1\r\nSet2=" + oldCode + "\r\n");
    CTestStore store;
    store.LoadSystem();
    // This byte scrambles to a NUL, which would end the stored text.
    std::strcpy(store.GetSystem()->mail.szPassword, "\xDD" "bc");
    // The capture starts after the load, so the single report counted below belongs to the save.
    CLogCapture log;
    // One value that cannot be stored does not fail the save: it still answers 1, and the report
    // is the only sign that the password was not changed.
    EXPECT_EQ(store.SaveSystem(), 1);
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("Set2"), std::string::npos);
    // The report names the key but must not contain the password's bytes.
    EXPECT_EQ(log.Reports()[0].find("\xDD"), std::string::npos);

    // The first store still has the new password in its record, so only a fresh one shows what the
    // file holds.
    CTestStore again;
    again.LoadSystem();
    EXPECT_STREQ(again.GetSystem()->mail.szPassword, "old");
}

TEST(SystemRecordTest, RelayTableRowsFollowTheRelayTotal)
{
    WriteIni("CressikCam.dat",
             {"[System]", "RelayCount=12", "RelayExCount=8", "SCHRELAY_16=0,0", "SCHRELAY_17=0,0,0"});
    CTestStore store;
    store.LoadSystem();
    const tagSYSTEMSETUP* s = store.GetSystem();
    // Key names count from 1 and rows from 0, so SCHRELAY_16 fills row 15, the last one.
    // SCHRELAY_17 has no row, although 12 + 8 would call for 20.
    ASSERT_EQ(s->relayHours.size(), 16u);  // 12 + 8, at most 16
    // Hours that the text leaves out come out as 1: "0,0" gives two zeros and 22 ones.
    EXPECT_EQ(s->relayHours[15], Hours({0, 0}, 1));
    WriteIni("Out.dat", {});
    // Saving into an emptied second file makes the missing SCHRELAY_17 meaningful, since the first
    // file contains that key already.
    store.SetFile("Out.dat", 0);
    store.SaveSystem();
    const std::string text = ReadWindowsFile("Out.dat");
    EXPECT_NE(text.find("SCHRELAY_16=0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("SCHRELAY_17"), std::string::npos);
}

TEST(SystemRecordTest, CentralMonitoringIsReadAndWrittenOnlyWhileInUse)
{
    WriteIni("CressikCam.dat", {"[CMS]", "USECMS=0", "[CMSNETSETTING]", "COUNTCMSEX=1", "IP1=10.0.0.1"});
    CTestStore store;
    store.LoadSystem();
    // The section lists one server, but with USECMS at 0 neither the count nor the list is read.
    EXPECT_EQ(store.GetSystem()->nCmsServerCount, 0);
    EXPECT_TRUE(store.GetSystem()->cmsServers.empty());
    // Puts a server into the record by hand, so that a save which ignored the switch would have an
    // address to write.
    store.GetSystem()->nCmsServerCount = 1;
    store.GetSystem()->cmsServers.resize(1);
    std::strcpy(store.GetSystem()->cmsServers[0].szAddress, "10.9.9.9");
    store.SaveSystem();
    // The count is 1 in the file and in the record alike, so it is the search for the address that
    // shows whether the save kept out of the section.
    EXPECT_EQ(store.ReadInt("CMSNETSETTING", "COUNTCMSEX", 0, store.GetFilePath()), 1);
    EXPECT_EQ(ReadWindowsFile("CressikCam.dat").find("10.9.9.9"), std::string::npos);

    // A page's count above its list writes what the list holds.
    WriteIni("CressikCam.dat", {"[CMS]", "USECMS=1"});
    // The count now claims five servers while the list holds one. The save must go by the list, or
    // it would read past its end.
    store.GetSystem()->nCmsServerCount = 5;
    store.SaveSystem();
    EXPECT_EQ(store.ReadInt("CMSNETSETTING", "COUNTCMSEX", 0, store.GetFilePath()), 1);
    EXPECT_NE(ReadWindowsFile("CressikCam.dat").find("IP1=10.9.9.9"), std::string::npos);
}

TEST(SystemRecordTest, BlockedAddressesOfASmallerCountStayInTheFile)
{
    WriteIni("CressikCam.dat", {"[PREVENTIP]", "USE=1", "COUNT=3", "DATA_1=a", "DATA_2=b", "DATA_3=c"});
    CTestStore store;
    store.LoadSystem();
    tagSYSTEMSETUP* s = store.GetSystem();
    s->nPreventIpCount = 1;
    // The load created this entry because COUNT was 3, so the pointer can be followed. Clearing
    // the buffer first leaves nothing of the old address behind the shorter or longer new one.
    s->pszPreventIp[0]->fill('\0');
    std::strcpy(s->pszPreventIp[0]->data(), "10.0.0.1");
    store.SaveSystem();
    const std::string text = ReadWindowsFile("CressikCam.dat");
    // The lines are searched as one run of text, which shows that the count and first address
    // changed in place and that the entries beyond the new count were neither deleted nor moved.
    EXPECT_NE(text.find("COUNT=1\r\nDATA_1=10.0.0.1\r\nDATA_2=b\r\nDATA_3=c\r\n"), std::string::npos);

    // An entry the page counted but never filled is written empty.
    s->nPreventIpCount = 5;
    // The load created three entries, so the fourth and fifth are still null pointers when the
    // count says 5. The save has to write empty text for them instead of following the pointers.
    store.SaveSystem();
    EXPECT_NE(ReadWindowsFile("CressikCam.dat").find("DATA_4=\r\nDATA_5=\r\n"), std::string::npos);
}

TEST(SystemRecordTest, ARecordCopyIsDeep)
{
    InstallFixture("system.dat", "CressikCam.dat");
    CTestStore store;
    store.LoadSystem();
    // The three changes below reach the copy through a nested pointer, an array of pointers and a
    // vector. If the copy shared any of these with the store, editing it would alter the store's
    // own record as well.
    tagSYSTEMSETUP copy = *store.GetSystem();
    copy.pDateWarningAction->pGeneral->nDwellTime = 1;
    copy.pszPreventIp[0]->at(0) = 'X';
    copy.relayHours[0][5] = 7;
    const tagSYSTEMSETUP* s = store.GetSystem();
    EXPECT_EQ(s->pDateWarningAction->pGeneral->nDwellTime, 3000);
    EXPECT_EQ(s->pszPreventIp[0]->at(0), '1');
    EXPECT_EQ(s->relayHours[0][5], 1);
}
