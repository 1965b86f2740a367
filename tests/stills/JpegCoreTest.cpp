/*
 * Tests the ijl encoder calls by filling a property block, writing a JPEG to memory or to a file,
 * and decoding the result with libjpeg-turbo. Each block goes through ijlInit before its fields
 * are set, and the write call then reads the picture through the pointers left in it. The picture,
 * output buffer and path therefore have to outlive the write. Error cases spoil one thing in an
 * otherwise valid block, so that the returned code can be tied to it.
 */
#include "JpegTestDecode.h"
#include "TempRoot.h"

#include "JpegCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The padding bytes hold the same value as the pixels, so a picture from here cannot show whether
// padding is skipped.
std::vector<std::uint8_t> Grey(int width, int rows, int pad, std::uint8_t value)
{
    return std::vector<std::uint8_t>(static_cast<size_t>(width * 3 + pad) * rows, value);
}

// Fills in the picture side and equal JPEG dimensions; the caller still has to set an output
// buffer or file. Fields not set here keep what ijlInit gave them. The function returns void
// because ASSERT_EQ needs that, and a failed assertion leaves only this function, not the calling
// test.
void Describe(JPEG_CORE_PROPERTIES& p, const std::vector<std::uint8_t>& pic, int width, int rows, int pad)
{
    ASSERT_EQ(ijlInit(&p), IJL_OK);
    p.DibBytes = pic.data();
    p.DibWidth = width;
    p.DibHeight = rows;
    p.DibPadBytes = pad;
    p.JpegWidth = width;
    p.JpegHeight = rows;
}

} // namespace

