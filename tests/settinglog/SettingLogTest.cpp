/*
 * Pins down the 404-byte image of a log record and the journal in which CSettingLog stores such
 * records. A log gets its mode from Init, is opened with a path and a size limit in MB, then
 * written and closed; the tests compare the return codes and the bytes left on disk. Paths on
 * drive C land in drives/c below the test root. The fixture replaces the free-space question with
 * a fake, and the tests that roll the journal over fix the clock and the time zone so that the
 * backup's name is known.
 */
#include "settinglog/SettingLog.h"

#include "FakeClock.h"
#include "Paths.h"
#include "System.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMB = 1048576;

// Free space that a test decides, counting the questions asked.
struct FakeFreeSpace {
    // Far above the 100 MB at which writing stops, so tests that leave it alone can write.
    std::uint64_t bytes = 200000 * kMB;
    bool ok = true;
    std::string lastFolder;
    CSettingLog::FreeSpaceFunction Function()
    {
        // The lambda holds a pointer to this object, so a changed value counts from the next
        // question on, and the fake must outlive each log that uses it.
        return [this](const std::string& folder, std::uint64_t& free) {
            lastFolder = folder;
            free = bytes;
            return ok;
        };
    }
};

tagSETTINGLOG Entry(int item, const char* text)
{
    // Value initialisation zeroes the bytes that are not set here, which matters because tests
    // compare whole record images. snprintf cuts a text that is too long and keeps the terminator.
    tagSETTINGLOG record{};
    record.nItem = item;
    record.nKind = LOG_KIND_CAMERA;
    record.stTime = {2007, 1, 3, 3, 14, 25, 1, 500};
    std::snprintf(record.szText, sizeof(record.szText), "%s", text);
    return record;
}

std::string DriveC(const std::string& name)
{
    return "drives/c/" + name;
}

std::uint64_t SizeOf(const std::string& relative)
{
    // A missing file counts as 0 bytes, so a match with a size above 0 also proves that the file
    // exists.
    std::error_code ec;
    auto size = fs::file_size(fs::path(testsupport::Root()) / relative, ec);
    return ec ? 0 : size;
}

bool Exists(const std::string& relative)
{
    return fs::exists(fs::path(testsupport::Root()) / relative);
}

// A journal of a given length, without writing its bytes.
void MakeFileOfSize(const std::string& relative, std::uint64_t size)
{
    // truncate needs an existing file, so an empty one is written first; the added length reads as
    // zeros. A failed ASSERT leaves only this helper, not the calling test.
    testsupport::WriteFile(relative, "");
    ASSERT_EQ(::truncate((testsupport::Root() + "/" + relative).c_str(), static_cast<off_t>(size)), 0);
}

class SettingLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder stands for drive C and must be there before Open: a path on a drive without a
        // folder gives -1.
        fs::create_directories(fs::path(testsupport::Root()) / "drives/c");
        m_log.SetFreeSpaceFunction(m_free.Function());
    }

    // Declared before m_log, so it is destroyed after it and the function inside the log keeps a
    // valid pointer.
    FakeFreeSpace m_free;
    CSettingLog m_log;
};

// 14:25:01 on 3 January 2007, UTC.
std::chrono::system_clock::time_point RolloverTime()
{
    return std::chrono::sys_days{std::chrono::year{2007} / 1 / 3} + std::chrono::hours{14} +
           std::chrono::minutes{25} + std::chrono::seconds{1};
}

} // namespace

