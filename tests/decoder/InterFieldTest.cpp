// Conditional-replenishment and motion-compensated fields on hand-made bits.

#include "DecoderTestUtil.h"
#include "FieldHarness.h"

#include "CodecTables.h"
#include "FieldDecoder.h"

#include <gtest/gtest.h>

using namespace decodertest;
using umbrek::CFieldDecoder;

namespace {

// A channel holding an intra picture of the scene (default-style tables with DC 8).
struct tagPRIMED {
    std::unique_ptr<CFieldHarness> harness;
    CPlanarPicture key;
};

tagPRIMED Primed(int w, int fh, unsigned seed = 1)
{
    tagPRIMED primed {std::make_unique<CFieldHarness>(w, fh), {}};
    // Moderate tables, with the default inter luminance table (DC quantiser 8).
    umbrekenc::tagQUANT_TABLES tables = umbrekenc::ScaledTables(75);
    std::copy(umbrek::kDefaultInterLuma.begin(), umbrek::kDefaultInterLuma.end(), tables.abyInterLuma);
    umbrekenc::CFieldEncoder encoder(w, fh, tables);
    const Bytes field = encoder.EncodeIntra(umbrekenc::MakeScene(w, fh, 0, 1, 0, seed));
    EXPECT_EQ(primed.harness->DecodeField(field), 1);
    primed.key = encoder.Key();
    return primed;
}

} // namespace

TEST(ReplenishField, AllZeroBitsReproduceTheKeyPicture)
{
    tagPRIMED primed = Primed(64, 32);
    const Bytes field = InterField(1, Bytes(16, 0), 0, 3);
    ASSERT_EQ(primed.harness->DecodeField(field), 1);
    EXPECT_EQ(primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture()), primed.key);
}

TEST(MotionField, AllZeroBitsReproduceTheReferencePicture)
{
    tagPRIMED primed = Primed(64, 32);
    const Bytes field = InterField(2, Bytes(16, 0), 0, 3);
    ASSERT_EQ(primed.harness->DecodeField(field), 1);
    EXPECT_EQ(primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture()), primed.key);
    // And once more from that picture, now the reference.
    primed.harness->Decoder().FinishInterField();
    ASSERT_EQ(primed.harness->DecodeField(field), 1);
    EXPECT_EQ(primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture()), primed.key);
}

// In the first macroblock row the predictions of Y0 and Y1 are 0: a coded
// difference of +1 moves Y0 by exactly one pixel, and Y1 (predicted from
// Y0 and two zeros) stays.
TEST(MotionField, FirstRowDifferenceOfOneMovesOnePixel)
{
    const int w = 32, fh = 16;
    tagPRIMED primed = Primed(w, fh);
    CHandBits bits;
    bits.Bits(1, 1);          // macroblock 0 coded
    bits.Bits(0, 5);          // no residual
    bits.Motion(1);           // Y0: +1
    bits.Motion(0);           // Y1
    bits.Motion(0);           // Y2: median(1, 0, 0) = 0
    bits.Motion(0);           // Y3: median(1, 0, 0) = 0
    bits.Bits(0, 1);          // macroblock 1 not coded
    ASSERT_EQ(primed.harness->DecodeField(InterField(2, bits.Finish(), 0, 3)), 1);
    const CPlanarPicture out = primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture());

    std::int16_t moved[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            moved[y * 8 + x] = primed.key.Y()[y * w + x + 1];
    CFieldDecoder::SmoothBlock(moved);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(out.Y()[y * w + x], moved[y * 8 + x]) << x << "," << y;
    // Y1 and the second macroblock predict 0: unchanged.
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < w; ++x)
            if (y >= 8 || x >= 8) {
                ASSERT_EQ(out.Y()[y * w + x], primed.key.Y()[y * w + x]) << x << "," << y;
            }
    EXPECT_TRUE(std::equal(out.Cb(), out.Cb() + 2 * out.LumaSize() / 4, primed.key.Cb()));
}

