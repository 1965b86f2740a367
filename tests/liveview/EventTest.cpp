/*
 * Checks how status and event codes turn into fixed-size journal records, and how the journal file
 * takes those records, rolls over to a backup and refuses to write. The record tests call Build
 * with a stub text source that answers with the text's number, so an expected string shows which
 * text was picked. The log tests work on real files under a fake clock and a faked amount of free
 * space. They follow one order: open the journal, append, let the size pass the limit, then look
 * at which files are left.
 */
#include "LiveFixtures.h"

#include "engine/EventLog.h"
#include "engine/EventRecord.h"

#include "FakeClock.h"
#include "Paths.h"
#include "System.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the text table: id 79 gives "T79", so the tests depend on which id is asked for
// and not on any wording.
std::string Text(int id)
{
    return "T" + std::to_string(id);
}

// High nibble first, in memory order, so little-endian fields read backwards: 106 stored in 32
// bits comes out as "6a000000".
std::string Hex(const std::uint8_t* p, std::size_t from, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = from; i < from + n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The weekday and the milliseconds stay 0, and the golden bytes of the time rely on that.
win::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s)
{
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(y);
    t.wMonth = static_cast<win::WORD>(mo);
    t.wDay = static_cast<win::WORD>(d);
    t.wHour = static_cast<win::WORD>(h);
    t.wMinute = static_cast<win::WORD>(mi);
    t.wSecond = static_cast<win::WORD>(s);
    return t;
}

} // namespace

TEST(EventRecordTest, GoldenBytesOfAStatusAndAnEventRecord)
{
    SiteProfile p;
    livetest::MakeMultiSite(p, 2);
    CopyField(p.sites[1].Address, "10.0.0.7");
    CRecordBuilder builder(Text);
    EventRecord r;
    const win::SYSTEMTIME t = At(2024, 3, 9, 14, 5, 6);
    // Site 1 with code 111 and no camera: the mask is 0 and the index -1, which must be stored as
    // ff ff ff ff.
    ASSERT_TRUE(builder.Build(&p, RECORD_TYPE_LIVE, 1, 111, 0, -1, 0, &t, r));
    EVENTRECORDBYTES b = EventRecordToBytes(r);
    EXPECT_EQ(Hex(b.data(), 0, 4), "53310000");                 // "S1"
    EXPECT_EQ(Hex(b.data(), 20, 9), "31302e302e302e3700");      // "10.0.0.7"
    EXPECT_EQ(Hex(b.data(), 52, 12), "00000000ffffffff6a000000"); // mask 0, index -1, kind 106
    // Eight 16-bit fields: e807 is 2024, then month 3, weekday 0, day 9, 14:05:06 and 0
    // milliseconds.
    EXPECT_EQ(Hex(b.data(), 64, 16), "e8070300000009000e00050006000000");
    EXPECT_EQ(Hex(b.data(), 80, 4), "00000000");
    EXPECT_EQ(Hex(b.data(), 84, 4), "6f707300");                 // "ops"
    EXPECT_EQ(Hex(b.data(), 104, 4), "54373900");                // "T79"
    // Everything behind the text must be zero, so no leftover memory gets into the file.
    for (std::size_t i = 108; i < EVENT_RECORD_SIZE; ++i)
        ASSERT_EQ(b[i], 0) << i;

    // Camera 3 goes in twice, as bit 3 of the mask (1 << 3 = 8) and as index 3. The same r is used
    // again, so traces of the first record would show here.
    ASSERT_TRUE(builder.Build(&p, RECORD_TYPE_EVENT, 0, 52, 1 << 3, 3, 0, &t, r));
    b = EventRecordToBytes(r);
    EXPECT_EQ(r.kind, EVENT_KIND_SWITCHED);
    EXPECT_STREQ(r.text, "T90") << "state 0";
    EXPECT_EQ(Hex(b.data(), 52, 12), "080000000300000065000000");
    const EventRecord back = EventRecordFromBytes(b.data());
    EXPECT_EQ(back.kind, 101);
    EXPECT_EQ(back.time.wSecond, 6);
    EXPECT_STREQ(back.siteName, "S0");
    FreeProfileSites(&p);
}

