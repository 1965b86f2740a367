// Intra fields are baseline JPEG entropy data: libjpeg-turbo encodes a
// picture with the same tables, its entropy segment goes behind an intra
// header, and our decode must match libjpeg-turbo's own raw decode up to the
// two inverse DCTs' rounding.

#include "DecoderTestUtil.h"
#include "FieldHarness.h"
#include "JpegReference.h"

#include "CodecTables.h"

#include <gtest/gtest.h>

using namespace decodertest;

namespace {

using jpegref::EncodeJpeg;

// libjpeg-turbo's raw (planar, not upsampled) decode.
CPlanarPicture DecodeJpegRaw(const Bytes& jpeg)
{
    jpeg_decompress_struct dinfo;
    jpeg_error_mgr jerr;
    dinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&dinfo);
    // The memory source only points at the caller's buffer, so jpeg has to outlive the
    // decompression.
    jpeg_mem_src(&dinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&dinfo, TRUE);
    // These settings come after jpeg_read_header, which resets them to defaults, and before
    // jpeg_start_decompress, which acts on them.
    dinfo.raw_data_out = TRUE;
    dinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&dinfo);
    const int w = static_cast<int>(dinfo.image_width), h = static_cast<int>(dinfo.image_height);
    CPlanarPicture picture(w, h);
    jpegref::ReadRawPlanes(dinfo, picture.Y(), picture.Cb(), picture.Cr());
    // Finishing with lines still unread is an error in libjpeg, so ReadRawPlanes must have taken
    // the whole picture first.
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    return picture;
}

// The entropy-coded segment: after the start-of-scan header, up to the end marker.
Bytes EntropySegment(const Bytes& jpeg)
{
    // Starts behind the two-byte start-of-image marker and hops from segment to segment. The
    // stored length is big-endian and counts its own two bytes but not the marker, so a segment of
    // length 67 ends 69 bytes after its 0xFF.
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        EXPECT_EQ(jpeg[i], 0xFF);
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (marker == 0xDA) {
            std::size_t start = i + 2 + length;
            EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
            EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
            // The bytes are copied as they stand, including the zero that JPEG stuffs after a 0xFF
            // data byte.
            return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.end() - 2);
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no start of scan";
    return {};
}

struct tagORACLE_CASE {
    const char* pszName;
    int nWidth;
    int nHeight;
    int nQuality;  // 0: all ones
};

class JpegOracle : public ::testing::TestWithParam<tagORACLE_CASE> {};

} // namespace

TEST_P(JpegOracle, IntraFieldMatchesLibjpegTurboRawDecode)
{
    const tagORACLE_CASE& c = GetParam();
    // The intra luma and chroma tables go to libjpeg-turbo and into our field alike, so both
    // decoders scale the same coefficients by the same numbers.
    const umbrekenc::tagQUANT_TABLES tables =
        c.nQuality ? umbrekenc::ScaledTables(c.nQuality) : umbrekenc::FlatTables();
    const CPlanarPicture source = umbrekenc::MakeScene(c.nWidth, c.nHeight, 0, 1, 0, 11);
    const Bytes jpeg = EncodeJpeg(source, tables.abyIntraLuma, tables.abyChroma);
    const Bytes field = IntraField(EntropySegment(jpeg), 0, 3, tables.abyIntraLuma, tables.abyInterLuma,
                                   tables.abyChroma);

    CFieldHarness harness(c.nWidth, c.nHeight);
    ASSERT_EQ(harness.DecodeField(field), 1);
    const CPlanarPicture ours = harness.Picture(harness.Decoder().GetKeyPicture());
    const CPlanarPicture theirs = DecodeJpegRaw(jpeg);

    int worst = 0;
    double signedSum = 0;
    for (std::size_t i = 0; i < ours.Size(); ++i) {
        const int d = int(ours.Data()[i]) - theirs.Data()[i];
        worst = std::max(worst, std::abs(d));
        signedSum += d;
    }
    const double mean = signedSum / static_cast<double>(ours.Size());
    std::printf("[ oracle ] %s worst %d mean %.4f\n", c.pszName, worst, mean);
    // The worst difference alone would miss a steady lean: if one sample in ten came out 1 too
    // high, worst would be 1 but the mean 0.1, over its limit.
    EXPECT_LE(worst, 2);
    EXPECT_LT(std::abs(mean), 0.05);
    // Every byte of the field was needed.
    EXPECT_EQ(harness.Decoder().GetUsedLength(), static_cast<int>(field.size()));
}

// The sizes are multiples of 16, as the 16-line groups in EncodeJpeg and ReadRawPlanes need. The
// names hold only letters, digits and underscores because they become part of the test names.
INSTANTIATE_TEST_SUITE_P(Tables, JpegOracle,
                         ::testing::Values(tagORACLE_CASE {"Q50_720x288", 720, 288, 50},
                                           tagORACLE_CASE {"Q90_368x288", 368, 288, 90},
                                           tagORACLE_CASE {"Flat_176x144", 176, 144, 0}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The built-in Huffman tables are T.81's: the same as libjpeg-turbo's defaults.
TEST(HuffmanTables, MatchLibjpegTurboDefaults)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_YCbCr;
    cinfo.input_components = 3;
    // Installs the standard Huffman tables; the input colour space has to be set before it.
    // Nothing is compressed, so no destination is needed.
    jpeg_set_defaults(&cinfo);
    const JHUFF_TBL* theirs[4] = {cinfo.dc_huff_tbl_ptrs[0], cinfo.dc_huff_tbl_ptrs[1], cinfo.ac_huff_tbl_ptrs[0],
                                  cinfo.ac_huff_tbl_ptrs[1]};
    const umbrek::tagHUFFMAN_TABLE* ours[4] = {&umbrek::kLumaDcSpec, &umbrek::kChromaDcSpec, &umbrek::kLumaAcSpec,
                                              &umbrek::kChromaAcSpec};
    for (int t = 0; t < 4; ++t) {
        int count = 0;
        for (int length = 1; length <= 16; ++length) {
            // libjpeg leaves bits[0] unused and keeps the number of n-bit codes in bits[n], while
            // ours start at index 0. The counts add up to the number of symbols, which bounds the
            // loop below.
            EXPECT_EQ(ours[t]->abyBits[length - 1], theirs[t]->bits[length]) << "table " << t << " length " << length;
            count += theirs[t]->bits[length];
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(ours[t]->abyValues[i], theirs[t]->huffval[i]) << "table " << t << " symbol " << i;
    }
    jpeg_destroy_compress(&cinfo);
}
