// The backup families of the settings store: the backup schedule (section
// BACKUP) and its general values (GENERAL_SETUP and BACKUP).

#include "SettingStore.h"

#include "Profile.h"

#include <algorithm>
#include <cstdio>

namespace {

// Moves the backup schedule and its general values between the settings file and the store's two
// backup blocks. The schedule is a counted list: LEN says how many entries there are, and the keys
// of each entry carry its number from 1 up, so the entry at index 0 is TYPE1, WEEK1 and so on.
// Loading creates the block, while saving needs a block from an earlier load and otherwise returns
// 0. Each save gathers its values in one scope and reports that scope's outcome.
const char* const kBackup = "BACKUP";
const char* const kGeneral = "GENERAL_SETUP";

std::string Key(const char* format, int number)
{
    // The longest name used here, BACKUP_FOLDER_SIZE, has 18 characters, so it fits with the
    // digits of any int; a longer text would be cut and still end in a NUL.
    char key[40];
    std::snprintf(key, sizeof(key), format, number);
    return key;
}

} // namespace

int CSettingStore::LoadBackup(int channelCount)
{
    tagBACKUPSETUP& backup = *CreateBackupBlock();
    // The reset comes before the count is looked at, so entries of an earlier load vanish even
    // when LEN is 0. The weekday flags depend on it too, since the loop below only sets them.
    std::fill(std::begin(backup.entries), std::end(backup.entries), tagBACKUPENTRY{});

    // The stored count is returned as it is; a count beyond the block's room
    // reads the entries the room holds.
    const int stored = ReadInt(kBackup, "LEN", 0, m_strFile);
    if (stored <= 0)
        return stored;
    const int count = std::min(stored, MAX_BACKUP_ENTRY);
    for (int n = 1; n <= count; ++n) {
        tagBACKUPENTRY& entry = backup.entries[n - 1];
        // Only the low byte is kept: 258 reads as 2 and -1 as 255.
        entry.nType = ReadInt(kBackup, Key("TYPE%d", n).c_str(), 2, m_strFile) & 0xFF;

        // Weekday numbers in order while not negative; a number that names
        // no weekday sets nothing.
        int days[7];
        const int read = win::ScanIntList(ReadText(kBackup, Key("WEEK%d", n).c_str(), "").c_str(), days, 7);
        // The bound on read matters because days is not initialised. "1, 9, 3, -1, 5" sets days 1
        // and 3: 9 is passed over and -1 ends the list.
        for (int i = 0; i < read && days[i] >= 0; ++i) {
            if (days[i] <= 6)
                entry.nWeekdays[days[i]] = 1;
        }

        entry.nCameraCount =
            ParseChannelList(channelCount, ReadText(kBackup, Key("CAMERA%d", n).c_str(), "").c_str(), entry.nCameras);
        // Starts from the entry's own values, so a text without a minute, or an empty one, leaves
        // the missing part as the reset made it.
        int time[2] = {entry.nHour, entry.nMinute};
        win::ScanIntList(ReadText(kBackup, Key("TIME%d", n).c_str(), "").c_str(), time, 2);
        entry.nHour = time[0];
        entry.nMinute = time[1];
        ReadField(kBackup, Key("PATH%d", n).c_str(), "", entry.szPath);
        entry.nFolderSize = ReadInt(kBackup, Key("BACKUP_FOLDER_SIZE%d", n).c_str(), 0, m_strFile);
        entry.nMethod = ReadInt(kBackup, Key("BACKUP_METHOD%d", n).c_str(), 0, m_strFile);
        entry.nLastPos = ReadInt(kBackup, Key("BACKUP_LASTPOS%d", n).c_str(), 0, m_strFile);
    }
    return stored;
}

int CSettingStore::SaveBackup(int channelCount, int entryCount)
{
    if (!m_pBackup)
        return 0;
    CSaveScope scope(*this, "SaveBackup");
    // LEN and the loop use the same limited count, so a reload finds each entry it is told of.
    // Entries above the count from a longer schedule are not removed; LEN keeps the loader away
    // from them.
    const int count = std::clamp(entryCount, 0, MAX_BACKUP_ENTRY);
    WriteValue(kBackup, "LEN", count);
    for (int n = 1; n <= count; ++n) {
        const tagBACKUPENTRY& entry = m_pBackup->entries[n - 1];
        WriteValue(kBackup, Key("TYPE%d", n).c_str(), entry.nType);
        std::string days;
        for (int day = 0; day < 7; ++day) {
            if (!entry.nWeekdays[day])
                continue;
            // Flags for days 1 and 3 give "1, 3"; no flag at all gives an empty text, which loads
            // as no days.
            if (!days.empty())
                days += ", ";
            days += std::to_string(day);
        }
        WriteText(kBackup, Key("WEEK%d", n).c_str(), days);
        WriteText(kBackup, Key("CAMERA%d", n).c_str(), FormatChannelList(channelCount, entry.nCameras));
        char time[32];
        // 8:05 becomes "08,05". Two ints of any value take at most 24 bytes with comma and NUL, so
        // the buffer holds them.
        std::snprintf(time, sizeof(time), "%02d,%02d", entry.nHour, entry.nMinute);
        WriteText(kBackup, Key("TIME%d", n).c_str(), time);
        WriteField(kBackup, Key("PATH%d", n).c_str(), entry.szPath);
        WriteValue(kBackup, Key("BACKUP_FOLDER_SIZE%d", n).c_str(), entry.nFolderSize);
        WriteValue(kBackup, Key("BACKUP_METHOD%d", n).c_str(), entry.nMethod);
        WriteValue(kBackup, Key("BACKUP_LASTPOS%d", n).c_str(), entry.nLastPos);
    }
    return scope.Commit() ? 1 : 0;
}

void CSettingStore::LoadBackupGeneral()
{
    tagBACKUPGENERAL& general = *CreateBackupGeneralBlock();
    general.nStartup = ReadInt(kGeneral, "STARTUP", 0, m_strFile);
    general.nOverwrite = ReadInt(kGeneral, "OVERWRITE", 0, m_strFile);
    ReadField(kGeneral, "BACKUPEXE", "", general.szBackupExe);
    ReadField(kGeneral, "BACKUPCAP", "", general.szBackupCap);
    // This total sits in section BACKUP beside the schedule, not in GENERAL_SETUP with the others.
    general.nLastPosTotal = ReadInt(kBackup, "BACKUP_LASTPOS_TOTAL", 0, m_strFile);
}

int CSettingStore::SaveBackupGeneral()
{
    if (!m_pBackupGeneral)
        return 0;
    CSaveScope scope(*this, "SaveBackupGeneral");
    WriteValue(kGeneral, "STARTUP", m_pBackupGeneral->nStartup);
    WriteValue(kGeneral, "OVERWRITE", m_pBackupGeneral->nOverwrite);
    WriteValue(kBackup, "BACKUP_LASTPOS_TOTAL", m_pBackupGeneral->nLastPosTotal);
    return scope.Commit() ? 1 : 0;
}
