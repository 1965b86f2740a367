/*
 * Wraps libjpeg-turbo's raw-data interface in both directions, so planar 4:2:0 samples pass in and
 * out without colour conversion or resampling. Encoding and reading walk the picture the same way,
 * in groups of 16 luma lines with 8 lines of each chroma plane, handing the library pointers
 * straight into the planes. Width and height therefore have to be multiples of 16. ReadRawPlanes
 * leaves starting and finishing the decompression to its caller.
 */
#include "JpegReference.h"

#include "CodecTables.h"

#include <cstdlib>

namespace jpegref {

std::vector<std::uint8_t> EncodeJpeg(const umbrekenc::CPlanarPicture& picture, const std::uint8_t* lumaTable,
                                     const std::uint8_t* chromaTable)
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
    // Optimised coding would write Huffman tables fitted to the picture, and the entropy data
    // could then not be read with the default ones.
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    unsigned int natural[2][64];
    // jpeg_add_quant_table takes natural (row by row) order: entry 2 of the zigzag scan belongs at
    // position 8, row 1, column 0. The scale of 100 below keeps the values as given.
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
    JSAMPROW rows[3][16];
    for (int line = 0; line < picture.Height(); line += 16) {
        for (int i = 0; i < 16; ++i)
            rows[0][i] = const_cast<JSAMPROW>(picture.Y() + (line + i) * w);
        for (int i = 0; i < 8; ++i) {
            rows[1][i] = const_cast<JSAMPROW>(picture.Cb() + (line / 2 + i) * (w / 2));
            rows[2][i] = const_cast<JSAMPROW>(picture.Cr() + (line / 2 + i) * (w / 2));
        }
        JSAMPARRAY planes[3] = {rows[0], rows[1], rows[2]};
        jpeg_write_raw_data(&cinfo, planes, 16);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and size are final only after jpeg_finish_compress. The library allocated the
    // buffer with malloc and leaves it to the caller, so it is copied and then freed.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

void ReadRawPlanes(jpeg_decompress_struct& info, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)
{
    const int w = static_cast<int>(info.image_width), h = static_cast<int>(info.image_height);
    JSAMPROW rows[3][16];
    for (int line = 0; line < h; line += 16) {
        for (int i = 0; i < 16; ++i)
            rows[0][i] = y + (line + i) * w;
        for (int i = 0; i < 8; ++i) {
            rows[1][i] = cb + (line / 2 + i) * (w / 2);
            rows[2][i] = cr + (line / 2 + i) * (w / 2);
        }
        JSAMPARRAY planes[3] = {rows[0], rows[1], rows[2]};
        jpeg_read_raw_data(&info, planes, 16);
    }
}

} // namespace jpegref
