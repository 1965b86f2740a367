// The frame layer of CUmbrek: parameter and length checks, field splitting,
// channel pairing, what reaches the caller's buffer and what is reported.

#include "DecoderTestUtil.h"

#include "FieldLayout.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>

using namespace decodertest;
using umbrekenc::CFrameEncoder;
using umbrekenc::MakeScene;
using umbrekenc::tagFIELD_OPTIONS;

namespace {

// Kinds are 0 for intra, 1 for replenishment and 2 for motion compensation. The shift is the
// horizontal movement and is passed only with kind 2 in these tests.
tagFIELD_OPTIONS Kind(int kind, int shift = 0)
{
    tagFIELD_OPTIONS options;
    options.nKind = kind;
    options.nShiftX = shift;
    return options;
}

// All trace lines written so far (every minute file of the folder).
std::string TraceText()
{
    // A folder that does not exist yields no entries, so the result is then an empty string rather
    // than an error.
    QDir dir(QString::fromStdString(testsupport::Root() + "/drives/c/Vexlin_LOG"));
    std::string text;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll().toStdString();
    }
    return text;
}

void MakeTraceFolder()
{
    // A failed ASSERT returns from this function only, and the calling test goes on. mkpath also
    // succeeds when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(testsupport::Root() + "/drives/c/Vexlin_LOG")));
}

} // namespace

// Accepted widths are multiples of 16 from 32 to 720, and heights run from 1 to 576. The output is
// 16 pixels narrower than the picture, so a width of 16 would leave nothing to show.
TEST(FrameLayer, InitializeRefusesPicturesTheStoresCannotHold)
{
    struct tagCASE {
        int nWidth;
        int nHeight;
        int nResult;
    };
    // The limits are tried from both sides: 576 lines against 577, and 720 columns against 736,
    // the next multiple of 16. Width 24 is large enough for neither reason to matter less than its
    // not being a multiple of 16.
    const tagCASE cases[] = {
        {720, 576, 1}, {32, 1, 1},   {368, 288, 1}, {720, 577, 0}, {736, 576, 0}, {16, 16, 0},
        {0, 16, 0},    {24, 16, 0},  {-16, 16, 0},  {32, 0, 0},    {32, -2, 0},
    };
    for (const tagCASE& c : cases) {
        CUmbrek decoder;
        tag_INITIALIZE_PARAM init {1, c.nWidth, c.nHeight, 7, 0, 1, 73, 0};
        EXPECT_EQ(decoder.Initialize(&init), c.nResult) << c.nWidth << "x" << c.nHeight;
        // A refused Initialize leaves the decoder reporting width 0, the same as one that was not
        // set up.
        EXPECT_EQ(decoder.GetWidth(), c.nResult ? c.nWidth : 0);
    }
    CUmbrek decoder;
    EXPECT_EQ(decoder.Initialize(nullptr), 0);
}

// Walks one decoder through its life: not set up, set up, released. Only the middle state decodes,
// and in the other two Decompress returns 0 before it writes any of the three result fields.
TEST(FrameLayer, DecompressNeedsAnInitialisedDecoderAndLeavesTheOutFieldsAlone)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    Bytes frame = encoder.EncodePicture(MakeScene(32, 16, 0, 1, 0, 1), Kind(0));
    Bytes out(64 * 16, 0);
    // The negative values cannot come from a decode, so finding them afterwards shows that the
    // fields were not written.
    tag_DECOMPRESS_PARAM param {frame.data(), static_cast<int>(frame.size()), out.data(), -5, -6, -7};

    CUmbrek decoder;
    EXPECT_EQ(decoder.Decompress(&param), 0);
    EXPECT_EQ(param.nOutWidth, -5);
    EXPECT_EQ(param.nOutHeight, -6);
    EXPECT_EQ(param.nUsedLength, -7);

    tag_INITIALIZE_PARAM init {1, 32, 16, 7, 0, 1, 73, 0};
    ASSERT_EQ(decoder.Initialize(&init), 1);
    EXPECT_EQ(decoder.Decompress(&param), 1);
    decoder.Release();
    decoder.Release();  // twice is harmless
    // The successful call has filled the result fields, so the marks have to be set again before
    // the next refusal is checked.
    param = {frame.data(), static_cast<int>(frame.size()), out.data(), -5, -6, -7};
    EXPECT_EQ(decoder.Decompress(&param), 0);
    EXPECT_EQ(param.nOutWidth, -5);
    EXPECT_EQ(decoder.GetWidth(), 0);
    EXPECT_EQ(decoder.GetHeight(), 0);
}

