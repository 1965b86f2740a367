#pragma once

// The event journal of a profile: "NET_<profile>.log" in the profile's log
// folder, a plain run of 404-byte records without a header, which the
// outside event viewer reads. Limited in size with one backup generation,
// and written only while the drive keeps more than 100 MB free.

#include "engine/EventRecord.h"
#include "settinglog/JournalFiles.h"

#include <mutex>
#include <string>

// "NET_<name>.log" with every byte a file name cannot hold (path separators,
// the characters Windows forbids, control bytes) turned into '_'.
std::string JournalFileName(const char* profileName);

class CEventLog {
public:
    CEventLog();
    ~CEventLog();
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;

    void SetMode(int mode) { m_nMode = mode; }

    // 1 opened, -1 the file could not be opened, 0 already open.
    int Open(const char* folder, const char* fileName, int limitMB);
    // 1 written, 0 not open, -1 the roll-over failed, -2 100 MB or less free
    // (-3 the record could not be written; the file keeps its records whole).
    int Append(const EventRecord& record);
    // 1 closed, 0 not open.
    int Close();

    void SetFreeSpaceFunction(journal::FreeSpaceFunction function);
    const std::string& FullName() const { return m_strFullName; }

private:
    int OpenFile();
    int Rollover();

    std::string m_strFullName;
    std::string m_strFolder;
    std::string m_strFileName;
    int m_nMode = 0;
    int m_nLimitMB = 0;
    int m_nFd = -1;
    std::recursive_mutex m_mutex;
    journal::FreeSpaceFunction m_fnFreeSpace;
};
