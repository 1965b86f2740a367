// The recording library's volume database on real files: a new database and
// its volumes, extending it, the volume numbers, clearing a drive, emptied
// folders, and the databases it must never replace (damaged, held by another
// program).

#include "HeldDatabase.h"
#include "MP4DB.h"
#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testsupport::Root;

namespace {

// Gives each test empty M4DATA folders on drives C and D. The volumes these tests create go there,
// so a drive without such a folder, like E, serves as one that counts no volumes.
class RecordingDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Root() + "/drives/c/M4DATA");
        fs::create_directories(Root() + "/drives/d/M4DATA");
    }
    // Turns the database's own path for a volume into the real file, so that stat and the
    // filesystem calls can look at it without going through the database.
    static std::string Volume(char drive, unsigned long n) { return win::NativePath(CMP4DB::VolumePath(drive, n)); }
    // The raw bytes of the index. Comparing them before and after a refused call shows that the
    // refusal wrote nothing.
    static std::string Index() { return testsupport::ReadFile("drives/c/M4DB.idx"); }

    // Makes each volume 64 KB, which keeps full allocation cheap. The size checks of 64 * 1024
    // depend on this value.
    testsupport::ScopedEnv m_size{"OSTREL_VOLUME_KB", "64"};
};

TEST_F(RecordingDatabase, NewDatabaseWithVolumesAllocatedInFull)
{
    CMP4DB db;
    // The result is a state, not success: 1 means no database, 0 one that can be opened, and 2 one
    // that is there but cannot be used.
    EXPECT_EQ(db.CheckDataBase(), 1) << "none yet";
    EXPECT_EQ(db.OpenUtilDataBase(), 0);
    // Making a database also leaves it open, so volumes can be added without OpenUtilDataBase.
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.GetLastVolumeNo('C'), 1u);
    for (unsigned long n = 1; n <= 3; ++n)
        ASSERT_EQ(db.AddVolume('C', n), 1) << n;
    ASSERT_EQ(db.AddVolume('d', 1), 1) << "drive letters in either case";
    EXPECT_EQ(db.GetVolumeCnt("C:\\"), 3u);
    EXPECT_EQ(db.CloseUtilDataBase(1), 1);

    for (unsigned long n = 1; n <= 3; ++n) {
        struct stat st {};
        ASSERT_EQ(::stat(Volume('C', n).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_size, 64 * 1024);
        // st_blocks counts units of 512 bytes, so 64 KB needs at least 128 of them. A sparse file
        // would show the full st_size with fewer blocks.
        EXPECT_GE(static_cast<long long>(st.st_blocks) * 512, 64 * 1024) << "allocated, not sparse";
    }
    EXPECT_TRUE(fs::exists(Root() + "/drives/d/M4DATA/VOL000001.dat"));

    // A second object has to read the counts from disk, so this checks what was stored and not
    // what the first object remembers.
    CMP4DB again;
    EXPECT_EQ(again.CheckDataBase(), 0);
    ASSERT_EQ(again.OpenUtilDataBase(), 1);
    EXPECT_EQ(again.GetVolumeCnt("C:\\"), 3u);
    EXPECT_EQ(again.GetVolumeCnt("D:\\"), 1u);
    EXPECT_EQ(again.GetVolumeCnt("E:\\"), 0u);
    // recorded starts at 9 so that the 0 expected below proves the call wrote it. Three volumes on
    // C and one on D make 4, and with no information file the next volume is 1.
    unsigned long volumes = 0, recorded = 9, next = 0;
    EXPECT_EQ(again.GetVolumeInfomation(&volumes, &recorded, &next, CMP4DB::kInfoFile), 1);
    EXPECT_EQ(volumes, 4u);
    EXPECT_EQ(recorded, 0u);
    EXPECT_EQ(next, 1u);
    // Despite its name this gives the next number to use: the highest on C is 3, so the answer is
    // 4.
    EXPECT_EQ(again.GetLastVolumeNo('C'), 4u);
    again.CloseUtilDataBase(0);
    EXPECT_EQ(again.GetVolumeCnt("C:\\"), 0u) << "nothing is counted while closed";
}

