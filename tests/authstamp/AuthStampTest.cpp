/*
 * Tests the stamp trailer put behind a still or a clip, both through the append calls and through
 * the helpers for masking, check sums and the record image. Most tests write a file under a
 * temporary root, stamp it, read it back as bytes and parse the record that starts six bytes into
 * the trailer. The fixture replaces the clock, and KnownDraws replaces the random source where
 * exact keys matter. Tests that check the identity texts write them to the registry first, because
 * the stamp reads them from there.
 */
#include "stamp/AuthStamp.h"

#include "FakeClock.h"
#include "Paths.h"
#include "Registry.h"
#include "System.h"
#include "TempRoot.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <tuple>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace win;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A still as the JPEG writer leaves it: start marker, some body, end marker.
Bytes MakeStill(std::size_t bodySize = 3000)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    // The mask 0x7F keeps each body byte below 0x80, so the end marker occurs only at the end. The
    // result is bodySize + 6 bytes long, which is why MakeStill(50) puts the trailer at offset 56.
    for (std::size_t i = 0; i < bodySize; ++i)
        b.push_back(static_cast<std::uint8_t>((i * 31 + 7) & 0x7F));
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

std::string PathOf(const std::string& name)
{
    return testsupport::Root() + "/" + name;
}

void Save(const std::string& name, const Bytes& b)
{
    // The stream is a temporary, so the file is closed when the statement ends. Opening it
    // truncates, which lets loops reuse one name.
    std::ofstream(PathOf(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                        static_cast<std::streamsize>(b.size()));
}

Bytes Load(const std::string& name)
{
    std::ifstream in(PathOf(name), std::ios::binary);
    // A file that cannot be opened gives an empty vector, so check the size before indexing into
    // the result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetIdentity(const char* product, const char* organization, const char* owner)
{
    HKEY key = 0;
    // RegCreateKeyExA opens the key if it already exists. A failed ASSERT leaves only this helper,
    // and the calling test runs on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A null value writes nothing. The size of a REG_SZ value includes the closing zero, hence the
    // + 1.
    auto set = [&](const char* name, const char* value) {
        if (value)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
    };
    set("ProductId", product);
    set("RegisteredOrganization", organization);
    set("RegisteredOwner", owner);
    RegCloseKey(key);
}

// Fixes the time every stamp reads (local time as this process sees it).
class AuthStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier clock is kept so that TearDown can put it back before m_clock is destroyed.
        m_pOld = SetClockForTesting(&m_clock);
        m_clock.Advance(std::chrono::seconds(1'700'000'123));
    }
    void TearDown() override { SetClockForTesting(m_pOld); }

    testsupport::CFakeClock m_clock;
    CClock* m_pOld = nullptr;
};

tagAUTH_STAMP TrailerAt(const Bytes& file, std::size_t at)
{
    // The offset 6 skips the two 'X' bytes and the four check bytes. Nothing is range-checked, so
    // a whole trailer must follow at.
    return authstamp::Parse(file.data() + at + 6);
}

} // namespace

TEST_F(AuthStampTest, StillGrowsByTheTrailerRightBehindItsEndMarker)
{
    SetIdentity("55274-OEM-0011903-00102", "Acme Security", "Front desk");
    const Bytes still = MakeStill();
    Save("a.jpg", still);
    EXPECT_EQ(AppendImageStamp(PathOf("a.jpg").c_str(), 5, "", "2007,10,11,6,50,36", ""), 1);

    const Bytes after = Load("a.jpg");
    // An ASSERT, because the lines below index into the trailer and would read past a shorter
    // file.
    ASSERT_EQ(after.size(), still.size() + AUTH_TRAILER_SIZE);
    EXPECT_TRUE(std::equal(still.begin(), still.end(), after.begin()));
    EXPECT_EQ(after[still.size()], 'X');
    EXPECT_EQ(after[still.size() + 1], 'X');

    const tagAUTH_STAMP masked = TrailerAt(after, still.size());
    // Key 0 would add nothing to the numbers, so the key has to lie between 1 and 9 for the
    // masking to show.
    ASSERT_GE(masked.key, 1);
    ASSERT_LE(masked.key, 9);
    EXPECT_NE(masked.contentYear, 2007) << "numbers are stored masked";

    const tagAUTH_STAMP plain = authstamp::Unmask(masked);
    SYSTEMTIME now{};
    // Nothing advances the clock between the stamp and this call, so even the seconds can be
    // compared exactly.
    GetLocalTime(&now);
    EXPECT_EQ(plain.saveYear, now.wYear);
    EXPECT_EQ(plain.saveMonth, now.wMonth);
    EXPECT_EQ(plain.saveDay, now.wDay);
    EXPECT_EQ(plain.saveHour, now.wHour);
    EXPECT_EQ(plain.saveMinute, now.wMinute);
    EXPECT_EQ(plain.saveSecond, now.wSecond);
    EXPECT_EQ(plain.contentYear, 2007);
    EXPECT_EQ(plain.contentMonth, 10);
    EXPECT_EQ(plain.contentDay, 11);
    EXPECT_EQ(plain.contentHour, 6);
    EXPECT_EQ(plain.contentMinute, 50);
    EXPECT_EQ(plain.contentSecond, 36);
    EXPECT_EQ(plain.camera, 5);
    EXPECT_STREQ(plain.productId, "55274-OEM-0011903-00102");
    EXPECT_STREQ(plain.organization, "Acme Security");
    EXPECT_STREQ(plain.owner, "Front desk");

    // Empty texts are all zero; the three reserved bytes too.
    const std::uint8_t* rec = after.data() + still.size() + 6;
    // The short text takes bytes 56 to 65 and the long text 66 to 320; both were passed in empty.
    for (std::size_t i = 56; i < 321; ++i)
        ASSERT_EQ(rec[i], 0) << "text byte " << i;
    for (std::size_t i = 441; i < 444; ++i)
        EXPECT_EQ(rec[i], 0);

    // The check bytes are what an examiner recomputes from the picture.
    const std::uint8_t* check = after.data() + still.size() + 2;
    // The first two check bytes choose an interval from each table, and the other two hold the
    // sums made with them.
    ASSERT_LT(check[0], 20);
    ASSERT_LT(check[1], 20);
    std::uint8_t s1 = 0, s2 = 0;
    // The sums may run over the stamped file, because sampling ends at the first end marker and
    // never reaches the trailer.
    ComputeStampSums(after.data(), after.size(), check[0], check[1], s1, s2);
    EXPECT_EQ(check[2], s1);
    EXPECT_EQ(check[3], s2);
}

TEST_F(AuthStampTest, StampingAStillTwiceLeavesItUnchangedButAClipGetsASecondTrailer)
{
    Save("a.jpg", MakeStill());
    AppendImageStamp(PathOf("a.jpg").c_str(), 1, "", "2020,1,2,3,4,5", "");
    const Bytes once = Load("a.jpg");
    // With a later time, another camera and another content time, a second stamp could not come
    // out identical by chance, so equal bytes mean nothing was written.
    m_clock.Advance(std::chrono::seconds(7));
    AppendImageStamp(PathOf("a.jpg").c_str(), 2, "", "2021,1,2,3,4,5", "");
    EXPECT_EQ(Load("a.jpg"), once);

    const Bytes clip(1000, 0x41);
    Save("c.avi", clip);
    // A clip has no marker to look behind: each call appends at the end of the file, so the
    // trailers start at 1000 and at 1000 + AUTH_TRAILER_SIZE.
    AppendClipStamp(PathOf("c.avi").c_str(), 3, "", "2020,1,2,3,4,5", "");
    AppendClipStamp(PathOf("c.avi").c_str(), 3, "", "2020,1,2,3,4,5", "");
    const Bytes twice = Load("c.avi");
    ASSERT_EQ(twice.size(), clip.size() + 2 * AUTH_TRAILER_SIZE);
    for (std::size_t at : {clip.size(), clip.size() + AUTH_TRAILER_SIZE}) {
        EXPECT_EQ(twice[at], 'X');
        EXPECT_EQ(twice[at + 1], 'X');
        for (int i = 2; i < 6; ++i)
            EXPECT_EQ(twice[at + i], 0) << "a clip has no check bytes";
        EXPECT_EQ(authstamp::Unmask(TrailerAt(twice, at)).camera, 3);
    }
}

TEST_F(AuthStampTest, BytesBehindTheEndMarkerAreWrittenOverUnlessTheyStartWithX)
{
    // tail counts the bytes behind the end marker, first is the value of the first one, and
    // stamped tells whether a trailer is expected.
    struct Case {
        std::size_t tail;
        std::uint8_t first;
        bool stamped;
    };
    const Case cases[] = {
        {9, 'Y', true},    // more than 8 bytes, not 'X': written over
        {9, 'X', false},   // 9 bytes starting with 'X': an earlier trailer
        {8, 'X', true},    // 8 are too few to be one
        {600, 'Y', true},  // longer tail: its end stays
        {600, 'X', false}, // an earlier trailer
        {0, 0, true},
    };
    for (const Case& c : cases) {
        Bytes still = MakeStill(100);
        const std::size_t end = still.size();
        // The filler bytes are the digits 0x30 to 0x39, so they cannot form a later end marker.
        for (std::size_t i = 0; i < c.tail; ++i)
            still.push_back(i == 0 ? c.first : static_cast<std::uint8_t>(0x30 + i % 10));
        Save("t.jpg", still);
        AppendImageStamp(PathOf("t.jpg").c_str(), 1, "", "", "");
        const Bytes after = Load("t.jpg");
        SCOPED_TRACE(testing::Message() << "tail " << c.tail << " first " << c.first);
        if (!c.stamped) {
            EXPECT_EQ(after, still);
            continue;
        }
        // Short tails are covered and the file grows to end + AUTH_TRAILER_SIZE; the 600-byte tail
        // is longer than the trailer, so the size stays. For the 8-byte tail starting with 'X'
        // this check is the real proof of a stamp, since the 'X' was there before.
        ASSERT_EQ(after.size(), std::max(still.size(), end + AUTH_TRAILER_SIZE));
        EXPECT_EQ(after[end], 'X');
        EXPECT_EQ(after[end + 1], 'X');
        if (still.size() > end + AUTH_TRAILER_SIZE) {
            EXPECT_TRUE(std::equal(still.begin() + static_cast<long>(end + AUTH_TRAILER_SIZE), still.end(),
                                   after.begin() + static_cast<long>(end + AUTH_TRAILER_SIZE)));
        }
    }
}

TEST_F(AuthStampTest, ContentTimeTextsAndZeroNumbers)
{
    struct Case {
        const char* time;
        int fields[6];
    };
    // Values absent from the text count as 0, so a date alone leaves hour, minute and second at 0.
    const Case cases[] = {
        {"2007,10,11,6,50,36", {2007, 10, 11, 6, 50, 36}},
        {"2007,10,11", {2007, 10, 11, 0, 0, 0}},
        {"2007,10,11,6,50,0", {2007, 10, 11, 6, 50, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Save("s.jpg", MakeStill(50));
        AppendImageStamp(PathOf("s.jpg").c_str(), 0, "", c.time, "");
        const Bytes after = Load("s.jpg");
        // MakeStill(50) is 4 + 50 + 2 = 56 bytes long, so the trailer begins at 56.
        const tagAUTH_STAMP masked = TrailerAt(after, 56);
        const tagAUTH_STAMP plain = authstamp::Unmask(masked);
        const std::int32_t got[6] = {plain.contentYear, plain.contentMonth, plain.contentDay,
                                     plain.contentHour, plain.contentMinute, plain.contentSecond};
        const std::int32_t raw[6] = {masked.contentYear, masked.contentMonth, masked.contentDay,
                                     masked.contentHour, masked.contentMinute, masked.contentSecond};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(got[i], c.fields[i]) << c.time << " field " << i;
            // Zero is stored without the key's offset, so an absent value reads as 0 under each
            // key.
            if (c.fields[i] == 0) {
                EXPECT_EQ(raw[i], 0) << "a zero stays unmasked: " << c.time << " field " << i;
            }
        }
        EXPECT_EQ(masked.camera, 0);
    }
}

TEST_F(AuthStampTest, TextsAreCutToTheirFieldsAndMasked)
{
    Save("s.jpg", MakeStill(50));
    const std::string longText(300, 'L');
    // Sixteen letters go into a field of 10 and 300 into one of 255, and the negative camera
    // number must survive the offset being added and taken off.
    AppendImageStamp(PathOf("s.jpg").c_str(), -2, "ABCDEFGHIJKLMNOP", "", longText.c_str());
    const Bytes after = Load("s.jpg");
    const tagAUTH_STAMP masked = TrailerAt(after, 56);
    EXPECT_NE(masked.shortText[0], 'A');
    const tagAUTH_STAMP plain = authstamp::Unmask(masked);
    // A full field has no closing zero, so the length is given instead of relying on a terminator.
    EXPECT_EQ(std::string(plain.shortText, 10), "ABCDEFGHIJ");
    EXPECT_EQ(std::string(plain.longText, 255), std::string(255, 'L'));
    EXPECT_EQ(plain.camera, -2);
}

TEST_F(AuthStampTest, MissingIdentityValuesEndTheReadingButTheTrailerIsWritten)
{
    SetIdentity("PID-1", nullptr, "Owner");
    tagAUTH_STAMP s;
    // The texts are read in the order product, organization, owner. The absent organization ends
    // the reading, so the owner stays empty although it is set.
    EXPECT_EQ(FillAuthStamp(&s), 0);
    const tagAUTH_STAMP plain = authstamp::Unmask(s);
    EXPECT_STREQ(plain.productId, "PID-1");
    EXPECT_STREQ(plain.organization, "");
    EXPECT_STREQ(plain.owner, "") << "reading stops at the first missing value";

    Save("s.jpg", MakeStill(50));
    AppendImageStamp(PathOf("s.jpg").c_str(), 1, "", "", "");
    EXPECT_EQ(Load("s.jpg").size(), MakeStill(50).size() + AUTH_TRAILER_SIZE);

    // A value longer than its 40-byte field ends the reading the same way.
    SetIdentity(std::string(45, 'P').c_str(), "Org", "Owner");
    tagAUTH_STAMP t;
    EXPECT_EQ(FillAuthStamp(&t), 0);
    // The 45-character product id does not fit, so the organization is not reached although it is
    // set.
    EXPECT_STREQ(authstamp::Unmask(t).organization, "");

    SetIdentity("PID-1", "Org", "Owner");
    tagAUTH_STAMP u;
    EXPECT_EQ(FillAuthStamp(&u), 1);
}

TEST_F(AuthStampTest, AFileThatCannotBeOpenedIsNotCreated)
{
    // The result is 1 even though no file was stamped, so it does not tell a caller whether a
    // trailer was written.
    EXPECT_EQ(AppendImageStamp(PathOf("missing.jpg").c_str(), 1, "", "", ""), 1);
    EXPECT_EQ(AppendClipStamp(PathOf("missing.avi").c_str(), 1, "", "", ""), 1);
    // An input stream does not create a file, so this probe cannot disturb what it checks.
    EXPECT_FALSE(std::ifstream(PathOf("missing.jpg")).good());
    EXPECT_FALSE(std::ifstream(PathOf("missing.avi")).good());

    // Without an end marker there is no place behind it to write to.
    const Bytes noMarker(700, 0x55);
    Save("n.jpg", noMarker);
    AppendImageStamp(PathOf("n.jpg").c_str(), 1, "", "", "");
    EXPECT_EQ(Load("n.jpg"), noMarker);
}

TEST(AuthStampRulesTest, MaskingOfNumbersAndTexts)
{
    for (int key = 1; key <= 9; ++key) {
        EXPECT_NE(authstamp::TextMask(key), 0) << key;
        EXPECT_EQ(OffsetStampValue(key, STAMP_VALUE_YEAR, 0), 0);
        EXPECT_EQ(OffsetStampValue(key, STAMP_VALUE_COMMON, 0), 0);
        // With key 7 the year 2007 becomes 9007 and a common value of 12 becomes 712, following
        // the offsets of 1000 and 100 per key seen in the known-draws test.
        EXPECT_EQ(OffsetStampValue(key, STAMP_VALUE_YEAR, 2007), 2007 + key * authstamp::YEAR_MULTIPLIER);
        EXPECT_EQ(OffsetStampValue(key, STAMP_VALUE_COMMON, 12), 12 + key * authstamp::COMMON_MULTIPLIER);
    }
    // The destination starts with letters so that a skipped byte can be told from one that was set
    // to zero.
    char dst[4] = {'a', 'b', 'c', 'd'};
    const char src[4] = {'X', 0, 'Y', 0};
    int n = 0;
    ScrambleStampText(4, src, 4, dst, &n);
    // The count covers all four source bytes, including the two zeros that were skipped.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(static_cast<std::uint8_t>(dst[0]), 'X' ^ authstamp::TextMask(4));
    EXPECT_EQ(dst[1], 'b') << "a zero source byte leaves the destination alone";
    EXPECT_EQ(static_cast<std::uint8_t>(dst[2]), 'Y' ^ authstamp::TextMask(4));
    EXPECT_EQ(dst[3], 'd');
}

TEST(AuthStampRulesTest, EndMarkerAndCheckSums)
{
    const Bytes none = {1, 2, 3, 0xFF};
    // "Not found" is reported as the size. The 0xFF in last place has no 0xD9 behind it and does
    // not count.
    EXPECT_EQ(FindJpegEnd(none.data(), none.size()), none.size());
    const Bytes two = {0xFF, 0xD9, 5, 0xFF, 0xD9, 7};
    // The result is where the pair begins: index 3, not the earlier pair at 0 and not the byte
    // behind the marker.
    EXPECT_EQ(FindJpegEnd(two.data(), two.size()), 3u) << "the last pair";

    // Sampling every position with the smallest intervals of index 0: the
    // sums stop at the first end marker; 200 + 100 wraps to 44 first, and a
    // sum of 255 becomes 0.
    const std::uint16_t t1 = authstamp::CHECK_INTERVALS_1[0];
    Bytes data(static_cast<std::size_t>(t1) * 3, 0);
    data[0] = 200;
    data[t1] = 100;
    // The marker sits exactly on the third sampling position. If its 0xFF were added, 44 would
    // turn into 43, so the check also proves that sampling ends before the marker.
    data[2 * t1] = 0xFF;
    data[2 * t1 + 1] = 0xD9;
    data.push_back(0);
    std::uint8_t s1 = 0, s2 = 0;
    ComputeStampSums(data.data(), data.size(), 0, 0, s1, s2);
    EXPECT_EQ(s1, 44);
    EXPECT_EQ(s2, 200) << "only position 0 lies before the marker on the second table's interval";

    // One byte without a marker: position 0 is the only sample on both intervals, and the data's
    // end stops the sampling.
    const Bytes full = {255};
    ComputeStampSums(full.data(), full.size(), 3, 4, s1, s2);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    // An interval of 0 would keep the sampling at one position for good.
    for (auto t : authstamp::CHECK_INTERVALS_1)
        EXPECT_GT(t, 0);
    for (auto t : authstamp::CHECK_INTERVALS_2)
        EXPECT_GT(t, 0);
}

TEST(AuthStampRulesTest, RecordImageIsFieldByFieldLittleEndian)
{
    tagAUTH_STAMP s;
    s.key = 3;
    // Four different bytes, so a swapped order would show. The key fills bytes 0 to 3 and the save
    // year 4 to 7, lowest byte first.
    s.saveYear = 0x01020304;
    s.camera = -1;
    s.shortText[0] = 'S';
    // Setting the last character of one field and the first of the next pins the borders: 66 + 254
    // is 320, directly before the product id at 321.
    s.longText[254] = 'L';
    s.productId[0] = 'P';
    s.organization[39] = 'O';
    s.owner[0] = 'W';
    std::uint8_t image[AUTH_STAMP_SIZE];
    authstamp::Serialize(s, image);
    EXPECT_EQ(image[0], 3);
    EXPECT_EQ(image[4], 0x04);
    EXPECT_EQ(image[7], 0x01);
    // Thirteen 4-byte numbers come before the camera, the key and two times of six values each,
    // which puts it at 52. A value of -1 fills its bytes with 0xFF.
    EXPECT_EQ(image[52], 0xFF);
    EXPECT_EQ(image[55], 0xFF);
    EXPECT_EQ(image[56], 'S');
    EXPECT_EQ(image[66 + 254], 'L');
    EXPECT_EQ(image[321], 'P');
    EXPECT_EQ(image[361 + 39], 'O');
    EXPECT_EQ(image[401], 'W');
    EXPECT_EQ(image[441] | image[442] | image[443], 0);
    const tagAUTH_STAMP back = authstamp::Parse(image);
    EXPECT_EQ(back.saveYear, s.saveYear);
    EXPECT_EQ(back.camera, -1);
    EXPECT_EQ(back.organization[39], 'O');
}

namespace {

// Known draws in the order a still's stamp takes them: the two check
// indexes, then the key.
class KnownDraws {
public:
    explicit KnownDraws(std::vector<int> draws)
    {
        // The list and the position are shared pointers because the function outlives this
        // constructor and its copies must advance one common position.
        auto shared = std::make_shared<std::vector<int>>(std::move(draws));
        auto next = std::make_shared<std::size_t>(0);
        // The draws repeat from the start when they run out. The list must not be empty, since its
        // size is the divisor.
        authstamp::SetStampRandomForTesting([shared, next] { return (*shared)[(*next)++ % shared->size()]; });
    }
    // Stamps made after this no longer see the known draws, so the object has to live until the
    // append call returns.
    ~KnownDraws() { authstamp::SetStampRandomForTesting({}); }
};

std::int32_t Le32(const Bytes& b, std::size_t at)
{
    // The top byte is made unsigned first, because a value of 0x80 or more shifted by 24 does not
    // fit a signed int.
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

} // namespace

TEST_F(AuthStampTest, StillTrailerBytesWithKnownDraws)
{
    // Body bytes 1..28, then the end marker: s1 samples every 11th byte
    // (index 3 of the first table) = 1 + 12 + 23, s2 every 103rd = 1.
    Bytes still;
    for (int i = 1; i <= 28; ++i)
        still.push_back(static_cast<std::uint8_t>(i));
    still.push_back(0xFF);
    still.push_back(0xD9);
    Save("known.jpg", still);
    SetIdentity("12345-OEM", "Depot", "Guard");
    {
        // The check indexes are the draws modulo 20, so 23 gives 3 and 45 gives 5; the last digit
        // of 17 gives the key 7.
        KnownDraws draws({23, 45, 17}); // i1 = 3, i2 = 5, key = 7
        AppendImageStamp(PathOf("known.jpg").c_str(), 2, "", "2007,10,11,6,50,36", "");
    }
    const Bytes b = Load("known.jpg");
    ASSERT_EQ(b.size(), still.size() + AUTH_TRAILER_SIZE);
    const std::size_t t = still.size();
    EXPECT_EQ(b[t], 'X');
    EXPECT_EQ(b[t + 1], 'X');
    EXPECT_EQ(b[t + 2], 3);
    EXPECT_EQ(b[t + 3], 5);
    EXPECT_EQ(b[t + 4], 36);
    EXPECT_EQ(b[t + 5], 1);
    const std::size_t r = t + 6;
    EXPECT_EQ(Le32(b, r + 0), 7);
    // Key 7 adds 7 * 1000 to a year and 7 * 100 to the other numbers.
    EXPECT_EQ(Le32(b, r + 28), 2007 + 7000);
    EXPECT_EQ(Le32(b, r + 32), 10 + 700);
    EXPECT_EQ(Le32(b, r + 36), 11 + 700);
    EXPECT_EQ(Le32(b, r + 40), 6 + 700);
    EXPECT_EQ(Le32(b, r + 44), 50 + 700);
    EXPECT_EQ(Le32(b, r + 48), 36 + 700);
    EXPECT_EQ(Le32(b, r + 52), 2 + 700);
    // This is 16 + 77 = 93, or 0x5D. None of the three identity texts holds that byte, so the
    // drawn key 7 is kept. The first '1' of the product id, 0x31, is stored as 0x6C.
    const std::uint8_t mask = 0x10 + 11 * 7;
    EXPECT_EQ(b[r + 56], 0);
    EXPECT_EQ(b[r + 66], 0);
    const std::string product = "12345-OEM";
    for (std::size_t i = 0; i < product.size(); ++i)
        EXPECT_EQ(b[r + 321 + i], static_cast<std::uint8_t>(product[i] ^ mask)) << i;
    // The byte behind the text stays 0, as the masking leaves zeros alone; that is how a reader
    // finds the end.
    EXPECT_EQ(b[r + 321 + product.size()], 0);
    EXPECT_EQ(b[r + 361], static_cast<std::uint8_t>('D' ^ mask));
    EXPECT_EQ(b[r + 401], static_cast<std::uint8_t>('G' ^ mask));
    for (std::size_t i = 441; i < 444; ++i)
        EXPECT_EQ(b[r + i], 0);
    // The save year is this process's local year, masked with the same key.
    const std::int32_t saveYear = Le32(b, r + 4) - 7000;
    // Counted from the Unix epoch, 1,700,000,123 seconds fall in November 2023, inside this range
    // in any time zone.
    EXPECT_GE(saveYear, 2023);
    EXPECT_LE(saveYear, 2024);
}

TEST(AuthStampMaskTest, MaskedAsciiNeverFormsAnEndMarker)
{
    // The masks run from 27 for key 1 to 115 for key 9, all below 0x80. XOR with an ASCII byte
    // therefore leaves the top bit clear, and 0xFF, the marker's first byte, cannot arise.
    for (int key = 1; key <= 9; ++key)
        for (int c = 1; c < 0x80; ++c)
            EXPECT_LT(c ^ authstamp::TextMask(key), 0x80) << key << " " << c;
}

// Runs in a child process because a lowered hard limit cannot normally be raised again and would
// hamper later tests. The arguments are the kind, the size limit in bytes and the path.
TEST_CHILD_MAIN(StampOnFullDisk)
{
    // The kernel refuses writes past the limit as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process; with it ignored, a write beyond the limit fails with an
    // error that the append code can handle.
    const rlimit limit{static_cast<rlim_t>(std::stoull(args.at(1))), static_cast<rlim_t>(std::stoull(args.at(1)))};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (args.at(0) == "still")
        AppendImageStamp(args.at(2).c_str(), 1, "", "2007,10,11,6,50,36", "");
    else
        AppendClipStamp(args.at(2).c_str(), 1, "", "2007,10,11,6,50,36", "");
    // The child reports nothing about the stamp itself; the parent judges by the file's bytes.
    return 0;
}

TEST_F(AuthStampTest, TrailerThatCannotBeWrittenIsTakenBack)
{
    Bytes still = MakeStill(200);
    still.insert(still.end(), {'a', 'b', 'c'}); // bytes behind the marker the trailer covers
    Save("full.jpg", still);
    Bytes clip(1000, 0x42);
    Save("full.avi", clip);
    for (const auto& [kind, name, original] :
         {std::tuple{"still", "full.jpg", still}, std::tuple{"clip", "full.avi", clip}}) {
        // The limit leaves room for 100 more bytes, fewer than a trailer needs, so the write can
        // fail partway. The still is 209 bytes long and its trailer starts at 206, so taking it
        // back means restoring the three covered bytes as well as the length.
        auto child = testsupport::StartChild(
            "StampOnFullDisk",
            {kind, QString::number(original.size() + 100), QString::fromStdString(PathOf(name))});
        ASSERT_TRUE(child->waitForFinished(20000)) << kind;
        EXPECT_EQ(child->exitCode(), 0) << kind;
        EXPECT_EQ(Load(name), original) << kind;
    }
}

TEST_F(AuthStampTest, NamesHoldingEveryPrintableByteAreStoredWholeWhateverKeyIsDrawn)
{
    std::string printable;
    for (int c = 0x20; c < 0x7F; ++c)
        printable += static_cast<char>(c);
    // A value holds at most 39 bytes: the 95 printable ones over all three.
    const std::string product = printable.substr(0, 39);
    const std::string organization = printable.substr(39, 39);
    const std::string owner = printable.substr(78);
    SetIdentity(product.c_str(), organization.c_str(), owner.c_str());
    // The first text holds every printable mask byte of the keys.
    const std::string shortText = "&1<GR]hs19";
    // Draw 0 is included although it is no valid key; the stamp must still end up with one from 1
    // to 9.
    for (int draw = 0; draw <= 9; ++draw) {
        // Written afresh each round, otherwise the trailers would pile up and offset 64 would keep
        // showing the first one.
        Save("c.avi", Bytes(64, 0x41));
        {
            // A single value repeats for each request, so drawing again cannot lead to a different
            // key.
            KnownDraws draws({draw});
            AppendClipStamp(PathOf("c.avi").c_str(), 4, shortText.c_str(), "2024,5,17,10,0,5", printable.c_str());
        }
        const Bytes file = Load("c.avi");
        ASSERT_EQ(file.size(), 64 + AUTH_TRAILER_SIZE) << draw;
        const tagAUTH_STAMP masked = TrailerAt(file, 64);
        EXPECT_GE(masked.key, 1);
        EXPECT_LE(masked.key, 9);
        // No stored byte of a text is 0 before the text's own end.
        const struct {
            const char* field;
            std::size_t room;
            const std::string& text;
        } texts[] = {{masked.shortText, 10, shortText},
                     {masked.longText, 255, printable},
                     {masked.productId, 40, product},
                     {masked.organization, 40, organization},
                     {masked.owner, 40, owner}};
        for (const auto& t : texts) {
            std::size_t length = 0;
            // The short text fills all 10 bytes without a closing zero, so the loop also needs the
            // room as its limit.
            while (length < t.room && t.field[length] != 0)
                ++length;
            // A character equal to the mask would be stored as 0 and cut the text there. '&' is 16
            // + 22, the mask of key 2, and 's' is 16 + 99, that of key 9; only key 1, whose mask
            // 27 is not printable, clashes with none of these texts.
            EXPECT_EQ(length, t.text.size()) << "draw " << draw << ", key " << masked.key << ": " << t.text;
        }
        const tagAUTH_STAMP plain = authstamp::Unmask(masked);
        EXPECT_EQ(std::string(plain.shortText, 10), shortText) << draw;
        EXPECT_EQ(std::string(plain.longText), printable) << draw;
        EXPECT_EQ(std::string(plain.productId), product) << draw;
        EXPECT_EQ(std::string(plain.organization), organization) << draw;
        EXPECT_EQ(std::string(plain.owner), owner) << draw;
        EXPECT_EQ(plain.camera, 4);
        EXPECT_EQ(plain.contentSecond, 5);
    }
}

TEST_F(AuthStampTest, TheDrawnKeyStaysWhenNoTextHoldsItsMask)
{
    SetIdentity("12345-OEM", "Depot", "Guard");
    for (int draw = 1; draw <= 9; ++draw) {
        KnownDraws draws({draw});
        tagAUTH_STAMP s;
        FillAuthStamp(&s);
        const std::uint8_t mask = authstamp::TextMask(draw);
        // With these names draw 3 clashes through '1' (16 + 33 = 49) and draw 5 through 'G' (16 +
        // 55 = 71), so those two must give another key and the other seven must stay.
        const bool held = std::string("12345-OEMDepotGuard").find(static_cast<char>(mask)) != std::string::npos;
        if (!held)
            EXPECT_EQ(s.key, draw);
        else
            EXPECT_NE(s.key, draw);
        EXPECT_STREQ(authstamp::Unmask(s).organization, "Depot") << draw;
    }
}

TEST(AuthStampMaskTest, TrailersWrittenBeforeAreStillRead)
{
    // Records masked as every earlier writer masked them: key k, mask
    // 0x10 + 11 k on every non-zero text byte.
    for (int key = 1; key <= 9; ++key) {
        std::uint8_t record[AUTH_STAMP_SIZE] = {};
        // The rest of the record is zero, so this one byte sets the whole little-endian key.
        record[0] = static_cast<std::uint8_t>(key);
        const std::int32_t year = 2007 + key * 1000;
        // memcpy uses the machine's own byte order, so the test expects a little-endian host.
        // Offset 28 is the content year; key 3 stores 5007.
        std::memcpy(record + 28, &year, 4);
        // A name without any of the nine mask bytes, so none was cut.
        const std::string owner = "Depot";
        for (std::size_t i = 0; i < owner.size(); ++i)
            record[401 + i] = static_cast<std::uint8_t>(owner[i] ^ (0x10 + 11 * key));
        const tagAUTH_STAMP plain = authstamp::Unmask(authstamp::Parse(record));
        // Reading depends only on the key inside the record, so the texts and numbers come back
        // without a clock, a registry or a random draw.
        EXPECT_EQ(plain.contentYear, 2007) << key;
        EXPECT_STREQ(plain.owner, "Depot") << key;
    }
}
