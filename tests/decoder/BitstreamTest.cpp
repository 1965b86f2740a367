// The bit reader, the entropy decoding and intra blocks, on hand-made bits.

#include "DecoderTestUtil.h"
#include "FieldHarness.h"

#include "BitReader.h"
#include "CodecTables.h"
#include "FieldDecoder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace decodertest;
using umbrek::CBitReader;
using umbrek::CFieldDecoder;

namespace {

// Callers keep the byte vector alive in a local for as long as they use the reader, since Start
// gets bare pointers to its first byte and one past its last.
CBitReader ReaderOn(const Bytes& bytes)
{
    CBitReader reader;
    reader.Start(bytes.data(), bytes.data() + bytes.size());
    return reader;
}

} // namespace

TEST(BitReader, ByteAfterEveryFFIsSkippedUnexamined)
{
    struct tagCASE {
        // Raw bytes as they lie in the buffer, with the byte to be skipped included.
        Bytes bytes;
        std::uint32_t firstSixteen;
    };
    const tagCASE cases[] = {
        {{0xFF, 0x00, 0x12, 0x34}, 0xFF12},  // stuffing
        {{0xFF, 0xAB, 0x12, 0x34}, 0xFF12},  // any byte after 0xFF goes, even a marker-like one
        {{0xFF, 0xFF, 0x12, 0x34}, 0xFF12},  // a second 0xFF is skipped, not loaded
        {{0x12, 0xFF, 0x00, 0x34}, 0x12FF},
    };
    for (const tagCASE& c : cases) {
        // Sixteen bits take exactly two loaded bytes. In {0x12, 0xFF, 0x00, 0x34} these are 0x12
        // and 0xFF, and the skipped 0x00 must not show up in the value.
        CBitReader reader = ReaderOn(c.bytes);
        EXPECT_EQ(reader.ReadBits(16), c.firstSixteen);
    }
}

// Streams thick with 0xFF bytes read in random widths against the plain
// definition: each byte's bits in turn, the byte after a 0xFF dropped, 1 bits
// past the end; the bytes advanced as Consumed counts them.
TEST(BitReader, RandomReadsOverStuffedBytesFollowTheDefinition)
{
    // A fixed seed and a plain linear congruential step make the same trials on every run, so the
    // trial and bit numbers in a failure message are enough to find it again.
    std::uint32_t state = 2024;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 3000; ++trial) {
        // One to 40 bytes, about a third of them 0xFF, so two in a row and a 0xFF as the very last
        // byte both turn up.
        Bytes bytes(1 + next() % 40);
        for (auto& b : bytes)
            b = next() % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(next() >> 24);
        // The reference model. `bits` holds only the bits that count, while `source` keeps the raw
        // index of their byte, so that skipped bytes still show in the expected position.
        std::vector<int> bits, source;  // each bit and the byte it came from
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            for (int k = 7; k >= 0; --k) {
                bits.push_back(bytes[i] >> k & 1);
                source.push_back(static_cast<int>(i));
            }
            // Steps over the byte behind a 0xFF without looking at it, so a second 0xFF is dropped
            // and does not cause another skip. When the 0xFF is the last byte, the loop simply
            // ends.
            if (bytes[i] == 0xFF)
                ++i;
        }
        const std::size_t real = bits.size();
        CBitReader reader = ReaderOn(bytes);
        std::size_t at = 0;
        // Going on for 24 bits after the real end makes the reads cross it at random offsets and
        // then run wholly on the 1 bits supplied there.
        while (at < real + 24) {
            // Widths run from 0 to 16. A width of 0 has to return 0 and leave the position alone.
            const int width = static_cast<int>(next() % 17);
            // A peek comes before about a quarter of the reads. The read that follows starts at
            // the same `at`, so a peek that moved the reader would fail there.
            if (next() % 4 == 0) {
                std::uint32_t expected = 0;
                for (int k = 0; k < 16; ++k)
                    expected = expected << 1 | (at + k < real ? bits[at + k] : 1);
                ASSERT_EQ(reader.Peek16(), expected) << "trial " << trial << " bit " << at;
            }
            std::uint32_t expected = 0;
            for (int k = 0; k < width; ++k)
                expected = expected << 1 | (at + k < real ? bits[at + k] : 1);
            ASSERT_EQ(reader.ReadBits(width), expected) << "trial " << trial << " bit " << at << " width " << width;
            at += static_cast<std::size_t>(width);
            // Reading exactly to the last real bit is no overrun; the flag must rise with the
            // first bit beyond it.
            ASSERT_EQ(reader.Overrun(), at > real) << "trial " << trial << " bit " << at;
            // The count follows the last bit read, plus one more byte if that bit came from a
            // 0xFF. For 12 FF 00 after nine bits, `last` is 1 and the result 1 + 1 + 1 = 3. A 0xFF
            // that closes the buffer is counted the same way, giving the buffer size plus one.
            // Past the real end there is no source byte to compare with, so the check stops.
            if (at > 0 && at <= real) {
                const int last = source[at - 1];
                ASSERT_EQ(reader.Consumed(), last + 1 + (bytes[static_cast<std::size_t>(last)] == 0xFF ? 1 : 0))
                    << "trial " << trial << " bit " << at;
            }
        }
    }
}

