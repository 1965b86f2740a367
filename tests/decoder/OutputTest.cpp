// The writers: packed lines, weaving, the staging picture, BGR conversion and
// the last-line repairs.

#include "DecoderTestUtil.h"

#include "ColorConvert.h"
#include "CpuFeatures.h"
#include "XvidCore.h"
#include "PictureWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace decodertest;
using umbrekenc::CFrameEncoder;
using umbrekenc::tagFIELD_OPTIONS;

namespace {

// Pictures with a distinct value in every line and chroma row.
CPlanarPicture Striped(int w, int h, int base)
{
    CPlanarPicture p(w, h);
    for (int y = 0; y < h; ++y)
        std::memset(p.Y() + y * w, (base + y) & 0xFF, w);
    for (int y = 0; y < h / 2; ++y) {
        std::memset(p.Cb() + y * (w / 2), (base + 100 + y) & 0xFF, w / 2);
        std::memset(p.Cr() + y * (w / 2), (base + 200 + y) & 0xFF, w / 2);
    }
    return p;
}

} // namespace

TEST(PackedOutput, D1FrameFillsExactlyItsBytes)
{
    const CPlanarPicture even = Striped(720, 288, 0), odd = Striped(720, 288, 50);
    // The output is 16 columns narrower than the 720-wide fields, with two bytes a pixel and both
    // fields' 288 lines.
    const std::size_t size = 704 * 2 * 576;
    for (bool offset : {false, true}) {
        // The 16 extra bytes are a guard. With the offset the picture starts at byte 3, which
        // leaves 13 of them behind it.
        Bytes out(size + 16, 0xEE);
        umbrek::WeaveFieldsPacked(720, 288, even.Data(), odd.Data(), out.data(), 704 * 2, offset);
        const std::size_t start = offset ? 3 : 0;
        for (std::size_t i = 0; i < start; ++i)
            EXPECT_EQ(out[i], 0xEE);
        // The last byte is a Cr sample of the odd field. Those run from 250 to 255 and then from 0
        // to 137, so 0xEE (238) here can only mean that the byte was not written.
        EXPECT_NE(out[start + size - 1], 0xEE);
        for (std::size_t i = start + size; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written past the picture";
        const Bytes expected = PackedWeave(even, odd);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + static_cast<std::ptrdiff_t>(start)));
    }
}

TEST(PackedOutput, WovenD1RepairsTheLastLineOfEachField)
{
    const CPlanarPicture even = Striped(720, 288, 0), odd = Striped(720, 288, 50);
    Bytes out(704 * 2 * 576);
    umbrek::WeaveFieldsPacked(720, 288, even.Data(), odd.Data(), out.data(), 704 * 2, false);
    auto line = [&](int n) { return Bytes(out.begin() + n * 1408, out.begin() + (n + 1) * 1408); };
    // Each field's last line is replaced by the line before it in the same field, two lines up in
    // the woven picture. Copying the direct neighbour would mix the fields.
    EXPECT_EQ(line(574), line(572));
    EXPECT_EQ(line(575), line(573));
    EXPECT_EQ(line(287)[0], odd.Y()[143 * 720]) << "line 287 is the odd field's line 143";
    EXPECT_EQ(line(286)[0], even.Y()[143 * 720]);
    EXPECT_NE(line(286), line(287));
}

