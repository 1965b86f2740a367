#pragma once

// Finds the drives recording volumes can lie on (fixed, network and
// removable drives C to Z), measures them, asks the recording library how
// many volumes each holds and works out how many each can hold in all. It
// also empties a drive's recording folder, and reads the request text of the
// recording-disk page into a count of volumes to add per drive.
//
// The drive questions go through CDriveQueries, which asks the platform;
// a test that needs a drive this machine cannot have (a removable drive
// without a medium, an unreachable network drive) gives the scanner its own.

#include "MP4DB.h"
#include "WinTypes.h"

#include <cstdint>

class CGradientProgress;

struct tagDRIVEENTRY {
    int nPresent;             // 1 when the drive's size could be read
    char szRoot[12];          // "X:\"
    std::uint32_t nTotalMB;
    std::uint32_t nUsedMB;    // total - free
    std::uint32_t nFreeMB;
    int nCapacity;            // volumes on it plus those that fit into its free space
    std::uint32_t nVolumes;   // as the recording library counts them
    int nRequested;           // volumes to add; 0 after a scan
};

class CDriveQueries {
public:
    virtual ~CDriveQueries() = default;
    virtual win::DWORD GetLogicalDrives();
    virtual win::UINT GetDriveType(const char* root);
    // Total bytes and total free bytes (not what the caller may use).
    virtual bool GetDiskFreeSpace(const char* root, std::uint64_t& totalBytes, std::uint64_t& freeBytes);
};

class CVolumeScanner {
public:
    static constexpr int kDrives = 24;  // C to Z
    static constexpr int kVolumeKB = 67000;
    static constexpr int kReservedKBPerVolume = 1464;
    static constexpr const char* kDataFolder = "M4DATA";

    // `queries` (not owned) replaces the platform's drive questions; null
    // asks the platform.
    explicit CVolumeScanner(CDriveQueries* queries = nullptr);
    virtual ~CVolumeScanner();
    CVolumeScanner(const CVolumeScanner&) = delete;
    CVolumeScanner& operator=(const CVolumeScanner&) = delete;

    // Rebuilds the entries, the volume flag and the counters; always 1.
    int Scan();
    // Reads "NEW C 5 E 0 " / "ADD C 0 D 12 " into the requested counts.
    // Letters outside C..Z and counts that do not fit an int are ignored.
    void ParseCommand(const char* request);
    // Deletes the plain files of the drive's recording folder (no
    // recursion; a link goes as a link), telling the library of every entry
    // and moving the bar one step per entry. A recording folder that is
    // itself a link is left alone. Always 1.
    int ClearDrive(char drive, CGradientProgress* progress);
    // Entries of the drive's recording folder (the progress range of
    // ClearDrive); 0 when it is missing.
    static int CountFolderEntries(char drive);

    // volumes + max(0, (freeKB - volumes * 1464) / 67000), in 64 bits.
    static int Capacity(std::uint64_t freeBytes, std::uint32_t volumes);

    tagDRIVEENTRY m_drives[kDrives];
    int m_bHasVolumes = 0;      // the last scan found a volume
    int m_bDatabaseOpened = 0;  // the last scan could open the database
    std::uint32_t m_nInfo[3] = {};
    CMP4DB m_db;
    int m_nRequested[kDrives] = {};  // by letter - 'C'
    int m_nRequestedTotal = 0;

private:
    CDriveQueries m_platformQueries;
    CDriveQueries* m_pQueries;
};