// Offsets reaching outside the reference are clamped into it.
TEST(MotionField, FetchesOutsideTheReferenceAreClamped)
{
    const int w = 32, fh = 32;
    tagPRIMED primed = Primed(w, fh);
    CHandBits bits;
    // Macroblock 0: Y0 -32 (fetch at -32, clamped to 0); the rest inherit it.
    bits.Bits(1, 1);
    bits.Bits(0, 5);
    bits.Motion(-32);
    for (int i = 0; i < 3; ++i)
        bits.Motion(0);
    // Macroblock 1, 2: not coded. Macroblock 3 (bottom right): +32 on every block.
    bits.Bits(0, 2);
    bits.Bits(1, 1);
    bits.Bits(0, 5);
    for (int i = 0; i < 4; ++i)
        bits.Motion(32);
    ASSERT_EQ(primed.harness->DecodeField(InterField(2, bits.Finish(), 0, 3)), 1);
    const CPlanarPicture out = primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture());

    auto expectBlockFrom = [&](int bx, int by, int start) {
        std::int16_t moved[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                moved[y * 8 + x] = primed.key.Y()[start + y * w + x];
        CFieldDecoder::SmoothBlock(moved);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(out.Y()[(by * 8 + y) * w + bx * 8 + x], moved[y * 8 + x]) << bx << "," << by;
    };
    expectBlockFrom(0, 0, 0);  // -32 from position 0, clamped to the first sample
    const int lastStart = w * fh - 7 * w - 8;
    // The bottom-right block: +32 (and more, through the medians) past the end.
    expectBlockFrom(3, 3, lastStart);
}

TEST(ReplenishField, DcPredictionTieTakesTheLeftValue)
{
    const int w = 32, fh = 16;
    tagPRIMED primed = Primed(w, fh);
    ASSERT_EQ(primed.harness->Decoder().GetInterLumaTable()[0], 8);
    CHandBits bits;
    bits.Bits(1, 1);
    bits.Bits(0x1E, 5);  // four luma blocks, no chroma
    // Y0 = 16 (predicted from zeros), Y1 = 8 + Y0 (left), Y2 = -8 + Y0 (above),
    // Y3: above-left 16, left 8, above 24: a tie, so the left value 8.
    bits.Block(true, 2);
    bits.Block(true, 1);
    bits.Block(true, -1);
    bits.Block(true, 0);
    bits.Bits(0, 1);  // second macroblock copied
    ASSERT_EQ(primed.harness->DecodeField(InterField(1, bits.Finish(), 0, 3)), 1);
    const CPlanarPicture out = primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture());
    struct tagBLOCK {
        int x, y, value;
    };
    for (tagBLOCK b : {tagBLOCK {0, 0, 128 + 16 / 8}, {8, 0, 128 + 24 / 8}, {0, 8, 128 + 8 / 8}, {8, 8, 128 + 8 / 8}})
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(out.Y()[(b.y + y) * w + b.x + x], b.value) << b.x << "," << b.y;
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            ASSERT_EQ(out.Y()[y * w + x], primed.key.Y()[y * w + x]);
}

TEST(ReplenishField, UncodedBlocksOfACodedMacroblockComeFromTheKey)
{
    const int w = 32, fh = 16;
    tagPRIMED primed = Primed(w, fh);
    CHandBits bits;
    bits.Bits(1, 1);
    bits.Bits(0x09, 5);  // Y1 and chroma only
    bits.Block(true, 4);
    bits.Block(false, -2);
    bits.Block(false, 3);
    bits.Bits(0, 1);
    ASSERT_EQ(primed.harness->DecodeField(InterField(1, bits.Finish(), 0, 3)), 1);
    const CPlanarPicture out = primed.harness->Picture(primed.harness->Decoder().GetCurrentPicture());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool y1 = x >= 8 && x < 16 && y < 8;
            ASSERT_EQ(out.Y()[y * w + x], y1 ? 128 + 32 / 8 : primed.key.Y()[y * w + x]) << x << "," << y;
        }
    // Chroma of the first macroblock: DC only with the key's chroma table (T3).
    const int q = primed.harness->Decoder().GetChromaTable()[0];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(out.Cb()[y * 16 + x], std::clamp(128 + (-2 * q) / 8, 0, 255));
            EXPECT_EQ(out.Cr()[y * 16 + x], std::clamp(128 + (3 * q) / 8, 0, 255));
            EXPECT_EQ(out.Cb()[y * 16 + 8 + x], primed.key.Cb()[y * 16 + 8 + x]);
        }
}

