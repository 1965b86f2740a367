// The interlace filter, the deblocking filter, and both through CUmbrek.

#include "DecoderTestUtil.h"

#include "CpuFeatures.h"
#include "DeblockFilter.h"
#include "InterlaceFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace decodertest;
using umbrek::CDeblockFilter;
using umbrek::CInterlaceFilter;
using umbrekenc::CFrameEncoder;
using umbrekenc::tagFIELD_OPTIONS;

// Each row goes through Init and Replaces alone, so the table pins the formula without a picture.
// Samples are halved first: with a and c the lines above and below b, t = (a/2 - b/2)(c/2 - b/2) -
// (((a/2 - c/2)^2 >> 3) * weight), and b is replaced when t > threshold. For 100, 90, 100 that
// gives (50 - 45)(50 - 45) = 25.
TEST(InterlaceFilter, DecisionTable)
{
    struct tagCASE {
        std::uint8_t a, b, c;
        int nWeight, nThreshold;
        bool bReplaced;
    };
    // The product is positive when b lies above both neighbours or below both, which is what
    // combing looks like. The weighted term lowers t where the neighbours differ from each other,
    // so a larger weight spares real vertical detail.
    const tagCASE cases[] = {
        {90, 90, 90, 1, 73, false},     // identical lines: t = 0
        {0, 200, 0, 1, 73, true},       // t = (0-100)(0-100) = 10000
        {100, 90, 100, 1, 73, false},   // t = 25
        {100, 90, 100, 1, 0, true},
        {100, 90, 100, 1, 25, false},   // "greater than", not "at least"
        {100, 90, 100, 1, 24, true},
        {0, 200, 60, 1, 73, true},      // (0-100)(30-100) - (900>>3) = 7000 - 112
        {0, 200, 60, 80, 73, false},    // - 112 * 80: 7000 - 8960 < 73
        {0, 254, 254, 1, -1, false},    // c = b: t = 0 - (127*127 >> 3) = -2016
        {0, 254, 254, 0, -1, true},     // t = 0 > -1
        {0, 200, 0, 1, -32768 + 65536 + 73, true},  // threshold as a signed 16-bit value: 73
    };
    for (const tagCASE& c : cases) {
        // A new filter for each row keeps a weight or threshold from carrying over into the next
        // one.
        CInterlaceFilter filter;
        ASSERT_EQ(filter.Init(1, c.nWeight, c.nThreshold), 0);
        EXPECT_EQ(filter.Replaces(c.a, c.b, c.c), c.bReplaced)
            << int(c.a) << "/" << int(c.b) << "/" << int(c.c) << " w" << c.nWeight << " t" << c.nThreshold;
    }
}

// The wrap is part of the expected behaviour. With a = b = 0 the product is zero and only the
// weighted term counts: in wider arithmetic t would be -34272 and the line would stay, but in 16
// bits it is 0 + 31264, well above 73. A kernel rewritten with plain int would choose differently
// here.
TEST(InterlaceFilter, ArithmeticWrapsAt16Bits)
{
    // (a-c)^2 >> 3 = 2016; times 17 = 34272, which wraps to -31264: subtracting
    // it makes t large and positive.
    CInterlaceFilter filter;
    filter.Init(1, 17, 73);
    EXPECT_TRUE(filter.Replaces(0, 0, 254));
}

TEST(InterlaceFilter, AveragesRoundUpOnEveryProcessor)
{
    for (int layout : {1, 2}) {
        CInterlaceFilter filter;
        filter.Init(layout, 1, 73);
        // Layout 2 takes two bytes per pixel, so 16 pixels fill 32 bytes. The filter receives a
        // width in pixels and no line length, so the layout given to Init has to match the buffer.
        const int width = 16, bytes = layout == 2 ? 32 : 16;
        Bytes picture(static_cast<std::size_t>(bytes) * 4, 0);
        std::memset(picture.data() + bytes, 200, bytes);      // line 1
        std::memset(picture.data() + 2 * bytes, 3, bytes);    // line 2
        std::memset(picture.data() + 3 * bytes, 200, bytes);  // line 3
        Bytes scalar = picture;
        filter.Deinterlace(width, 4, picture.data());
        filter.DeinterlaceScalar(width, 4, scalar.data());
        EXPECT_EQ(picture, scalar);
        // The sum of 0 and 3 is odd, which tells rounding up (2) from cutting off (1).
        EXPECT_EQ(picture[bytes], 2) << "(0 + 3 + 1) / 2";
        EXPECT_EQ(picture[3 * bytes], 200) << "the last odd line is never filtered";
    }
}