// Each case damages a valid frame and checks the result, the reported size and the trace. A frame
// is accepted only when the declared field sizes account for its exact length; a byte too many is
// refused just like a byte too few.
TEST(FrameLayer, FrameLengthChecks)
{
    MakeTraceFolder();
    CFrameEncoder pictures(32, 16, umbrekenc::FlatTables());
    const Bytes picture = pictures.EncodePicture(MakeScene(32, 16, 0, 1, 0, 1), Kind(0));
    CFrameEncoder fields(32, 320, umbrekenc::FlatTables());
    const Bytes pair = fields.EncodeFieldPair(MakeScene(32, 160, 0, 2, 0, 1), MakeScene(32, 160, 1, 2, 0, 1), Kind(0));
    const std::uint32_t firstSize = FieldSize(pair);
    // The second field starts at the first one's size rounded up to a multiple of 255, so a first
    // field of 1000 bytes puts it at 1020.
    const std::size_t secondAt = static_cast<std::size_t>(umbrek::RoundUpToFieldAlignment(firstSize));

    struct tagCASE {
        const char* pszName;
        bool bFields;
        std::function<void(Bytes&)> mutate;
        int nResult;
        bool bSizeTrace;  // the "=====>>>" line is written
    };
    // The size line appears in the trace only when the declared sizes pass the earlier checks.
    // That is why a frame with an extra byte still writes it, while a frame that is cut short or
    // declares an impossible size does not. The size 0xFFFFFFF0 also tests the arithmetic: adding
    // a 24-byte header to it in 32 bits would wrap to 8.
    const tagCASE cases[] = {
        {"one picture as declared", false, [](Bytes&) {}, 1, true},
        {"one byte longer than declared", false, [](Bytes& f) { f.push_back(0); }, 0, true},
        {"one byte shorter than declared", false, [](Bytes& f) { f.pop_back(); }, 0, false},
        {"shorter than a field header", false, [](Bytes& f) { f.resize(23); }, 0, false},
        {"intra field declared shorter than its header",
         false, [](Bytes& f) { f.resize(700); SetFieldSize(f, 700); }, 0, false},
        {"field declared shorter than 24 bytes", false, [](Bytes& f) { SetFieldSize(f, 10); }, 0, false},
        {"declared size past the frame", false, [](Bytes& f) { SetFieldSize(f, 0xFFFFFFF0u); }, 0, false},
        {"two fields as declared", true, [](Bytes&) {}, 1, true},
        {"second header cut", true, [secondAt](Bytes& f) { f.resize(secondAt + 23); }, 0, false},
        {"second field declared as long as the frame", true,
         [secondAt](Bytes& f) {
             // SetFieldSize works on a buffer that begins with the field, so the second field is
             // copied out, changed and copied back over itself. The frame's length stays the same,
             // and the declared size now runs past the end by the second field's offset.
             Bytes second(f.begin() + static_cast<std::ptrdiff_t>(secondAt), f.end());
             SetFieldSize(second, static_cast<std::uint32_t>(f.size()));
             std::copy(second.begin(), second.end(), f.begin() + static_cast<std::ptrdiff_t>(secondAt));
         },
         0, false},
        {"second intra field declared shorter than its header", true,
         [secondAt](Bytes& f) {
             Bytes second(f.begin() + static_cast<std::ptrdiff_t>(secondAt), f.end());
             SetFieldSize(second, 100);
             std::copy(second.begin(), second.end(), f.begin() + static_cast<std::ptrdiff_t>(secondAt));
         },
         0, false},
        {"two fields, one byte extra", true, [](Bytes& f) { f.push_back(0); }, 0, true},
    };
    for (const tagCASE& c : cases) {
        const int height = c.bFields ? 320 : 16;
        // Every case gets a new decoder, so pictures from an accepted frame cannot help the next
        // one.
        auto decoder = MakeDecoder(32, height, 7);
        Bytes frame = c.bFields ? pair : picture;
        c.mutate(frame);
        // Emptied after the decoder is made and just before the call, so the trace read below
        // holds only the lines of this Decompress.
        QDir(QString::fromStdString(testsupport::Root() + "/drives/c/Vexlin_LOG")).removeRecursively();
        MakeTraceFolder();
        Bytes out;
        tag_DECOMPRESS_PARAM used {};
        EXPECT_EQ(Decompress(*decoder, frame, out, &used), c.nResult) << c.pszName;
        // Once the decoder is set up, the output size is reported even for a refused frame. The
        // width is 32 - 16 = 16.
        EXPECT_EQ(used.nOutWidth, 16) << c.pszName;
        EXPECT_EQ(used.nOutHeight, height) << c.pszName;
        const std::string trace = TraceText();
        EXPECT_EQ(trace.find("=====>>>nSrcLength:") != std::string::npos, c.bSizeTrace) << c.pszName;
        // The texts are matched byte for byte, including their spelling and the line end, so a
        // change of wording in the decoder has to be made here too.
        EXPECT_NE(trace.find(c.nResult ? ">>>> File size OK\n" : ">>>>Differnt File size\n"), std::string::npos)
            << c.pszName;
    }
}

