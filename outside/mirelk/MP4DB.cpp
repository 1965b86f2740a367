/*
 * Keeps a locked, in-memory list of volume numbers for each drive and moves it to and from the
 * index file. OpenUtilDataBase or MakeNewDataBase takes the lock, and holding it is what counts as
 * open; AddVolume and ClearUtilDataBase then change the lists and mark them dirty, and
 * CloseUtilDataBase writes the index if needed and unlocks. A mark file on each drive carries the
 * database id, so an open needs to look for the single volume files only on drives whose mark is
 * absent or different.
 */
#include "MP4DB.h"

#include "Paths.h"
#include "internal/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'O', 'M', '4', 'D', 'B', 'I', 'D', 'X'};
constexpr char kDiskMagic[8] = {'O', 'M', '4', 'D', 'I', 'S', 'K', 0};
constexpr char kVolumeMagic[8] = {'O', 'M', '4', 'V', 'O', 'L', 0, 0};
// Magic, version, complete flag, id and entry count, 28 bytes in all; the fixed offsets 8, 12, 16
// and 24 in ReadIndex follow from this order. An index of three entries is 28 + 3 * 8 = 52 bytes.
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 4;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint32_t kVersion = 1;
constexpr unsigned long kMaxVolumeNo = 99999999;  // keeps "%06lu" names within eight digits

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads low byte first whatever the machine's own byte order. The caller has checked that four
// bytes exist at this offset.
std::uint32_t GetU32(const std::string& in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint64_t GetU64(const std::string& in, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

// Gives the upper-case letter used as the key in m_volumes, or 0 for anything outside C to Z: 'd'
// becomes 'D', 'A' becomes 0.
char DriveOf(char letter)
{
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return up >= 'C' && up <= 'Z' ? up : 0;
}

std::string Native(const std::string& windowsPath)
{
    return win::NativePath(windowsPath);
}

std::string DiskMarkPath(char drive)
{
    return std::string(1, drive) + ":\\M4DISK.hdr";
}

std::string DataFolder(char drive)
{
    return std::string(1, drive) + ":\\M4DATA";
}

// A volume's native path: the folder resolved once (its spelling on disk may
// differ), the file name as this library writes it. Resolving the whole path
// would search a folder of thousands of volumes for every name.
std::string NativeVolume(const std::string& nativeFolder, unsigned long number)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/VOL%06lu.dat", number);
    return nativeFolder + name;
}

bool FileExists(const std::string& native)
{
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The highest volume number among the drive's volume files; 0 when none.
unsigned long HighestOnDisk(char drive)
{
    unsigned long highest = 0;
    DIR* dir = ::opendir(Native(DataFolder(drive)).c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (::strncasecmp(name, "VOL", 3) != 0)
            continue;
        // strtoul reports overflow only through errno, so it is cleared first. The rest of the
        // name must be exactly the extension: VOL000012.dat counts as 12, while VOL12x.dat is
        // passed over.
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(name + 3, &end, 10);
        if (errno == 0 && end != name + 3 && ::strcasecmp(end, ".dat") == 0 && n <= kMaxVolumeNo && n > highest)
            highest = n;
    }
    ::closedir(dir);
    return highest;
}

std::uint64_t NewDatabaseId()
{
    std::random_device device;
    std::uint64_t id = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // Zero is kept out, since it is the value m_nId has before a database is read or made.
    return id == 0 ? 1 : id;
}

} // namespace

CMP4DB::CMP4DB() = default;

CMP4DB::~CMP4DB()
{
    // Closing with 0 still writes pending changes but leaves the complete flag as it was.
    if (IsOpen())
        CloseUtilDataBase(0);
}

std::uint64_t CMP4DB::VolumeBytes()
{
    std::uint64_t kb = 67000;
    if (const char* text = std::getenv("OSTREL_VOLUME_KB")) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        // The whole text must be a number from 1 to 67108864 (64 GiB in kilobytes); otherwise the
        // default stands, giving 67000 * 1024 = 68608000 bytes.
        if (end != text && *end == '\0' && v > 0 && v <= 64ull * 1024 * 1024)
            kb = v;
    }
    return kb * 1024;
}

std::string CMP4DB::VolumePath(char drive, unsigned long number)
{
    char path[64];
    std::snprintf(path, sizeof(path), "%c:\\M4DATA\\VOL%06lu.dat", drive, number);
    return path;
}