// The decision comes from the luminance byte and applies to the whole word. Pixel 0 has t = 10000,
// so its chrominance becomes (10 + 21 + 1) / 2 = 16. Pixel 1 has luminance 128 on every line, so t
// = 0 and its chrominance of 250 stays, although 0, 250, 0 would pass the threshold if it were
// judged itself.
TEST(InterlaceFilter, PackedWordsFollowTheirLuminance)
{
    CInterlaceFilter filter;
    filter.Init(2, 1, 73);
    // Words: luminance low, chrominance high. Pixel 0 zig-zags in luminance,
    // pixel 1 only in chrominance.
    Bytes picture(16 * 2 * 4, 128);
    auto word = [&](int line, int pixel) { return picture.data() + line * 32 + pixel * 2; };
    word(0, 0)[0] = 0, word(1, 0)[0] = 200, word(2, 0)[0] = 0;
    word(0, 0)[1] = 10, word(1, 0)[1] = 90, word(2, 0)[1] = 21;
    word(0, 1)[1] = 0, word(1, 1)[1] = 250, word(2, 1)[1] = 0;
    filter.Deinterlace(16, 4, picture.data());
    EXPECT_EQ(word(1, 0)[0], 0);
    EXPECT_EQ(word(1, 0)[1], 16) << "the chrominance byte is replaced with its word";
    EXPECT_EQ(word(1, 1)[1], 250);
}

// Output written three bytes into the buffer is filtered on a word grid that
// begins at the byte before the buffer: each line's last pixel pair belongs
// to the line before it, so the last pair of an even line is filtered
// between the odd lines around it, and the last pair of an odd line is not.
TEST(InterlaceFilter, OffsetOutputFiltersTheLastPairOfEvenLines)
{
    CInterlaceFilter filter;
    filter.Init(2, 1, 73);
    const int width = 16, lines = 8, lineBytes = 2 * width;
    // Lines of luminance 0 and 200 in turn (0, 200, 0: t = 10,000), chrominance 128.
    Bytes buffer(1 + 3 + static_cast<std::size_t>(lineBytes) * lines, 128);
    // The grid starts here, four bytes before the picture. Grid line n therefore holds the last
    // two pixels of picture line n - 1, followed by the first 14 pixels of line n.
    buffer[0] = 77;                          // the byte before the caller's buffer
    buffer[1] = buffer[2] = buffer[3] = 55;  // the caller's three bytes before the picture
    std::uint8_t* picture = buffer.data() + 4;
    auto luma = [&](int line, int pixel) -> std::uint8_t& { return picture[line * lineBytes + 2 * pixel]; };
    for (int line = 0; line < lines; ++line)
        for (int pixel = 0; pixel < width; ++pixel)
            luma(line, pixel) = line % 2 ? 200 : 0;
    const Bytes before = buffer;
    filter.DeinterlaceFromPreviousByte(width, lines, picture);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(before.begin(), before.begin() + 4))
        << "nothing before the picture changes";
    for (int line = 0; line < lines; ++line) {
        SCOPED_TRACE(line);
        const int was = line % 2 ? 200 : 0;
        // Odd lines but the last become the average of the even lines around them.
        for (int pixel = 0; pixel < width - 2; ++pixel)
            EXPECT_EQ(luma(line, pixel), line % 2 && line < lines - 1 ? 0 : was) << pixel;
        // The last pixel pair belongs to the line below it: even lines from
        // line 2 take the average of the odd lines around them; odd lines
        // keep theirs, and so do line 0 (no line above it) and line 6 (the
        // line below it is the last odd line).
        const int last = line % 2 == 0 && line >= 2 && line <= lines - 4 ? 200 : was;
        EXPECT_EQ(luma(line, width - 2), last);
        EXPECT_EQ(luma(line, width - 1), last);
    }
}

