// The scrambled Info values of stored profiles and sites.

#include "profile/ProfileStore.h"

#include "scrambler/RegString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(InfoTest, GoldenVectorWithTheStoreKey)
{
    // Key 3, constant 10: even bytes (b + 3) ^ 7, odd bytes (b - 3) ^ 7.
    const std::string info = CProfileStore::EncodeInfo("ab", "c");
    ASSERT_EQ(info.size(), 4u);
    const unsigned char expected[] = {('a' + 3) ^ 7, ('b' - 3) ^ 7, (',' + 3) ^ 7, ('c' - 3) ^ 7};
    EXPECT_EQ(std::memcmp(info.data(), expected, 4), 0);
    char first[20] = {}, second[20] = {};
    EXPECT_EQ(CProfileStore::DecodeInfo(info, first, 20, second, 20), 1);
    EXPECT_STREQ(first, "ab");
    EXPECT_STREQ(second, "c");
}

TEST(InfoTest, NoTypedByteScramblesToZero)
{
    // Every byte of typed text: printable ASCII and every byte of UTF-8
    // (lead and continuation), at an even and at an odd position.
    std::string typed;
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F)
            typed += static_cast<char>(b);
    for (const std::string& text : {typed, "x" + typed}) {
        const std::string scrambled =
            CRegString::EncodeWith(CProfileStore::StoreKey(), CProfileStore::INFO_CONSTANT, text);
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    }
}

TEST(InfoTest, DecodeTable)
{
    const struct {
        const char* first;
        const char* second;
        int firstSize, secondSize;
        int result;
        const char* outFirst;
        const char* outSecond;
    } cases[] = {
        {"name", "pass,word", 20, 20, 1, "name", "pass,word"}, // a password may hold ','
        {"", "secret", 20, 20, 0, "", ""},                     // empty first part
        {"nineteen-characters", "x", 20, 20, 1, "nineteen-characters", "x"},
        {"twenty-characters-xx", "x", 20, 20, 0, "", ""}, // does not fit
        {"name", "twenty-characters-xx", 20, 20, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        char first[32] = {}, second[32] = {};
        EXPECT_EQ(CProfileStore::DecodeInfo(CProfileStore::EncodeInfo(c.first, c.second), first, c.firstSize, second,
                                            c.secondSize),
                  c.result);
        EXPECT_STREQ(first, c.outFirst);
        EXPECT_STREQ(second, c.outSecond);
    }
    // Without a ',' only the first part is set.
    char first[20] = {}, second[20] = "kept";
    const std::string noComma = CRegString::EncodeWith(CProfileStore::StoreKey(), CProfileStore::INFO_CONSTANT, "solo");
    EXPECT_EQ(CProfileStore::DecodeInfo(noComma, first, 20, second, 20), 1);
    EXPECT_STREQ(first, "solo");
    EXPECT_STREQ(second, "kept");
}
