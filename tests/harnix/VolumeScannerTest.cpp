// The drive scanner: which drives it takes, their sizes against the file
// system, the capacity rule, the request text, emptying a recording folder,
// and the drives this machine cannot have (behind a fake of its queries).

#include "DriveFixture.h"
#include "GradientProgress.h"
#include "VolumeScanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;
using harnixtest::CDriveFixture;

namespace {

TEST(VolumeScannerRules, Capacity)
{
    const std::uint64_t KB = 1024;
    // Every existing volume sets aside 1464 KB of the free space, each further one needs 67,000
    // KB, and the existing ones are added to the result. In the row with 14,000 KB and 10 volumes
    // the reserve of 14,640 is more than what is free; an unsigned subtraction would wrap to a
    // huge number, so this case has to stay at 10.
    const struct {
        std::uint64_t freeKB;
        std::uint32_t volumes;
        int capacity;
    } cases[] = {
        {10'000'000, 10, 159},        // (10,000,000 - 14,640) / 67,000 = 149, plus the 10
        {0, 0, 0},
        {66'999, 0, 0},
        {67'000, 0, 1},
        {14'000, 10, 10},              // less free space than 1464 KB per volume on it
        {10 * 1464 + 66'999, 10, 10},
        {10 * 1464 + 67'000, 10, 11},
        {(1ull << 44), 0, static_cast<int>((1ull << 44) / 67'000)},  // 16 PB free
        {(1ull << 53), 0, INT_MAX},    // beyond an int: held at the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVolumeScanner::Capacity(c.freeKB * KB, c.volumes), c.capacity) << c.freeKB << " " << c.volumes;
    EXPECT_EQ(CVolumeScanner::Capacity(67'000 * KB + 1023, 0), 1) << "KB rounded down";
}

TEST(VolumeScannerRules, ParseCommand)
{
    // After the first word come pairs of letter and count, and NEW and ADD are read alike. A pair
    // that cannot be taken is skipped without ending the parse: in "NEW C 2x D 3 " D still gets
    // its 3. The total adds up only the accepted counts.
    const struct {
        const char* text;
        std::vector<std::pair<char, int>> counts;
        int total;
    } cases[] = {
        {"NEW C 5 E 0 ", {{'C', 5}}, 5},
        {"ADD C 0 D 12 ", {{'D', 12}}, 12},
        {"ADD C 3 D 2 F 0 ", {{'C', 3}, {'D', 2}}, 5},
        {"NEW Z 7 ", {{'Z', 7}}, 7},
        {"NEW A 5 B 6 C 1 ", {{'C', 1}}, 1},              // A and B cannot record
        {"NEW C 99999999999 D 4 ", {{'D', 4}}, 4},         // a count beyond an int is not taken
        {"NEW C 2x D 3 ", {{'D', 3}}, 3},
        {"NEW C", {}, 0},
        {"NEW", {}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        CVolumeScanner scanner;
        // Slot 5 is the letter H, which no row asks for, so the 77 survives unless ParseCommand
        // clears all old counts first.
        scanner.m_nRequested[5] = 77;
        scanner.ParseCommand(c.text);
        // Requests are indexed by letter, with C at 0 and Z at 23, unlike the drive entries, which
        // are packed.
        int expected[CVolumeScanner::kDrives] = {};
        for (const auto& [letter, n] : c.counts)
            expected[letter - 'C'] = n;
        for (int i = 0; i < CVolumeScanner::kDrives; ++i)
            EXPECT_EQ(scanner.m_nRequested[i], expected[i]) << c.text << " letter " << char('C' + i);
        EXPECT_EQ(scanner.m_nRequestedTotal, c.total) << c.text;
    }
    CVolumeScanner scanner;
    scanner.ParseCommand(nullptr);
    EXPECT_EQ(scanner.m_nRequestedTotal, 0);
}

// gtest builds a new fixture object for each test, so the variable is set again before every test
// body.
class VolumeScanner : public ::testing::Test {
protected:
    testsupport::ScopedEnv m_size{"OSTREL_VOLUME_KB", "64"};
};

TEST_F(VolumeScanner, TakesFixedRemoteAndRemovableDrivesWithTheirRealSizes)
{
    CDriveFixture drives;
    drives.Add('c', CDriveFixture::Fixed);
    drives.Add('d', CDriveFixture::Fixed, "second disk");
    drives.Add('e', CDriveFixture::CdRom);
    drives.Add('f', CDriveFixture::Removable);
    drives.Add('g', CDriveFixture::Remote);
    drives.Add('h', CDriveFixture::RamDisk);
    CVolumeScanner scanner;
    EXPECT_EQ(scanner.Scan(), 1);
    // Entries are packed in letter order. E and H are not taken, so F moves up to slot 2 and G to
    // slot 3, and a slot number says nothing about the letter.
    const char* roots[] = {"C:\\", "D:\\", "F:\\", "G:\\"};
    for (int i = 0; i < 4; ++i) {
        const tagDRIVEENTRY& e = scanner.m_drives[i];
        EXPECT_STREQ(e.szRoot, roots[i]);
        EXPECT_EQ(e.nPresent, 1) << roots[i];
        std::uint32_t total = 0, freeMB = 0;
        // The expected sizes are asked from the file system at test time, so the test holds on a
        // disk of any size.
        CDriveFixture::SizeMB(static_cast<char>(std::tolower(roots[i][0])), total, freeMB);
        EXPECT_EQ(e.nTotalMB, total) << roots[i];
        EXPECT_NEAR(static_cast<double>(e.nFreeMB), freeMB, 256.0) << roots[i] << ": others write to this disk too";
        EXPECT_EQ(e.nUsedMB, e.nTotalMB - e.nFreeMB);
        EXPECT_EQ(e.nVolumes, 0u);
        EXPECT_EQ(e.nRequested, 0);
        EXPECT_GE(e.nCapacity, 0);
    }
    // An empty root string marks an unused slot.
    for (int i = 4; i < CVolumeScanner::kDrives; ++i)
        EXPECT_EQ(scanner.m_drives[i].szRoot[0], 0) << "slot " << i << " is empty";
    EXPECT_EQ(scanner.m_bHasVolumes, 0);
    EXPECT_EQ(scanner.m_bDatabaseOpened, 0) << "no database yet";
    EXPECT_EQ(scanner.m_nInfo[0] + scanner.m_nInfo[1] + scanner.m_nInfo[2], 0u);
}

TEST_F(VolumeScanner, OnlyFixedDriveAndCdRomGiveOneEntry)
{
    CDriveFixture drives;
    drives.Add('c', CDriveFixture::Fixed);
    drives.Add('d', CDriveFixture::CdRom);
    CVolumeScanner scanner;
    scanner.Scan();
    EXPECT_STREQ(scanner.m_drives[0].szRoot, "C:\\");
    EXPECT_EQ(scanner.m_drives[1].szRoot[0], 0);
}

TEST_F(VolumeScanner, VolumesComeFromTheDatabaseAndItIsLeftClosed)
{
    CDriveFixture drives;
    drives.Add('c', CDriveFixture::Fixed);
    drives.Add('d', CDriveFixture::Fixed, "second disk");
    fs::create_directories(CDriveFixture::Root() + "/drives/c/M4DATA");
    CMP4DB db;
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    for (unsigned long n = 1; n <= 4; ++n)
        ASSERT_EQ(db.AddVolume('C', n), 1);
    // The test closes its own database before the scan, because Scan opens the library itself
    // through m_db.
    db.CloseUtilDataBase(1);

    CVolumeScanner scanner;
    scanner.Scan();
    EXPECT_FALSE(scanner.m_db.IsOpen());
    EXPECT_EQ(scanner.m_drives[0].nVolumes, 4u);
    EXPECT_EQ(scanner.m_drives[1].nVolumes, 0u);
    EXPECT_EQ(scanner.m_bHasVolumes, 1);
    // This flag records that the scan could open the database. It stays 1 although the database is
    // closed again by now.
    EXPECT_EQ(scanner.m_bDatabaseOpened, 1);
    EXPECT_EQ(scanner.m_nInfo[0], 4u);
    EXPECT_EQ(scanner.m_nInfo[1], 0u);
    EXPECT_EQ(scanner.m_nInfo[2], 1u);
    // Only a lower bound can be given: the 4 existing volumes always count, while the rest depends
    // on the real free space.
    EXPECT_GE(scanner.m_drives[0].nCapacity, 4);
}

// Drives this machine cannot have: a removable drive without a medium and an
// unreachable network drive, beside a fixed drive of a known size.
class CFakeDrives : public CDriveQueries {
public:
    // Bit 0 is drive A, so bits 2 to 5 report C, D, E and F.
    win::DWORD GetLogicalDrives() override { return (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5); }
    win::UINT GetDriveType(const char* root) override
    {
        switch (root[0]) {
        case 'C': return win::DRIVE_FIXED;
        case 'D': return win::DRIVE_CDROM;
        case 'E': return win::DRIVE_REMOVABLE;
        default: return win::DRIVE_REMOTE;
        }
    }
    // Only C gives a size. A false for E and F leaves the drives listed but without figures.
    bool GetDiskFreeSpace(const char* root, std::uint64_t& total, std::uint64_t& freeBytes) override
    {
        if (root[0] != 'C')
            return false;  // no medium; the server does not answer
        total = 20'000'000ull * 1024;
        freeBytes = 10'000'000ull * 1024;
        return true;
    }
};

TEST_F(VolumeScanner, DrivesWithoutAReadableSizeArePresentZero)
{
    fs::create_directories(CDriveFixture::Root() + "/drives/c/M4DATA");
    CMP4DB db;
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    for (unsigned long n = 1; n <= 10; ++n)
        ASSERT_EQ(db.AddVolume('C', n), 1);
    db.CloseUtilDataBase(1);

    CFakeDrives fake;
    // The scanner gets a pointer to the fake, which is declared first and so outlives it.
    CVolumeScanner scanner(&fake);
    scanner.Scan();
    const tagDRIVEENTRY& c = scanner.m_drives[0];
    EXPECT_EQ(c.nPresent, 1);
    // 20,000,000 / 1024 is 19531.25 and 10,000,000 / 1024 is 9765.6; both are cut to whole MB. The
    // used size is the difference of the cut values, 9766, where dividing the used KB directly
    // would give 9765.
    EXPECT_EQ(c.nTotalMB, 19531u);
    EXPECT_EQ(c.nFreeMB, 9765u);
    EXPECT_EQ(c.nUsedMB, 19531u - 9765u);
    EXPECT_EQ(c.nVolumes, 10u);
    // The same input as the first row of the capacity table: 10,000,000 KB free with 10 volumes.
    EXPECT_EQ(c.nCapacity, 159);
    // A drive without a readable size still takes a slot and keeps its root, so nPresent of 0
    // differs from an empty slot.
    for (int i : {1, 2}) {
        const tagDRIVEENTRY& e = scanner.m_drives[i];
        EXPECT_EQ(e.nPresent, 0) << e.szRoot;
        EXPECT_EQ(e.nTotalMB + e.nFreeMB + e.nUsedMB + e.nVolumes, 0u) << e.szRoot;
        EXPECT_EQ(e.nCapacity, 0) << e.szRoot;
    }
    EXPECT_STREQ(scanner.m_drives[1].szRoot, "E:\\") << "the CD-ROM drive has no entry";
    EXPECT_STREQ(scanner.m_drives[2].szRoot, "F:\\");
}

TEST_F(VolumeScanner, ClearDriveDeletesThePlainFilesOfTheFolderOnly)
{
    CDriveFixture drives;
    drives.Add('c', CDriveFixture::Fixed);
    drives.Add('d', CDriveFixture::Fixed);
    CGradientProgress bar;
    bar.SetRange(0, 100);
    CVolumeScanner scanner;

    // A missing folder counts as success, since there is nothing left to delete.
    EXPECT_EQ(scanner.ClearDrive('D', &bar), 1) << "no recording folder";
    fs::create_directories(CDriveFixture::Root() + "/drives/d/M4DATA");
    EXPECT_EQ(scanner.ClearDrive('D', &bar), 1) << "an empty one";
    EXPECT_EQ(bar.GetPos(), 0) << "the bar is left alone";
    EXPECT_EQ(CVolumeScanner::CountFolderEntries('D'), 0);

    testsupport::WriteFile("drives/d/M4DATA/VOL000001.dat", "1");
    testsupport::WriteFile("drives/d/M4DATA/VOL000002.dat", "2");
    testsupport::WriteFile("drives/d/M4DATA/keep/inner.dat", "kept");
    testsupport::WriteFile("elsewhere/target.dat", "target");
    // The link points outside the folder, so deleting through it instead of deleting the link
    // itself would destroy the target.
    fs::create_symlink(CDriveFixture::Root() + "/elsewhere/target.dat",
                       CDriveFixture::Root() + "/drives/d/M4DATA/link.dat");
    // This file lies beside the recording folder, not in it, yet clearing the drive removes it
    // too.
    testsupport::WriteFile("drives/d/M4DISK.hdr", "mark");
    // The same file name on C shows that only the drive of the given letter is emptied.
    testsupport::WriteFile("drives/c/M4DATA/VOL000001.dat", "other drive");
    // The two recordings, the sub-folder and the link make 4; inner.dat is not counted because the
    // count does not descend.
    EXPECT_EQ(CVolumeScanner::CountFolderEntries('D'), 4);

    EXPECT_EQ(scanner.ClearDrive('D', &bar), 1);
    EXPECT_EQ(bar.GetPos(), 4) << "one step per entry, the sub-folder included";
    EXPECT_FALSE(fs::exists(CDriveFixture::Root() + "/drives/d/M4DATA/VOL000001.dat"));
    // is_symlink looks at the link itself, where exists would follow it to the target.
    EXPECT_FALSE(fs::is_symlink(CDriveFixture::Root() + "/drives/d/M4DATA/link.dat"));
    EXPECT_EQ(testsupport::ReadFile("elsewhere/target.dat"), "target") << "a link goes as a link";
    EXPECT_EQ(testsupport::ReadFile("drives/d/M4DATA/keep/inner.dat"), "kept") << "no recursion";
    EXPECT_FALSE(fs::exists(CDriveFixture::Root() + "/drives/d/M4DISK.hdr")) << "the library heard of it";
    EXPECT_EQ(testsupport::ReadFile("drives/c/M4DATA/VOL000001.dat"), "other drive");
    EXPECT_EQ(scanner.ClearDrive('A', &bar), 1) << "not a recording drive: nothing";
}

TEST_F(VolumeScanner, ARecordingFolderThatIsALinkIsLeftAlone)
{
    CDriveFixture drives;
    drives.Add('d', CDriveFixture::Fixed);
    testsupport::WriteFile("precious/photo.jpg", "keep me");
    // Here the recording folder itself is the link, and emptying it would delete files that lie
    // elsewhere.
    fs::create_symlink(CDriveFixture::Root() + "/precious", CDriveFixture::Root() + "/drives/d/M4DATA");
    CVolumeScanner scanner;
    // The progress bar is optional. The result is 1 here too, so it does not tell whether anything
    // was deleted.
    EXPECT_EQ(scanner.ClearDrive('D', nullptr), 1);
    EXPECT_EQ(testsupport::ReadFile("precious/photo.jpg"), "keep me");
}

} // namespace