TEST(InterField, FailingBlockFailsTheFieldAndKeepsTheReference)
{
    const int w = 32, fh = 16;
    tagPRIMED primed = Primed(w, fh);
    CFieldDecoder& decoder = primed.harness->Decoder();
    const std::uint8_t* reference = decoder.GetReferencePicture();
    for (int kind : {1, 2}) {
        CHandBits bits;
        bits.Bits(1, 1);
        bits.Bits(0x10, 5);
        if (kind == 2)
            for (int i = 0; i < 4; ++i)
                bits.Motion(0);
        bits.Bits(0x1FF, 9);  // no DC code
        EXPECT_EQ(primed.harness->DecodeField(InterField(kind, bits.Finish(), 0, 3)), 0) << kind;
        EXPECT_EQ(decoder.GetReferencePicture(), reference);
        EXPECT_EQ(decoder.GetInterFieldCount(), 0u);
        // Data cut short fails too instead of reading on: a coded macroblock
        // with every block announced, and nothing after it.
        EXPECT_EQ(primed.harness->DecodeField(InterField(kind, Bytes {0xFC}, 0, 3)), 0) << kind;
    }
}

// Moved blocks go out in batches; a field that fails part way leaves the
// blocks of every whole eight moved so far done and the rest as they were,
// however many the decoder smooths at once.
TEST(MotionField, AFailedFieldLeavesWholeEightsOfMovedBlocksDone)
{
    const int w = 64, fh = 32;  // eight macroblocks
    // Macroblocks coded with differences of +5 and no residual: every block
    // moves (the offsets only grow), so every block waits for a batch.
    auto field = [](int macroblocks, bool failAfter) {
        CHandBits bits;
        for (int i = 0; i < macroblocks; ++i) {
            bits.Bits(1, 1);
            bits.Bits(0, 5);
            for (int d = 0; d < 4; ++d)
                bits.Motion(5);
        }
        if (failAfter) {
            bits.Bits(1, 1);
            bits.Bits(0x10, 5);
            for (int d = 0; d < 4; ++d)
                bits.Motion(0);
            bits.Bits(0x1FF, 9);  // no DC code
        }
        return InterField(2, bits.Finish(), 0, 3);
    };
    tagPRIMED whole = Primed(w, fh);
    ASSERT_EQ(whole.harness->DecodeField(field(8, false)), 1);
    const CPlanarPicture done = whole.harness->Picture(whole.harness->Decoder().GetCurrentPicture());

    // Twelve blocks moved before the failure: the first eight (macroblocks 0
    // and 1) are done, macroblock 2 keeps the store's zeros.
    tagPRIMED failed = Primed(w, fh);
    ASSERT_EQ(failed.harness->DecodeField(field(3, true)), 0);
    const CPlanarPicture left = failed.harness->Picture(failed.harness->Decoder().GetCurrentPicture());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            const std::uint8_t expected = x < 32 ? done.Y()[y * w + x] : 0;
            ASSERT_EQ(left.Y()[y * w + x], expected) << "at " << x << "," << y;
        }
    EXPECT_NE(done.Y()[0], 0);
}

TEST(SmoothBlock, ConstantBlocksStay)
{
    for (int value : {0, 1, 77, 255}) {
        std::int16_t block[64];
        std::fill(block, block + 64, static_cast<std::int16_t>(value));
        CFieldDecoder::SmoothBlock(block);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], value);
    }
}