// Checks the rounding by itself and then through whole frames. A size that is already a multiple
// of 255 stays, so a first field of 510 bytes is followed directly by the second, while one of 511
// leaves a gap of 254 bytes.
TEST(FrameLayer, SecondFieldStartsAtTheFirstSizeRoundedUpTo255)
{
    EXPECT_EQ(umbrek::RoundUpToFieldAlignment(255), 255u);
    EXPECT_EQ(umbrek::RoundUpToFieldAlignment(256), 510u);
    EXPECT_EQ(umbrek::RoundUpToFieldAlignment(510), 510u);
    EXPECT_EQ(umbrek::RoundUpToFieldAlignment(511), 765u);

    // Replenishment fields padded to 510 and 511 bytes: the second field is
    // found at 510 and at 765.
    for (std::uint32_t size : {510u, 511u}) {
        CFrameEncoder encoder(32, 320, umbrekenc::FlatTables());
        const auto even = MakeScene(32, 160, 0, 2, 0, 1), odd = MakeScene(32, 160, 1, 2, 0, 1);
        const Bytes intra = encoder.EncodeFieldPair(even, odd, Kind(0));
        Bytes first = encoder.EncodeField(0, 1, even, Kind(1));
        // The resize below has to lengthen the field; shortening it would cut off coded data.
        ASSERT_LT(first.size(), size);
        first.resize(size, 0);
        // The padding counts as part of the field only once the header declares it, and the second
        // field's position is derived from that declared size.
        SetFieldSize(first, size);
        const Bytes frame = CFrameEncoder::JoinFields(first, encoder.EncodeField(1, 1, odd, Kind(1)));
        EXPECT_EQ(frame.size() - FieldSize(Bytes(frame.begin() + (size == 510 ? 510 : 765), frame.end())),
                  size == 510 ? 510u : 765u);

        auto decoder = MakeDecoder(32, 320, 7);
        Bytes out;
        // The replenishment fields need an intra picture on both channels, so this frame has to go
        // first.
        ASSERT_EQ(Decompress(*decoder, intra, out), 1);
        tag_DECOMPRESS_PARAM used {};
        EXPECT_EQ(Decompress(*decoder, frame, out, &used), 1) << size;
        // The offset plus the second field's count, which leaves out its 24-byte header.
        EXPECT_EQ(used.nUsedLength, static_cast<int>(frame.size()) - umbrek::kFieldHeaderSize);
    }
}

