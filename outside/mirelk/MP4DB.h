#pragma once

// The recording library's database of recording volumes: which volume files
// lie on which drive, as the recorder records into them and the settings
// program builds, extends and clears them.
//
// On disk (all under the drives of the data root):
//   C:\M4DB.idx          the index: every volume of every drive (format below)
//   C:\M4DB.lck          held locked (flock) by the program that has the
//                        database open; a second opener is refused
//   C:\M4INFO.dat        the recorder's progress: volumes holding recordings
//                        and the next volume to record to
//   X:\M4DISK.hdr        a drive's mark: the database it belongs to
//   X:\M4DATA\VOL%06lu.dat  the volumes, allocated in full
//
// Index, little-endian: "OM4DBIDX", u32 version 1, u32 complete flag,
// u64 database id, u32 entry count, then per entry u8 drive letter ('C'..'Z'),
// three zero bytes and u32 volume number, ordered by drive and number. Its size is checked against the
// count before anything is read; a damaged index is never rewritten.
//
// A volume is OSTREL_VOLUME_KB kilobytes (default 67000); tests and the
// benchmark make them small through that variable.
//
// Changes stay in memory while the database is open and reach the index in
// one atomic replacement when it is closed.

#include "WinTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CMP4DB {
public:
    CMP4DB();
    virtual ~CMP4DB();
    CMP4DB(const CMP4DB&) = delete;
    CMP4DB& operator=(const CMP4DB&) = delete;

    // 0 a usable database, 1 none, 2 damaged or held open by another program.
    virtual int CheckDataBase();
    // Non-zero when the database is open (it stays locked until closed).
    virtual int OpenUtilDataBase();
    // Makes a new, empty database and leaves it open. 0 when the one there
    // cannot be opened (held or damaged): it is never replaced then.
    virtual int MakeNewDataBase();
    // Volumes of the drive of a root path ("D:\"); 0 while closed.
    virtual unsigned long GetVolumeCnt(const std::string& root);
    // Volumes in the database, volumes holding recordings, next volume to
    // record to (from the information file; 0 and 1 without one). 0 while
    // closed.
    virtual int GetVolumeInfomation(unsigned long* volumes, unsigned long* recorded, unsigned long* next,
                                    const std::string& infoFile);
    // Writes what changed and releases the database; `complete` is 1 after a
    // build that added every volume asked for. 0 when the index could not be
    // written (the old one stays).
    virtual int CloseUtilDataBase(int complete);
    // Drops a drive's volumes from the database; their files stay.
    virtual int ClearUtilDataBase(char drive);
    // A file of the drive's recording folder was deleted: the drive's mark
    // goes, so that the next open checks its volumes against the files.
    // Works without an open database.
    virtual int DeleteDiskHeader(char drive);
    // The number the next volume added to the drive takes: the highest in the
    // database or on the drive, plus 1.
    virtual unsigned long GetLastVolumeNo(char drive);
    // Creates and allocates the volume file and enters it. 0 when it cannot
    // (closed database, a number in use, no room, no folder).
    virtual int AddVolume(char drive, unsigned long number);

    bool IsOpen() const { return m_nLockFd >= 0; }
    // The volume size in bytes (OSTREL_VOLUME_KB, else 67000 KB).
    static std::uint64_t VolumeBytes();
    // "X:\M4DATA\VOL000007.dat".
    static std::string VolumePath(char drive, unsigned long number);

    static constexpr const char* kIndexFile = "C:\\M4DB.idx";
    static constexpr const char* kLockFile = "C:\\M4DB.lck";
    static constexpr const char* kInfoFile = "C:\\M4INFO.dat";

private:
    enum class ERead { Ok, Missing, Damaged };
    // Each drive's numbers rising, as the index keeps them.
    using VolumeMap = std::map<char, std::vector<std::uint32_t>>;
    ERead ReadIndex(VolumeMap& volumes, std::uint64_t& id, std::uint32_t& complete) const;
    bool WriteIndex() const;
    bool TakeLock();
    void ReleaseLock();
    void CheckDrivesAgainstFiles();

    int m_nLockFd = -1;
    bool m_bDirty = false;
    std::uint64_t m_nId = 0;
    std::uint32_t m_nComplete = 0;
    VolumeMap m_volumes;  // by upper-case drive letter
    char m_cFolderDrive = 0;  // the drive whose recording folder m_strFolder resolves
    std::string m_strFolder;
};
