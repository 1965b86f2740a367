/*
 * Decodes a JPEG held in memory for the tests, turning libjpeg's fatal errors into a result whose
 * bOk is false.
 */
#include "JpegTestDecode.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct CTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg must not get control back from error_exit, hence the jump. The cast works only while mgr
// is the first member of CTrap.
[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CTrap*>(info->err)->jump, 1);
}

} // namespace

CDecodedJpeg DecodeJpeg(const std::string& bytes)
{
    CDecodedJpeg out;
    CTrap trap{};
    // Zeroed so that the destroy call in the error branch also works if creation itself fails.
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = Fail;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return CDecodedJpeg{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    out.nLumaH = info.comp_info[0].h_samp_factor;
    out.nLumaV = info.comp_info[0].v_samp_factor;
    out.bProgressive = info.progressive_mode;
    // Has to be set between reading the header, which picks a default, and starting the
    // decompression.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    out.nWidth = static_cast<int>(info.output_width);
    out.nHeight = static_cast<int>(info.output_height);
    out.bgr.resize(static_cast<size_t>(out.nWidth) * out.nHeight * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.bgr.data() + static_cast<size_t>(info.output_scanline) * out.nWidth * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.bOk = true;
    return out;
}
