/*
 * Tests WriteJpegFile and DoubleFieldLines with generated pictures whose content shows where each
 * row ended up. Most tests build a buffer, write it below the test root, then decode the file and
 * check size, colours or format. A positive height means rows stored bottom-up and a negative one
 * top-down. Pictures of field size come out with twice the rows, so expected heights depend on the
 * width as well. Refused calls return 0 and must leave the folder as it was.
 */
#include "JpegTestDecode.h"
#include "TempRoot.h"

#include "JpegCore.h"
#include "still/JpegWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Members follow the byte order of the pixel buffers, so kRed has its 255 last.
struct Bgr {
    std::uint8_t b, g, r;
};

constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kBlue{255, 0, 0};
constexpr Bgr kGreen{0, 255, 0};
constexpr Bgr kWhite{255, 255, 255};

// A picture of four horizontal bands as seen from the top (red, green, blue,
// white), each band split into a left half of its colour and a black right
// half. Stored bottom-up for a positive height, top-down for a negative one.
std::vector<std::uint8_t> Bands(int width, int height)
{
    // The sign of height gives only the row order; sizes use its absolute value.
    const int rows = std::abs(height);
    std::vector<std::uint8_t> pic(static_cast<size_t>(width) * rows * 3);
    const Bgr colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (int seen = 0; seen < rows; ++seen) {
        // With 288 rows stored bottom-up, the top row seen (0) goes to stored row 287 and the
        // bottom one (287) to row 0.
        int stored = height > 0 ? rows - 1 - seen : seen;
        // Multiplying before dividing gives the band: with 288 rows, row 71 gives 284 / 288 = 0
        // (red) and row 72 gives 288 / 288 = 1 (green).
        Bgr c = colours[seen * 4 / rows];
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pic.data() + (static_cast<size_t>(stored) * width + x) * 3;
            bool left = x < width / 2;
            p[0] = left ? c.b : 0;
            p[1] = left ? c.g : 0;
            p[2] = left ? c.r : 0;
        }
    }
    return pic;
}

// Takes a full path, unlike testsupport::ReadFile, which is given names relative to the root. A
// file that cannot be opened gives an empty string, which DecodeJpeg then reports as not ok.
std::string ReadNative(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string StillPath(const char* name)
{
    return testsupport::Root() + "/" + name;
}

// The tolerance of 24 absorbs the loss from JPEG coding and chroma subsampling, yet is far too
// small to take one band colour for another.
void ExpectNear(const std::uint8_t* px, Bgr want, const char* where)
{
    EXPECT_NEAR(px[0], want.b, 24) << where;
    EXPECT_NEAR(px[1], want.g, 24) << where;
    EXPECT_NEAR(px[2], want.r, 24) << where;
}

// Band centres and the black half, seen from the top.
void ExpectBands(const CDecodedJpeg& jpeg)
{
    const Bgr colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (int band = 0; band < 4; ++band) {
        // The middle of the band, away from edges that the coding blurs: at height 576 these are
        // rows 72, 216, 360 and 504.
        int y = jpeg.nHeight * band / 4 + jpeg.nHeight / 8;
        ExpectNear(jpeg.At(jpeg.nWidth / 4, y), colours[band], "band colour");
        ExpectNear(jpeg.At(jpeg.nWidth * 3 / 4, y), Bgr{0, 0, 0}, "black half");
    }
}

} // namespace

TEST(JpegWriter, SizesFollowTheFieldRule)
{
    // The cases sit on both sides of the rule: at width 704, 240 rows are doubled but 289 are not,
    // and at width 352 even field heights stay as they are.
    struct Case {
        int width, height, wantWidth, wantHeight;
    } cases[] = {
        {704, 240, 704, 480},   // one field: each line twice
        {640, 288, 640, 576},
        {720, -288, 720, 576},  // top-down field
        {704, 576, 704, 576},   // a full frame stays as it is
        {704, 289, 704, 289},
        {352, 288, 352, 288},   // not a field width
        {352, 240, 352, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto pic = Bands(c.width, c.height);
        std::string path = StillPath("still.jpg");
        ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), c.width, c.height, 75, path.c_str()), 1);
        CDecodedJpeg jpeg = DecodeJpeg(ReadNative(path));
        ASSERT_TRUE(jpeg.bOk);
        EXPECT_EQ(jpeg.nWidth, c.wantWidth);
        EXPECT_EQ(jpeg.nHeight, c.wantHeight);
        // Band positions scale with the decoded height, so this holds for doubled and plain
        // pictures alike, and a flipped picture fails.
        ExpectBands(jpeg);
    }
}

