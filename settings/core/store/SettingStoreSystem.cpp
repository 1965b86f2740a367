// The system family of the settings store: section SYSTEM with the mail
// block, logon account, weekly shutdown and relay hour table, the blocked
// addresses of PREVENTIP, the central-monitoring servers of CMSNETSETTING,
// and the date-warning, start-up and disk-warning event actions.
//
// The save writes its keys in a fixed order, which is the key order of a
// file the recorder main program and older tools have always seen.

#include "SettingStore.h"

#include "InstallationSettings.h"
#include "Profile.h"
#include "StoreLog.h"
#include "StoreText.h"
#include "scrambler/RegString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace win;

namespace {

const char* const kSystem = "System";
const char* const kPreventIp = "PREVENTIP";
const char* const kCms = "CMSNETSETTING";

// The logon account codes are three digits per byte; this reads the code of
// a text far longer than its 49-byte field, so that a long name decodes
// whole and is only then cut to fit.
constexpr std::size_t kServiceCodeRoom = 4096;
// Text of up to 254 bytes, as the mail account values are read.
constexpr std::size_t kTextRoom = 255;
constexpr int kShutdownNumbers = 21;  // seven triples of day, hour, minute

// Keeps the lowest eight bits, so a value in the file wraps and is not capped: 300 becomes 44 and
// -1 becomes 255.
int LowByte(UINT value)
{
    return static_cast<int>(value & 0xFF);
}

// The text the settings file gives back for a written value: cut at a NUL or
// a line break, trimmed of blanks, without matching quotes.
std::string AsReadBack(std::string_view text)
{
    // The length 3 is given because the list begins with a NUL, which would otherwise end it at
    // once. When none of the three occurs, the search gives npos and the whole text is kept.
    text = text.substr(0, text.find_first_of(std::string_view("\0\r\n", 3)));
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // Quotes are looked at after trimming and one pair at most is removed, so blanks inside the
    // quotes survive. A single quote character alone is kept, as it has no partner.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Ends the view at the first NUL or at the given size, so a field filled to its last byte is not
// read past its end.
std::string_view Field(const char* field, std::size_t size)
{
    return std::string_view(field, strnlen(field, size));
}

} // namespace

// Fills the system block from the file. Several steps depend on values read earlier in the method:
// VideoSort picks the resolution keys, AutoShutDown decides whether the times are read, and the
// three event switches decide whether their actions are loaded. Keep those reads ahead of their
// use.
void CSettingStore::LoadSystem()
{
    tagSYSTEMSETUP& s = *CreateSystemBlock();
    const char* sys = kSystem;
    auto readInt = [&](const char* key, int defaultValue) { return ReadInt(sys, key, defaultValue, m_strFile); };
    auto readByte = [&](const char* key, int defaultValue) {
        return LowByte(GetPrivateProfileIntA(sys, key, defaultValue, m_strFile.c_str()));
    };

    s.byKillForSetup = static_cast<std::uint8_t>(readByte("KILL_FOR_SETUP", 0));
    s.nAutoStart = readInt("AUTOSTART", 0);
    s.byCctvType = static_cast<std::uint8_t>(readByte("CCTV_TYPE", 0));
    s.nOverlay = readInt("BD_OVERLAY", 0);
    s.nBoardType = readInt("BD_TYPE", 2);
    s.nImageFormat = readInt("IMAGE_FORMAT", 1);
    s.nVideoSort = readInt("VideoSort", 0);
    // The low byte is taken before the cap, so 260 in the file counts as 4 and not as the maximum.
    s.nSensorCount = std::min(readByte("SensorCount", 16), MAX_SENSOR);
    s.nRelayCount = std::min(readByte("RelayCount", 4), MAX_RELAY);
    s.nRelayExCount = std::min(readByte("RelayExCount", 0), MAX_RELAY);
    s.nRelayExtendMode = readInt("RELAY_EXTEND_MODE", 0);
    ReadField(sys, "DVR_Location", "", s.szLocation);
    ReadField(sys, "DVR_NAME", "", s.szName);
    s.byDateMode = static_cast<std::uint8_t>(readByte("DATE_MODE", 1));
    s.byChannel = static_cast<std::uint8_t>(readByte("BD_CHANNEL", 16));
    s.nLineCompare = readInt("LineCompare", 1);
    s.nVideoLevel = readInt("VideoLevel", 0);
    s.nVideoDelay = readInt("VideoDelay", 0);
    s.nLogoffTime = readInt("Logoff_time", 10);
    s.nInitScreen = readInt("INIT_SCR", 4);
    // A stored 8 is taken as 9. The save writes the changed value, so the 8 is gone from the file
    // after the next save.
    if (s.nInitScreen == 8)
        s.nInitScreen = 9;
    s.nFullScreenMode = readInt("FULL_SCREEN_Mode", 0);
    s.nWatchDogUse = readInt("WatchDog_USE", 0);
    s.nWatchDogTime = readInt("WatchDog_Time", 60);
    s.nWatchDogOption = readInt("WatchDog_Option", 0);
    s.nWatchDogBell = readInt("WatchDog_Bell", 1);
    s.nAutoShutDown = readInt("AutoShutDown", 0);
    s.nOutCctvMode = readInt("OutCCTVMode", 0);
    s.nOutCctvInterval = readInt("OutCCTVInterval", 3);
    s.nScreenAutoChange = readInt("SCR_AutoChange", 2);
    s.nRemoteNetUse = readInt("RemoteNetUse", 0);
    ReadField(sys, "MainCode", "", s.szMainCode);
    s.nNotifyUse = readInt("NotifyUSE", 0);
    s.nNotifyMethod = readInt("NotifyMethod", 0);
    // The file's numbers from 2 up are one higher than the record's: 2 becomes 1 and 3 becomes 2,
    // while 0 and 1 stay. SaveSystem adds the one back, so a file value of 1 is saved as 2.
    if (s.nNotifyMethod > 1)
        s.nNotifyMethod -= 1;
    ReadField(sys, "RasUser", "", s.szRasUser);
    ReadField(sys, "RasPwd", "", s.szRasPassword);
    ReadField(sys, "NotifyIP", "", s.szNotifyIp);
    s.nServerUse = readInt("ServerUse", 0);
    ReadField(sys, "ServerIP", "", s.szServerIp);
    s.nServerIpCheckTime = readInt("ServerIPCheckTime", 0);

    // The text lists the options in the order 4, 1, 2, 3, 5, 6, 7 of the
    // record; numbers the text lacks keep their values.
    {
        // The array starts with the present options in text order, so that a short list replaces
        // just the numbers it has. A missing key uses the default text and sets all seven to 0.
        int text[7] = {s.nLogOptions[3], s.nLogOptions[0], s.nLogOptions[1], s.nLogOptions[2],
                       s.nLogOptions[4], s.nLogOptions[5], s.nLogOptions[6]};
        ScanIntList(ReadText(sys, "LogOption", "0,0,0,0,0,0,0").c_str(), text, 7);
        // Undoes the text order: order[i] is the text position of option i. The first number of
        // the text goes to nLogOptions[3] and the second to nLogOptions[0].
        const int order[7] = {1, 2, 3, 0, 4, 5, 6};
        for (int i = 0; i < 7; ++i)
            s.nLogOptions[i] = text[order[i]];
    }

    s.nUseEmail = readInt("UseEmail", 0);
    // With mail off the mail block is not read and keeps its earlier values.
    if (s.nUseEmail) {
        tagMAILSETUP& mail = s.mail;
        mail.nSendMode = readInt("SendMode", 0);
        ReadField(sys, "SMTPServer", "", mail.szSmtpServer);
        ReadField(sys, "FromAddressEx", GetDefaultSenderAddress().c_str(), mail.szFromAddress);
        // The sender name comes from the same key as szName above, but falls back to "DVR" when
        // the key is missing. The save writes the key from szName, so a change to szSenderName
        // alone does not reach the file.
        ReadField(sys, "DVR_NAME", "DVR", mail.szSenderName);
        const int key = CRegString::DefaultKey();
        std::string user = CRegString::Decode(key, ReadText(sys, "Set1", "", kTextRoom));
        // The field is cleared to its full size first, so no tail of a longer earlier account
        // remains behind a shorter one. The decoded text is then cut at its first NUL.
        std::memset(mail.szUser, 0, sizeof(mail.szUser));
        storetext::CopyText(mail.szUser, sizeof(mail.szUser), Field(user.c_str(), user.size()));
        std::string password = CRegString::Decode(key, ReadText(sys, "Set2", "", kTextRoom));
        std::memset(mail.szPassword, 0, sizeof(mail.szPassword));
        storetext::CopyText(mail.szPassword, sizeof(mail.szPassword), Field(password.c_str(), password.size()));
        std::string to = ReadText(sys, "ToAddressEx", "", sizeof(mail.szToAddress));
        // An empty or missing recipient leaves the address already in the record.
        if (!to.empty()) {
            std::memset(mail.szToAddress, 0, sizeof(mail.szToAddress));
            storetext::CopyText(mail.szToAddress, sizeof(mail.szToAddress), to);
        }
    }

    s.nSharpness = readInt("Sharpness", 8);
    tagDISKWARNSETUP& disk = s.diskWarning;
    disk.nUse = readInt("DiskWarning_Use", 0);
    disk.nValue = readInt("DiskWarning_Value", 0);
    disk.nOption = readInt("DiskWarning_Option", 0);
    disk.nSave = readInt("DiskWarning_Save", 1);
    disk.nDateUse = readInt("DATEWARNING_USE", 0);
    ScanIntList(ReadText(sys, "DATEWARNING_STARTDATE", "0, 0, 0").c_str(), disk.nDateStart, 3);
    ScanIntList(ReadText(sys, "DATEWARNING_TIME", "0, 0").c_str(), disk.nDateTime, 2);
    disk.nDateTerm = readInt("DATEWARNING_TERM", 0);
    disk.nDateEvent = readInt("DATEWARNING_Event", 0);
    s.nDiskError = readInt("DiskError", 0);
    s.nDiskWarningPopup = readInt("DiskWarningPopup", 0);
    s.nDiskWarningEvent = readInt("DiskWarningEvent", 0);
    ReadField(sys, "LogFile", "C:\\GorlanLog.dat", s.szLogFile);
    ReadField(sys, "CDBURN", "", s.szCdBurn);
    s.nTestCode = readInt("TestCode", 0);
    s.nFrameCount = readInt("FrameCount", 0);

    // Weekly shutdown: triples of day, hour, minute, each put into the entry
    // of its day; a day 0 ends the list, a day outside 1..7 names no entry.
    std::fill(std::begin(s.shutdown), std::end(s.shutdown), tagSHUTDOWNTIME{});
    if (s.nAutoShutDown) {
        std::string text = ReadText(sys, "AutoShutDown_Time", "");
        if (!text.empty()) {
            int numbers[kShutdownNumbers];
            int read = ScanIntList(text.c_str(), numbers, kShutdownNumbers);
            // A triple has to be complete to count, and entries of numbers past read are unset.
            // "1,22,30,3,6" gives five numbers: the first triple is stored, and the loop ends at i
            // = 3 because 5 is not below 5.
            for (int i = 0; i + 2 < read; i += 3) {
                int day = numbers[i];
                if (day == 0)
                    break;
                if (day < 1 || day > 7)
                    continue;
                // The day picks the slot, so the order in the text does not matter: "2,23,0" goes
                // to shutdown[1]. If a day appears twice, the later triple wins.
                s.shutdown[day - 1] = {day, numbers[i + 1], numbers[i + 2]};
            }
        }
    }

    s.nKeyOnly = readInt("KeyOnly", 0);
    s.nKeyInterval = readInt("KeyInterval", 4);
    s.nReserved = readInt("Reserved", 0);
    s.nSoundTime = readInt("SoundTime", 10000);
    ReadField(sys, "MOTION1", "0,0,0", s.szMotion1);
    ReadField(sys, "MOTION2", "0,0,0", s.szMotion2);
    // The default has seven numbers for eleven places. Places the text does not reach keep their
    // values.
    ScanIntList(ReadText(sys, "EnableSplits", "1,4,6,9,10,16,33").c_str(), s.nSplits, 11);
    const bool firstSet = s.nVideoSort == 0;
    // Marks the places the list does not fill: the default "0,2,4" ends up as 0, 2, 4, -1, -1. The
    // names below have no such preset and keep their old values past the end of the text.
    std::fill(std::begin(s.nResolutions), std::end(s.nResolutions), -1);
    ScanIntList(ReadText(sys, firstSet ? "EnableResolutions1" : "EnableResolutions2", firstSet ? "0,2,4" : "1,3,5")
                    .c_str(),
                s.nResolutions, 5);
    ScanIntList(ReadText(sys, firstSet ? "EnableResolutionStrings1" : "EnableResolutionStrings2", "0,0,0").c_str(),
                s.nResolutionNames, 5);

    s.nLogSize = readInt("LOGSIZE", 5000000);
    ReadField(sys, "LOGUSER", "", s.szLogUser);
    ReadField(sys, "LOGPW", "", s.szLogPassword);
    ReadField(sys, "LOGNAME", "", s.szLogName);
    ReadField(sys, "LOGSERVER", "", s.szLogServer);
    s.nCdBurnXpUse = readInt("CDBURN_XP_USE", 1);
    s.nLogMode = readInt("LOGMODE", 0);
    s.nSpeakOut = readInt("SPEAKOUT", 0);
    s.nModemSpeed = readInt("ModemSpeed", 0);
    s.nStartupEvent = readInt("Startup_Event", 0);

    // Blocked addresses: one text for each entry the count names, within
    // the record's room.
    s.nPreventIpUse = ReadInt(kPreventIp, "USE", 0, m_strFile);
    // The clamp keeps a negative or oversized count from driving the loop outside the record's
    // array. Entries beyond the count are not touched.
    s.nPreventIpCount = std::clamp(ReadInt(kPreventIp, "COUNT", 0, m_strFile), 0, MAX_PREVENT_IP);
    for (int n = 1; n <= s.nPreventIpCount; ++n) {
        char key[32];
        std::snprintf(key, sizeof(key), "DATA_%d", n);
        auto& entry = s.pszPreventIp[static_cast<std::size_t>(n - 1)];
        entry.emplace();
        ReadField(kPreventIp, key, "", entry->data(), entry->size());
    }

    if (!s.pDateWarningAction)
        s.pDateWarningAction.emplace();
    // The date warning uses the section of EVENT_KIND_DISK, while the disk warning further down
    // has its own. For all three the record is created first, and stays with its parts cleared
    // when the event is off.
    LoadEventAction(EVENT_KIND_DISK, 0, &*s.pDateWarningAction, disk.nDateEvent);
    if (!s.pStartupAction)
        s.pStartupAction.emplace();
    LoadEventAction(EVENT_KIND_STARTUP, 0, &*s.pStartupAction, s.nStartupEvent);
    if (!s.pDiskWarningAction)
        s.pDiskWarningAction.emplace();
    LoadEventAction(EVENT_KIND_DISK_WARNING, 0, &*s.pDiskWarningAction, s.nDiskWarningEvent);

    s.nServiceUse = readInt("Service_Use", 0);
    s.nServiceLogon = readInt("Service_Logon", 0);
    // Both fields are cleared and filled with the size of szServiceId, so the two have to stay
    // equally large.
    for (auto [key, field] : {std::pair{"Service_ID", s.szServiceId}, std::pair{"Service_PW", s.szServicePassword}}) {
        std::string text = DecodeSetting(ReadText(sys, key, "", kServiceCodeRoom));
        std::memset(field, 0, sizeof(s.szServiceId));
        storetext::CopyText(field, sizeof(s.szServiceId), Field(text.c_str(), text.size()));
    }
    s.nAutoDTime = readInt("Auto_DTime", 0);
    s.nUseScheduleRelay = readInt("USE_SCHRELAY", 0);

    // Central monitoring: the server list, within the bound of its count.
    if (GetCmsUse() == 1) {
        s.nCmsServerCount = std::clamp(ReadInt(kCms, "COUNTCMSEX", 0, m_strFile), 0, MAX_CMS_SERVER);
        // Each load starts from fresh entries, so a server of an earlier, longer list cannot
        // remain.
        s.cmsServers.assign(static_cast<std::size_t>(s.nCmsServerCount), tagCMSSERVER{});
        for (int n = 1; n <= s.nCmsServerCount; ++n) {
            tagCMSSERVER& server = s.cmsServers[static_cast<std::size_t>(n - 1)];
            char key[32];
            std::snprintf(key, sizeof(key), "IP%d", n);
            ReadField(kCms, key, "", server.szAddress, 25);
            std::snprintf(key, sizeof(key), "PORT%d", n);
            server.nPort = ReadInt(kCms, key, 0, m_strFile);
        }
    }

    // Relay hour table: one row per relay, every hour on unless the file
    // says otherwise.
    const int relays = GetRelayCount(0);
    s.relayHours.assign(static_cast<std::size_t>(relays), std::array<int, 24>{});
    for (int n = 1; n <= relays; ++n) {
        std::array<int, 24>& row = s.relayHours[static_cast<std::size_t>(n - 1)];
        // Set first because a short list fills just its own hours: "0,0" turns off the first two
        // and leaves the other 22 on.
        row.fill(1);
        char key[32];
        std::snprintf(key, sizeof(key), "SCHRELAY_%d", n);
        ScanIntList(ReadText(sys, key, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1").c_str(), row.data(), 24);
    }
}

// Writes the system block back and returns 1 when the scope commits, 0 when it does not or when no
// block exists. Some keys are loaded but not written here, BD_TYPE and SensorCount among them, so
// changes to those fields do not reach the file through this method.
int CSettingStore::SaveSystem()
{
    if (!m_pSystem)
        return 0;
    CSaveScope scope(*this, "SaveSystem");
    const tagSYSTEMSETUP& s = *m_pSystem;
    const char* sys = kSystem;
    // One buffer serves all the numbered keys below, so each name has to be used before the next
    // is formatted.
    char key[32];

    // 1, 2
    WriteField(sys, "DVR_Location", s.szLocation);
    WriteField(sys, "DVR_NAME", s.szName);
    WriteValue(sys, "Logoff_time", s.nLogoffTime);
    WriteValue(sys, "INIT_SCR", s.nInitScreen);
    WriteValue(sys, "FULL_SCREEN_Mode", s.nFullScreenMode);
    WriteValue(sys, "WatchDog_USE", s.nWatchDogUse);
    WriteValue(sys, "AutoShutDown", s.nAutoShutDown);
    // With the shutdown off, the times in the file are kept for when it is turned on again.
    if (s.nAutoShutDown) {
        std::string times;
        for (const tagSHUTDOWNTIME& entry : s.shutdown) {
            // Days without an entry must be left out, since the load takes a day 0 as the end of
            // the list and would lose everything after it. With only days 1 and 3 set, the text
            // looks like "1,22,30,3,6,0".
            if (entry.nDay == 0)
                continue;
            char triple[40];
            // Three ints of up to 11 characters, two commas and the NUL need 36 of the 40 bytes.
            std::snprintf(triple, sizeof(triple), "%d,%d,%d", entry.nDay, entry.nHour, entry.nMinute);
            if (!times.empty())
                times += ',';
            times += triple;
        }
        WriteText(sys, "AutoShutDown_Time", times);
    }

    // 3, 4
    WriteValue(sys, "OutCCTVMode", s.nOutCctvMode);
    WriteValue(sys, "OutCCTVInterval", s.nOutCctvInterval);
    WriteValue(sys, "SCR_AutoChange", s.nScreenAutoChange);
    WriteValue(sys, "RemoteNetUse", s.nRemoteNetUse);
    WriteField(sys, "MainCode", s.szMainCode);
    WriteValue(sys, "NotifyUSE", s.nNotifyUse);
    // The reverse of the shift in the load: 1 is written as 2 and 2 as 3, while 0 stays.
    WriteValue(sys, "NotifyMethod", s.nNotifyMethod > 0 ? s.nNotifyMethod + 1 : s.nNotifyMethod);
    WriteField(sys, "RasUser", s.szRasUser);
    WriteField(sys, "RasPwd", s.szRasPassword);
    WriteField(sys, "NotifyIP", s.szNotifyIp);
    WriteValue(sys, "ServerUse", s.nServerUse);
    WriteField(sys, "ServerIP", s.szServerIp);
    WriteValue(sys, "ServerIPCheckTime", s.nServerIpCheckTime);
    {
        // Has to list the options in the same order as the array in LoadSystem, or they change
        // places with each save and load.
        const int text[7] = {s.nLogOptions[3], s.nLogOptions[0], s.nLogOptions[1], s.nLogOptions[2],
                             s.nLogOptions[4], s.nLogOptions[5], s.nLogOptions[6]};
        WriteText(sys, "LogOption", FormatIntList(text, 7));
    }

    // 5
    WriteValue(sys, "ModemSpeed", s.nModemSpeed);
    // The clamped count is used for the key and the loop alike, so the file does not announce more
    // addresses than are written.
    const int preventCount = std::clamp(s.nPreventIpCount, 0, MAX_PREVENT_IP);
    WriteValue(kPreventIp, "USE", s.nPreventIpUse);
    WriteValue(kPreventIp, "COUNT", preventCount);
    for (int n = 1; n <= preventCount; ++n) {
        std::snprintf(key, sizeof(key), "DATA_%d", n);
        const auto& entry = s.pszPreventIp[static_cast<std::size_t>(n - 1)];
        // An entry without text is written as an empty value under its own number, which keeps the
        // later addresses in their places.
        WriteField(kPreventIp, key, entry ? entry->data() : "", entry ? entry->size() : 1);
    }

    // 6
    WriteValue(sys, "UseEmail", s.nUseEmail);
    if (s.nUseEmail) {
        const tagMAILSETUP& mail = s.mail;
        WriteValue(sys, "SendMode", mail.nSendMode);
        WriteField(sys, "SMTPServer", mail.szSmtpServer);
        WriteField(sys, "FromAddressEx", mail.szFromAddress);
        const int scramblerKey = CRegString::DefaultKey();
        for (auto [name, clear] : {std::pair{"Set1", Field(mail.szUser, sizeof(mail.szUser))},
                                   std::pair{"Set2", Field(mail.szPassword, sizeof(mail.szPassword))}}) {
            std::string code = CRegString::Encode(scramblerKey, clear);
            // A text whose scrambled form the file would cut or trim cannot
            // come back: the file keeps the value it had.
            if (CRegString::Decode(scramblerKey, AsReadBack(code)) != clear) {
                storelog::Report(std::string("SaveSystem: the mail account value [System] ") + name +
                                 " cannot be stored in its scrambled form; the file keeps its old value");
                continue;
            }
            WriteText(sys, name, code);
        }
        WriteField(sys, "ToAddressEx", mail.szToAddress);
    }

    // 7, 8
    const tagDISKWARNSETUP& disk = s.diskWarning;
    WriteField(sys, "CDBURN", s.szCdBurn);
    WriteValue(sys, "CDBURN_XP_USE", s.nCdBurnXpUse);
    WriteValue(sys, "DiskWarning_Use", disk.nUse);
    // With the disk warning off these keys stay as they were, the date-warning ones included.
    // DATEWARNING_Event is written in either case.
    if (disk.nUse) {
        WriteValue(sys, "DiskWarning_Value", disk.nValue);
        WriteValue(sys, "DiskWarning_Option", disk.nOption);
        WriteValue(sys, "DiskWarning_Save", disk.nSave);
        WriteValue(sys, "DATEWARNING_USE", disk.nDateUse);
        WriteText(sys, "DATEWARNING_STARTDATE", FormatIntList(disk.nDateStart, 3, ", "));
        WriteText(sys, "DATEWARNING_TIME", FormatIntList(disk.nDateTime, 2, ", "));
        WriteValue(sys, "DATEWARNING_TERM", disk.nDateTerm);
    }
    WriteValue(sys, "DATEWARNING_Event", disk.nDateEvent);
    // The action section is rewritten only while its event is on, so turning the event off does
    // not wipe the actions kept in the file.
    if (disk.nDateEvent && s.pDateWarningAction)
        SaveEventAction(EVENT_KIND_DISK, 0, &*s.pDateWarningAction);

    // 9
    WriteField(sys, "LogFile", s.szLogFile);
    WriteValue(sys, "LOGSIZE", s.nLogSize);
    WriteValue(sys, "LOGMODE", s.nLogMode);
    WriteField(sys, "LOGUSER", s.szLogUser);
    WriteField(sys, "LOGPW", s.szLogPassword);
    WriteField(sys, "LOGNAME", s.szLogName);
    WriteField(sys, "LOGSERVER", s.szLogServer);
    WriteValue(sys, "SPEAKOUT", s.nSpeakOut);
    WriteValue(sys, "AUTOSTART", s.nAutoStart);
    WriteValue(sys, "Startup_Event", s.nStartupEvent);
    // Depends on the record alone and not on Startup_Event. If the load found the event off, the
    // parts are absent and the section gets its switches written as 0.
    if (s.pStartupAction)
        SaveEventAction(EVENT_KIND_STARTUP, 0, &*s.pStartupAction);

    // 10
    WriteValue(sys, "DiskError", s.nDiskError);
    WriteValue(sys, "DiskWarningPopup", s.nDiskWarningPopup);
    WriteValue(sys, "DiskWarningEvent", s.nDiskWarningEvent);
    if (s.nDiskWarningEvent && s.pDiskWarningAction)
        SaveEventAction(EVENT_KIND_DISK_WARNING, 0, &*s.pDiskWarningAction);

    // 11
    if (GetCmsUse() == 1) {
        // The count is lowered to the entries that really exist: a count of 5 with 3 servers in
        // the list writes 3.
        const int servers =
            std::clamp(std::min(s.nCmsServerCount, static_cast<int>(s.cmsServers.size())), 0, MAX_CMS_SERVER);
        WriteValue(kCms, "COUNTCMSEX", servers);
        for (int n = 1; n <= servers; ++n) {
            const tagCMSSERVER& server = s.cmsServers[static_cast<std::size_t>(n - 1)];
            std::snprintf(key, sizeof(key), "IP%d", n);
            WriteField(kCms, key, server.szAddress);
            std::snprintf(key, sizeof(key), "PORT%d", n);
            WriteValue(kCms, key, server.nPort);
        }
    }

    // 12, 13
    WriteValue(sys, "Service_Logon", s.nServiceLogon);
    // The clear text in the field is encoded here and decoded by LoadSystem, so both sides have to
    // keep using the matching pair of calls.
    WriteText(sys, "Service_ID", EncodeSetting(Field(s.szServiceId, sizeof(s.szServiceId))));
    WriteText(sys, "Service_PW", EncodeSetting(Field(s.szServicePassword, sizeof(s.szServicePassword))));
    WriteValue(sys, "Auto_DTime", s.nAutoDTime);
    WriteValue(sys, "USE_SCHRELAY", s.nUseScheduleRelay);
    // Writes as many rows as the table holds, which after a load is one per relay. The index
    // counts from zero and the key from one, so row 0 is "SCHRELAY_1".
    for (std::size_t n = 0; n < s.relayHours.size(); ++n) {
        std::snprintf(key, sizeof(key), "SCHRELAY_%zu", n + 1);
        WriteText(sys, key, FormatIntList(s.relayHours[n].data(), 24));
    }
    return scope.Commit() ? 1 : 0;
}
