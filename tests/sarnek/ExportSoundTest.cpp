/*
 * Checks how an export keeps its sound as long as its pictures. Blocks of certain lengths are
 * padded, the length then tells how many blocks a span should hold, a counter compares that with
 * what came, and missing blocks are made up by copies with times of their own. Only the counter
 * keeps state between calls.
 */
#include "ExportSound.h"

#include <gtest/gtest.h>

TEST(ExportSoundTest, WideBlocksAreLengthenedByRepeatingTheirLastSample)
{
    std::vector<win::BYTE> block(3552);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<win::BYTE>(i);
    const std::vector<win::BYTE> before = block;
    const auto out = LengthenSoundBlock(block.data(), 3552);
    ASSERT_EQ(out.size(), 3556u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin()));
    EXPECT_EQ(out[3552], block[3550]);
    EXPECT_EQ(out[3553], block[3551]);
    EXPECT_EQ(out[3554], block[3550]);
    EXPECT_EQ(out[3555], block[3551]);
    EXPECT_EQ(block, before); // the library's block is untouched
    std::vector<win::BYTE> two(7104, 1);
    EXPECT_EQ(LengthenSoundBlock(two.data(), 7104).size(), 7112u);
    std::vector<win::BYTE> plain(2000, 1);
    EXPECT_EQ(LengthenSoundBlock(plain.data(), 2000).size(), 2000u);
}

TEST(ExportSoundTest, ExpectedBlocksByLength)
{
    struct {
        // Padding has to come before this lookup: the padded lengths 3556 and 7112 expect 45,
        // while the raw 3552 gives 0.
        int length, expected;
    } table[] = {{2000, 80}, {4000, 80}, {3556, 45}, {3682, 45}, {2018, 80}, {7112, 45}, {3552, 0}, {100, 0}, {0, 0}};
    for (const auto& t : table)
        EXPECT_EQ(ExpectedSoundBlocks(t.length), t.expected) << t.length;
}

TEST(ExportSoundTest, AShortSpanIsMadeUpWithCopies)
{
    struct Case {
        int blocksInSpan;
        int copies;
    } cases[] = {{78, 2}, {77, 3}, {79, 1}, {80, 0}, {76, 0}, {85, 0}};
    for (const Case& c : cases) {
        CSoundCopyCounter counter;
        // The first comparison (at second 10) makes nothing up.
        EXPECT_EQ(counter.CountSoundCopies(2000, 10), 0);
        // Seconds 11 to 19 only count. With 78, these 77 calls and the one at second 20 make 78 of
        // 80 expected blocks, so two copies; 76 is too far off and gets none.
        for (int i = 1; i < c.blocksInSpan; ++i)
            EXPECT_EQ(counter.CountSoundCopies(2000, 11 + i % 9), 0);
        EXPECT_EQ(counter.CountSoundCopies(2000, 20), c.copies) << c.blocksInSpan;
        // Further blocks in the same second compare nothing.
        EXPECT_EQ(counter.CountSoundCopies(2000, 20), 0);
    }
    CSoundCopyCounter first;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(first.CountSoundCopies(2000, 0), 0);
}

TEST(ExportSoundTest, CopiesMoveOneMillisecondAndStopPast999)
{
    EXPECT_EQ(SoundCopyMilliseconds(500, 3), (std::vector<int>{501, 502, 503}));
    // The third copy would be at 1000, outside the second, so it is dropped.
    EXPECT_EQ(SoundCopyMilliseconds(997, 3), (std::vector<int>{998, 999}));
    EXPECT_TRUE(SoundCopyMilliseconds(999, 2).empty());
}
