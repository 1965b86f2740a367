/*
 * Scan asks about each drive letter in turn, packs the drives it accepts into the front of
 * m_drives and keeps the recording database open only while it gathers its figures. ParseCommand
 * fills m_nRequested by letter instead of by position found, so the two arrays have to be matched
 * through szRoot and not by index. ClearDrive and CountFolderEntries walk the same folder pattern
 * and skip the same dot entries, which lets the count serve as the progress range.
 */
#include "VolumeScanner.h"

#include "GradientProgress.h"
#include "Paths.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

win::DWORD CDriveQueries::GetLogicalDrives()
{
    return win::GetLogicalDrives();
}

win::UINT CDriveQueries::GetDriveType(const char* root)
{
    return win::GetDriveTypeA(root);
}

// Both outputs keep the caller's values when the platform call fails.
bool CDriveQueries::GetDiskFreeSpace(const char* root, std::uint64_t& totalBytes, std::uint64_t& freeBytes)
{
    win::ULARGE_INTEGER total{};
    win::ULARGE_INTEGER totalFree{};
    if (!win::GetDiskFreeSpaceExA(root, nullptr, &total, &totalFree))
        return false;
    totalBytes = total.QuadPart;
    freeBytes = totalFree.QuadPart;
    return true;
}

// The default pointer leads into this object itself, so a copied scanner would go on asking
// through the other one's member.
CVolumeScanner::CVolumeScanner(CDriveQueries* queries)
    : m_drives{}, m_pQueries(queries ? queries : &m_platformQueries)
{
}

CVolumeScanner::~CVolumeScanner() = default;

int CVolumeScanner::Capacity(std::uint64_t freeBytes, std::uint32_t volumes)
{
    const std::int64_t freeKB = static_cast<std::int64_t>(freeBytes >> 10);
    // With 10485760 KB free and 2 volumes, 2928 KB are held back, 10482832 / 67000 gives 156 more,
    // and the result is 158.
    std::int64_t n = (freeKB - static_cast<std::int64_t>(volumes) * kReservedKBPerVolume) / kVolumeKB;
    if (n < 0)
        n = 0;
    const std::int64_t capacity = static_cast<std::int64_t>(volumes) + n;
    return capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
}

int CVolumeScanner::Scan()
{
    m_bHasVolumes = 0;
    const bool open = m_db.OpenUtilDataBase() != 0;
    m_bDatabaseOpened = open ? 1 : 0;
    const win::DWORD mask = m_pQueries->GetLogicalDrives();
    int next = 0;
    for (int i = 0; i < kDrives; ++i) {
        // Filled entries lie below next, and next never exceeds i here, so clearing slot i cannot
        // wipe a drive already found.
        m_drives[i] = tagDRIVEENTRY{};
        const char letter = static_cast<char>('C' + i);
        // Bit 0 of the mask is A, so C at i = 0 is bit 2.
        if (!(mask & (1u << (i + 2))))
            continue;
        char root[12];
        std::snprintf(root, sizeof(root), "%c:\\", letter);
        const win::UINT type = m_pQueries->GetDriveType(root);
        if (type != win::DRIVE_FIXED && type != win::DRIVE_REMOTE && type != win::DRIVE_REMOVABLE)
            continue;
        // The slot is taken before the size is read, so an unreadable drive still shows its root,
        // with nPresent at 0.
        tagDRIVEENTRY& entry = m_drives[next++];
        std::memcpy(entry.szRoot, root, sizeof(root));
        std::uint64_t total = 0;
        std::uint64_t freeBytes = 0;
        if (m_pQueries->GetDiskFreeSpace(root, total, freeBytes)) {
            entry.nPresent = 1;
            entry.nTotalMB = static_cast<std::uint32_t>(total >> 20);
            entry.nFreeMB = static_cast<std::uint32_t>(freeBytes >> 20);
            // Limiting free to total keeps the unsigned subtraction from wrapping.
            entry.nUsedMB = entry.nTotalMB - (entry.nFreeMB < entry.nTotalMB ? entry.nFreeMB : entry.nTotalMB);
            entry.nVolumes = open ? static_cast<std::uint32_t>(m_db.GetVolumeCnt(root)) : 0;
            if (entry.nVolumes > 0)
                m_bHasVolumes = 1;
            entry.nCapacity = Capacity(freeBytes, entry.nVolumes);
        }
    }
    if (open) {
        unsigned long info[3] = {};
        m_db.GetVolumeInfomation(&info[0], &info[1], &info[2], CMP4DB::kInfoFile);
        for (int k = 0; k < 3; ++k)
            m_nInfo[k] = static_cast<std::uint32_t>(info[k]);
        m_db.CloseUtilDataBase(0);
    } else {
        m_nInfo[0] = m_nInfo[1] = m_nInfo[2] = 0;
    }
    return 1;
}