// Compares the two entry points on 200 pseudo-random pictures. The seed is fixed, so a reported
// trial number can be reached again by running the test.
TEST(InterlaceFilter, VectorAndScalarKernelsAgree)
{
    std::uint32_t state = 99;
    // The low bits of such a generator repeat after short periods, so they are shifted out before
    // the modulo operations below use the value.
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    for (int trial = 0; trial < 200; ++trial) {
        const int layout = 1 + trial % 2;
        // Widths are whole groups of eight pixels, and every third trial adds five more, so a
        // kernel that works in groups also has a remainder to handle. Trials alternate the layout,
        // so both layouts meet such widths.
        const int width = 8 * (1 + static_cast<int>(next() % 12)) + (trial % 3 == 0 ? 5 : 0);
        const int height = 2 + static_cast<int>(next() % 9);
        CInterlaceFilter filter;
        // The cast to int comes before the subtraction; in unsigned arithmetic the negative
        // weights and thresholds would turn into huge values.
        filter.Init(layout, static_cast<int>(next() % 300) - 100, static_cast<int>(next() % 600) - 200);
        Bytes picture(static_cast<std::size_t>(width) * (layout == 2 ? 2 : 1) * height);
        // About a quarter of the bytes are 0 or 255, which drives the products towards the ends of
        // the 16-bit range.
        for (auto& b : picture)
            b = static_cast<std::uint8_t>(next() % 4 == 0 ? (next() % 2) * 255 : next());
        Bytes scalar = picture;
        filter.Deinterlace(width, height, picture.data());
        filter.DeinterlaceScalar(width, height, scalar.data());
        ASSERT_EQ(picture, scalar) << "trial " << trial;
    }
}

// Init returns 0 when it accepts a layout and 1 when it refuses one. A refused call has to leave
// the filter usable as it was, so the packed layout set first is still reported after 3 and -1.
TEST(InterlaceFilter, LayoutOutOfRangeChangesNothing)
{
    CInterlaceFilter filter;
    ASSERT_EQ(filter.Init(2, 1, 73), 0);
    EXPECT_EQ(filter.Init(3, 5, 5), 1);
    EXPECT_EQ(filter.Init(-1, 5, 5), 1);
    EXPECT_EQ(filter.GetLayout(), CInterlaceFilter::kPackedYuyv);
    EXPECT_TRUE(filter.Replaces(0, 200, 0));
    EXPECT_EQ(filter.Init(0, 1, 73), 0);
    EXPECT_EQ(filter.GetLayout(), CInterlaceFilter::kPlanarLuma);
}

// SSE2 belongs to the base instruction set of x86-64, so the bit has to be set on any such
// processor.
TEST(CpuFeatures, Sse2OnX86)
{
#if defined(__x86_64__)
    EXPECT_NE(umbrek::GetCpuFeatures() & umbrek::kCpuSse2, 0u);
#else
    GTEST_SKIP() << "no x86 processor";
#endif
}

