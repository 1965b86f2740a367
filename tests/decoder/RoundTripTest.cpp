// Round trips through the test encoder: every field kind at every size.
// The decoder's packed output must equal the encoder's reconstruction byte
// for byte, and the reconstruction must stay close to the source.

#include "DecoderTestUtil.h"
#include "FieldHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace decodertest;
using umbrekenc::CFrameEncoder;
using umbrekenc::MakeScene;
using umbrekenc::Psnr;
using umbrekenc::tagFIELD_OPTIONS;

namespace {

struct tagROUND_TRIP {
    const char* pszName;
    int nWidth;
    int nHeight;        // the decoder's frame height
    int nQuality;       // 0: all-ones tables
    double dIntraPsnr;  // luminance PSNR of the intra reconstruction
    double dChangedPsnr;  // of replenished macroblocks
    double dMotionPsnr;   // of the motion-compensated field against the moved scene
};

// Thresholds fixed from the first run, a little below the measured values.
const tagROUND_TRIP kRoundTrips[] = {
    {"Micro32x16", 32, 16, 0, 57.0, 57.5, 58.5},
    {"Cif368x288", 368, 288, 0, 57.5, 57.5, 57.5},
    {"Cif368x288Q75", 368, 288, 75, 36.5, 40.5, 39.0},
    {"Field720x288Q50", 720, 288, 50, 32.5, 38.0, 35.0},
    {"D1720x576", 720, 576, 0, 58.0, 57.5, 58.0},
    {"D1720x576Q75", 720, 576, 75, 33.0, 40.5, 38.0},
};

class RoundTrip : public ::testing::TestWithParam<tagROUND_TRIP> {};

umbrekenc::tagQUANT_TABLES TablesFor(int quality)
{
    return quality ? umbrekenc::ScaledTables(quality) : umbrekenc::FlatTables();
}

std::vector<bool> EveryThirdMacroblock(int width, int fieldHeight)
{
    std::vector<bool> changed(static_cast<std::size_t>((width / 16) * (fieldHeight / 16)));
    for (std::size_t i = 0; i < changed.size(); ++i)
        changed[i] = i % 3 == 1;
    return changed;
}

// Luminance PSNR over the macroblocks flagged.
double ChangedPsnr(const CPlanarPicture& a, const CPlanarPicture& b, const std::vector<bool>& changed)
{
    double sum = 0;
    int count = 0;
    const int columns = a.Width() / 16;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        const int x0 = static_cast<int>(i) % columns * 16, y0 = static_cast<int>(i) / columns * 16;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x) {
                double d = double(a.Y()[y * a.Width() + x]) - b.Y()[y * a.Width() + x];
                sum += d * d;
                ++count;
            }
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / sum);
}

bool SameMacroblock(const CPlanarPicture& a, const CPlanarPicture& b, int index)
{
    const int columns = a.Width() / 16;
    const int x0 = index % columns * 16, y0 = index / columns * 16;
    for (int y = y0; y < y0 + 16; ++y)
        if (std::memcmp(a.Y() + y * a.Width() + x0, b.Y() + y * a.Width() + x0, 16) != 0)
            return false;
    return true;
}

} // namespace

