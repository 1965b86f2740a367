/*
 * Checks both directions of the conversion between channel-list text such as "3, 5" and an array
 * of int flags indexed by channel. ParseChannelList returns how many distinct channels it set, and
 * FormatChannelList turns nonzero flags back into text. SetFlags reduces an array to the set of
 * its nonzero indexes, so expected results can be written as sets. Both directions stop at 32
 * channels, even when a larger count is passed.
 */
#include "SettingStore.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::set<int> SetFlags(const int* flags, int n)
{
    std::set<int> set;
    for (int i = 0; i < n; ++i) {
        if (flags[i])
            set.insert(i);
    }
    return set;
}

} // namespace

TEST(ChannelListTest, ParsingTable)
{
    struct Case {
        int count;
        const char* text;
        std::set<int> flags;
        int result;
    };
    const Case cases[] = {
        {16, "3, 20, 5", {3, 5}, 2},        // 20 is not a channel of 16
        {16, "3,5", {3, 5}, 2},
        {16, "2 , 5", {2}, 1},              // sscanf: the comma must follow the number at once
        {4, "2, 5", {2}, 1},
        {16, "1,-1,3", {1}, 1},             // a negative number ends the list
        {16, "-1,3", {}, 0},
        {16, "2,2", {2}, 1},                // a repeated channel counts once
        {2, "5,0,1", {0}, 1},               // at most count numbers are taken
        {40, "0,31,32,35", {0, 31}, 2},     // no more than 32 channels
        {32, "31", {31}, 1},
        {16, "", {}, 0},
        {16, "abc", {}, 0},
        {16, "7abc,8", {7}, 1},
        {0, "0,1", {}, 0},
        {-3, "0,1", {}, 0},
        {16, " 4,x,6", {4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " \"" << c.text << "\"");
        // The nonzero fill also proves that the first 32 flags are cleared: one left at 7 would
        // appear in SetFlags as a set channel.
        std::vector<int> flags(40, 7);  // flags beyond the 32 are never touched
        EXPECT_EQ(CSettingStore::ParseChannelList(c.count, c.text, flags.data()), c.result);
        EXPECT_EQ(SetFlags(flags.data(), 32), c.flags);
        for (int i = 32; i < 40; ++i)
            EXPECT_EQ(flags[i], 7);
    }
    // The array has no initial values, so a null text must still clear all 32 flags before
    // SetFlags reads them.
    int flags[32];
    EXPECT_EQ(CSettingStore::ParseChannelList(16, nullptr, flags), 0);
    EXPECT_EQ(SetFlags(flags, 32), std::set<int>{});
    EXPECT_EQ(CSettingStore::ParseChannelList(16, "1", nullptr), 0);
}

TEST(ChannelListTest, ListOfThirtyTwoAndMoreNumbers)
{
    std::string text;
    // The entries run 0 to 31 and then 0 to 7 again, so 40 numbers name 32 distinct channels.
    for (int i = 0; i < 40; ++i)
        text += (i ? "," : "") + std::to_string(i % 32);
    int flags[32];
    EXPECT_EQ(CSettingStore::ParseChannelList(32, text.c_str(), flags), 32);
}

TEST(ChannelListTest, FormattingAndRoundTrip)
{
    int flags[40] = {};
    EXPECT_EQ(CSettingStore::FormatChannelList(16, flags), "");
    flags[0] = flags[3] = flags[6] = 1;
    EXPECT_EQ(CSettingStore::FormatChannelList(16, flags), "0, 3, 6");
    flags[20] = 5;  // beyond the count
    EXPECT_EQ(CSettingStore::FormatChannelList(16, flags), "0, 3, 6");
    EXPECT_EQ(CSettingStore::FormatChannelList(32, flags), "0, 3, 6, 20");
    flags[35] = 1;  // beyond any record's room
    EXPECT_EQ(CSettingStore::FormatChannelList(40, flags), "0, 3, 6, 20");
    EXPECT_EQ(CSettingStore::FormatChannelList(-1, flags), "");
    EXPECT_EQ(CSettingStore::FormatChannelList(16, nullptr), "");

    int parsed[32];
    // The parse drops 20, and formatting works in index order, so the round trip tidies the text
    // instead of restoring it.
    EXPECT_EQ(CSettingStore::ParseChannelList(16, "3, 20, 5", parsed), 2);
    EXPECT_EQ(CSettingStore::FormatChannelList(16, parsed), "3, 5");
}