// A line is ten samples with the block edge between samples 4 and 5. Flat sides are smoothed over
// samples 1 to 8, while textured sides have only the two samples at the edge moved towards each
// other, such as 16 and 30 to 18 and 28. Samples 0 and 9 keep their values in every row.
TEST(DeblockFilter, EdgeLines)
{
    CDeblockFilter filter;
    filter.InitTables();
    struct tagCASE {
        const char* pszName;
        std::array<int, 10> in;
        std::array<int, 10> out;
    };
    // The rows come in pairs around each limit: 31 against 32 for flat sides, and an edge of 14
    // against 16 for textured ones.
    const tagCASE cases[] = {
        {"uniform", {77, 77, 77, 77, 77, 77, 77, 77, 77, 77}, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
        {"flat step of 31 is smoothed",
         {100, 100, 100, 100, 100, 131, 131, 131, 131, 131},
         {100, 102, 104, 108, 112, 119, 123, 127, 129, 131}},
        {"flat step of 32 stays", {100, 100, 100, 100, 100, 132, 132, 132, 132, 132},
         {100, 100, 100, 100, 100, 132, 132, 132, 132, 132}},
        {"textured edge below the quantiser is corrected",
         {0, 4, 8, 12, 16, 30, 34, 38, 42, 46}, {0, 4, 8, 12, 18, 28, 34, 38, 42, 46}},
        {"textured edge of 16 stays", {0, 4, 8, 12, 16, 32, 36, 40, 44, 48}, {0, 4, 8, 12, 16, 32, 36, 40, 44, 48}},
    };
    for (const tagCASE& c : cases) {
        std::uint8_t line[10];
        for (int i = 0; i < 10; ++i)
            line[i] = static_cast<std::uint8_t>(c.in[i]);
        filter.FilterLine(line, 1);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(line[i], c.out[i]) << c.pszName << " sample " << i;
    }
}

TEST(DeblockFilter, Pictures)
{
    CDeblockFilter filter;
    filter.InitTables();
    const int w = 48, h = 32;
    umbrekenc::CPlanarPicture uniform(w, h, 93);
    umbrekenc::CPlanarPicture copy = uniform;
    filter.FilterPicture(copy.Data(), w, h);
    EXPECT_EQ(copy, uniform);

    // A vertical edge at column 16 of 31 and of 32 levels.
    for (int step : {31, 32}) {
        umbrekenc::CPlanarPicture picture(w, h, 100);
        for (int y = 0; y < h; ++y)
            for (int x = 16; x < w; ++x)
                picture.Y()[y * w + x] = static_cast<std::uint8_t>(100 + step);
        const umbrekenc::CPlanarPicture before = picture;
        filter.FilterPicture(picture.Data(), w, h);
        if (step == 31) {
            // These are the values of the flat step in EdgeLines: column 11 is sample 0 of the
            // line, column 15 is sample 4 and column 16 is sample 5.
            EXPECT_EQ(picture.Y()[5 * w + 15], 112);
            EXPECT_EQ(picture.Y()[5 * w + 16], 119);
            EXPECT_EQ(picture.Y()[5 * w + 11], 100);
        } else {
            EXPECT_EQ(picture, before);
        }
    }
}

// FilterPicture and FilterPicturePortable have to give the same bytes in all three planes, so a
// change to the filter's arithmetic has to be made in both.
TEST(DeblockFilter, EightLinesAtOnceEqualLineByLine)
{
    CDeblockFilter filter;
    filter.InitTables();
    // Blocks of a level each with a little noise (flat lines, smoothed or
    // kept by their span), textured ramps (the edge correction, kept or
    // applied by the step), and plain noise, at several sizes.
    struct tagCASE {
        const char* pszName;
        int nWidth, nHeight;
        int nStepRange, nNoise, nRamp;
    };
    const tagCASE cases[] = {
        {"flat blocks, small steps", 48, 32, 31, 1, 0},
        {"flat blocks, large steps", 64, 48, 80, 1, 0},
        {"ramps under the quantiser", 64, 48, 12, 0, 2},
        {"ramps over the quantiser", 64, 48, 40, 0, 4},
        {"noise", 720, 288, 255, 255, 0},
        {"D1 field mixed", 720, 288, 40, 2, 3},
        {"height not a whole macroblock row", 32, 24, 20, 1, 1},
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 8);
    };
    for (const tagCASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        umbrekenc::CPlanarPicture picture(c.nWidth, c.nHeight);
        const auto fill = [&](std::uint8_t* plane, int w, int h) {
            std::vector<int> levels((w / 8 + 1) * (h / 8 + 1));
            for (int& level : levels)
                level = 100 + next() % (c.nStepRange + 1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The ramp starts again in each block. With a ramp of 2 it climbs by 14 across
                    // a block and falls back at the edge, on top of the difference between the two
                    // levels.
                    int v = levels[(y / 8) * (w / 8 + 1) + x / 8] + c.nRamp * (x % 8 + y % 8);
                    if (c.nNoise)
                        v += next() % (2 * c.nNoise + 1) - c.nNoise;
                    plane[y * w + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                }
        };
        fill(picture.Y(), c.nWidth, c.nHeight);
        fill(picture.Cb(), c.nWidth / 2, c.nHeight / 2);
        fill(picture.Cr(), c.nWidth / 2, c.nHeight / 2);
        umbrekenc::CPlanarPicture vector = picture, line = picture;
        filter.FilterPicture(vector.Data(), c.nWidth, c.nHeight);
        filter.FilterPicturePortable(line.Data(), c.nWidth, c.nHeight);
        EXPECT_EQ(vector, line);
        // Equal results would prove nothing if both versions left the picture alone, so the
        // structured cases also require a change. Plain noise is exempt from that requirement.
        if (c.nNoise < 255) {
            EXPECT_NE(line, picture) << "the filter did something";
        }
    }
}

namespace {

// Builds the expected output apart from the decoder: it weaves the two field pictures, then
// filters the whole frame with the scalar kernel. The packed picture is 16 pixels narrower than
// the coded one, hence the reduced width, and has twice the field's lines.
Bytes FilteredPackedWeave(const CPlanarPicture& even, const CPlanarPicture& odd, int weight, int threshold)
{
    Bytes out = PackedWeave(even, odd);
    CInterlaceFilter filter;
    filter.Init(2, weight, threshold);
    filter.DeinterlaceScalar(even.Width() - 16, 2 * even.Height(), out.data());
    return out;
}

} // namespace

// Follows one decoder through an intra, a replenished and a mixed frame. The even field comes from
// Channel(1) and the odd one from Channel(0); Key() is the picture to expect after an intra field
// and Current() after the other kinds. Each comparison has to come before the next encode, which
// moves the encoder's pictures on.
TEST(Filters, DeinterlacedFramesMatchTheFilteredWeave)
{
    const int w = 64, fh = 160;
    CFrameEncoder encoder(w, 2 * fh, umbrekenc::ScaledTables(70));
    auto decoder = MakeDecoder(w, 2 * fh, 7, true, false, 1, 73);
    Bytes out(OutputSize(w, 2 * fh, 7));
    // Fields from different scenes comb strongly.
    const auto a = ScenePair(w, fh, 0, 1), b = ScenePair(w, fh, 9, 2);
    tagFIELD_OPTIONS intra, replenish, motion;
    replenish.nKind = 1;
    motion.nKind = 2;
    motion.nShiftX = 3;
    ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(a.even, b.odd, intra), out), 1);
    EXPECT_EQ(out, FilteredPackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key(), 1, 73));
    EXPECT_NE(out, PackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key())) << "the filter did something";
    ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(b.even, a.odd, replenish), out), 1);
    EXPECT_EQ(out, FilteredPackedWeave(encoder.Channel(1).Current(), encoder.Channel(0).Current(), 1, 73));
    // A moved second field after a replenished first: woven unfiltered, then
    // filtered by the pass over the whole frame.
    const auto c = ScenePair(w, fh, 3, 2);
    // The replenished first field matters: a frame with two motion fields leaves the output
    // untouched, as the frame layer tests show.
    Bytes first = encoder.EncodeField(0, 1, c.even, replenish);
    ASSERT_EQ(Decompress(*decoder, CFrameEncoder::JoinFields(first, encoder.EncodeField(1, 1, c.odd, motion)), out), 1);
    EXPECT_EQ(out, FilteredPackedWeave(encoder.Channel(1).Current(), encoder.Channel(0).Current(), 1, 73));
}

