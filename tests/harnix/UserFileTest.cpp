// The user file of remote setup: golden bytes for 16- and 32-channel
// recorders, round trips, and files that are refused before anything is
// copied.

#include "Paths.h"
#include "TempRoot.h"
#include "UserFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Fills every field by a fixed pattern, so that a value read from the wrong offset is likely to
// show. Seed 1 gives the rights 1,0,1,0,1,0,1, level 1, the channels at index 2, 5, 8 and so on,
// nValue4 101, nValue5 7 and the default mark, which the other seeds do not get.
USERINFO MakeUser(const char* name, const char* password, int seed)
{
    USERINFO u{};
    std::strcpy(u.szName, name);
    std::strcpy(u.szPassword, password);
    for (int r = 0; r < 7; ++r)
        u.nRights[r] = (r + seed) % 2;
    u.nLevel = seed % 3;
    for (int c = 0; c < 32; ++c)
        u.nChannels[c] = (c + seed) % 3 == 0 ? 1 : 0;
    u.nValue4 = 100 + seed;
    u.nDefault = seed == 1 ? 1 : 0;
    u.nValue5 = 7 * seed;
    // The file has no place for this field; the round trip below expects it to come back as 0.
    u.nReserved = 99;
    return u;
}

// Copies four bytes in the machine's own order; memcpy is used because the offset need not be
// aligned for a 32-bit read. The order in the file itself is pinned down by the single-byte checks
// in the record test.
std::uint32_t U32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(UserFile, GoldenSizes)
{
    // An empty list is still a valid file: just the count, four zero bytes. A refused call returns
    // a string of length 0 instead, so the two can be told apart.
    EXPECT_EQ(UserFileBytes(nullptr, 0, 16), std::string(4, '\0'));
    EXPECT_EQ(UserFileBytes(nullptr, 0, 32), std::string(4, '\0'));
    const USERINFO users[3] = {MakeUser("admin", "a", 0), MakeUser("kim", "k", 1), MakeUser("lee", "l", 2)};
    // The count takes 4 bytes and a 16-channel record 168, so 4 + 3 * 168 = 508. Sixteen more
    // channels of 4 bytes make a record of 232, and 4 + 3 * 232 = 700.
    EXPECT_EQ(UserFileBytes(users, 3, 16).size(), 508u);
    EXPECT_EQ(UserFileBytes(users, 3, 32).size(), 700u);
    EXPECT_TRUE(UserFileBytes(users, 3, 24).empty()) << "only 16 or 32 channels";
    EXPECT_TRUE(UserFileBytes(users, -1, 16).empty());
}

TEST(UserFile, SixteenChannelRecordField)
{
    USERINFO u = MakeUser("kim", "secret", 1);
    u.nValue4 = 0x11223344;
    u.nDefault = 1;
    u.nValue5 = 0x0A0B0C0D;
    // Dirties bytes 4 to 13 of the name, behind the terminator at byte 3. They must not reach the
    // file, where these places are expected to be zero.
    std::memset(u.szName + 4, 'x', 10);  // bytes after the terminator mean nothing
    const std::string bytes = UserFileBytes(&u, 1, 16);
    ASSERT_EQ(bytes.size(), 4u + 168u);
    const std::string rec = bytes.substr(4);
    EXPECT_EQ(U32At(bytes, 0), 1u);
    EXPECT_EQ(rec.substr(0, 4), std::string("kim\0", 4));
    EXPECT_EQ(rec.substr(4, 26), std::string(26, '\0')) << "zeros after the terminator";
    // Name and password take 30 bytes each, so the seven rights start at 60, the level at 60 + 28
    // = 88 and the channels at 92. Sixteen channels end at 156, where the last three numbers
    // follow.
    EXPECT_EQ(rec.substr(30, 7), std::string("secret\0", 7));
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(U32At(rec, 60 + 4 * r), static_cast<std::uint32_t>(u.nRights[r]));
    EXPECT_EQ(U32At(rec, 88), 1u);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(U32At(rec, 92 + 4 * c), static_cast<std::uint32_t>(u.nChannels[c])) << c;
    EXPECT_EQ(U32At(rec, 156), 0x11223344u);
    EXPECT_EQ(U32At(rec, 160), 1u);
    EXPECT_EQ(U32At(rec, 164), 0x0A0B0C0Du);
    // Little-endian whatever the machine.
    EXPECT_EQ(static_cast<unsigned char>(rec[156]), 0x44);
    EXPECT_EQ(static_cast<unsigned char>(rec[164]), 0x0D);

    const std::string wide = UserFileBytes(&u, 1, 32).substr(4);
    ASSERT_EQ(wide.size(), 232u);
    // With 32 channels the part before the channels is unchanged and the last three numbers move
    // by 64 bytes, from 156 to 220.
    EXPECT_EQ(U32At(wide, 220), 0x11223344u);
    EXPECT_EQ(U32At(wide, 224), 1u);
    EXPECT_EQ(U32At(wide, 228), 0x0A0B0C0Du);
}