// The same replenishment frame is refused, accepted and refused again. Its acceptance in the
// middle shows that the data is good and that the result depends on whether the decoder holds an
// intra picture, which Release and a new Initialize take away.
TEST(FrameLayer, ReplenishmentWaitsForAnIntraFrameAndReleaseForgetsIt)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    const auto scene = MakeScene(32, 16, 0, 1, 0, 1);
    const Bytes intra = encoder.EncodePicture(scene, Kind(0));
    const Bytes replenish = encoder.EncodePicture(scene, Kind(1));
    auto decoder = MakeDecoder(32, 16, 7);
    Bytes out;
    EXPECT_EQ(Decompress(*decoder, replenish, out), 0);
    EXPECT_EQ(Decompress(*decoder, intra, out), 1);
    EXPECT_EQ(Decompress(*decoder, replenish, out), 1);
    decoder->Release();
    tag_INITIALIZE_PARAM init {1, 32, 16, 7, 0, 1, 73, 0};
    ASSERT_EQ(decoder->Initialize(&init), 1);
    EXPECT_EQ(Decompress(*decoder, replenish, out), 0);
}

// The last argument of EncodePicture is the field bit, and bit 0 selects channel 1 while bit 1
// selects channel 0. References are kept for each channel, so an intra picture on one does not let
// the other decode replenishment or motion fields.
TEST(FrameLayer, InterFieldsNeedAnIntraFieldOnTheirOwnChannel)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    const auto scene = MakeScene(32, 16, 0, 1, 0, 1);
    auto decoder = MakeDecoder(32, 16, 7);
    Bytes out;
    // A motion-compensated frame first is refused (no size, tables or picture yet).
    EXPECT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(2), 3, 0), out), 0);
    // Channel 1 (field bit 0) gets an intra field; channel 0 still has none.
    EXPECT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(0), 3, 0), out), 1);
    // Channel 1 now holds a picture of the same size, yet channel 0 must not borrow it.
    EXPECT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(1), 3, 1), out), 0);
    EXPECT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(2), 4, 1), out), 0);
    EXPECT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(2), 4, 0), out), 1);
}

// A frame with two motion fields is decoded and counted but writes no output, so the caller's
// buffer keeps whatever it held. Format 3 and the packed format 7 behave alike here.
TEST(FrameLayer, MotionFramesAdvanceButLeaveTheOutputUntouched)
{
    for (int format : {3, 7}) {
        CFrameEncoder encoder(32, 320, umbrekenc::FlatTables());
        auto decoder = MakeDecoder(32, 320, format, true);
        Bytes out(OutputSize(32, 320, format), 0);
        ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(MakeScene(32, 160, 0, 2, 0, 1),
                                                               MakeScene(32, 160, 1, 2, 0, 1), Kind(0)),
                             out),
                  1);
        // Overwrites the intra frame's output with one value, so that any byte written by the next
        // call shows up, even one equal to the old picture.
        std::fill(out.begin(), out.end(), 0xA5);
        tag_DECOMPRESS_PARAM used {};
        EXPECT_EQ(Decompress(*decoder,
                             encoder.EncodeFieldPair(MakeScene(32, 160, 0, 2, 2, 1), MakeScene(32, 160, 1, 2, 2, 1),
                                                     Kind(2, 2)),
                             out, &used),
                  1);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; })) << format;
        EXPECT_GT(used.nUsedLength, 0);
    }
}