TEST(EventRecordTest, TextsByCodeAndType)
{
    SiteProfile p;
    livetest::MakeMultiSite(p, 1);
    struct Case {
        int type, code, state;
        bool made;
        int kind;
        const char* text;
    };
    // Live codes 110 to 114 map to text code - 32, so 110 gives T78, and the unlisted 999 falls
    // back to T83. Tools and sound records put their own text in front, T76 or T77. Codes 50 and
    // 51 make a record with an empty text, while live 0, tools 110 and event 53 make none.
    const Case cases[] = {
        {RECORD_TYPE_LIVE, 3, 0, true, 106, "T92"},      {RECORD_TYPE_LIVE, 61, 0, true, 106, "T85"},
        {RECORD_TYPE_LIVE, 110, 0, true, 106, "T78"},    {RECORD_TYPE_LIVE, 114, 0, true, 106, "T82"},
        {RECORD_TYPE_LIVE, 999, 0, true, 106, "T83"},    {RECORD_TYPE_LIVE, 0, 0, false, 0, ""},
        {RECORD_TYPE_TOOLS, 112, 0, true, 106, "T76 T80"}, {RECORD_TYPE_SOUND, 113, 0, true, 106, "T77 T81"},
        {RECORD_TYPE_SOUND, 999, 0, true, 106, "T77 T83"}, {RECORD_TYPE_TOOLS, 110, 0, false, 0, ""},
        {RECORD_TYPE_EVENT, 50, 0, true, 103, ""},       {RECORD_TYPE_EVENT, 51, 0, true, 102, ""},
        {RECORD_TYPE_EVENT, 52, 1, true, 101, "T89"},    {RECORD_TYPE_EVENT, 53, 0, false, 0, ""},
    };
    for (const Case& c : cases) {
        // A builder remembers the last status of a site and drops a repeat, so each case gets a
        // fresh one and cannot be silenced by the case before it.
        CRecordBuilder builder(Text);
        EventRecord r;
        EXPECT_EQ(builder.Build(&p, c.type, 0, c.code, 0, -1, c.state, nullptr, r), c.made)
            << c.type << "/" << c.code;
        if (c.made) {
            EXPECT_EQ(r.kind, c.kind) << c.type << "/" << c.code;
            EXPECT_STREQ(r.text, c.text) << c.type << "/" << c.code;
        }
    }
    CRecordBuilder builder(Text);
    EventRecord r;
    // The profile has one site, so index 1 is the first one past the end.
    EXPECT_FALSE(builder.Build(&p, RECORD_TYPE_LIVE, 1, 111, 0, -1, 0, nullptr, r)) << "site out of range";
    p.profileIndex = -1;
    EXPECT_FALSE(builder.Build(&p, RECORD_TYPE_LIVE, 0, 111, 0, -1, 0, nullptr, r)) << "command-line profile";
    EXPECT_FALSE(builder.Build(nullptr, RECORD_TYPE_LIVE, 0, 111, 0, -1, 0, nullptr, r));
    FreeProfileSites(&p);
}