TEST_F(RecordingDatabase, NextNumberIsAboveEveryVolumeOfTheDrive)
{
    // This file has a volume's name but no entry in the database. Its number still counts, giving
    // 6 + 1 = 7, while notes.txt has no effect.
    testsupport::WriteFile("drives/c/M4DATA/VOL000006.dat", "stray");
    testsupport::WriteFile("drives/c/M4DATA/notes.txt", "");
    CMP4DB db;
    EXPECT_EQ(db.GetLastVolumeNo('C'), 7u) << "a file on the drive counts";
    EXPECT_EQ(db.GetLastVolumeNo('D'), 1u) << "an empty drive starts at 1";
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    EXPECT_EQ(db.AddVolume('C', 6), 0) << "the file is there already";
    ASSERT_EQ(db.AddVolume('C', 7), 1);
    // Numbers may skip ahead. The next one is then 21, and the gap from 8 to 19 is not filled.
    ASSERT_EQ(db.AddVolume('C', 20), 1);
    EXPECT_EQ(db.AddVolume('C', 20), 0) << "a number in use";
    EXPECT_EQ(db.GetLastVolumeNo('C'), 21u);
    EXPECT_EQ(testsupport::ReadFile("drives/c/M4DATA/VOL000006.dat"), "stray") << "a stray file is left alone";
    db.CloseUtilDataBase(0);
}

TEST_F(RecordingDatabase, AddVolumeFailures)
{
    CMP4DB db;
    EXPECT_EQ(db.AddVolume('C', 1), 0) << "closed";
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    // A plain file in the folder's place makes it impossible to create a volume below it, so the
    // failure comes from the disk and not from the arguments.
    fs::remove_all(Root() + "/drives/d/M4DATA");
    testsupport::WriteFile("drives/d/M4DATA", "a plain file");
    EXPECT_EQ(db.AddVolume('D', 1), 0) << "no folder";
    EXPECT_EQ(db.AddVolume('B', 1), 0) << "not a recording drive";
    EXPECT_EQ(db.AddVolume('C', 0), 0) << "numbers start at 1";
    // The failed add for D must leave no entry behind, or the database would list a volume without
    // a file.
    EXPECT_EQ(db.GetVolumeCnt("D:\\"), 0u);
    EXPECT_EQ(db.CloseUtilDataBase(0), 1);
}

TEST_F(RecordingDatabase, ClearingADriveKeepsItsFiles)
{
    CMP4DB db;
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    db.AddVolume('C', 1);
    db.AddVolume('D', 1);
    db.AddVolume('D', 2);
    db.CloseUtilDataBase(1);

    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    EXPECT_EQ(db.ClearUtilDataBase('D'), 1);
    // The cleared state is on disk after this close even though 0 is passed, as the next open
    // shows.
    EXPECT_EQ(db.CloseUtilDataBase(0), 1);
    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    EXPECT_EQ(db.GetVolumeCnt("D:\\"), 0u);
    EXPECT_EQ(db.GetVolumeCnt("C:\\"), 1u);
    db.CloseUtilDataBase(0);
    // Clearing drops the drive's entries only. The volume files, and what is recorded in them,
    // stay.
    EXPECT_TRUE(fs::exists(Volume('D', 2)));
    EXPECT_EQ(db.ClearUtilDataBase('D'), 0) << "closed";
}

TEST_F(RecordingDatabase, AnEmptiedFolderIsCountedRightAtTheNextOpen)
{
    CMP4DB db;
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    for (unsigned long n = 1; n <= 3; ++n)
        db.AddVolume('D', n);
    db.AddVolume('C', 1);
    db.CloseUtilDataBase(1);

    // Volumes 1 and 3 vanish without the database being told. Only volume 2 is left, so D must
    // count 1 after the reopen, not the 3 that were added.
    fs::remove(Volume('D', 1));
    fs::remove(Volume('D', 3));
    EXPECT_EQ(db.DeleteDiskHeader('D'), 1) << "works with the database closed";
    EXPECT_EQ(db.DeleteDiskHeader('D'), 1) << "and when the mark is gone already";
    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    EXPECT_EQ(db.GetVolumeCnt("D:\\"), 1u);
    EXPECT_EQ(db.GetVolumeCnt("C:\\"), 1u);
    db.CloseUtilDataBase(0);
}