TEST(SettingLogRecordTest, GoldenBytes)
{
    tagSETTINGLOG r{};
    std::memcpy(r.szSite, "SITE", 4);
    std::memcpy(r.szAddress, "10.0.0.1", 8);
    // Four different bytes make the byte order visible: the image must hold 04 03 02 01, lowest
    // byte first.
    r.nMask = 0x01020304;
    r.nItem = 7;
    r.nKind = LOG_KIND_SENSOR;
    r.stTime = {0x07D7, 1, 3, 4, 14, 25, 1, 0x0203};
    std::memcpy(r.szProfile, "PROF", 4);
    r.nReserved = -2;
    std::memcpy(r.szText, "admin, O, ", 10);

    SETTINGLOGBYTES b = SettingLogToBytes(r);
    // Starts as zeros, so the unused tail of each text field is compared as well as the bytes set
    // below.
    std::vector<std::uint8_t> expected(SETTINGLOG_SIZE, 0);
    auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // The offsets follow from the field sizes: 20 for the site, 32 for the address, three 4-byte
    // numbers up to 64, eight 16-bit time values up to 80, 20 for the profile, 4 reserved and 300
    // for the text, 404 in all.
    put(0, {'S', 'I', 'T', 'E'});
    put(20, {'1', '0', '.', '0', '.', '0', '.', '1'});
    put(52, {0x04, 0x03, 0x02, 0x01});
    put(56, {7, 0, 0, 0});
    put(60, {205, 0, 0, 0});
    put(64, {0xD7, 0x07, 1, 0, 3, 0, 4, 0, 14, 0, 25, 0, 1, 0, 0x03, 0x02});
    put(80, {'P', 'R', 'O', 'F'});
    // -2 in two's complement, lowest byte first.
    put(100, {0xFE, 0xFF, 0xFF, 0xFF});
    put(104, {'a', 'd', 'm', 'i', 'n', ',', ' ', 'O', ',', ' '});
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), expected);

    tagSETTINGLOG back = SettingLogFromBytes(b.data());
    EXPECT_EQ(std::memcmp(&back, &r, sizeof(r)), 0);
}

TEST(SettingLogRecordTest, ReadingForcesTerminators)
{
    // No zero byte anywhere, so without a forced terminator strlen would run past each field. The
    // expected lengths are the field sizes less one: 19, 31, 19 and 299.
    std::vector<std::uint8_t> bytes(SETTINGLOG_SIZE, 'A');
    tagSETTINGLOG r = SettingLogFromBytes(bytes.data());
    EXPECT_EQ(std::strlen(r.szSite), 19u);
    EXPECT_EQ(std::strlen(r.szAddress), 31u);
    EXPECT_EQ(std::strlen(r.szProfile), 19u);
    EXPECT_EQ(std::strlen(r.szText), 299u);
}

TEST_F(SettingLogTest, FirstWriteAddsTheZeroHeader)
{
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    tagSETTINGLOG entry = Entry(3, "admin, O, X, ");
    EXPECT_EQ(m_log.Write(entry), 1);
    EXPECT_EQ(m_log.Close(), 1);
    // The log asks about the root of the drive, not about the folder or file of the journal.
    EXPECT_EQ(m_free.lastFolder, "c:\\");

    std::string bytes = testsupport::ReadFile(DriveC("SettingLog.dat"));
    // Two records of 404 bytes: the header, all zeros because Init was given none, and then the
    // entry.
    ASSERT_EQ(bytes.size(), 808u);
    EXPECT_EQ(bytes.substr(0, 404), std::string(404, '\0'));
    SETTINGLOGBYTES image = SettingLogToBytes(entry);
    EXPECT_EQ(bytes.substr(404), std::string(image.begin(), image.end()));

    // Reopened later, the journal grows by the entry alone.
    CSettingLog again;
    again.SetFreeSpaceFunction(m_free.Function());
    again.Init(CSettingLog::LOG_MODE_WRITE);
    // Spelled in another case, the path still finds the same file. As the journal already has
    // content no second header is written: 808 + 404 = 1212.
    ASSERT_EQ(again.Open("C:\\SETTINGLOG.DAT", 5), 1);
    EXPECT_EQ(again.Write(Entry(4, "second")), 1);
    again.Close();
    EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), 1212u);
}

TEST_F(SettingLogTest, HeaderGivenToInitAndASecondInitIsIgnored)
{
    tagSETTINGLOG header = Entry(99, "journal header");
    m_log.Init(CSettingLog::LOG_MODE_WRITE, &header);
    tagSETTINGLOG other = Entry(1, "other");
    // Both arguments differ from the first call, so a second Init that took effect would show in
    // the mode or in the header. In read mode the Open below would give -2, as the file does not
    // exist yet.
    m_log.Init(CSettingLog::LOG_MODE_READ, &other);
    ASSERT_EQ(m_log.Open("c:\\Journal.log", 5), 1);  // still the write mode
    ASSERT_EQ(m_log.Write(Entry(0, "x")), 1);
    m_log.Close();
    std::string bytes = testsupport::ReadFile(DriveC("Journal.log"));
    ASSERT_EQ(bytes.size(), 808u);
    SETTINGLOGBYTES image = SettingLogToBytes(header);
    EXPECT_EQ(bytes.substr(0, 404), std::string(image.begin(), image.end()));
}