// The low four bits of byte 9 carry the structure, and only 3 and 4 are accepted for a single
// picture. The top two bits of byte 7 carry the kind, so OR-ing in 0xC0 makes it 3, which no field
// type uses.
TEST(FrameLayer, StructureAndKindRefusals)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    const Bytes intra = encoder.EncodePicture(MakeScene(32, 16, 0, 1, 0, 1), Kind(0));
    struct tagCASE {
        const char* pszName;
        int nHeight;
        std::function<void(Bytes&)> mutate;
        int nResult;
    };
    // The last two rows leave the data alone and change only the decoder's height. Above 288 lines
    // a frame has to come as two fields, so 289 is the first height at which a single picture is
    // refused.
    const tagCASE cases[] = {
        {"structure 3", 16, [](Bytes&) {}, 1},
        {"structure 4", 16, [](Bytes& f) { f[9] = 4; }, 1},
        {"structure bits 7-4 not interpreted", 16, [](Bytes& f) { f[9] = 0xF3; }, 1},
        {"structure 2", 16, [](Bytes& f) { f[9] = 2; }, 0},
        {"structure 5", 16, [](Bytes& f) { f[9] = 5; }, 0},
        {"structure 0", 16, [](Bytes& f) { f[9] = 0; }, 0},
        {"first field of kind 3", 16, [](Bytes& f) { f[7] |= 0xC0; }, 0},
        {"one picture taller than a field store", 576, [](Bytes&) {}, 0},
        {"one picture of 289 lines", 289, [](Bytes&) {}, 0},
    };
    for (const tagCASE& c : cases) {
        auto decoder = MakeDecoder(32, c.nHeight, 7);
        Bytes frame = intra;
        c.mutate(frame);
        Bytes out(OutputSize(32, c.nHeight, 7), 0);
        EXPECT_EQ(Decompress(*decoder, frame, out), c.nResult) << c.pszName;
    }
    // Two fields are for interlaced heights only.
    CFrameEncoder fields(32, 320, umbrekenc::FlatTables());
    Bytes pair = fields.EncodeFieldPair(MakeScene(32, 160, 0, 2, 0, 1), MakeScene(32, 160, 1, 2, 0, 1), Kind(0));
    // At 288 lines the decoder expects one picture. The buffer is sized for the pair's 320 lines,
    // so it could hold both fields.
    auto low = MakeDecoder(32, 288, 7);
    Bytes out(OutputSize(32, 320, 7), 0);
    EXPECT_EQ(Decompress(*low, pair, out), 0);
}

// Decodes one frame in formats 7 and 5, with and without the interlace filter. Unfiltered, the two
// pictures are equal byte for byte; only the filter's word grid makes them differ.
TEST(FrameLayer, OtherPackedFormatsAreFormat7ShiftedByThreeBytes)
{
    CFrameEncoder encoder(48, 320, umbrekenc::ScaledTables(70));
    const Bytes frame =
        encoder.EncodeFieldPair(MakeScene(48, 160, 0, 2, 0, 1), MakeScene(48, 160, 1, 2, 0, 1), Kind(0));
    for (bool deinterlace : {false, true}) {
        auto seven = MakeDecoder(48, 320, 7, deinterlace);
        auto five = MakeDecoder(48, 320, 5, deinterlace);
        // Both buffers start with 0x11, so the three bytes before the shifted picture can be
        // checked for stray writes.
        Bytes a(OutputSize(48, 320, 7), 0x11), b(OutputSize(48, 320, 5), 0x11);
        ASSERT_EQ(Decompress(*seven, frame, a), 1);
        ASSERT_EQ(Decompress(*five, frame, b), 1);
        EXPECT_EQ(b[0], 0x11);
        EXPECT_EQ(b[1], 0x11);
        EXPECT_EQ(b[2], 0x11);
        if (!deinterlace) {
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin() + 3));
            continue;
        }
        // Filtered, the shifted output's last pixel pair of a line is
        // filtered with the line below it (see the filter's own tests);
        // everything else is the same.
        const int lineBytes = (48 - 16) * 2;
        for (int line = 0; line < 320; ++line) {
            const auto start = static_cast<std::size_t>(line * lineBytes);
            // The last four bytes of each line, which are one pair of two-byte pixels, are left
            // out. With 32 visible pixels that compares 60 of 64 bytes.
            EXPECT_TRUE(std::equal(a.begin() + start, a.begin() + start + lineBytes - 4, b.begin() + 3 + start))
                << "line " << line;
        }
    }
}

