#pragma once

// Real drives for the recording-disk tests: letter folders in the test's data
// root, one drive a link to a second folder, and their drive types from a fake
// mount table and device tree read through the platform's own seam. Sizes are
// the real file system's, compared with statvfs of the same folder.

#include "Paths.h"
#include "TempRoot.h"
#include "internal/DriveType.h"

#include <filesystem>
#include <string>
#include <sys/statvfs.h>

namespace harnixtest {

class CDriveFixture {
public:
    enum EType { Fixed, Removable, CdRom, Remote, RamDisk };

    CDriveFixture() { std::filesystem::create_directories(Root() + "/fakesys/devices/usb1/sdz1"); }
    ~CDriveFixture() { win::internal::SetMountSources("", ""); }
    CDriveFixture(const CDriveFixture&) = delete;
    CDriveFixture& operator=(const CDriveFixture&) = delete;

    static std::string Root() { return testsupport::Root(); }

    // Drive `letter` as a folder of the data root, or (with `linkTo`) a link to
    // a folder elsewhere in it.
    void Add(char letter, EType type, const std::string& linkTo = {})
    {
        namespace fs = std::filesystem;
        const std::string drive = Root() + "/drives/" + std::string(1, letter);
        fs::create_directories(Root() + "/drives");
        std::string mounted = drive;
        if (linkTo.empty()) {
            fs::create_directories(drive);
        } else {
            fs::create_directories(Root() + "/" + linkTo);
            fs::create_symlink(Root() + "/" + linkTo, drive);
            mounted = Root() + "/" + linkTo;
        }
        const std::string point = fs::canonical(mounted).string();
        const int n = ++m_nMounts;
        const std::string id = std::to_string(40 + n);
        switch (type) {
        case Fixed: m_strTable += id + " 1 0:" + id + " / " + point + " rw - ext4 /dev/vdx" + id + " rw\n"; break;
        case Removable:
            if (!m_bUsbLink) {
                fs::create_directories(Root() + "/fakesys/class/block");
                fs::create_symlink(Root() + "/fakesys/devices/usb1/sdz1", Root() + "/fakesys/class/block/sdz1");
                m_bUsbLink = true;
            }
            m_strTable += id + " 1 0:" + id + " / " + point + " rw - vfat /dev/sdz1 rw\n";
            break;
        case CdRom: m_strTable += id + " 1 0:" + id + " / " + point + " ro - iso9660 /dev/sr0 ro\n"; break;
        case Remote: m_strTable += id + " 1 0:" + id + " / " + point + " rw - nfs4 server:/export rw\n"; break;
        case RamDisk: m_strTable += id + " 1 0:" + id + " / " + point + " rw - tmpfs tmpfs rw\n"; break;
        }
        testsupport::WriteFile("fakesys/mountinfo", m_strTable);
        win::internal::SetMountSources(Root() + "/fakesys/mountinfo", Root() + "/fakesys");
    }

    // Total and total free MB of a drive's folder, as the file system says.
    static void SizeMB(char letter, std::uint32_t& total, std::uint32_t& freeMB)
    {
        struct statvfs st {};
        ::statvfs((Root() + "/drives/" + std::string(1, letter) + "/").c_str(), &st);
        total = static_cast<std::uint32_t>((static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize) >> 20);
        freeMB = static_cast<std::uint32_t>((static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize) >> 20);
    }

private:
    std::string m_strTable = "1 0 254:0 / / rw - ext4 /dev/vda rw\n";
    int m_nMounts = 0;
    bool m_bUsbLink = false;
};

} // namespace harnixtest