TEST_F(SettingLogTest, OpenAndCloseResults)
{
    // Open gives 0 when the mode is missing or unknown or a journal is already open, -1 for a path
    // that cannot be used, -2 when a reader finds no file, and otherwise the mode: 1 for writing,
    // 2 for reading. Close returns the mode it ended, or 0 if nothing was open.
    CSettingLog uninitialised;
    EXPECT_EQ(uninitialised.Open("c:\\a.dat", 5), 0);
    EXPECT_EQ(uninitialised.Close(), 0);

    CSettingLog oddMode;
    oddMode.Init(3);
    EXPECT_EQ(oddMode.Open("c:\\a.dat", 5), 0);

    CSettingLog writer;
    writer.Init(CSettingLog::LOG_MODE_WRITE);
    EXPECT_EQ(writer.Open("q:\\nodrive\\a.dat", 5), -1);
    EXPECT_EQ(writer.Open(nullptr, 5), -1);
    // Three characters of "c:\" and 252 of the name make 255, which is refused.
    EXPECT_EQ(writer.Open(("c:\\" + std::string(252, 'n')).c_str(), 5), -1);  // 255 characters
    writer.SetFreeSpaceFunction(m_free.Function());
    // The same object opens normally after three refused paths, so a failed Open leaves it ready
    // for another try.
    EXPECT_EQ(writer.Open("c:\\a.dat", 5), 1);
    EXPECT_EQ(writer.Open("c:\\b.dat", 5), 0);
    EXPECT_EQ(writer.Write(Entry(0, "kept")), 1);  // a journal without records is not kept
    EXPECT_EQ(writer.Close(), 1);
    EXPECT_EQ(writer.Close(), 0);

    CSettingLog reader;
    reader.Init(CSettingLog::LOG_MODE_READ);
    EXPECT_EQ(reader.Open("c:\\missing.dat", 5), -2);
    // The file was written as a.dat; the reader finds it under a name in capitals.
    EXPECT_EQ(reader.Open("c:\\A.DAT", 5), 2);
    EXPECT_EQ(reader.Close(), 2);
}

TEST_F(SettingLogTest, NothingIsWrittenAtOrBelow100MBFree)
{
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    ASSERT_EQ(m_log.Write(Entry(0, "first")), 1);

    struct Case {
        std::uint64_t bytes;
        bool ok;
        int mb;
        int result;
    };
    // Free space is rounded to the nearest MB before the comparison, and a write needs more than
    // 100. Half a MB is 524288 bytes: 100 MB plus 524287 rounds down and is refused, one byte more
    // gives 101 and is accepted.
    const Case cases[] = {
        {100 * kMB, true, 100, -2},
        {100 * kMB + kMB / 2 - 1, true, 100, -2},  // rounds down to 100
        {100 * kMB + kMB / 2, true, 101, 1},       // rounds up to 101
        {101 * kMB, true, 101, 1},
        {0, true, 0, -2},
        {500 * kMB, false, 0, -2},                 // the drive cannot be asked
    };
    // The header and the first entry. Two of the cases add 404 each, ending at 1616; the refused
    // ones add nothing and leave the journal open for the next write.
    std::uint64_t expected = 808;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        m_free.bytes = c.bytes;
        m_free.ok = c.ok;
        EXPECT_EQ(m_log.GetFreeDiskMB(), c.mb);
        EXPECT_EQ(m_log.Write(Entry(1, "entry")), c.result);
        if (c.result == 1)
            expected += 404;
        EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), expected);
    }
}

// A journal opened on a full drive takes no record: closing it leaves no
// empty file behind, as readers would take one for a journal that lost its
// records. A journal that was there before stays, even empty.
TEST_F(SettingLogTest, AJournalThatGotNoRecordIsNotLeftEmpty)
{
    // 12 KB rounds to 0 MB. Open still succeeds, because the free space is judged on writing.
    m_free.bytes = 12 * 1024;
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        if (existed)
            testsupport::WriteFile(DriveC("SettingLog.dat"), "");
        CSettingLog log;
        log.SetFreeSpaceFunction(m_free.Function());
        log.Init(CSettingLog::LOG_MODE_WRITE);
        ASSERT_EQ(log.Open("c:\\SettingLog.dat", 5), 1);
        EXPECT_EQ(log.Write(Entry(0, "first")), -2);
        EXPECT_EQ(log.Close(), 1);
        EXPECT_EQ(Exists(DriveC("SettingLog.dat")), existed);
    }
    // One that got its record stays.
    fs::remove(fs::path(testsupport::Root()) / DriveC("SettingLog.dat"));
    // The leftover file of the second round is gone by now, so this journal is new again and gets
    // a header: 404 + 404 = 808.
    m_free.bytes = 200000 * kMB;
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    EXPECT_EQ(m_log.Write(Entry(0, "first")), 1);
    m_log.Close();
    EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), 808u);
}