TEST(JpegWriter, IsBaseline422AndEndsWithTheEndMarker)
{
    auto pic = Bands(352, 288);
    std::string path = StillPath("still.jpg");
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 75, path.c_str()), 1);
    std::string bytes = ReadNative(path);
    ASSERT_GT(bytes.size(), 4u);
    // A JPEG stream opens with the start marker FF D8 and closes with the end marker FF D9; a file
    // cut short would lack the latter.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xD8);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[bytes.size() - 2]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[bytes.size() - 1]), 0xD9);
    // A baseline frame header (SOF0) and no progressive one.
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);
    // Inside the coded picture data an FF byte is followed by a stuffed zero or a restart marker,
    // so this pair does not turn up there by chance.
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
    CDecodedJpeg jpeg = DecodeJpeg(bytes);
    ASSERT_TRUE(jpeg.bOk);
    EXPECT_FALSE(jpeg.bProgressive);
    // Factors of 2 across and 1 down are 4:2:2: colour is halved horizontally only.
    EXPECT_EQ(jpeg.nLumaH, 2);
    EXPECT_EQ(jpeg.nLumaV, 1);
}

// The bands alone are so flat that quality would hardly show in the size. Changing each seventh
// byte touches all three channels in turn, as 7 is no multiple of 3, and neighbouring changes
// differ by 149 modulo 256.
TEST(JpegWriter, QualityIsTheCallers)
{
    auto pic = Bands(352, 288);
    // Noise makes the size follow the quality.
    for (size_t i = 0; i < pic.size(); i += 7)
        pic[i] = static_cast<std::uint8_t>(i * 131);
    std::string low = StillPath("low.jpg");
    std::string high = StillPath("high.jpg");
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 10, low.c_str()), 1);
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 95, high.c_str()), 1);
    EXPECT_LT(ReadNative(low).size() * 2, ReadNative(high).size());
}

TEST(JpegWriter, RowOrderDoesNotChangeTheFile)
{
    // 352 is written as it is and 704 is doubled, so both paths have to honour the row order.
    for (int width : {352, 704}) {
        auto bottomUp = Bands(width, 240);
        auto topDown = Bands(width, -240);
        // Guards the test itself: equal buffers would make the comparison of the files below prove
        // nothing.
        ASSERT_NE(bottomUp, topDown);
        std::string a = StillPath("a.jpg");
        std::string b = StillPath("b.jpg");
        ASSERT_EQ(WriteJpegFile(bottomUp.data(), static_cast<int>(bottomUp.size()), width, 240, 75, a.c_str()), 1);
        ASSERT_EQ(WriteJpegFile(topDown.data(), static_cast<int>(topDown.size()), width, -240, 75, b.c_str()), 1);
        EXPECT_EQ(ReadNative(a), ReadNative(b)) << width;
    }
}

TEST(JpegWriter, FieldLinesAppearTwice)
{
    // A field whose rows alternate black and white: doubled, the picture holds
    // pairs of equal rows (two-row stripes), not the field's one-row stripes.
    const int width = 704;
    const int rows = 32;
    std::vector<std::uint8_t> pic(static_cast<size_t>(width) * rows * 3);
    for (int r = 0; r < rows; ++r) {
        // Stripes of four field rows, so that the JPEG blocks keep them.
        std::uint8_t v = (r / 4) % 2 ? 255 : 0;
        std::fill_n(pic.data() + static_cast<size_t>(r) * width * 3, width * 3, v);
    }
    std::string path = StillPath("field.jpg");
    // The minus sign marks the rows as top-down. Read bottom-up, the eight stripes would swap
    // black and white and the check below would fail.
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), width, -rows, 95, path.c_str()), 1);
    CDecodedJpeg jpeg = DecodeJpeg(ReadNative(path));
    ASSERT_TRUE(jpeg.bOk);
    ASSERT_EQ(jpeg.nHeight, rows * 2);
    for (int y = 0; y < jpeg.nHeight; ++y) {
        // Four field rows become eight picture rows. Row 20 comes from field row 10, in stripe 10
        // / 4 = 2, and 20 / 8 gives the same stripe 2, which is black.
        int want = (y / 8) % 2 ? 255 : 0;
        // Away from the stripe edges, where the transform rings.
        if (y % 8 == 0 || y % 8 == 7)
            continue;
        EXPECT_NEAR(jpeg.At(100, y)[1], want, 40) << "row " << y;
    }
}