void CVolumeScanner::ParseCommand(const char* request)
{
    for (int& n : m_nRequested)
        n = 0;
    m_nRequestedTotal = 0;
    if (!request)
        return;
    // Skipping to the first space keeps the letters of the command word from being read as drives.
    const char* p = std::strchr(request, ' ');
    if (!p)
        return;
    ++p;
    const std::size_t length = std::strlen(p);
    for (std::size_t i = 0; i < length; ++i) {
        const char letter = p[i];
        if (letter < 'A' || letter > 'Z')
            continue;
        if (i + 2 >= length)
            break;
        // In "C 5 E 0 " the C at 0 reads its number from 2 and stops at the space at 3, so the
        // loop goes on with E at 4.
        std::size_t j = i + 2;
        long long value = 0;
        bool fits = true;
        bool digits = false;
        while (j < length && p[j] != ' ') {
            if (p[j] < '0' || p[j] > '9') {
                // A stray character voids the count, yet the scan runs on to the next space so
                // that the rest is not taken for a drive letter.
                fits = false;
            } else if (fits) {
                value = value * 10 + (p[j] - '0');
                digits = true;
                if (value > INT_MAX)
                    fits = false;
            }
            ++j;
        }
        if (letter >= 'C' && fits && digits)
            m_nRequested[letter - 'C'] = static_cast<int>(value);
        i = j;
    }
    long long total = 0;
    for (int n : m_nRequested)
        total += n;
    m_nRequestedTotal = total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

int CVolumeScanner::CountFolderEntries(char drive)
{
    char pattern[32];
    std::snprintf(pattern, sizeof(pattern), "%c:\\%s\\*.*", drive, kDataFolder);
    win::WIN32_FIND_DATAA data{};
    const win::HANDLE find = win::FindFirstFileA(pattern, &data);
    if (find == win::INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do {
        if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0)
            ++count;
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
    return count;
}

int CVolumeScanner::ClearDrive(char drive, CGradientProgress* progress)
{
    if (drive < 'C' || drive > 'Z')
        return 1;
    // A recording folder that is a link would lead the deletion elsewhere.
    char folder[16];
    std::snprintf(folder, sizeof(folder), "%c:\\%s", drive, kDataFolder);
    struct stat st {};
    if (::lstat(win::NativePath(folder).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return 1;
    char pattern[32];
    std::snprintf(pattern, sizeof(pattern), "%c:\\%s\\*.*", drive, kDataFolder);
    win::WIN32_FIND_DATAA data{};
    const win::HANDLE find = win::FindFirstFileA(pattern, &data);
    if (find == win::INVALID_HANDLE_VALUE)
        return 1;
    int deleted = 0;
    do {
        // In a do loop, continue jumps to the condition, so the search still advances.
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0)
            continue;
        char path[win::MAX_PATH + 32];
        std::snprintf(path, sizeof(path), "%c:\\%s\\%s", drive, kDataFolder, data.cFileName);
        win::DeleteFileA(path);  // a sub-folder stays; the library hears of it all the same
        m_db.DeleteDiskHeader(drive);
        // Counts entries, not successful deletions, so the bar ends at the figure from
        // CountFolderEntries if the folder has not changed in between.
        ++deleted;
        if (progress)
            progress->SetPos(deleted);
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
    return 1;
}