TEST(Filters, OffsetPackedOutputIsFilteredFromTheByteBeforeTheBuffer)
{
    const int w = 64, fh = 160;
    CFrameEncoder encoder(w, 2 * fh, umbrekenc::ScaledTables(70));
    auto offset = MakeDecoder(w, 2 * fh, 5, true, false, 1, 73);
    const auto a = ScenePair(w, fh, 0, 1), b = ScenePair(w, fh, 9, 2);
    Bytes out(OutputSize(w, 2 * fh, 5), 0);
    ASSERT_EQ(Decompress(*offset, encoder.EncodeFieldPair(a.even, b.odd, tagFIELD_OPTIONS {}), out), 1);
    // Format 5 starts its picture three bytes into the buffer, and those bytes keep the zeros they
    // had before the call.
    Bytes expected(3, 0);
    const Bytes weave = PackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key());
    expected.insert(expected.end(), weave.begin(), weave.end());
    CInterlaceFilter filter;
    filter.Init(2, 1, 73);
    filter.DeinterlaceFromPreviousByte(w - 16, 2 * fh, expected.data() + 3);
    EXPECT_EQ(out, expected);
    // The same weave filtered on the ordinary grid has to differ, or the comparison above could
    // not tell the two grids apart.
    EXPECT_NE(Bytes(out.begin() + 3, out.end()), FilteredPackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key(), 1, 73))
        << "the last pixel pairs are filtered the other way round than at the buffer's start";
}