TEST(JpegWriter, RefusesWithoutLeavingAFile)
{
    auto pic = Bands(720, 576);
    const int full = static_cast<int>(pic.size());
    // Apart from the first case, the length given covers the picture, so a refusal comes from the
    // value named and not from missing data.
    struct Case {
        const char* what;
        int length, width, height, quality;
    } cases[] = {
        {"length short of the size", 352 * 288 * 3 - 1, 352, 288, 75},
        {"zero width", full, 0, 288, 75},
        {"negative width", full, -352, 288, 75},
        {"zero height", full, 352, 0, 75},
        {"quality 0", full, 352, 288, 0},
        {"quality 101", full, 352, 288, 101},
        {"larger than the working room", 800 * 600 * 3, 800, 600, 75},
        {"one row more than the largest picture", 720 * 577 * 3, 720, 577, 75},
    };
    // Backs the two cases whose length exceeds the 720x576 picture. The length passed has to be
    // true, or a faulty check could read past the end of pic.
    std::vector<std::uint8_t> big(800 * 600 * 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = StillPath("refused.jpg");
        const std::uint8_t* data = c.length > full ? big.data() : pic.data();
        EXPECT_EQ(WriteJpegFile(data, c.length, c.width, c.height, c.quality, path.c_str()), 0);
        // The same path serves all cases and must still be absent after each, so one stray file
        // would show at once.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::string path = StillPath("refused.jpg");
    EXPECT_EQ(WriteJpegFile(nullptr, full, 352, 288, 75, path.c_str()), 0);
    EXPECT_EQ(WriteJpegFile(pic.data(), full, 352, 288, 75, nullptr), 0);
    EXPECT_EQ(WriteJpegFile(pic.data(), full, 352, 288, 75, ""), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The largest picture and the largest doubled field still fit.
    EXPECT_EQ(WriteJpegFile(pic.data(), full, 720, 576, 75, path.c_str()), 1);
    // full / 2 is exactly 720 * 288 * 3 bytes. Doubled, the field fills the same 720x576 as the
    // largest picture.
    EXPECT_EQ(WriteJpegFile(pic.data(), full / 2, 720, 288, 75, path.c_str()), 1);
}

TEST(JpegWriter, MissingFolderGivesNoFile)
{
    auto pic = Bands(352, 288);
    std::string path = StillPath("no/such/folder/still.jpg");
    EXPECT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 75, path.c_str()), 0);
    // Checks the first missing folder, so that even a partly created path would be noticed.
    EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/no"));
}

TEST(JpegWriter, ReplacesAnEarlierFileAndKeepsItOnFailure)
{
    auto pic = Bands(352, 288);
    testsupport::WriteFile("old.jpg", "earlier content");
    std::string path = StillPath("old.jpg");
    // Quality 0 makes the call fail although the path is good, so the earlier file is at stake
    // here.
    EXPECT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 0, path.c_str()), 0);
    EXPECT_EQ(testsupport::ReadFile("old.jpg"), "earlier content");
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 75, path.c_str()), 1);
    EXPECT_TRUE(DecodeJpeg(testsupport::ReadFile("old.jpg")).bOk);
    // Nothing else is left in the folder (no temporary file).
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(testsupport::Root()))
        ++entries;
    // Counts on a root that holds nothing else when the test starts.
    EXPECT_EQ(entries, 1);
}

TEST(JpegWriter, WindowsPathsLandOnTheirDrive)
{
    auto pic = Bands(352, 288);
    // The folder is created as "Stills" while the path asks for "stills": the existing folder has
    // to be found regardless of case, and the drive letter becomes drives/c.
    std::filesystem::create_directories(testsupport::Root() + "/drives/c/Stills");
    ASSERT_EQ(WriteJpegFile(pic.data(), static_cast<int>(pic.size()), 352, 288, 75, "C:\\stills\\cam1.jpg"), 1);
    EXPECT_TRUE(DecodeJpeg(testsupport::ReadFile("drives/c/Stills/cam1.jpg")).bOk);
}

// Source row r must appear as destination rows 2r and 2r + 1. A negative row count leaves the
// storage order alone, so the same check serves both signs.
TEST(DoubleFieldLines, WritesEveryRowTwice)
{
    struct Case {
        int width, rows, twoBytes;
    } cases[] = {{4, 3, 0}, {4, -3, 0}, {5, 2, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        // A nonzero twoBytes means two bytes a pixel instead of three: width 5 gives rows of 10
        // bytes.
        const size_t rowBytes = static_cast<size_t>(c.width) * (c.twoBytes ? 2 : 3);
        const int count = std::abs(c.rows);
        // The largest source is 36 bytes, so the values from i + 1 are all different and none
        // equals the 0xAA that fills the destination.
        std::vector<std::uint8_t> src(rowBytes * count);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<std::uint8_t>(i + 1);
        // One guard byte past the destination shows an overrun.
        std::vector<std::uint8_t> dst(src.size() * 2 + 1, 0xAA);
        ASSERT_EQ(DoubleFieldLines(src.data(), dst.data(), c.width, c.rows, c.twoBytes), 1);
        for (int r = 0; r < count; ++r) {
            for (int copy = 0; copy < 2; ++copy)
                EXPECT_EQ(0, std::memcmp(dst.data() + rowBytes * (2 * r + copy), src.data() + rowBytes * r, rowBytes))
                    << "row " << r << " copy " << copy;
        }
        EXPECT_EQ(dst.back(), 0xAA);
    }
    // Six bytes hold a 1x1 picture of three bytes and its doubled copy, so the buffer is large
    // enough and only the null pointer or the negative width is at fault.
    std::uint8_t b[6] = {};
    EXPECT_EQ(DoubleFieldLines(nullptr, b, 1, 1, 0), 0);
    EXPECT_EQ(DoubleFieldLines(b, nullptr, 1, 1, 0), 0);
    EXPECT_EQ(DoubleFieldLines(b, b, -1, 1, 0), 0);
}