TEST(UserFile, AHexFixtureReadsIntoTheFields)
{
    // One 16-channel record: "ab" / "cd", rights 1,0,1,0,1,0,1, level 2,
    // channels 1 and 16 set, then 5, 1, 9 at 156, 160 and 164.
    std::string file("\x01\x00\x00\x00", 4);
    std::string rec(168, '\0');
    rec.replace(0, 2, "ab");
    rec.replace(30, 2, "cd");
    for (int r = 0; r < 7; ++r)
        rec[static_cast<std::size_t>(60 + 4 * r)] = static_cast<char>(r % 2 == 0 ? 1 : 0);
    rec[88] = 2;
    rec[92] = 1;
    // Offset 152 is the last channel, directly before the number at 156.
    rec[92 + 15 * 4] = 1;
    rec[156] = 5;
    rec[160] = 1;
    rec[164] = 9;
    file += rec;
    USERINFO users[MAX_USER]{};
    // Starts at a value that no successful read can leave, so the count of 1 must come from the
    // parser.
    int count = -1;
    ASSERT_EQ(ParseUserFile(file, 16, users, count), EUserFileRead::Ok);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(users[0].szName, "ab");
    EXPECT_STREQ(users[0].szPassword, "cd");
    EXPECT_EQ(users[0].nRights[2], 1);
    EXPECT_EQ(users[0].nRights[3], 0);
    EXPECT_EQ(users[0].nLevel, 2);
    EXPECT_EQ(users[0].nChannels[0], 1);
    EXPECT_EQ(users[0].nChannels[15], 1);
    // The 17th channel has no place in a 16-channel record and stays 0.
    EXPECT_EQ(users[0].nChannels[16], 0);
    EXPECT_EQ(users[0].nValue4, 5);
    EXPECT_EQ(users[0].nDefault, 1);
    EXPECT_EQ(users[0].nValue5, 9);
    EXPECT_EQ(users[0].nReserved, 0);
}

TEST(UserFile, RoundTripsAtSixteenAndThirtyTwoChannels)
{
    const USERINFO users[3] = {MakeUser("admin", "a1", 0), MakeUser("kim", "k2", 1), MakeUser("lee", "l3", 2)};
    char windows[win::MAX_PATH];
    win::GetWindowsDirectoryA(windows, sizeof(windows));  // the Windows folder always exists
    for (int channels : {16, 32}) {
        const std::string path = "C:\\WINDOWS\\user.tmp";
        ASSERT_TRUE(WriteUserFileAt(path, users, 3, channels)) << channels;
        USERINFO back[MAX_USER]{};
        int count = 0;
        ASSERT_EQ(ReadUserFileAt(path, channels, back, count), EUserFileRead::Ok) << channels;
        ASSERT_EQ(count, 3);
        for (int i = 0; i < 3; ++i) {
            USERINFO expected = users[i];
            expected.nReserved = 0;
            // A 16-channel file does not hold the upper sixteen channels, which MakeUser does set
            // in part, so the expected record has to lose them too.
            if (channels == 16)
                for (int c = 16; c < 32; ++c)
                    expected.nChannels[c] = 0;
            EXPECT_EQ(UserInfoToBytes(back[i]), UserInfoToBytes(expected)) << channels << " user " << i;
        }
    }
}

TEST(UserFile, MalformedFilesAreRefusedWithNothingCopied)
{
    const USERINFO users[2] = {MakeUser("admin", "a", 0), MakeUser("kim", "k", 1)};
    const std::string good = UserFileBytes(users, 2, 16);
    std::string count1000 = good;
    // 0x3E8 is 1000, written with its low byte first. The explicit length of 4 is needed because
    // the text contains zero bytes.
    count1000.replace(0, 4, std::string("\xE8\x03\x00\x00", 4));
    std::string negative = good;
    negative.replace(0, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    // The unchanged file has 4 + 2 * 168 = 340 bytes. Read as 32 channels it would need 4 + 2 *
    // 232 = 468, so the wrong width shows up as a wrong size. A channel count of 20 is refused as
    // such, although the bytes are good.
    const struct {
        const char* what;
        std::string bytes;
        int channels;
        EUserFileRead result;
    } cases[] = {
        {"count 1000", count1000, 16, EUserFileRead::BadCount},
        {"count -1", negative, 16, EUserFileRead::BadCount},
        {"shorter than its count", good.substr(0, good.size() - 1), 16, EUserFileRead::BadSize},
        {"longer than its count", good + "x", 16, EUserFileRead::BadSize},
        {"read as 32 channels", good, 32, EUserFileRead::BadSize},
        {"no count", "ab", 16, EUserFileRead::BadSize},
        {"20 channels", good, 20, EUserFileRead::BadChannels},
    };
    for (const auto& c : cases) {
        USERINFO out[MAX_USER];
        // The pattern 0x5A and the count 42 are marks: if either has changed after a refused
        // parse, something was written before the checks were finished.
        std::memset(out, 0x5A, sizeof(out));
        int count = 42;
        EXPECT_EQ(ParseUserFile(c.bytes, c.channels, out, count), c.result) << c.what;
        EXPECT_EQ(count, 42) << c.what;
        EXPECT_EQ(static_cast<unsigned char>(out[0].szName[0]), 0x5A) << c.what << ": nothing copied";
    }
    USERINFO out[MAX_USER]{};
    int count = 0;
    EXPECT_EQ(ReadUserFileAt("C:\\WINDOWS\\none.tmp", 16, out, count), EUserFileRead::Missing);
}

TEST(UserFile, WrittenPrivateAndWhole)
{
    const USERINFO user = MakeUser("admin", "a", 0);
    // A file that exists already, readable by everyone, is the harder case: the new file must end
    // up with mode 0600 and must not take over the old 0644.
    testsupport::WriteFile("drives/c/WINDOWS/user.tmp", "old");
    ::chmod((testsupport::Root() + "/drives/c/WINDOWS/user.tmp").c_str(), 0644);
    ASSERT_TRUE(WriteUserFileAt("C:\\WINDOWS\\user.tmp", &user, 1, 32));
    struct stat st {};
    ASSERT_EQ(::stat(win::NativePath("C:\\WINDOWS\\user.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One 32-channel record after the count, with nothing left of the old content.
    EXPECT_EQ(st.st_size, 4 + 232);
    EXPECT_FALSE(WriteUserFileAt("C:\\nowhere\\deeper\\user.tmp", &user, 1, 32)) << "a folder that is not there";
}

} // namespace