// Two live decoders with different settings decode the same frame. If the settings were shared,
// the second set-up would change the first decoder's output.
TEST(Filters, EveryDecoderKeepsItsOwnSettings)
{
    const int w = 64, fh = 160;
    CFrameEncoder encoder(w, 2 * fh, umbrekenc::ScaledTables(70));
    const auto a = ScenePair(w, fh, 0, 1), b = ScenePair(w, fh, 9, 2);
    const Bytes frame = encoder.EncodeFieldPair(a.even, b.odd, tagFIELD_OPTIONS {});
    auto gentle = MakeDecoder(w, 2 * fh, 7, true, false, 1, 73);
    // With weight 0 the lowest possible t is about -63 * 64 = -4032, so a threshold of -20000
    // replaces every pixel that has a line above and below it.
    auto eager = MakeDecoder(w, 2 * fh, 7, true, true, 0, -20000);  // set up after the first one
    Bytes gentleOut(OutputSize(w, 2 * fh, 7)), eagerOut(gentleOut.size());
    ASSERT_EQ(Decompress(*gentle, frame, gentleOut), 1);
    ASSERT_EQ(Decompress(*eager, frame, eagerOut), 1);
    EXPECT_EQ(gentleOut, FilteredPackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key(), 1, 73));
    EXPECT_NE(gentleOut, eagerOut);
}

// Decodes an intra and then a replenished picture with deblocking on, and compares each with the
// encoder's own reconstruction, filtered once here. If the decoder kept the filtered picture as
// its reference, the smoothing would feed into the second picture and be applied again.
TEST(Filters, DeblockingFiltersTheOutputNotThePictures)
{
    const int w = 64, h = 48;
    CFrameEncoder encoder(w, h, umbrekenc::ScaledTables(15));
    auto decoder = MakeDecoder(w, h, 7, false, true);
    Bytes out(OutputSize(w, h, 7));
    tagFIELD_OPTIONS intra, replenish;
    replenish.nKind = 1;
    const auto scene = umbrekenc::MakeScene(w, h, 0, 1, 0, 1);
    CDeblockFilter filter;
    filter.InitTables();

    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, intra), out), 1);
    // This is a copy, so filtering it leaves the encoder's reference as it was for the next field.
    CPlanarPicture deblocked = encoder.Channel(1).Key();
    filter.FilterPicture(deblocked.Data(), w, h);
    EXPECT_EQ(out, PackedPicture(deblocked));
    EXPECT_NE(out, PackedPicture(encoder.Channel(1).Key()));

    // The next field predicts from the unfiltered picture: the encoder's
    // reconstruction, deblocked, is the output again.
    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(umbrekenc::MakeScene(w, h, 0, 1, 2, 4), replenish), out), 1);
    deblocked = encoder.Channel(1).Current();
    filter.FilterPicture(deblocked.Data(), w, h);
    EXPECT_EQ(out, PackedPicture(deblocked));
}
