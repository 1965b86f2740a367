#pragma once

// A journal of fixed 404-byte records (tagSETTINGLOG): the settings program's
// change log "c:\SettingLog.dat" and the live-view client's event journal.
//
// A file that is empty when written to starts with a header record; entries
// follow. When the file has outgrown its limit, the next write rolls it over:
// older "<base>*.bak" files beside it are deleted, the file is renamed to
// "<base><yyyymmdd hhmmss>.bak" (local time) and a new file is started, which
// begins with the entry itself, without a header. Nothing is written while
// the drive has 100 MB or less free.
//
// One lock per object guards writing and rolling over, so several threads may
// write through one object; a record always reaches the file whole, appended
// in one piece.

#include "settinglog/JournalFiles.h"
#include "settinglog/SettingLogRecord.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CSettingLog {
public:
    enum { LOG_MODE_WRITE = 1, LOG_MODE_READ = 2 };

    // Total free bytes of the drive holding a folder (Windows path); false
    // when it cannot be asked.
    using FreeSpaceFunction = journal::FreeSpaceFunction;

    CSettingLog();
    virtual ~CSettingLog();
    CSettingLog(const CSettingLog&) = delete;
    CSettingLog& operator=(const CSettingLog&) = delete;

    // Effective once per object: the mode (LOG_MODE_WRITE or LOG_MODE_READ)
    // and the header record (null keeps the all-zero header).
    void Init(int mode, const tagSETTINGLOG* header = nullptr);

    // Opens the journal (a Windows path such as "c:\SettingLog.dat"):
    //  1 opened for writing (created when missing, positioned at the end),
    //  2 opened for reading, -1 / -2 opening for writing / reading failed
    //  (also for a path longer than 254 characters), 0 already open or the
    //  object has no valid mode.
    int Open(const char* path, int limitMB);

    //  1 appended, 0 not open, -1 over the limit and the roll-over failed,
    // -2 not more than 100 MB free on the drive, -3 the record could not be
    // written (the file keeps its earlier records whole).
    int Write(const tagSETTINGLOG& record);

    // 1 closed (write mode), 2 closed (read mode), 0 not open. (Windows could
    // fail to close a file read with -2; a descriptor is always released.)
    int Close();

    // The drive's total free bytes in MB, rounded to the nearest MB; 0 when
    // the drive cannot be asked.
    int GetFreeDiskMB();

    // Renames the journal to its dated backup and starts a new file:
    //  1 reopened, -1 reopening failed, -2 renaming failed (the journal
    //  stays closed). (-3, a file that cannot be closed, cannot happen here.)
    int Rollover();

    // Where free space is asked (tests put a fake in; null restores the
    // drive query).
    void SetFreeSpaceFunction(FreeSpaceFunction function);

private:
    int OpenForWriting();
    // Closes the descriptor; removes the journal when this object created
    // it and nothing was written.
    void CloseFile();

    char m_szPath[255];
    char m_szFolder[255];
    char m_szFileName[255];
    int m_nMode;
    int m_nLimitMB;
    bool m_bInit;
    bool m_bOpen;
    tagSETTINGLOG m_header;
    std::recursive_mutex m_mutex;  // Write holds it across the roll-over
    int m_nFd;
    bool m_bCreated = false;       // the open made the file
    FreeSpaceFunction m_fnFreeSpace;
};
