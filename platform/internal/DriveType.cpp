/*
 * Classifies a folder by finding the mount that holds it and judging that mount's file system
 * type. The folder is resolved to a real path, the lines of the mount table are parsed into
 * tagMOUNT records, and the deepest mount point above the path wins. For disk file systems the
 * sysfs entry of the block device then decides between removable and fixed. The paths of both
 * sources are shared state guarded by one mutex.
 */
#include "DriveType.h"

#include "AtomicFile.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <string_view>
#include <vector>

namespace win::internal {

namespace {

std::mutex g_sourcesMutex;
std::string g_strMountInfo;
std::string g_strSysfs;

// Copies both paths out under the lock, so the caller reads the files without holding it. An empty
// path selects the system's own location.
void Sources(std::string& mountInfo, std::string& sysfs)
{
    std::lock_guard<std::mutex> lock(g_sourcesMutex);
    mountInfo = g_strMountInfo.empty() ? std::string("/proc/self/mountinfo") : g_strMountInfo;
    sysfs = g_strSysfs.empty() ? std::string("/sys") : g_strSysfs;
}

// Empty when the path cannot be resolved. Symbolic links must be followed, since mount points are
// compared as text and the target of a sysfs link shows the device's place in the tree.
std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf))
        return {};
    return buf;
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* d = field.data() + i + 1;
            // A first digit of at most 3 keeps the value within one byte: \040 gives 0*64 + 4*8 +
            // 0 = 32, a blank. Other backslashes are copied as they stand.
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
                out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

struct tagMOUNT {
    std::string strMountPoint;
    std::string strDevice;  // "major:minor"
    std::string strFsType;
    std::string strSource;
};

bool ParseMountLine(std::string_view line, tagMOUNT& mount)
{
    std::vector<std::string_view> f = SplitFields(line);
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    if (f.size() < 7)
        return false;
    // Fields 0 to 5 are fixed and the number of optional ones varies, so type and source are
    // located from the dash, searched for from field 6.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    if (dash + 1 >= f.size())
        return false;
    mount.strDevice = std::string(f[2]);
    mount.strMountPoint = Unescape(f[4]);
    mount.strFsType = std::string(f[dash + 1]);
    mount.strSource = dash + 2 < f.size() ? Unescape(f[dash + 2]) : std::string();
    return true;
}

// The match must end at a path component: /mnt/ab starts with /mnt/a, but its next character is b
// and not a slash, so it does not lie under it.
bool IsUnder(const std::string& path, const std::string& mountPoint)
{
    if (mountPoint == "/")
        return true;
    if (path.size() < mountPoint.size() || path.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

bool OneOf(const std::string& value, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (value == name)
            return true;
    }
    return false;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A disk on a removable bay or on USB: an external disk, a stick, a card reader.
bool IsRemovableDevice(const tagMOUNT& mount, const std::string& sysfs)
{
    std::string dev;
    // Major number 0 belongs to no block device, as with btrfs; the last component of the source,
    // such as sdb1 of /dev/sdb1, is then looked up instead.
    if (mount.strDevice.rfind("0:", 0) != 0)
        dev = RealPath(sysfs + "/dev/block/" + mount.strDevice);
    if (dev.empty() && mount.strSource.rfind("/dev/", 0) == 0) {
        std::string name = mount.strSource.substr(mount.strSource.rfind('/') + 1);
        dev = RealPath(sysfs + "/class/block/" + name);
    }
    if (dev.empty())
        return false;
    // A partition's directory lies inside its disk's, and the removable flag belongs to the disk,
    // so one level is cut off.
    if (FileExists(dev + "/partition"))
        dev = dev.substr(0, dev.rfind('/'));
    std::string removable;
    if (ReadWholeFile(dev + "/removable", removable) && !removable.empty() && removable[0] == '1')
        return true;
    // A USB disk may report 0 there, so the bus in the device path counts as well.
    return dev.find("/usb") != std::string::npos;
}

} // namespace

// Both paths change under one lock, so a concurrent query gets a matching pair.
void SetMountSources(const std::string& mountInfoPath, const std::string& sysfsRoot)
{
    std::lock_guard<std::mutex> lock(g_sourcesMutex);
    g_strMountInfo = mountInfoPath;
    g_strSysfs = sysfsRoot;
}

UINT DriveTypeOfFolder(const std::string& nativeFolder)
{
    std::string real = RealPath(nativeFolder);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DRIVE_NO_ROOT_DIR;

    std::string mountInfoPath, sysfs;
    Sources(mountInfoPath, sysfs);
    std::string table;
    if (!ReadWholeFile(mountInfoPath, table))
        return DRIVE_UNKNOWN;

    // The deepest mount point above the folder; of equal ones the later mount
    // hides the earlier.
    tagMOUNT best;
    bool found = false;
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string::npos)
            end = table.size();
        tagMOUNT mount;
        if (ParseMountLine(std::string_view(table).substr(pos, end - pos), mount) && IsUnder(real, mount.strMountPoint)
            && (!found || mount.strMountPoint.size() >= best.strMountPoint.size())) {
            best = std::move(mount);
            found = true;
        }
        pos = end + 1;
    }
    if (!found)
        return DRIVE_UNKNOWN;

    const std::string& fs = best.strFsType;
    if (OneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "afs", "ceph", "fuse.glusterfs", "9p"}))
        return DRIVE_REMOTE;
    if (OneOf(fs, {"iso9660", "udf"}))
        return DRIVE_CDROM;
    if (OneOf(fs, {"tmpfs", "ramfs"}))
        return DRIVE_RAMDISK;
    if (OneOf(fs, {"ext2", "ext3", "ext4", "xfs", "btrfs", "ntfs", "ntfs3", "fuseblk", "vfat", "msdos", "exfat",
                   "f2fs", "jfs", "reiserfs", "hfsplus", "nilfs2", "bcachefs"}))
        return IsRemovableDevice(best, sysfs) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    // Local file systems without a device of their own: a container's root, pools.
    if (OneOf(fs, {"overlay", "zfs"}))
        return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

} // namespace win::internal