TEST(JpegCore, WritesToMemoryAndReportsTheSize)
{
    auto pic = Grey(64, 32, 0, 128);
    std::vector<std::uint8_t> out(64 * 32 * 3);
    JPEG_CORE_PROPERTIES p;
    Describe(p, pic, 64, 32, 0);
    p.JpegBytes = out.data();
    // Goes in as the room in the buffer, here 6144 bytes, and comes back as the number of bytes
    // written.
    p.JpegSizeBytes = static_cast<win::DWORD>(out.size());
    ASSERT_EQ(ijlWrite(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_OK);
    ASSERT_GT(p.JpegSizeBytes, 4u);
    // A size still equal to the buffer's would mean that the field was never updated.
    ASSERT_LT(p.JpegSizeBytes, out.size());
    CDecodedJpeg jpeg = DecodeJpeg(std::string(reinterpret_cast<char*>(out.data()), p.JpegSizeBytes));
    ASSERT_TRUE(jpeg.bOk);
    EXPECT_EQ(jpeg.nWidth, 64);
    EXPECT_EQ(jpeg.nHeight, 32);
    EXPECT_NEAR(jpeg.At(10, 10)[0], 128, 3);
    EXPECT_EQ(ijlFree(&p), IJL_OK);
}

TEST(JpegCore, ABufferTooSmallIsAnError)
{
    auto pic = Grey(64, 32, 0, 128);
    std::vector<std::uint8_t> out(16);
    JPEG_CORE_PROPERTIES p;
    Describe(p, pic, 64, 32, 0);
    p.JpegBytes = out.data();
    p.JpegSizeBytes = static_cast<win::DWORD>(out.size());
    EXPECT_EQ(ijlWrite(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_BUFFER_TOO_SMALL);
}

TEST(JpegCore, PaddingBytesAreSkipped)
{
    // Padding full of white around a black picture must not show.
    const int width = 16, rows = 16, pad = 5;
    // Each row takes 16 * 3 + 5 = 53 bytes, of which the first 48 are then blackened. A reader
    // stepping by 48 would meet the white padding at the start of the second row.
    std::vector<std::uint8_t> pic(static_cast<size_t>(width * 3 + pad) * rows, 255);
    for (int r = 0; r < rows; ++r)
        std::fill_n(pic.data() + static_cast<size_t>(r) * (width * 3 + pad), width * 3, 0);
    JPEG_CORE_PROPERTIES p;
    Describe(p, pic, width, rows, pad);
    // Kept in a named string because the block holds only the pointer from c_str() until the
    // write.
    std::string path = testsupport::Root() + "/pad.jpg";
    p.JpegFile = path.c_str();
    ASSERT_EQ(ijlWrite(&p, IJL_JFILE_WRITEWHOLEIMAGE), IJL_OK);
    CDecodedJpeg jpeg = DecodeJpeg(testsupport::ReadFile("pad.jpg"));
    ASSERT_TRUE(jpeg.bOk);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_LT(jpeg.At(x, y)[1], 12) << x << "," << y;
}

TEST(JpegCore, SubsamplingChoices)
{
    auto pic = Grey(32, 32, 0, 90);
    // Luma factors relative to chroma: 1x1 keeps full colour resolution, 2x1 halves it across, and
    // 2x2 halves it both ways.
    struct Case {
        int subsampling, lumaH, lumaV;
    } cases[] = {{IJL_NONE, 1, 1}, {IJL_422, 2, 1}, {IJL_411, 2, 2}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(32 * 32 * 3);
        JPEG_CORE_PROPERTIES p;
        Describe(p, pic, 32, 32, 0);
        p.JpegSubsampling = c.subsampling;
        p.JpegBytes = out.data();
        p.JpegSizeBytes = static_cast<win::DWORD>(out.size());
        ASSERT_EQ(ijlWrite(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_OK);
        CDecodedJpeg jpeg = DecodeJpeg(std::string(reinterpret_cast<char*>(out.data()), p.JpegSizeBytes));
        EXPECT_EQ(jpeg.nLumaH, c.lumaH) << c.subsampling;
        EXPECT_EQ(jpeg.nLumaV, c.lumaV) << c.subsampling;
    }
}

TEST(JpegCore, BadBlocksAreRefused)
{
    auto pic = Grey(8, 8, 0, 0);
    std::vector<std::uint8_t> out(4096);
    // Where two fields have to agree, the edit shows which rule is meant: "width apart" changes
    // one width only, while "zero rows" clears both heights so that they still match.
    struct Case {
        const char* what;
        void (*edit)(JPEG_CORE_PROPERTIES&);
        int want;
    } cases[] = {
        {"no picture", [](JPEG_CORE_PROPERTIES& p) { p.DibBytes = nullptr; }, IJL_INVALID_POINTER},
        {"width apart", [](JPEG_CORE_PROPERTIES& p) { p.JpegWidth = 9; }, IJL_INVALID_SIZE},
        {"zero rows", [](JPEG_CORE_PROPERTIES& p) { p.DibHeight = p.JpegHeight = 0; }, IJL_INVALID_SIZE},
        {"four channels", [](JPEG_CORE_PROPERTIES& p) { p.DibChannels = 4; }, IJL_UNSUPPORTED_CHANNELS},
        {"JPEG colour", [](JPEG_CORE_PROPERTIES& p) { p.JpegColor = IJL_BGR; }, IJL_UNSUPPORTED_COLOR},
        {"subsampling", [](JPEG_CORE_PROPERTIES& p) { p.JpegSubsampling = 7; }, IJL_UNSUPPORTED_SUBSAMPLING},
        {"quality", [](JPEG_CORE_PROPERTIES& p) { p.jquality = 0; }, IJL_INVALID_QUALITY},
        {"freed", [](JPEG_CORE_PROPERTIES& p) { ijlFree(&p); }, IJL_NOT_INITIALISED},
    };
    for (const Case& c : cases) {
        JPEG_CORE_PROPERTIES p;
        Describe(p, pic, 8, 8, 0);
        p.JpegBytes = out.data();
        p.JpegSizeBytes = static_cast<win::DWORD>(out.size());
        c.edit(p);
        EXPECT_EQ(ijlWrite(&p, IJL_JBUFF_WRITEWHOLEIMAGE), c.want) << c.what;
        // Each code used here needs a text of its own in ijlErrorStr, not the fallback.
        EXPECT_STRNE(ijlErrorStr(c.want), "Unknown error") << c.what;
    }
    // A fresh block with a valid picture but no destination, so both write modes have to notice
    // the missing pointer.
    JPEG_CORE_PROPERTIES p;
    Describe(p, pic, 8, 8, 0);
    EXPECT_EQ(ijlWrite(&p, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_INVALID_POINTER);  // no buffer
    EXPECT_EQ(ijlWrite(&p, IJL_JFILE_WRITEWHOLEIMAGE), IJL_INVALID_POINTER);  // no file
    EXPECT_EQ(ijlWrite(&p, 99), IJL_UNSUPPORTED_MODE);
    EXPECT_EQ(ijlWrite(nullptr, IJL_JBUFF_WRITEWHOLEIMAGE), IJL_INVALID_POINTER);
    EXPECT_EQ(ijlInit(nullptr), IJL_INVALID_POINTER);
}