TEST(EventRecordTest, ARepeatedStatusMakesOneRecord)
{
    SiteProfile p;
    livetest::MakeMultiSite(p, 2);
    struct Step {
        int site, code;
    };
    // Only a repeat of the site's latest status is dropped. In the last case 111, 3, 3, 111 gives
    // 3 records: the second 3 is dropped, but 111 counts again because 3 came between. Sites are
    // remembered apart from each other.
    const std::vector<std::pair<std::vector<Step>, int>> cases = {
        {{{0, 111}, {0, 111}}, 1},
        {{{0, 111}, {0, 110}, {0, 111}}, 3},
        {{{0, 111}, {1, 111}}, 2},
        {{{0, 111}, {0, 3}, {0, 3}, {0, 111}}, 3},
    };
    for (const auto& [steps, made] : cases) {
        CRecordBuilder builder(Text);
        int n = 0;
        for (const Step& s : steps) {
            EventRecord r;
            n += builder.Build(&p, RECORD_TYPE_LIVE, s.site, s.code, 0, -1, 0, nullptr, r) ? 1 : 0;
        }
        EXPECT_EQ(n, made);
    }
    FreeProfileSites(&p);
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pOld = win::SetClockForTesting(&m_clock);
        m_clock.Advance(std::chrono::seconds(1'700'000'000));
        fs::create_directories(win::NativePath("d:\\logs"));
        m_log.SetMode(1);
        // m_freeMB is read at each call, so a test can change the free space while the journal is
        // open.
        m_log.SetFreeSpaceFunction([this](const std::string&, std::uint64_t& bytes) {
            bytes = m_freeMB * 1048576ull;
            return true;
        });
    }
    // The clock is a member of the fixture, so the former one must be back before the fixture is
    // destroyed.
    void TearDown() override { win::SetClockForTesting(m_pOld); }

    std::string Native(const std::string& name) { return win::NativePath("d:\\logs\\" + name); }
    // Builds the time part of a backup name, such as "20240309 140506". It matches only while the
    // clock has not moved since the roll-over.
    std::string Stamp()
    {
        win::SYSTEMTIME t{};
        win::GetLocalTime(&t);
        char s[32];
        std::snprintf(s, sizeof s, "%04d%02d%02d %02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond);
        return s;
    }

    testsupport::CFakeClock m_clock;
    win::CClock* m_pOld = nullptr;
    CEventLog m_log;
    std::uint64_t m_freeMB = 5000;
};

TEST_F(EventLogTest, AFileOfExactlyTheLimitTakesOneMoreRecordThenRollsOver)
{
    ASSERT_EQ(m_log.Open("d:\\logs", JournalFileName("ab").c_str(), 1), 1);
    EXPECT_EQ(m_log.Open("d:\\logs", JournalFileName("ab").c_str(), 1), 0);
    fs::resize_file(Native("NET_ab.log"), 1048576); // sparse, exactly the limit
    // Backups of this journal and of others beside it.
    for (const char* name : {"NET_ab20200101 101010.bak", "NET_abc20200101 101010.bak", "NET_ab.bak",
                             "NET_ab20200101-101010.bak"})
        std::ofstream(Native(name)) << "x";

    EventRecord r;
    CopyField(r.text, "first");
    // The size is compared before writing and only a file above the limit rolls over, so at
    // exactly 1048576 bytes this record still goes into the old file.
    EXPECT_EQ(m_log.Append(r), 1);
    EXPECT_EQ(fs::file_size(Native("NET_ab.log")), 1048576u + EVENT_RECORD_SIZE);

    m_clock.Advance(std::chrono::seconds(3));
    CopyField(r.text, "second");
    // Now the file is one record over the limit: it becomes the backup, and this record is the
    // first of a new file.
    EXPECT_EQ(m_log.Append(r), 1);
    EXPECT_EQ(fs::file_size(Native("NET_ab.log")), EVENT_RECORD_SIZE);
    EXPECT_TRUE(fs::exists(Native("NET_ab" + Stamp() + ".bak")));
    // Only a name made of this journal's base, eight digits, a space and six digits counts as its
    // backup. The others differ by a longer base, a missing stamp, or a dash where the space
    // belongs.
    EXPECT_FALSE(fs::exists(Native("NET_ab20200101 101010.bak"))) << "the earlier backup goes";
    EXPECT_TRUE(fs::exists(Native("NET_abc20200101 101010.bak"))) << "another profile's backup stays";
    EXPECT_TRUE(fs::exists(Native("NET_ab.bak")));
    EXPECT_TRUE(fs::exists(Native("NET_ab20200101-101010.bak")));
    EXPECT_EQ(m_log.Close(), 1);
    EXPECT_EQ(m_log.Close(), 0);
}

TEST_F(EventLogTest, ADottedProfileNameKeepsItsBaseApart)
{
    std::ofstream(Native("NET_a20200101 101010.bak")) << "x";
    // The base has to be cut at the last dot, giving "NET_a.b". Cut at the first dot it would be
    // "NET_a", and the roll-over would remove the backup of profile a.
    ASSERT_EQ(m_log.Open("d:\\logs\\", JournalFileName("a.b").c_str(), 0), 1);
    EventRecord r;
    // With a limit of 0 the empty file is not yet over it, so the first record is written without
    // a roll-over.
    EXPECT_EQ(m_log.Append(r), 1);
    EXPECT_EQ(m_log.Append(r), 1) << "rolls over: longer than a limit of 0";
    EXPECT_TRUE(fs::exists(Native("NET_a20200101 101010.bak"))) << "profile a's backup stays";
    EXPECT_TRUE(fs::exists(Native("NET_a.b" + Stamp() + ".bak")));
}

TEST_F(EventLogTest, NothingIsWrittenWithoutFreeSpaceOrAnOpenFile)
{
    EventRecord r;
    EXPECT_EQ(m_log.Append(r), 0);
    ASSERT_EQ(m_log.Open("d:\\logs", "NET_x.log", 5), 1);
    // Exactly 100 MB free is still too little and 101 MB is enough; the refused record leaves no
    // bytes behind.
    m_freeMB = 100;
    EXPECT_EQ(m_log.Append(r), -2);
    m_freeMB = 101;
    EXPECT_EQ(m_log.Append(r), 1);
    EXPECT_EQ(fs::file_size(Native("NET_x.log")), EVENT_RECORD_SIZE);
    // The check for an open journal comes before the folder is tried, hence 0 here and -1 after
    // Close.
    EXPECT_EQ(m_log.Open("d:\\missing\\folder", "NET_y.log", 5), 0) << "already open";
    m_log.Close();
    EXPECT_EQ(m_log.Open("d:\\missing\\folder", "NET_y.log", 5), -1);
}

TEST(EventLogNameTest, ProfileNamesBecomeSafeFileNames)
{
    EXPECT_EQ(JournalFileName("Front desk"), "NET_Front desk.log");
    // Separators become underscores while dots stay, so the name cannot lead out of the journal
    // folder.
    EXPECT_EQ(JournalFileName("../../etc/x"), "NET_.._.._etc_x.log");
    EXPECT_EQ(JournalFileName("a\\b:c*d?e\"f<g>h|i\x01"), "NET_a_b_c_d_e_f_g_h_i_.log");
    // Bytes from 0x80 up are kept. Where char is signed they are negative, so a plain "less than
    // 32" test would take them for control characters.
    EXPECT_EQ(JournalFileName("caf\xC3\xA9"), "NET_caf\xC3\xA9.log");
}