TEST(PackedOutput, LastLineRepairOnlyForStandardHeights)
{
    struct tagCASE {
        int nHeight;
        bool bRepaired;
    };
    for (tagCASE c : {tagCASE {288, true}, {240, false}, {16, false}}) {
        const CPlanarPicture picture = Striped(48, c.nHeight, 7);
        const int stride = 32 * 2;
        Bytes out(static_cast<std::size_t>(stride) * c.nHeight);
        umbrek::WriteFieldPacked(48, c.nHeight, picture.Data(), out.data(), false);
        // Unrepaired neighbours differ by one step of the stripes: at height 240 the last two
        // lines hold 246 and 245. Equal lines therefore show the repair.
        const bool same = std::equal(out.end() - stride, out.end(), out.end() - 2 * stride);
        EXPECT_EQ(same, c.bRepaired) << c.nHeight;
        EXPECT_EQ(out, PackedPicture(picture));
    }
    // 480 lines woven from two 240-line fields: no repair either.
    const CPlanarPicture even = Striped(48, 240, 0), odd = Striped(48, 240, 90);
    Bytes out(32 * 2 * 480);
    umbrek::WeaveFieldsPacked(48, 240, even.Data(), odd.Data(), out.data(), 64, false);
    EXPECT_EQ(out, PackedWeave(even, odd));
    EXPECT_NE(out[479 * 64], out[477 * 64]);
}

TEST(PackedOutput, FirstPixelPairCarriesChromaColumnZero)
{
    CPlanarPicture p(32, 16);
    // Luma counts up from 10, Cb from 100 and Cr from 200, so each output byte tells its plane and
    // column. Only the first line is filled because only that line is checked.
    for (int x = 0; x < 32; ++x)
        p.Y()[x] = static_cast<std::uint8_t>(10 + x);
    for (int x = 0; x < 16; ++x) {
        p.Cb()[x] = static_cast<std::uint8_t>(100 + x);
        p.Cr()[x] = static_cast<std::uint8_t>(200 + x);
    }
    Bytes out(16 * 2 * 16);
    umbrek::WriteFieldPacked(32, 16, p.Data(), out.data(), false);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes {10, 100, 11, 200, 12, 101, 13, 201}));
    // With two bytes a pixel, byte 30 is the luma of pixel 15, and 10 + 15 = 25. The dropped
    // columns are thus those on the right.
    EXPECT_EQ(out[30], 25) << "the last output pixel is column 15: 16 columns are dropped";
}

TEST(PlanarOutput, ChromaRowsWeaveInFours)
{
    // The bases keep the fields apart: Cb counts from 100 in the even field and from 140 in the
    // odd one.
    const CPlanarPicture even = Striped(48, 16, 0), odd = Striped(48, 16, 40);
    Bytes staging(48 * 32 * 3, 0);
    umbrek::WeaveFieldsPlanar(48, 16, even.Data(), odd.Data(), staging.data());
    const std::uint8_t* cb = umbrek::StagingCb(staging.data(), 48, 32);
    const std::uint8_t* cr = umbrek::StagingCr(staging.data(), 48, 32);
    // Row r of the staging chroma: from the even field's rows 0,1, then the odd's 0,1, ...
    const int expectedCb[16] = {100, 101, 140, 141, 102, 103, 142, 143, 104, 105, 144, 145, 106, 107, 146, 147};
    // Chroma rows alternate between the fields in pairs, unlike the single luma lines below. Row 6
    // is the third of its group of four, so it comes from the odd field's row 2: 140 + 2 = 142.
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(cb[row * 16], expectedCb[row]) << "row " << row;
        // Column 15 is the last of a 16-wide chroma row, so this also checks the row's far end. Cr
        // lies 100 above Cb and stays below 256 here.
        EXPECT_EQ(cr[row * 16 + 15], expectedCb[row] + 100) << "row " << row;
    }
    for (int line = 0; line < 32; ++line)
        EXPECT_EQ(staging[line * 32], line % 2 ? 40 + line / 2 : line / 2);
    EXPECT_EQ(Bytes(staging.begin(), staging.begin() + 32 * 32 * 3 / 2), PlanarWeave(even, odd));
}