TEST_F(SettingLogTest, WriteWhenNotOpenReturnsZero)
{
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    EXPECT_EQ(m_log.Write(Entry(0, "x")), 0);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    m_log.Close();
    EXPECT_EQ(m_log.Write(Entry(0, "x")), 0);
}

TEST_F(SettingLogTest, RolloverRenamesToADatedBackupAndStartsWithoutHeader)
{
    // The clock must outlive the object that installs it, which the order of declaration ensures.
    // With TZ at UTC0 the fixed time gives the stamp "20070103 142501".
    testsupport::CFakeClock clock(RolloverTime());
    testsupport::CScopedClock useClock(clock);
    testsupport::ScopedEnv tz("TZ", "UTC0");

    // One byte above the limit of 5 MB given to Open, the smallest length that rolls over.
    MakeFileOfSize(DriveC("SettingLog.dat"), 5 * kMB + 1);
    // The next four files probe which ones a roll-over deletes: those whose name begins with the
    // journal's base and ends in .bak, in either case. Another base or another extension is left
    // alone.
    testsupport::WriteFile(DriveC("SettingLog20060101 000000.bak"), "old");
    testsupport::WriteFile(DriveC("settinglog-older.BAK"), "older");
    testsupport::WriteFile(DriveC("Other.bak"), "keep");
    testsupport::WriteFile(DriveC("SettingLog.txt"), "keep");

    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    tagSETTINGLOG entry = Entry(2, "after roll-over");
    EXPECT_EQ(m_log.Write(entry), 1);
    m_log.Close();

    EXPECT_EQ(SizeOf(DriveC("SettingLog20070103 142501.bak")), 5 * kMB + 1);
    EXPECT_FALSE(Exists(DriveC("SettingLog20060101 000000.bak")));
    EXPECT_FALSE(Exists(DriveC("settinglog-older.BAK")));
    EXPECT_TRUE(Exists(DriveC("Other.bak")));
    EXPECT_TRUE(Exists(DriveC("SettingLog.txt")));
    std::string bytes = testsupport::ReadFile(DriveC("SettingLog.dat"));
    SETTINGLOGBYTES image = SettingLogToBytes(entry);
    // The new journal holds the entry alone, 404 bytes, unlike a journal that is created fresh.
    EXPECT_EQ(bytes, std::string(image.begin(), image.end()));
}

TEST_F(SettingLogTest, ExactlyAtTheLimitDoesNotRollOver)
{
    MakeFileOfSize(DriveC("SettingLog.dat"), 5 * kMB);
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    EXPECT_EQ(m_log.Write(Entry(0, "x")), 1);
    // Checked before the log is closed, so the entry has already reached the file when Write
    // returns. The file was not empty, so no header was added.
    EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), 5 * kMB + 404);
}

TEST_F(SettingLogTest, ANameWithoutExtensionIsItsOwnBackupBase)
{
    testsupport::CFakeClock clock(RolloverTime());
    testsupport::CScopedClock useClock(clock);
    testsupport::ScopedEnv tz("TZ", "UTC0");

    fs::create_directories(fs::path(testsupport::Root()) / "drives/c/logs");
    MakeFileOfSize(DriveC("logs/journal"), kMB + 1);
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\logs\\journal", 1), 1);
    EXPECT_EQ(m_log.Write(Entry(0, "x")), 1);
    EXPECT_EQ(SizeOf(DriveC("logs/journal20070103 142501.bak")), kMB + 1);
    EXPECT_EQ(SizeOf(DriveC("logs/journal")), 404u);

    // A base is cut at the first dot: "net.2007.log" backs up as "net<stamp>.bak".
    CSettingLog dotted;
    dotted.SetFreeSpaceFunction(m_free.Function());
    dotted.Init(CSettingLog::LOG_MODE_WRITE);
    MakeFileOfSize(DriveC("logs/net.2007.log"), kMB + 1);
    ASSERT_EQ(dotted.Open("c:\\logs\\net.2007.log", 1), 1);
    EXPECT_EQ(dotted.Write(Entry(0, "x")), 1);
    EXPECT_TRUE(Exists(DriveC("logs/net20070103 142501.bak")));
}