// The steps work in place, in order, each reading what earlier steps wrote.
TEST(SmoothBlock, WorksInPlaceInItsOrder)
{
    struct tagCASE {
        int nRow, nColumn, nValue;                  // the one non-zero input
        std::vector<std::array<int, 3>> expected;   // (row, column, value) after smoothing
    };
    const tagCASE cases[] = {
        // Interior first, raster order: (1,2) sees the new (1,1) = 40, not 160.
        {1, 1, 160, {{1, 1, 40}, {1, 2, 5}, {1, 3, 0}, {2, 1, 5}, {2, 2, 3}, {0, 1, 0}, {1, 0, 0}}},
        // The corner: the interior first takes 200/16, then row 0 runs left to
        // right, then column 0 downwards.
        {0, 0, 200, {{1, 1, 12}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {0, 0, 100}, {0, 1, 25}, {0, 2, 6}, {0, 3, 1},
                     {0, 4, 0}, {1, 0, 25}, {2, 0, 6}, {3, 0, 1}, {4, 0, 0}}},
    };
    for (const tagCASE& c : cases) {
        std::int16_t block[64] = {};
        block[c.nRow * 8 + c.nColumn] = static_cast<std::int16_t>(c.nValue);
        CFieldDecoder::SmoothBlock(block);
        for (auto [row, column, value] : c.expected)
            EXPECT_EQ(block[row * 8 + column], value) << "(" << row << "," << column << ") from (" << c.nRow << ","
                                                      << c.nColumn << ")";
    }
}

TEST(MotionPrediction, MedianOfThree)
{
    struct tagCASE {
        std::int16_t a, b, c, median;
    };
    for (tagCASE t : {tagCASE {1, 2, 3, 2}, {3, 1, 2, 2}, {2, 3, 1, 2}, {-5, 7, 7, 7}, {0, 0, -1, 0},
                      {-32768, 32767, 0, 0}}) {
        EXPECT_EQ(CFieldDecoder::Median3(t.a, t.b, t.c), t.median);
    }
}

// Eight blocks smoothed at once, one per vector lane, give what each gives alone:
// random bytes, flat extremes and steps, from overlapping and scattered places.
TEST(SmoothBlock, BatchOfEightMatchesOneAtATime)
{
    constexpr int kBatch = CFieldDecoder::kSmoothBatch;
    constexpr int kWide = CFieldDecoder::kWideSmoothBatch;
    const int stride = 40;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(stride) * 40);
    std::uint32_t state = 77;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 500; ++trial) {
        for (std::size_t i = 0; i < plane.size(); ++i) {
            const std::uint32_t random = next();
            switch (trial % 4) {
            case 0: plane[i] = static_cast<std::uint8_t>(random >> 24); break;
            case 1: plane[i] = static_cast<std::uint8_t>((random >> 31) * 255); break;
            case 2: plane[i] = static_cast<std::uint8_t>((i % stride) < 20 ? 255 : 0); break;
            default: plane[i] = static_cast<std::uint8_t>(250 + (random >> 29)); break;
            }
        }
        const std::uint8_t* refs[kWide];
        for (int i = 0; i < kWide; ++i)
            refs[i] = plane.data() + (next() >> 8) % 33 * stride + (next() >> 8) % 33;
        alignas(16) std::int16_t batch[kBatch * 64];
        CFieldDecoder::SmoothFetchedBatch(refs, stride, batch);
        // The sixteen at once (with AVX2 one batch in each half of the registers).
        alignas(16) std::int16_t wide[kWide * 64];
        CFieldDecoder::SmoothFetchedBatchWide(refs, stride, wide);
        for (int i = 0; i < kWide; ++i) {
            std::int16_t single[64];
            CFieldDecoder::SmoothFetched(refs[i], stride, single);
            for (int k = 0; k < 64; ++k) {
                if (i < kBatch) {
                    ASSERT_EQ(batch[64 * i + k], single[k]) << "trial " << trial << " block " << i << " sample " << k;
                }
                ASSERT_EQ(wide[64 * i + k], single[k]) << "wide, trial " << trial << " block " << i << " sample " << k;
            }
        }
    }
}

// The byte path the decoder takes for moved blocks computes what SmoothBlock does.
TEST(SmoothBlock, FetchedBytesSmoothLikeTheGeneralBlock)
{
    std::uint32_t state = 5;
    for (int trial = 0; trial < 2000; ++trial) {
        std::uint8_t bytes[8 * 11];
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(trial % 4 == 0 ? (state >> 31) * 255 : state >> 24);
        }
        std::int16_t general[64], fetched[64];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                general[row * 8 + col] = bytes[row * 11 + col];
        CFieldDecoder::SmoothBlock(general);
        CFieldDecoder::SmoothFetched(bytes, 11, fetched);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(fetched[i], general[i]) << "trial " << trial << " sample " << i;
    }
}