TEST(BgrOutput, DecodedFramesMatchTheConvertedReconstruction)
{
    struct tagCASE {
        int nWidth, nHeight;
    };
    for (tagCASE c : {tagCASE {368, 288}, {64, 240}, {720, 576}, {48, 480}, {32, 17}}) {
        // Heights above 288 are coded as a pair of fields, lower ones as a single picture.
        const bool fields = c.nHeight > 288;
        CFrameEncoder encoder(c.nWidth, c.nHeight, umbrekenc::ScaledTables(80));
        const int fh = encoder.FieldHeight();
        tagFIELD_OPTIONS intra;
        Bytes frame = fields ? encoder.EncodeFieldPair(umbrekenc::MakeScene(c.nWidth, fh, 0, 2, 0, 1),
                                                       umbrekenc::MakeScene(c.nWidth, fh, 1, 2, 0, 1), intra)
                             : encoder.EncodePicture(umbrekenc::MakeScene(c.nWidth, fh, 0, 1, 0, 1), intra);
        auto decoder = MakeDecoder(c.nWidth, c.nHeight, 3);
        Bytes out(OutputSize(c.nWidth, c.nHeight, 3) + 8, 0x77);
        ASSERT_EQ(Decompress(*decoder, frame, out), 1) << c.nWidth << "x" << c.nHeight;
        // Channel 1 supplies the even lines and channel 0 the odd ones; a single picture is found
        // in channel 1.
        const Bytes staging = fields ? PlanarWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key())
                                     : PlanarPicture(encoder.Channel(1).Key());
        const Bytes expected = BgrFromStaging(staging, c.nWidth - 16, c.nHeight);
        // An odd last line lies below the last macroblock row: nothing is decoded there.
        const std::size_t compared = c.nHeight % 2 ? expected.size() - (c.nWidth - 16) * 3 : expected.size();
        for (std::size_t i = 0; i < compared; ++i)
            ASSERT_EQ(out[i], expected[i]) << c.nWidth << "x" << c.nHeight << " byte " << i << " line " << i / ((c.nWidth - 16) * 3);
        for (std::size_t i = expected.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0x77) << "written past the picture";
        const int stride = (c.nWidth - 16) * 3;
        if (c.nHeight == 288) {
            EXPECT_TRUE(std::equal(out.begin() + 287 * stride, out.begin() + 288 * stride, out.begin() + 286 * stride));
        } else if (c.nHeight == 576) {
            // As in the packed output, each field's last line repeats the line two above it, while
            // a single 288-line picture repeats its direct neighbour.
            EXPECT_TRUE(std::equal(out.begin() + 575 * stride, out.begin() + 576 * stride, out.begin() + 573 * stride));
            EXPECT_TRUE(std::equal(out.begin() + 574 * stride, out.begin() + 575 * stride, out.begin() + 572 * stride));
        }
    }
}