TEST_F(SettingLogTest, AFailedRenameDropsTheEntryAndLeavesTheJournalClosed)
{
    testsupport::CFakeClock clock(RolloverTime());
    testsupport::CScopedClock useClock(clock);
    testsupport::ScopedEnv tz("TZ", "UTC0");

    MakeFileOfSize(DriveC("SettingLog.dat"), 5 * kMB + 1);
    // A folder of the backup's name survives the deletion of older backups.
    fs::create_directories(fs::path(testsupport::Root()) / DriveC("SettingLog20070103 142501.bak"));
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    // -1 reports the failed rename. The old journal keeps its length and nothing is reopened,
    // which is why the next Write and the Close both give 0.
    EXPECT_EQ(m_log.Write(Entry(0, "x")), -1);
    EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), 5 * kMB + 1);
    EXPECT_EQ(m_log.Write(Entry(0, "x")), 0);
    EXPECT_EQ(m_log.Close(), 0);
}

TEST_F(SettingLogTest, AFailedWriteIsReportedAndLeavesNoPartRecord)
{
    // A device that takes no bytes at all: every write fails with "disk full".
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    // The fake reports plenty of space, so the free-space check passes and the failure comes from
    // the write itself: -3 rather than -2.
    ASSERT_EQ(m_log.Open("/dev/full", 5), 1);
    EXPECT_EQ(m_log.Write(Entry(0, "x")), -3);
}

TEST_F(SettingLogTest, FourThreadsWriteWholeRecords)
{
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 5), 1);
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                char text[300];
                // Each thread fills its text with its own letter, so a record mixed from two
                // threads cannot match the expected text.
                std::snprintf(text, sizeof(text), "thread %d entry %d %s", t, i, std::string(200, char('a' + t)).c_str());
                // A failed ASSERT ends only this thread's function; the main thread still joins
                // it.
                ASSERT_EQ(m_log.Write(Entry(t, text)), 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    m_log.Close();

    std::string bytes = testsupport::ReadFile(DriveC("SettingLog.dat"));
    // One header and 600 entries: 601 * 404 = 242804 bytes.
    ASSERT_EQ(bytes.size(), SETTINGLOG_SIZE * (1 + kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (std::size_t at = SETTINGLOG_SIZE; at < bytes.size(); at += SETTINGLOG_SIZE) {
        tagSETTINGLOG r = SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
        // The item number is used as an index into next, so it has to be checked first.
        ASSERT_GE(r.nItem, 0);
        ASSERT_LT(r.nItem, kThreads);
        char expected[300];
        std::snprintf(expected, sizeof(expected), "thread %d entry %d %s", r.nItem, next[r.nItem],
                      std::string(200, char('a' + r.nItem)).c_str());
        ASSERT_STREQ(r.szText, expected);  // whole, and in each thread's order
        ++next[r.nItem];
    }
}

TEST_F(SettingLogTest, FourThreadsRollingOverOnEveryWrite)
{
    testsupport::CFakeClock clock(RolloverTime());
    testsupport::CScopedClock useClock(clock);
    testsupport::ScopedEnv tz("TZ", "UTC0");

    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    // The first write still makes a header and an entry; each later one finds a length above 0 and
    // rolls over. As the clock stands still, the backups all get the same name, and the old one
    // must be deleted before the rename.
    ASSERT_EQ(m_log.Open("c:\\SettingLog.dat", 0), 1);  // a limit of 0 MB: any length is too long
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(m_log.Write(Entry(t, "x")), 1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    m_log.Close();

    // The last of the 80 writes starts a journal without a header, and the backup holds the entry
    // of the write before it, so both are 404 bytes.
    EXPECT_EQ(SizeOf(DriveC("SettingLog.dat")), 404u);
    EXPECT_EQ(SizeOf(DriveC("SettingLog20070103 142501.bak")), 404u);
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(testsupport::Root()) / "drives/c"))
        backups += entry.path().extension() == ".bak";
    EXPECT_EQ(backups, 1);
}