bool CMP4DB::TakeLock()
{
    if (m_nLockFd >= 0)
        return true;
    const std::string native = Native(kLockFile);
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A missing parent folder is the one failure worth a second try: it is created, then the open
    // is repeated.
    if (fd < 0 && errno == ENOENT && win::EnsureDirectory(native.substr(0, native.rfind('/'))))
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The lock belongs to this open of the file, so a second CMP4DB object in the same process is
    // refused just like another program. LOCK_NB makes that refusal immediate instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_nLockFd = fd;
    return true;
}

void CMP4DB::ReleaseLock()
{
    if (m_nLockFd >= 0) {
        ::flock(m_nLockFd, LOCK_UN);
        ::close(m_nLockFd);
        m_nLockFd = -1;
    }
    // The lists are valid only while the lock is held, because another program may change the
    // index afterwards. Unwritten changes are dropped here, so CloseUtilDataBase writes before it
    // calls this.
    m_volumes.clear();
    m_bDirty = false;
    m_cFolderDrive = 0;  // resolved again in the next session
}

// Fills the caller's variables, not the members, so that CheckDataBase and MakeNewDataBase can
// look at an index without adopting it. On Damaged the map may be partly filled and must not be
// used.
CMP4DB::ERead CMP4DB::ReadIndex(VolumeMap& volumes, std::uint64_t& id, std::uint32_t& complete) const
{
    volumes.clear();
    std::string bytes;
    const std::string native = Native(kIndexFile);
    if (!FileExists(native))
        return ERead::Missing;
    if (!win::internal::ReadWholeFile(native, bytes))
        return ERead::Damaged;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 ||
        GetU32(bytes, 8) != kVersion)
        return ERead::Damaged;
    complete = GetU32(bytes, 12);
    id = GetU64(bytes, 16);
    // Held in 64 bits so that the size computed from a damaged count cannot wrap round and match
    // by chance.
    const std::uint64_t count = GetU32(bytes, 24);
    if (bytes.size() != kHeaderSize + count * kEntrySize)
        return ERead::Damaged;
    // One pass: entries must rise by drive and number, which also rules out
    // a volume entered twice.
    const auto* first = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderSize;
    const auto* end = first + count * kEntrySize;
    char lastDrive = 0;
    std::uint32_t lastNumber = 0;
    for (const unsigned char* run = first; run < end;) {
        // One drive's run of entries, written straight into its list.
        const char drive = static_cast<char>(run[0]);
        // Drives must rise strictly, so each has a single run. The entries C1, C2, D1 pass; C1,
        // D1, C2 fail at the second C.
        if (drive < 'C' || drive > 'Z' || drive <= lastDrive)
            return ERead::Damaged;
        const unsigned char* runEnd = run;
        while (runEnd < end && static_cast<char>(runEnd[0]) == drive)
            runEnd += kEntrySize;
        std::vector<std::uint32_t>& numbers = volumes[drive];
        numbers.resize(static_cast<std::size_t>(runEnd - run) / kEntrySize);
        std::uint32_t* out = numbers.data();
        // Numbering starts over on each drive. Starting from 0 with a strict comparison also
        // refuses volume number 0.
        lastNumber = 0;
        for (const unsigned char* e = run; e < runEnd; e += kEntrySize) {
            const std::uint32_t number = static_cast<std::uint32_t>(e[4]) | static_cast<std::uint32_t>(e[5]) << 8 |
                                         static_cast<std::uint32_t>(e[6]) << 16 | static_cast<std::uint32_t>(e[7]) << 24;
            if (number <= lastNumber || number > kMaxVolumeNo)
                return ERead::Damaged;
            *out++ = number;
            lastNumber = number;
        }
        lastDrive = drive;
        run = runEnd;
    }
    return ERead::Ok;
}