// Every luminance with every chroma pair: 64 pictures of 512x512 whose chroma
// sample (column, row) is (Cb, Cr), each 2x2 group taking four luminance
// values. The vector conversions (SSE2, byte shuffles where the processor
// has SSSE3, and AVX2 where it has that), the portable one and xvidcore's (the
// converter used before) agree on every byte.
TEST(BgrOutput, VectorConversionMatchesThePortableOneOnEveryInput)
{
#if defined(__SSE2__)
    const int w = 512, h = 512;
    Bytes y(static_cast<std::size_t>(w) * h), u(static_cast<std::size_t>(w / 2) * (h / 2)), v(u.size());
    for (int row = 0; row < h / 2; ++row)
        for (int col = 0; col < w / 2; ++col) {
            // The column gives Cb and the row Cr, so the 256x256 chroma plane holds each pair
            // exactly once.
            u[row * (w / 2) + col] = static_cast<std::uint8_t>(col);
            v[row * (w / 2) + col] = static_cast<std::uint8_t>(row);
        }
    Bytes vector(static_cast<std::size_t>(w) * h * 3), portable(vector.size());
    for (int pass = 0; pass < 64; ++pass) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                y[row * w + col] = static_cast<std::uint8_t>(pass * 4 + (row % 2) * 2 + col % 2 + 7 * (col / 2 + row / 2));
        // A 2x2 group takes four consecutive values and each pass moves them up by 4, so 64 passes
        // cover all 256. The term with 7 shifts the start from group to group; as values wrap it
        // loses none, and it keeps neighbouring groups different within a vector.
        umbrek::Yv12ToBgrSse2(vector.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
        umbrek::Yv12ToBgrPortable(portable.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
        ASSERT_EQ(vector, portable) << "pass " << pass;
#if defined(UMBREK_SSSE3)
        // Being compiled in does not mean the processor can run it, so each form is also checked
        // at run time.
        if (umbrek::HaveSsse3()) {
            Bytes shuffled(vector.size());
            umbrek::Yv12ToBgrSsse3(shuffled.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
            ASSERT_EQ(shuffled, portable) << "pass " << pass << ", byte shuffles";
        }
        if (umbrek::HaveAvx2()) {
            Bytes wide(vector.size());
            umbrek::Yv12ToBgrAvx2(wide.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
            ASSERT_EQ(wide, portable) << "pass " << pass << ", AVX2";
            Bytes streamed(vector.size());
            umbrek::Yv12ToBgrAvx2(streamed.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h, true);
            ASSERT_EQ(streamed, portable) << "pass " << pass << ", AVX2 past the caches";
        }
#endif
#if UMBREK_HAVE_XVIDCORE
        umbrek::InitColorSpace();  // xvidcore's converter needs its tables
        Bytes earlier(vector.size());
        yv12_to_bgr_mmx(earlier.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h, 0);
        ASSERT_EQ(vector, earlier) << "pass " << pass;
#endif
    }
    // Strides wider than the picture, and nothing written past a line's 3 x width bytes.
    const int pw = 48, ph = 4, stride = pw * 3 + 7;
    Bytes py(static_cast<std::size_t>(64) * ph, 200), pu(static_cast<std::size_t>(32) * (ph / 2), 30), pv(pu.size(), 220);
    Bytes a(static_cast<std::size_t>(stride) * ph, 0xAB), b(a.size(), 0xAB);
    umbrek::Yv12ToBgrSse2(a.data(), stride, py.data(), pu.data(), pv.data(), 64, 32, pw, ph);
    umbrek::Yv12ToBgrPortable(b.data(), stride, py.data(), pu.data(), pv.data(), 64, 32, pw, ph);
    EXPECT_EQ(a, b);
#if defined(UMBREK_SSSE3)
    if (umbrek::HaveSsse3()) {
        Bytes c(a.size(), 0xAB);
        umbrek::Yv12ToBgrSsse3(c.data(), stride, py.data(), pu.data(), pv.data(), 64, 32, pw, ph);
        EXPECT_EQ(c, b) << "byte shuffles";
    }
    if (umbrek::HaveAvx2()) {
        // 48 columns: one step of 32 and the last sixteen as the SSSE3 form does them.
        Bytes c(a.size(), 0xAB);
        umbrek::Yv12ToBgrAvx2(c.data(), stride, py.data(), pu.data(), pv.data(), 64, 32, pw, ph);
        EXPECT_EQ(c, b) << "AVX2";
    }
#endif
#else
    GTEST_SKIP() << "no vector unit on this processor";
#endif
}

// Pictures written past the caches hold the same bytes as those written
// through them, whatever the alignment of their lines (only lines on 16-byte
// boundaries are streamed), the order of the lines and the columns left to
// the narrower forms; nothing around the picture is touched.
TEST(BgrOutput, PicturesWrittenPastTheCachesMatchTheOthers)
{
    struct tagCASE {
        int width, height, offset;
        bool flipped;
    };
    // The offsets set the alignment: 0 and 16 put the first line on a 16-byte boundary, 1 and 8 do
    // not. At width 360 a line takes 1080 bytes, 8 more than a multiple of 16, so aligned and
    // unaligned lines alternate.
    const tagCASE cases[] = {{704, 576, 0, false}, {704, 576, 0, true}, {352, 288, 0, true}, {352, 288, 8, false},
                             {720, 576, 16, true}, {704, 576, 1, false}, {48, 4, 0, false},  {16, 2, 0, true},
                             {360, 240, 0, false}};
    std::uint32_t seed = 99;
    auto next = [&seed] {
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The fixed seed makes each run the same.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (const tagCASE& c : cases) {
        // The luma stride is the width rounded up to a multiple of 32, and chroma has half of it:
        // width 360 gives 384 and 192.
        const int w = c.width, h = c.height, uvStride = (w + 31) / 32 * 16, yStride = uvStride * 2;
        Bytes y(static_cast<std::size_t>(yStride) * h), u(static_cast<std::size_t>(uvStride) * (h / 2)), v(u.size());
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = next();
        const std::size_t size = static_cast<std::size_t>(w) * h * 3;
        // Room on each side to see an overrun; the picture starts 32 bytes
        // plus `offset` into the allocator's (16-byte aligned) buffer.
        Bytes through(size + 64, 0x5A), past(size + 64, 0x5A);
        const int stride = c.flipped ? -w * 3 : w * 3;
        // A flipped picture is written from its last line in memory upwards with a negative
        // stride. It fills the same bytes as an upright one, so the guard checks below hold for
        // both.
        auto first = [&](Bytes& b) { return b.data() + 32 + c.offset + (c.flipped ? static_cast<std::size_t>(w) * 3 * (h - 1) : 0); };
        umbrek::Yv12ToBgr(first(through), stride, y.data(), u.data(), v.data(), yStride, uvStride, w, h);
        umbrek::Yv12ToBgr(first(past), stride, y.data(), u.data(), v.data(), yStride, uvStride, w, h, true);
        EXPECT_EQ(past, through) << w << " x " << h << " at +" << c.offset << (c.flipped ? ", flipped" : "");
        // The comparison above would not notice an overrun that both ways of writing share, so the
        // bytes directly before and after the picture are checked against the fill value.
        EXPECT_EQ(past[31 + c.offset], 0x5A);
        EXPECT_EQ(past[32 + c.offset + size], 0x5A);
    }
}

TEST(BgrOutput, ConversionMatchesThePortableArithmetic)
{
    std::uint32_t state = 12345;
    auto next = [&] { return static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16); };
    for (int trial = 0; trial < 50; ++trial) {
        // Widths run from 16 to 96 in steps of 16 and heights from 2 to 10, so small pictures and
        // different line lengths are covered.
        const int w = 16 * (1 + trial % 6), h = 2 * (1 + trial % 5);
        Bytes y(static_cast<std::size_t>(w) * h), u(static_cast<std::size_t>(w / 2) * (h / 2)), v(u.size());
        for (auto& b : y)
            b = trial % 3 ? next() : static_cast<std::uint8_t>(230 + next() % 26);
        for (auto& b : u)
            b = next();
        for (auto& b : v)
            b = next();
        Bytes a(static_cast<std::size_t>(w) * h * 3), b(a.size());
        umbrek::Yv12ToBgr(a.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
        umbrek::Yv12ToBgrPortable(b.data(), w * 3, y.data(), u.data(), v.data(), w, w / 2, w, h);
        ASSERT_EQ(a, b) << "trial " << trial;
    }
    struct tagCASE {
        std::uint8_t y, cb, cr, b, g, r;
    };
    // The converter's scale (74 / 64 for Y - 16) leaves nominal white at 253.
    for (tagCASE c : {tagCASE {16, 128, 128, 0, 0, 0}, {235, 128, 128, 253, 253, 253}, {126, 128, 128, 127, 127, 127},
                      {82, 90, 240, 0, 0, 254}}) {
        Bytes y(32, c.y), u(8, c.cb), v(8, c.cr), out(16 * 2 * 3);
        umbrek::Yv12ToBgr(out.data(), 48, y.data(), u.data(), v.data(), 16, 8, 16, 2);
        // The output order is blue, green, red. The input is one flat colour, so the first pixel
        // is enough.
        EXPECT_EQ(out[0], c.b);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.r);
    }
}
