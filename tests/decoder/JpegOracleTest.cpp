// Intra fields are baseline JPEG entropy data: libjpeg-turbo encodes a
// picture with the same tables, its entropy segment goes behind an intra
// header, and our decode must match libjpeg-turbo's own raw decode up to the
// two inverse DCTs' rounding.

#include "DecoderTestUtil.h"
#include "FieldHarness.h"

#include "CodecTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

using namespace decodertest;

namespace {

// Encodes a planar 4:2:0 picture as a baseline JPEG with the given tables
// (zigzag order) and the default Huffman tables, no restarts.
Bytes EncodeJpeg(const CPlanarPicture& picture, const std::uint8_t* lumaTable, const std::uint8_t* chromaTable)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.raw_data_in = TRUE;
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    unsigned int natural[2][64];
    for (int k = 0; k < 64; ++k) {
        natural[0][umbrek::kZigzag[k]] = lumaTable[k];
        natural[1][umbrek::kZigzag[k]] = chromaTable[k];
    }
    jpeg_add_quant_table(&cinfo, 0, natural[0], 100, TRUE);
    jpeg_add_quant_table(&cinfo, 1, natural[1], 100, TRUE);
    cinfo.comp_info[0].quant_tbl_no = 0;
    cinfo.comp_info[1].quant_tbl_no = cinfo.comp_info[2].quant_tbl_no = 1;
    jpeg_start_compress(&cinfo, TRUE);

    const int w = picture.Width();
    std::vector<JSAMPROW> rows[3] = {std::vector<JSAMPROW>(16), std::vector<JSAMPROW>(8), std::vector<JSAMPROW>(8)};
    for (int line = 0; line < picture.Height(); line += 16) {
        for (int i = 0; i < 16; ++i)
            rows[0][i] = const_cast<JSAMPROW>(picture.Y() + (line + i) * w);
        for (int i = 0; i < 8; ++i) {
            rows[1][i] = const_cast<JSAMPROW>(picture.Cb() + (line / 2 + i) * (w / 2));
            rows[2][i] = const_cast<JSAMPROW>(picture.Cr() + (line / 2 + i) * (w / 2));
        }
        JSAMPARRAY planes[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
        jpeg_write_raw_data(&cinfo, planes, 16);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// libjpeg-turbo's raw (planar, not upsampled) decode.
CPlanarPicture DecodeJpegRaw(const Bytes& jpeg)
{
    jpeg_decompress_struct dinfo;
    jpeg_error_mgr jerr;
    dinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&dinfo, TRUE);
    dinfo.raw_data_out = TRUE;
    dinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&dinfo);
    const int w = static_cast<int>(dinfo.image_width), h = static_cast<int>(dinfo.image_height);
    CPlanarPicture picture(w, h);
    std::vector<JSAMPROW> rows[3] = {std::vector<JSAMPROW>(16), std::vector<JSAMPROW>(8), std::vector<JSAMPROW>(8)};
    for (int line = 0; line < h; line += 16) {
        for (int i = 0; i < 16; ++i)
            rows[0][i] = picture.Y() + (line + i) * w;
        for (int i = 0; i < 8; ++i) {
            rows[1][i] = picture.Cb() + (line / 2 + i) * (w / 2);
            rows[2][i] = picture.Cr() + (line / 2 + i) * (w / 2);
        }
        JSAMPARRAY planes[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
        jpeg_read_raw_data(&dinfo, planes, 16);
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    return picture;
}

// The entropy-coded segment: after the start-of-scan header, up to the end marker.
Bytes EntropySegment(const Bytes& jpeg)
{
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        EXPECT_EQ(jpeg[i], 0xFF);
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (marker == 0xDA) {
            std::size_t start = i + 2 + length;
            EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
            EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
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
    EXPECT_LE(worst, 2);
    EXPECT_LT(std::abs(mean), 0.05);
    // Every byte of the field was needed.
    EXPECT_EQ(harness.Decoder().GetUsedLength(), static_cast<int>(field.size()));
}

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
    jpeg_set_defaults(&cinfo);
    const JHUFF_TBL* theirs[4] = {cinfo.dc_huff_tbl_ptrs[0], cinfo.dc_huff_tbl_ptrs[1], cinfo.ac_huff_tbl_ptrs[0],
                                  cinfo.ac_huff_tbl_ptrs[1]};
    const umbrek::tagHUFFMAN_SPEC* ours[4] = {&umbrek::kLumaDcSpec, &umbrek::kChromaDcSpec, &umbrek::kLumaAcSpec,
                                              &umbrek::kChromaAcSpec};
    for (int t = 0; t < 4; ++t) {
        int count = 0;
        for (int length = 1; length <= 16; ++length) {
            EXPECT_EQ(ours[t]->abyBits[length - 1], theirs[t]->bits[length]) << "table " << t << " length " << length;
            count += theirs[t]->bits[length];
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(ours[t]->abyValues[i], theirs[t]->huffval[i]) << "table " << t << " symbol " << i;
    }
    jpeg_destroy_compress(&cinfo);
}