// Writes the index first and the marks after it. A failed mark does not fail the call: a drive
// left without one is merely checked against its files at the next open.
bool CMP4DB::WriteIndex() const
{
    std::size_t count = 0;
    for (const auto& [drive, numbers] : m_volumes)
        count += numbers.size();
    std::string bytes(kMagic, sizeof(kMagic));
    bytes.reserve(kHeaderSize + count * kEntrySize);
    PutU32(bytes, kVersion);
    PutU32(bytes, m_nComplete);
    PutU64(bytes, m_nId);
    PutU32(bytes, static_cast<std::uint32_t>(count));
    for (const auto& [drive, numbers] : m_volumes) {
        for (std::uint32_t number : numbers) {
            bytes += drive;
            bytes.append(3, '\0');
            PutU32(bytes, static_cast<std::uint32_t>(number));
        }
    }
    if (!win::internal::WriteFileAtomic(Native(kIndexFile), bytes, 0644, true))
        return false;
    // Each drive holding volumes carries the database's mark.
    std::string mark(kDiskMagic, sizeof(kDiskMagic));
    PutU64(mark, m_nId);
    // Drives with an empty list are skipped; AddVolume can leave such a list behind when it fails
    // on a drive's first volume.
    for (const auto& [drive, numbers] : m_volumes)
        if (!numbers.empty())
            win::internal::WriteFileAtomic(Native(DiskMarkPath(drive)), mark);
    return true;
}

// A drive without the database's mark may have lost volume files (its
// recording folder was emptied, or another database wrote there): its
// entries are checked against the files, and what is gone is dropped.
void CMP4DB::CheckDrivesAgainstFiles()
{
    for (auto& [drive, numbers] : m_volumes) {
        std::string mark;
        const bool marked = win::internal::ReadWholeFile(Native(DiskMarkPath(drive)), mark) &&
                            mark.size() == sizeof(kDiskMagic) + 8 &&
                            std::memcmp(mark.data(), kDiskMagic, sizeof(kDiskMagic)) == 0 &&
                            GetU64(mark, sizeof(kDiskMagic)) == m_nId;
        // A matching mark spares one file lookup for each volume, which is what keeps opening a
        // large database quick.
        if (marked)
            continue;
        const char d = drive;
        const std::string folder = Native(DataFolder(d));
        numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                                     [&folder](std::uint32_t n) { return !FileExists(NativeVolume(folder, n)); }),
                      numbers.end());
        m_bDirty = true;  // the index and the mark are written again on close
    }
}

int CMP4DB::CheckDataBase()
{
    if (IsOpen())
        return 0;
    VolumeMap volumes;
    std::uint64_t id = 0;
    std::uint32_t complete = 0;
    const ERead read = ReadIndex(volumes, id, complete);
    if (read == ERead::Missing)
        return 1;
    if (read == ERead::Damaged)
        return 2;
    // The index is sound; taking the lock and giving it straight back shows whether somebody else
    // has the database open.
    if (!TakeLock())
        return 2;
    ReleaseLock();
    return 0;
}

int CMP4DB::OpenUtilDataBase()
{
    if (IsOpen())
        return 1;
    if (!TakeLock())
        return 0;
    if (ReadIndex(m_volumes, m_nId, m_nComplete) != ERead::Ok) {
        ReleaseLock();
        return 0;
    }
    m_bDirty = false;
    CheckDrivesAgainstFiles();
    return 1;
}

int CMP4DB::MakeNewDataBase()
{
    if (!IsOpen()) {
        if (!TakeLock())
            return 0;
        VolumeMap volumes;
        std::uint64_t id = 0;
        std::uint32_t complete = 0;
        // The lock comes before this look at the index, so no other program that honours the lock
        // can change it in between. A missing or sound index may be replaced, a damaged one may
        // not.
        if (ReadIndex(volumes, id, complete) == ERead::Damaged) {
            ReleaseLock();
            return 0;
        }
    }
    // Only the lists are emptied. Volume files already on the drives remain, and GetLastVolumeNo
    // counts past them.
    m_volumes.clear();
    m_nId = NewDatabaseId();
    m_nComplete = 0;
    std::string info;
    // Progress starts at no recorded volumes and next volume 1, the same eight bytes
    // GetVolumeInfomation reads back.
    PutU32(info, 0);
    PutU32(info, 1);
    if (!WriteIndex() || !win::internal::WriteFileAtomic(Native(kInfoFile), info)) {
        ReleaseLock();
        return 0;
    }
    m_bDirty = false;
    return 1;
}

unsigned long CMP4DB::GetVolumeCnt(const std::string& root)
{
    if (!IsOpen() || root.empty())
        return 0;
    const auto it = m_volumes.find(DriveOf(root[0]));
    return it == m_volumes.end() ? 0 : static_cast<unsigned long>(it->second.size());
}