TEST_F(RecordingDatabase, ADamagedIndexIsNeverReplaced)
{
    {
        CMP4DB db;
        ASSERT_EQ(db.MakeNewDataBase(), 1);
        db.AddVolume('C', 1);
        db.AddVolume('C', 2);
        db.CloseUtilDataBase(1);
    }
    const std::string good = Index();
    // The index is a 28-byte head and then 8 bytes for each volume, 44 bytes for two. The offsets
    // patched below rest on this layout.
    ASSERT_EQ(good.size(), 28u + 2 * 8);
    struct tagCASE {
        const char* what;
        std::string bytes;
    };
    // Bytes 24 to 27 hold the count, low byte first, so 2 becomes 0x7F0000FF. That is still
    // positive as a signed number, and only the file's size shows it to be wrong.
    std::string hugeCount = good;
    hugeCount[24] = '\xFF';
    hugeCount[27] = '\x7F';
    // Byte 28 is the first one after the head: the drive letter of the first entry.
    std::string badLetter = good;
    badLetter[28] = 'A';
    // The eight added zeros are exactly one entry long, so the file still divides into whole
    // entries and only disagrees with its count.
    const tagCASE cases[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"a count far beyond the file", hugeCount},
        {"longer than its count", good + std::string(8, '\0')},
        {"a drive that cannot record", badLetter},
        {"not an index", "hello"},
    };
    for (const tagCASE& c : cases) {
        testsupport::WriteFile("drives/c/M4DB.idx", c.bytes);
        CMP4DB db;
        EXPECT_EQ(db.CheckDataBase(), 2) << c.what;
        EXPECT_EQ(db.OpenUtilDataBase(), 0) << c.what;
        // Making a new database must refuse too, because it would overwrite the only list of the
        // existing volumes.
        EXPECT_EQ(db.MakeNewDataBase(), 0) << c.what;
        EXPECT_FALSE(db.IsOpen()) << c.what;
        EXPECT_EQ(Index(), c.bytes) << c.what << ": left as it was";
    }
}

TEST_F(RecordingDatabase, ADatabaseHeldByAnotherProgramIsRefused)
{
    {
        CMP4DB db;
        ASSERT_EQ(db.MakeNewDataBase(), 1);
        db.AddVolume('C', 1);
        db.CloseUtilDataBase(1);
    }
    const std::string before = Index();
    // The first object has closed the database by now, so the holder is the only one that has it
    // open and the refusals below come from it alone.
    testsupport::CHeldDatabase holder;
    ASSERT_TRUE(holder.Held()) << "the second process could not open the database";
    CMP4DB db;
    EXPECT_EQ(db.CheckDataBase(), 2);
    EXPECT_EQ(db.OpenUtilDataBase(), 0);
    EXPECT_EQ(db.MakeNewDataBase(), 0);
    EXPECT_EQ(Index(), before);
    holder.Release();
    // Once released, the same object finds the database usable again: a refusal leaves nothing
    // behind in it.
    EXPECT_EQ(db.CheckDataBase(), 0);
    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    EXPECT_EQ(db.GetVolumeCnt("C:\\"), 1u);
    db.CloseUtilDataBase(0);
}

TEST_F(RecordingDatabase, TheRecordersProgressComesFromTheInformationFile)
{
    CMP4DB db;
    ASSERT_EQ(db.MakeNewDataBase(), 1);
    for (unsigned long n = 1; n <= 5; ++n)
        db.AddVolume('C', n);
    db.CloseUtilDataBase(1);
    // Two 32-bit numbers, low byte first: 3 recorded and 4 next. The length of 8 is needed because
    // the text would otherwise end at its first zero byte.
    testsupport::WriteFile("drives/c/M4INFO.dat", std::string("\x03\0\0\0\x04\0\0\0", 8));
    ASSERT_EQ(db.OpenUtilDataBase(), 1);
    unsigned long v = 0, r = 0, n = 0;
    // The lower-case path must find M4INFO.dat, since Windows paths ignore case.
    db.GetVolumeInfomation(&v, &r, &n, "c:\\m4info.dat");
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(r, 3u);
    EXPECT_EQ(n, 4u);
    // Five bytes cannot hold both numbers, so the 3 and 4 read before must give way to 0 and 1.
    // The database stays open, which shows that the file is read again at each call.
    testsupport::WriteFile("drives/c/M4INFO.dat", "short");
    db.GetVolumeInfomation(&v, &r, &n, CMP4DB::kInfoFile);
    EXPECT_EQ(r, 0u) << "a damaged file counts as none";
    EXPECT_EQ(n, 1u);
    db.CloseUtilDataBase(0);
}

} // namespace