// Output is written when channel 0, the odd field, is decoded, and it uses whatever even field
// channel 1 holds at that moment. With the odd field first, that is still the even field of the
// previous frame.
TEST(FrameLayer, ReversedFieldOrderWeavesWithThePreviousFrame)
{
    const int w = 32, fh = 160;
    CFrameEncoder encoder(w, 2 * fh, umbrekenc::FlatTables());
    auto decoder = MakeDecoder(w, 2 * fh, 7);
    Bytes out(OutputSize(w, 2 * fh, 7), 0);
    const auto a = ScenePair(w, fh, 0, 1), b = ScenePair(w, fh, 0, 2), c = ScenePair(w, fh, 0, 3);

    ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(a.even, a.odd, Kind(0)), out), 1);
    // Taken as a copy, because the next encode replaces the channel's key picture and this one is
    // needed again below.
    const umbrekenc::CPlanarPicture aEven = encoder.Channel(1).Key();
    EXPECT_EQ(out, PackedWeave(aEven, encoder.Channel(0).Key()));

    // Odd field first: channel 0 completes the pair at once, with frame A's even field.
    ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(b.even, b.odd, Kind(0), true), out), 1);
    // This even field arrives after the frame was woven. Frame C's even field replaces it in
    // channel 1 before the next weave, so it does not appear in any output.
    const umbrekenc::CPlanarPicture bEven = encoder.Channel(1).Key();
    EXPECT_EQ(out, PackedWeave(aEven, encoder.Channel(0).Key()));

    // Back in order: the next frame weaves normally again.
    ASSERT_EQ(Decompress(*decoder, encoder.EncodeFieldPair(c.even, c.odd, Kind(0)), out), 1);
    EXPECT_EQ(out, PackedWeave(encoder.Channel(1).Key(), encoder.Channel(0).Key()));
    // Shows that the two even fields differ, so the weave above could not have matched with frame
    // B's field in place of C's.
    EXPECT_NE(bEven, encoder.Channel(1).Key());
}

// The frame's result is that of its second field: damage there fails the frame, while damage in
// the first field alone still returns 1. The loop checks this for the packed format 7 and for
// formats 0 and 3.
TEST(FrameLayer, AFailedSecondFieldFailsTheFrameInBothPaths)
{
    for (int format : {7, 0, 3}) {
        CFrameEncoder encoder(32, 320, umbrekenc::FlatTables());
        const auto scene = ScenePair(32, 160, 0, 1);
        Bytes first = encoder.EncodeField(0, 1, scene.even, Kind(0));
        Bytes second = encoder.EncodeField(1, 1, scene.odd, Kind(0));
        // Nine 1 bits where the first DC code should be: no such code.
        std::fill(second.begin() + umbrek::kIntraHeaderSize, second.begin() + umbrek::kIntraHeaderSize + 4, 0xFE);
        auto decoder = MakeDecoder(32, 320, format);
        Bytes out(OutputSize(32, 320, format), 0);
        tag_DECOMPRESS_PARAM used {};
        // The mark differs from 0, so the check below shows that the decoder wrote the zero itself
        // and did not just leave the field alone.
        used.nUsedLength = -9;
        EXPECT_EQ(Decompress(*decoder, CFrameEncoder::JoinFields(first, second), out, &used), 0) << format;
        EXPECT_EQ(used.nUsedLength, 0) << "not reported on failure";
        // A failed first field does not stop the second one.
        Bytes badFirst = encoder.EncodeField(0, 1, scene.even, Kind(0));
        std::fill(badFirst.begin() + umbrek::kIntraHeaderSize, badFirst.begin() + umbrek::kIntraHeaderSize + 4, 0xFE);
        EXPECT_EQ(Decompress(*decoder, CFrameEncoder::JoinFields(badFirst, encoder.EncodeField(1, 1, scene.odd, Kind(0))), out), 1)
            << format;
    }
}