int CMP4DB::GetVolumeInfomation(unsigned long* volumes, unsigned long* recorded, unsigned long* next,
                                const std::string& infoFile)
{
    if (!IsOpen())
        return 0;
    unsigned long total = 0;
    for (const auto& [drive, numbers] : m_volumes)
        total += static_cast<unsigned long>(numbers.size());
    unsigned long used = 0;
    unsigned long nextVolume = 1;
    std::string info;
    if (!infoFile.empty() && win::internal::ReadWholeFile(Native(infoFile), info) && info.size() == 8) {
        used = GetU32(info, 0);
        nextVolume = GetU32(info, 4);
    }
    if (volumes)
        *volumes = total;
    // The information file may be older than the lists, so the count is capped: 12 recorded with
    // 10 volumes left is reported as 10. The next volume number is passed on without a cap.
    if (recorded)
        *recorded = used < total ? used : total;
    if (next)
        *next = nextVolume;
    return 1;
}

int CMP4DB::CloseUtilDataBase(int complete)
{
    if (!IsOpen())
        return 0;
    int result = 1;
    // The flag only goes from 0 to 1 here; MakeNewDataBase is what sets it back to 0.
    if (complete != 0 && m_nComplete == 0) {
        m_nComplete = 1;
        m_bDirty = true;
    }
    if (m_bDirty && !WriteIndex())
        result = 0;
    // The lock is released even after a failed write, so the object is closed whatever the result.
    ReleaseLock();
    return result;
}

int CMP4DB::ClearUtilDataBase(char drive)
{
    const char d = DriveOf(drive);
    if (!IsOpen() || !d)
        return 0;
    const auto it = m_volumes.find(d);
    if (it != m_volumes.end()) {
        m_volumes.erase(it);
        m_bDirty = true;
    }
    ::unlink(Native(DiskMarkPath(d)).c_str());
    return 1;
}

int CMP4DB::DeleteDiskHeader(char drive)
{
    const char d = DriveOf(drive);
    if (!d)
        return 0;
    const std::string native = Native(DiskMarkPath(d));
    // A mark that is already gone counts as success, since the next open will check the drive
    // either way.
    return ::unlink(native.c_str()) == 0 || errno == ENOENT ? 1 : 0;
}

// Looks at the files as well as the lists, because a file may lie there without being entered, for
// instance after its drive was cleared. With 5 as the highest file and 7 last in the list the
// answer is 8. While closed only the files count.
unsigned long CMP4DB::GetLastVolumeNo(char drive)
{
    const char d = DriveOf(drive);
    if (!d)
        return 1;
    unsigned long highest = HighestOnDisk(d);
    const auto it = m_volumes.find(d);
    if (IsOpen() && it != m_volumes.end() && !it->second.empty() && it->second.back() > highest)
        highest = it->second.back();
    return highest + 1;
}

int CMP4DB::AddVolume(char drive, unsigned long number)
{
    const char d = DriveOf(drive);
    if (!IsOpen() || !d || number == 0 || number > kMaxVolumeNo)
        return 0;
    std::vector<std::uint32_t>& numbers = m_volumes[d];
    // The list stays sorted, which this binary search, the back() in GetLastVolumeNo and the order
    // check in ReadIndex all rely on.
    const auto place = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (place != numbers.end() && *place == number)
        return 0;
    const auto index = place - numbers.begin();
    if (m_cFolderDrive != d) {
        m_strFolder = Native(DataFolder(d));
        m_cFolderDrive = d;
    }
    const std::string native = NativeVolume(m_strFolder, number);
    // O_EXCL refuses a file that already exists, so recordings in a volume the database does not
    // list are not overwritten.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    // The head names the volume, so that a stray file is known for what it is.
    std::string head(kVolumeMagic, sizeof(kVolumeMagic));
    PutU64(head, m_nId);
    head += d;
    head.append(3, '\0');
    PutU32(head, static_cast<std::uint32_t>(number));
    const std::uint64_t size = VolumeBytes();
    // Reserves the full size now, so that a full disk shows here and not in the middle of a
    // recording. posix_fallocate returns its error number directly, hence the comparison with 0.
    bool ok = ::posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0;
    ok = ok && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    // The close stands first in the expression so that it runs even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(native.c_str());
        return 0;
    }
    // Entered only once the file is complete, so a failure above leaves no number without a
    // volume. The index on disk learns of it at close.
    numbers.insert(numbers.begin() + index, static_cast<std::uint32_t>(number));  // at the end when numbered on
    m_bDirty = true;
    return 1;
}