TEST(BitReader, PastTheEndGivesOneBitsAndMarksTheOverrun)
{
    const Bytes bytes = {0x00};
    CBitReader reader = ReaderOn(bytes);
    EXPECT_EQ(reader.ReadBits(8), 0u);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.Peek16(), 0xFFFFu);  // looking ahead is no overrun
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.ReadBits(3), 7u);
    EXPECT_TRUE(reader.Overrun());
    EXPECT_TRUE(reader.Overrun()) << "the overrun stays";
}

TEST(BitReader, ConsumedCountsTouchedBytesAndSkippedOnes)
{
    const Bytes bytes = {0x12, 0xFF, 0x00, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
    struct tagCASE {
        int nBits;
        int nConsumed;
    };
    // Only the first element names tagCASE, which is enough for the braced list to get its type.
    // The count goes by bits read and not by bytes loaded ahead: 17 bits end in 0x34 at index 3
    // and give 4, and 72 bits end in 0xF0 at index 9 and give 10, with the last byte untouched.
    for (tagCASE c : {tagCASE {0, 0}, {1, 1}, {8, 1}, {9, 3}, {16, 3}, {17, 4}, {40, 6}, {72, 10}}) {
        CBitReader reader = ReaderOn(bytes);
        int left = c.nBits;
        while (left > 0) {
            // ReadBits is asked for 16 bits at most, so 40 bits go as 16, 16 and 8. For the case
            // of 0 bits nothing is read and the count must be 0.
            int n = std::min(left, 16);
            reader.ReadBits(n);
            left -= n;
        }
        EXPECT_EQ(reader.Consumed(), c.nConsumed) << c.nBits << " bits";
    }
}

TEST(Entropy, DcCategoriesAndTheirFailures)
{
    struct tagCASE {
        bool bLuma;
        std::uint32_t nBits;
        int nCount;
        // The value 255 stands for bits that match no code, well clear of the real categories 0 to
        // 11.
        int nCategory;
    };
    const tagCASE cases[] = {
        {true, 0b00, 2, 0},          {true, 0b010, 3, 1},       {true, 0b110, 3, 5},
        {true, 0b111111110, 9, 11},  {true, 0b111111111, 9, 255},  // nine 1 bits: no code
        {false, 0b00, 2, 0},         {false, 0b10, 2, 2},       {false, 0b110, 3, 3},
        {false, 0b11111111110, 11, 11}, {false, 0b11111111111, 11, 255},
    };
    for (const tagCASE& c : cases) {
        CHandBits bits;
        bits.Bits(c.nBits, c.nCount);
        // Zero bits behind the code keep the 1 bits of the padding away from it. Without them a
        // code cut too long could still look right.
        bits.Bits(0, 16);
        const Bytes bytes = bits.Finish();
        CBitReader reader = ReaderOn(bytes);
        int category = c.bLuma ? CFieldDecoder::DecodeLumaDcCategory(reader)
                               : CFieldDecoder::DecodeChromaDcCategory(reader);
        EXPECT_EQ(category, c.nCategory) << (c.bLuma ? "luma " : "chroma ") << c.nBits;
    }
}

TEST(Entropy, ReceiveExtendFollowsT81)
{
    struct tagCASE {
        std::uint32_t nBits;
        int nSize;
        int nValue;
    };
    // A value whose top bit is clear is negative: the raw bits less 2^size - 1. So 01 in two bits
    // is 1 - 3 = -2, and 0111111111 in ten is 511 - 1023 = -512. Size 0 reads no bits and gives 0.
    for (tagCASE c : {tagCASE {0, 0, 0}, {1, 1, 1}, {0, 1, -1}, {0b11, 2, 3}, {0b00, 2, -3}, {0b01, 2, -2},
                      {0b1000000000, 10, 512}, {0b0111111111, 10, -512}, {0, 11, -2047}}) {
        CHandBits bits;
        bits.Bits(c.nBits, c.nSize);
        bits.Bits(0, 8);
        const Bytes bytes = bits.Finish();
        CBitReader reader = ReaderOn(bytes);
        EXPECT_EQ(CFieldDecoder::ReceiveExtend(reader, c.nSize), c.nValue) << c.nBits << "/" << c.nSize;
    }
}

// The first look-up plus the long-code search give what the full 16-bit
// window table of the codes would give, for every window.
TEST(Entropy, AcLookupMatchesTheCodeTableForEveryWindow)
{
    for (bool luma : {true, false}) {
        umbrek::tagHUFFMAN_CODES codes;
        umbrek::BuildHuffmanCodes(luma ? umbrek::kLumaAcSpec : umbrek::kChromaAcSpec, codes);
        // An entry is length << 8 | symbol, and windows that no code covers keep 0.
        std::vector<std::uint16_t> full(65536, 0);
        for (int symbol = 0; symbol < 256; ++symbol) {
            const int length = codes.abyLength[symbol];
            // Length 0 marks a symbol without a code; going on would give a shift of 16 and fill
            // the whole table with it.
            if (!length)
                continue;
            const int shift = 16 - length;
            // A code owns every window that starts with it, whatever bits follow. One of 4 bits
            // has a shift of 12 and fills 4096 windows, each with 0x0400 | symbol.
            for (int fill = 0; fill < (1 << shift); ++fill)
                full[static_cast<std::size_t>(codes.awCode[symbol] << shift | fill)] =
                    static_cast<std::uint16_t>(length << 8 | symbol);
        }
        const umbrek::CAcDecodeTable& table = luma ? umbrek::kLumaAcTable : umbrek::kChromaAcTable;
        // ASSERT stops at the first wrong window, where EXPECT could report thousands of them.
        for (std::uint32_t window = 0; window < 65536; ++window)
            ASSERT_EQ(table.Lookup(window), full[window]) << (luma ? "luma " : "chroma ") << window;
        EXPECT_EQ(table.Lookup(0xFFFF), 0) << "sixteen 1 bits: length 0, symbol 0";
    }
}

TEST(Entropy, MotionValuesOfTableB12)
{
    struct tagCASE {
        std::uint32_t nBits;
        int nCount;
        int nValue;
    };
    // The last bit of a nonzero value is its sign, 1 for negative, and nCount includes it: 0001
    // and 1 make -3. Zero is the single bit 1 and has no sign.
    const tagCASE cases[] = {
        {0b1, 1, 0},
        {0b010, 3, 1},
        {0b011, 3, -1},
        {0b0010, 4, 2},
        {0b00011, 5, -3},
        {0b0000110, 7, 4},
        {0b00000010100, 11, 18},
        {0b000000001010, 12, 27},
        {0b0000000000111, 13, -31},
        {0b0000000000100, 13, 32},
        {0b0000000000101, 13, -32},
        {0b00000000000, 11, 0},  // no code: taken as 0
    };
    for (const tagCASE& c : cases) {
        CHandBits bits;
        bits.Bits(c.nBits, c.nCount);
        bits.Bits(0b1010, 4);  // a marker behind the code
        const Bytes bytes = bits.Finish();
        CBitReader reader = ReaderOn(bytes);
        EXPECT_EQ(CFieldDecoder::DecodeMotionValue(reader), c.nValue) << c.nBits;
        // Reading the marker back proves how many bits the code took. The last case too must take
        // its 11 bits, although they decode to no value of their own.
        EXPECT_EQ(reader.ReadBits(4), 0b1010u) << "code length of " << c.nBits;
    }
}

TEST(Entropy, MotionCodesFormAPrefixCode)
{
    // Indices are magnitudes from 0 to 32, and the sign bit is not part of these codes. The loops
    // meet each pair in both orders, so the length test below drops no pair for good.
    for (int a = 0; a <= 32; ++a)
        for (int b = 0; b <= 32; ++b) {
            if (a == b)
                continue;
            const auto& x = umbrek::kMvdCodes[a];
            const auto& y = umbrek::kMvdCodes[b];
            if (x.byLength <= y.byLength) {
                // The longer code is cut to the length of the shorter one. With equal lengths the
                // shift is 0 and the check is that the codes differ.
                EXPECT_NE(y.wCode >> (y.byLength - x.byLength), x.wCode) << a << " prefixes " << b;
            }
        }
}

TEST(Tables, ZigzagAndDefaultQuantisers)
{
    // The zigzag order walks the anti-diagonals, alternating direction.
    int k = 0;
    for (int sum = 0; sum <= 14; ++sum)
        for (int i = 0; i <= sum; ++i) {
            // Even diagonals climb from the bottom left and odd ones descend from the top right.
            // Sum 1 gives (0,1) and then (1,0); sum 2 starts at (2,0), so position 3 is 16.
            const int row = (sum % 2) ? i : sum - i;
            const int col = sum - row;
            // Diagonals beyond sum 7 partly leave the 8x8 block. Such cells do not advance `k`,
            // which therefore ends at 64.
            if (row > 7 || col > 7)
                continue;
            EXPECT_EQ(umbrek::kZigzag[k], row * 8 + col) << "position " << k;
            ++k;
        }
    // The tables are stored in zigzag order, so an index here is a position of the loop above and
    // not row * 8 + column.
    EXPECT_EQ(umbrek::kDefaultIntraLuma[0], 8);
    EXPECT_EQ(umbrek::kDefaultIntraLuma[63], 45);
    EXPECT_EQ(umbrek::kDefaultIntraLuma[1], 17);   // row 0, column 1
    EXPECT_EQ(umbrek::kDefaultIntraLuma[2], 17);   // row 1, column 0
    EXPECT_EQ(umbrek::kDefaultIntraLuma[3], 20);   // row 2, column 0
    EXPECT_EQ(umbrek::kDefaultInterLuma[0], 8);    // DC 8 instead of 16
    EXPECT_EQ(umbrek::kDefaultInterLuma[63], 33);
    EXPECT_EQ(umbrek::kDefaultChroma[0], 17);
    EXPECT_EQ(umbrek::kDefaultChroma[1], 18);
    EXPECT_EQ(umbrek::kDefaultChroma[3], 24);      // row 2, column 0
    EXPECT_EQ(umbrek::kDefaultChroma[63], 99);
}

namespace {

// One intra block on a decoder with default tables; returns success.
struct tagBLOCK_RESULT {
    bool bOk;
    std::int16_t anBlock[64];
};

// Starts the reader on bare block bits, with no field header, and gives DecodeBlock a predictor of
// 0, so the DC that comes out is the coded difference times quant[0]. The tests compare
// coefficients only for cases meant to succeed.
tagBLOCK_RESULT DecodeOne(const Bytes& bytes, const std::uint8_t* quant, bool luma = true)
{
    CFieldHarness harness(32, 16);
    harness.Decoder().Reader().Start(bytes.data(), bytes.data() + bytes.size());
    tagBLOCK_RESULT result {};
    alignas(16) std::int16_t block[64];
    std::int16_t predictor = 0;
    result.bOk = harness.Decoder().DecodeBlock(block, luma, quant, &predictor);
    std::copy(block, block + 64, result.anBlock);
    return result;
}

} // namespace

TEST(IntraBlock, RunsEndsAndOverflows)
{
    std::uint8_t ones[64];
    // With quantisers of 1 the coefficients equal the coded levels.
    std::fill(ones, ones + 64, 1);
    struct tagCASE {
        const char* pszName;
        std::vector<std::pair<int, int>> ac;  // (run, level); (15, 0) is a zero run
        bool bEndOfBlock;
        bool bOk;
        int nLastIndex;  // zigzag position holding the last level, -1 none
    };
    // The position after the DC is 1, and each (15, 0) moves it on by 16, to 17, 33 and 49. From
    // 49, (14, 5) lands on 63 and fills the block, so no end code follows, while (15, 1) would
    // land on 64. After two zero runs, (14, 1) sits at 47 and leaves 48, from where one more zero
    // run reaches 64 and must fail.
    const tagCASE cases[] = {
        {"end of block right after the DC", {}, true, true, -1},
        {"coefficient at 63 ends the block", {{15, 0}, {15, 0}, {15, 0}, {14, 5}}, false, true, 63},
        {"zero run from 48 reaches 64", {{15, 0}, {15, 0}, {14, 1}, {15, 0}}, false, false, -1},
        {"zero run from 49 reaches 65", {{15, 0}, {15, 0}, {15, 1}, {15, 0}}, false, false, -1},
        {"run past 63", {{15, 0}, {15, 0}, {15, 0}, {15, 1}}, false, false, -1},
    };
    for (const tagCASE& c : cases) {
        // A DC of 3, then the runs.
        CHandBits real;
        real.Block(true, 3, {}, false);
        for (auto [run, level] : c.ac) {
            if (level == 0 && run == 15) {
                real.Symbol(true, false, 0xF0);
            } else if (level == 0) {
                // A zero run that ends on a coefficient of value 1 so the block continues.
                real.Symbol(true, false, run << 4 | 1);
                real.Bits(1, 1);
            } else {
                // The size is the bit length of the level: 5 has 3 bits, so after a run of 14 the
                // symbol is 0xE3, followed by 101. The levels in the cases are positive and go out
                // as they are; a negative one needs the level - 1 form used in CHandBits::Block.
                int size = 0;
                for (int m = std::abs(level); m; m >>= 1)
                    ++size;
                real.Symbol(true, false, run << 4 | size);
                real.Bits(static_cast<std::uint32_t>(level), size);
            }
        }
        if (c.bEndOfBlock)
            real.Symbol(true, false, 0x00);
        // Zeros and not 1 bits follow, because sixteen 1 bits would themselves end a block and
        // could cover up a decoder that reads on.
        real.Bits(0, 24);
        const tagBLOCK_RESULT result = DecodeOne(real.Finish(), ones);
        EXPECT_EQ(result.bOk, c.bOk) << c.pszName;
        if (!c.bOk)
            continue;
        EXPECT_EQ(result.anBlock[0], 3) << c.pszName;
        if (c.nLastIndex == 63) {
            // Position 63 is row 7, column 7, which has index 63 in zigzag and in raster order
            // alike.
            EXPECT_EQ(result.anBlock[63], 5) << c.pszName;
        }
        if (c.nLastIndex == -1 && c.ac.empty()) {
            for (int i = 1; i < 64; ++i)
                EXPECT_EQ(result.anBlock[i], 0) << c.pszName;
        }
    }
}

TEST(IntraBlock, SixteenOneBitsEndTheBlockWithoutConsuming)
{
    CHandBits bits;
    // No end code is written here. The AC tables give length 0 and symbol 0 for a window of
    // 0xFFFF, and 0 is also the symbol of an end of block, so decoding must succeed.
    bits.Block(true, 1, {}, false);
    bits.Bits(0xFFFF, 16);
    const Bytes bytes = bits.Finish();
    CFieldHarness harness(32, 16);
    harness.Decoder().Reader().Start(bytes.data(), bytes.data() + bytes.size());
    alignas(16) std::int16_t block[64];
    std::int16_t predictor = 0;
    std::uint8_t ones[64];
    std::fill(ones, ones + 64, 1);
    ASSERT_TRUE(harness.Decoder().DecodeBlock(block, true, ones, &predictor));
    EXPECT_EQ(harness.Decoder().Reader().Peek16(), 0xFFFFu);
}

TEST(IntraBlock, LevelTimesQuantiserWrapsAt16Bits)
{
    std::uint8_t quant[64];
    std::fill(quant, quant + 64, 255);
    CHandBits bits;
    bits.Block(true, 200, {{0, 1000}});  // 200*255 = 51000 and 1000*255 = 255000 wrap
    bits.Bits(0, 16);
    const tagBLOCK_RESULT result = DecodeOne(bits.Finish(), quant);
    ASSERT_TRUE(result.bOk);
    // Only the low 16 bits stay: 51000 - 65536 = -14536, and 255000 - 4 * 65536 = -7144. Clamping
    // to the 16-bit range would give 32767 for both.
    EXPECT_EQ(result.anBlock[0], static_cast<std::int16_t>(51000));
    EXPECT_EQ(result.anBlock[1], static_cast<std::int16_t>(255000));
}

// Hand-made micro fields: 32x16 coded, two macroblocks of DC-only blocks.
TEST(IntraField, DcOnlyBlocksGiveExactPixels)
{
    std::uint8_t t1[64], t3[64];
    std::copy(umbrek::kDefaultIntraLuma.begin(), umbrek::kDefaultIntraLuma.end(), t1);  // DC quantiser 8
    std::copy(umbrek::kDefaultChroma.begin(), umbrek::kDefaultChroma.end(), t3);
    // With a chroma DC quantiser of 16, one step of the difference moves the pixels by 16 / 8 = 2.
    t3[0] = 16;
    CHandBits bits;
    // Luma DC differences: the predictor keeps the dequantised value, so a
    // category 0 repeats the block before.
    const int lumaDiffs[8] = {5, 0, -2, 10, -13, 0, 0, 4};
    const int cbDiffs[2] = {2, -1}, crDiffs[2] = {-3, 0};
    for (int mb = 0; mb < 2; ++mb) {
        for (int b = 0; b < 4; ++b)
            bits.Block(true, lumaDiffs[mb * 4 + b]);
        bits.Block(false, cbDiffs[mb]);
        bits.Block(false, crDiffs[mb]);
    }
    const Bytes field = IntraField(bits.Finish(), 0, 3, t1, umbrek::kDefaultInterLuma.data(), t3);
    CFieldHarness harness(32, 16);
    ASSERT_EQ(harness.DecodeField(field), 1);
    const CPlanarPicture picture = harness.Picture(harness.Decoder().GetKeyPicture());

    int level = 0;
    for (int mb = 0; mb < 2; ++mb)
        for (int b = 0; b < 4; ++b) {
            level += lumaDiffs[mb * 4 + b];
            // The four luma blocks of a macroblock go left to right and then top to bottom, 8
            // pixels apart.
            const int x = mb * 16 + (b % 2) * 8, y = (b / 2) * 8;
            const int expected = 128 + level * 8 / 8;
            for (int yy = 0; yy < 8; ++yy)
                for (int xx = 0; xx < 8; ++xx)
                    ASSERT_EQ(picture.Y()[(y + yy) * 32 + x + xx], expected) << "block " << mb * 4 + b;
        }
    // Cb and Cr each keep a predictor of their own, apart from luma. Cb gives 132 and then 130,
    // and Cr 122 in both macroblocks.
    int cb = 0, cr = 0;
    for (int mb = 0; mb < 2; ++mb) {
        cb += cbDiffs[mb];
        cr += crDiffs[mb];
        for (int yy = 0; yy < 8; ++yy)
            for (int xx = 0; xx < 8; ++xx) {
                EXPECT_EQ(picture.Cb()[yy * 16 + mb * 8 + xx], 128 + cb * 16 / 8);
                EXPECT_EQ(picture.Cr()[yy * 16 + mb * 8 + xx], 128 + cr * 16 / 8);
            }
    }
    // The luma predictor ends at the last level, 4, times the quantiser 8. The used length counts
    // the header as well as the entropy data.
    EXPECT_EQ(harness.Decoder().GetDcPredictor(0), 4 * 8);
    EXPECT_EQ(harness.Decoder().GetUsedLength(), static_cast<int>(field.size()));
}

TEST(IntraField, FewerThan16LinesDecodeNothingAndSucceed)
{
    // At 15 lines there is no whole row of macroblocks, so a header with no data behind it is a
    // complete field and still becomes the key field.
    CFieldHarness harness(32, 15);
    const Bytes field = IntraField({}, 0, 3, umbrek::kDefaultIntraLuma.data(), umbrek::kDefaultInterLuma.data(),
                                   umbrek::kDefaultChroma.data());
    EXPECT_EQ(harness.DecodeField(field), 1);
    EXPECT_TRUE(harness.Decoder().HasKeyField());
}

TEST(IntraField, TruncatedDataFailsInsteadOfReadingOn)
{
    umbrekenc::CFieldEncoder encoder(64, 32, umbrekenc::ScaledTables(60));
    Bytes field = encoder.EncodeIntra(umbrekenc::MakeScene(64, 32, 0, 1, 0, 4));
    // Two bytes short, twenty bytes short, and nothing left but the header.
    for (std::size_t cut : {std::size_t {2}, std::size_t {20}, field.size() - umbrek::kIntraHeaderSize}) {
        Bytes truncated(field.begin(), field.end() - static_cast<std::ptrdiff_t>(cut));
        // The stored size is set to the shortened length, so the failure has to come from the data
        // running out and not from a size that disagrees with the buffer.
        SetFieldSize(truncated, static_cast<std::uint32_t>(truncated.size()));
        CFieldHarness harness(64, 32);
        EXPECT_EQ(harness.DecodeField(truncated), 0) << "cut " << cut;
        EXPECT_FALSE(harness.Decoder().HasKeyField());
    }
}

TEST(IntraField, TablesComeFromTheHeader)
{
    umbrekenc::tagQUANT_TABLES tables = umbrekenc::ScaledTables(30);
    umbrekenc::CFieldEncoder encoder(32, 16, tables);
    const Bytes field = encoder.EncodeIntra(umbrekenc::MakeScene(32, 16, 0, 1, 0, 2));
    CFieldHarness harness(32, 16);
    // A fresh decoder holds the default tables, which shows that the matches below come from the
    // decoded field.
    EXPECT_EQ(std::memcmp(harness.Decoder().GetIntraLumaTable(), umbrek::kDefaultIntraLuma.data(), 64), 0);
    ASSERT_EQ(harness.DecodeField(field), 1);
    EXPECT_EQ(std::memcmp(harness.Decoder().GetIntraLumaTable(), tables.abyIntraLuma, 64), 0);
    EXPECT_EQ(std::memcmp(harness.Decoder().GetInterLumaTable(), tables.abyInterLuma, 64), 0);
    EXPECT_EQ(std::memcmp(harness.Decoder().GetChromaTable(), tables.abyChroma, 64), 0);
}