// Format 7 reports the second field's offset plus its count, while format 3 reports the count
// alone. For fields of 1000 and 900 bytes the second starts at 1020, so the two results would be
// 1920 and 900.
TEST(FrameLayer, UsedLengthDiffersBetweenThePaths)
{
    CFrameEncoder encoder(32, 320, umbrekenc::FlatTables());
    const auto scene = ScenePair(32, 160, 0, 1);
    const Bytes first = encoder.EncodeField(0, 1, scene.even, Kind(0));
    const Bytes second = encoder.EncodeField(1, 1, scene.odd, Kind(0));
    const Bytes frame = CFrameEncoder::JoinFields(first, second);
    for (int format : {7, 3}) {
        auto decoder = MakeDecoder(32, 320, format);
        Bytes out(OutputSize(32, 320, format), 0);
        tag_DECOMPRESS_PARAM used {};
        ASSERT_EQ(Decompress(*decoder, frame, out, &used), 1);
        // The second field's count is its whole size (every byte was needed).
        EXPECT_EQ(used.nUsedLength, format == 7 ? static_cast<int>(frame.size()) : static_cast<int>(second.size()));
    }
}

// Loads fine tables on channel 0 and coarse ones on channel 1, then sends each channel a
// replenishment field. If the tables were shared, channel 0 would be decoded with the coarse set
// that arrived last, and its output would no longer match the encoder's.
TEST(FrameLayer, EachChannelKeepsTheTablesOfItsOwnIntraField)
{
    const int w = 48, h = 32;
    CFrameEncoder encoder(w, h, umbrekenc::ScaledTables(90));
    auto decoder = MakeDecoder(w, h, 7);
    Bytes out(OutputSize(w, h, 7), 0);
    const auto scene = MakeScene(w, h, 0, 1, 0, 1);
    // Channel 0 (field bit 1) with fine tables, then channel 1 with coarse ones.
    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(0), 3, 1), out), 1);
    // Takes effect with the next intra field; the encoder's channel 0 goes on with the tables of
    // its own intra field.
    encoder.SetTables(umbrekenc::ScaledTables(10));
    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(scene, Kind(0), 3, 0), out), 1);
    // Channel 0's replenishment still uses channel 0's tables.
    const auto changed = MakeScene(w, h, 0, 1, 4, 9);
    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(changed, Kind(1), 3, 1), out), 1);
    EXPECT_EQ(out, PackedPicture(encoder.Channel(0).Current()));
    ASSERT_EQ(Decompress(*decoder, encoder.EncodePicture(changed, Kind(1), 3, 0), out), 1);
    EXPECT_EQ(out, PackedPicture(encoder.Channel(1).Current()));
}

// Each call has one thing wrong: no source, no output buffer, a negative length, or no parameter
// block at all. The decoder is set up and the frame is valid, so the refusals come from the
// arguments and not from the decoder's state.
TEST(FrameLayer, NullBuffersAreRefused)
{
    CFrameEncoder encoder(32, 16, umbrekenc::FlatTables());
    Bytes frame = encoder.EncodePicture(MakeScene(32, 16, 0, 1, 0, 1), Kind(0));
    auto decoder = MakeDecoder(32, 16, 7);
    Bytes out(OutputSize(32, 16, 7));
    tag_DECOMPRESS_PARAM param {nullptr, static_cast<int>(frame.size()), out.data(), 0, 0, 0};
    EXPECT_EQ(decoder->Decompress(&param), 0);
    param = {frame.data(), static_cast<int>(frame.size()), nullptr, 0, 0, 0};
    EXPECT_EQ(decoder->Decompress(&param), 0);
    param = {frame.data(), -1, out.data(), 0, 0, 0};
    EXPECT_EQ(decoder->Decompress(&param), 0);
    EXPECT_EQ(decoder->Decompress(nullptr), 0);
}