TEST_P(RoundTrip, EveryKindDecodesToTheEncodersPictures)
{
    const tagROUND_TRIP& c = GetParam();
    const bool twoFields = c.nHeight > 288;
    CFrameEncoder encoder(c.nWidth, c.nHeight, TablesFor(c.nQuality));
    const int fh = encoder.FieldHeight();
    auto decoder = MakeDecoder(c.nWidth, c.nHeight, 7);
    Bytes out;

    // The channel a one-picture frame (field bit 0) goes to, and the expected output.
    auto expected = [&](bool intra) {
        auto picture = [&](int channel) {
            return intra ? encoder.Channel(channel).Key() : encoder.Channel(channel).Current();
        };
        return twoFields ? PackedWeave(picture(1), picture(0)) : PackedPicture(picture(1));
    };
    auto encode = [&](const tagFIELD_PAIR& scene, const tagFIELD_OPTIONS& options) {
        return twoFields ? encoder.EncodeFieldPair(scene.even, scene.odd, options)
                         : encoder.EncodePicture(scene.even, options);
    };
    const tagFIELD_PAIR source = twoFields ? ScenePair(c.nWidth, fh, 0, 1)
                                           : tagFIELD_PAIR {MakeScene(c.nWidth, fh, 0, 1, 0, 1), {}};

    // Intra.
    tagFIELD_OPTIONS intra;
    ASSERT_EQ(Decompress(*decoder, encode(source, intra), out), 1);
    Bytes want = expected(true);
    ASSERT_EQ(Bytes(out.begin(), out.begin() + want.size()), want);
    const double intraPsnr = Psnr(encoder.Channel(1).Key(), source.even, 0);
    EXPECT_GE(intraPsnr, c.dIntraPsnr);
    EXPECT_GE(Psnr(encoder.Channel(1).Key(), source.even, 1), c.dIntraPsnr - 4);
    EXPECT_GE(Psnr(encoder.Channel(1).Key(), source.even, 2), c.dIntraPsnr - 4);

    // Conditional replenishment: a third of the macroblocks change.
    const std::vector<bool> changed = EveryThirdMacroblock(c.nWidth, fh);
    tagFIELD_PAIR replaced {umbrekenc::ChangeMacroblocks(source.even, changed, 5),
                            twoFields ? umbrekenc::ChangeMacroblocks(source.odd, changed, 6) : CPlanarPicture()};
    tagFIELD_OPTIONS replenish;
    replenish.nKind = 1;
    replenish.pCodedMacroblocks = &changed;
    ASSERT_EQ(Decompress(*decoder, encode(replaced, replenish), out), 1);
    want = expected(false);
    ASSERT_EQ(Bytes(out.begin(), out.begin() + want.size()), want);
    const CPlanarPicture& current = encoder.Channel(1).Current();
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i]) {
            EXPECT_TRUE(SameMacroblock(current, encoder.Channel(1).Key(), static_cast<int>(i))) << "macroblock " << i;
        }
    }
    const double changedPsnr = ChangedPsnr(current, replaced.even, changed);
    EXPECT_GE(changedPsnr, c.dChangedPsnr);

    // Motion compensation: the scene moves 3 pixels right; pDst keeps the last picture.
    const tagFIELD_PAIR moved = twoFields ? ScenePair(c.nWidth, fh, 3, 1)
                                          : tagFIELD_PAIR {MakeScene(c.nWidth, fh, 0, 1, 3, 1), {}};
    tagFIELD_OPTIONS motion;
    motion.nKind = 2;
    motion.nShiftX = 3;
    const Bytes before = out;
    ASSERT_EQ(Decompress(*decoder, encode(moved, motion), out), 1);
    EXPECT_EQ(out, before);
    const double motionPsnr = Psnr(encoder.Channel(1).Current(), moved.even, 0, c.nWidth - 16);
    EXPECT_GE(motionPsnr, c.dMotionPsnr);

    std::printf("[ psnr ] %s intra %.2f changed %.2f motion %.2f\n", c.pszName, intraPsnr, changedPsnr, motionPsnr);

    if (twoFields) {
        // A frame whose first field is replenished and whose second is moved
        // goes out, and shows the motion-compensated picture exactly.
        const tagFIELD_PAIR moved2 = ScenePair(c.nWidth, fh, 5, 1);
        tagFIELD_OPTIONS motion2 = motion;
        motion2.nShiftX = 2;
        Bytes first = encoder.EncodeField(0, 1, moved2.even, replenish);
        Bytes frame = CFrameEncoder::JoinFields(first, encoder.EncodeField(1, 1, moved2.odd, motion2));
        ASSERT_EQ(Decompress(*decoder, frame, out), 1);
        want = PackedWeave(encoder.Channel(1).Current(), encoder.Channel(0).Current());
        ASSERT_EQ(Bytes(out.begin(), out.begin() + want.size()), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.pszName); });

// A chain of fields on one channel: every picture equals the encoder's, and
// inter fields alternate between the two inter pictures.
TEST(FieldChain, IntraReplenishMotionChainsStayExact)
{
    const int w = 176, fh = 144;
    CFieldHarness harness(w, fh);
    umbrekenc::CFieldEncoder encoder(w, fh, umbrekenc::ScaledTables(80));
    const std::uint8_t* interA = harness.Store(1);
    const std::uint8_t* interB = harness.Store(2);

    struct tagSTEP {
        int nKind;
        int nShift;
    };
    const tagSTEP steps[] = {{0, 0}, {1, 0}, {2, 2}, {2, 4}, {1, 0}, {2, 5}, {0, 7}, {2, 9}, {1, 9}, {2, 12}, {2, 14}};
    const std::uint8_t* lastInter = nullptr;
    for (const tagSTEP& step : steps) {
        CPlanarPicture source = MakeScene(w, fh, 0, 1, step.nShift, 3);
        Bytes field = step.nKind == 0   ? encoder.EncodeIntra(source)
                      : step.nKind == 1 ? encoder.EncodeReplenish(source)
                                        : encoder.EncodeMotion(source, step.nShift >= 2 ? 2 : step.nShift);
        ASSERT_EQ(harness.DecodeField(field), 1) << "kind " << step.nKind;
        if (step.nKind == 0) {
            EXPECT_EQ(harness.Picture(harness.Decoder().GetKeyPicture()), encoder.Key());
            EXPECT_EQ(harness.Decoder().GetReferencePicture(), harness.Decoder().GetKeyPicture());
            continue;
        }
        const std::uint8_t* current = harness.Decoder().GetCurrentPicture();
        EXPECT_TRUE(current == interA || current == interB);
        EXPECT_NE(current, lastInter) << "an inter field overwrote its own reference";
        // The picture used must follow the counter's parity: even counts write the second picture.
        EXPECT_EQ(current, (harness.Decoder().GetInterFieldCount() & 1) ? interA : interB);
        EXPECT_EQ(harness.Picture(current), encoder.Current()) << "kind " << step.nKind << " shift " << step.nShift;
        harness.Decoder().FinishInterField();
        lastInter = current;
    }
}
