/*
 * Compresses a 24-bit picture to a JPEG with libjpeg, into the caller's buffer or a file, behind a
 * small property-block interface. The block must pass through ijlInit first, which marks it;
 * ijlWrite checks the mark and the settings, encodes into a temporary buffer and only then
 * delivers the result. A libjpeg failure jumps back into Encode and comes out as an error code.
 * ijlFree takes the mark away, after which the block is refused until it is initialised again.
 */
#include "JpegCore.h"

#include "Paths.h"
#include "internal/AtomicFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <jpeglib.h>

namespace {

constexpr win::DWORD kInitialisedMark = 0x4A504721;
// Larger pictures than this are refused before any allocation; the clients'
// largest is 720 x 576.
constexpr int kMaxSide = 8192;

// mgr must stay the first member: libjpeg hands back only a pointer to it, and ErrorExit casts
// that pointer to the whole trap.
struct CErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg expects this function not to
// return, hence the jump back to the setjmp in Encode.
[[noreturn]] void ErrorExit(j_common_ptr info)
{
    auto* trap = reinterpret_cast<CErrorTrap*>(info->err);
    std::longjmp(trap->jump, 1);
}

// Keeps libjpeg's messages off stderr, where its default handler prints them.
void SilentMessage(j_common_ptr) {}

// Returns the code of the first check that fails, so the order decides what a caller sees when
// several settings are wrong. The mark comes first, because the other fields mean nothing before
// ijlInit.
int CheckBlock(const JPEG_CORE_PROPERTIES& p)
{
    if (p.dwInitialised != kInitialisedMark)
        return IJL_NOT_INITIALISED;
    if (!p.DibBytes)
        return IJL_INVALID_POINTER;
    int rows = p.DibHeight < 0 ? -p.DibHeight : p.DibHeight;
    if (p.DibWidth <= 0 || p.DibWidth > kMaxSide || rows <= 0 || rows > kMaxSide || p.DibPadBytes < 0
        || p.DibPadBytes > kMaxSide)
        return IJL_INVALID_SIZE;
    // No scaling is done, so both sizes must agree. The heights may differ in sign, as only the
    // row count is compared.
    if (p.JpegWidth != p.DibWidth || (p.JpegHeight != rows && p.JpegHeight != -rows))
        return IJL_INVALID_SIZE;
    if (p.DibChannels != 3 || p.JpegChannels != 3)
        return IJL_UNSUPPORTED_CHANNELS;
    if ((p.DibColor != IJL_BGR && p.DibColor != IJL_RGB) || p.JpegColor != IJL_YCBCR)
        return IJL_UNSUPPORTED_COLOR;
    if (p.JpegSubsampling != IJL_NONE && p.JpegSubsampling != IJL_411 && p.JpegSubsampling != IJL_422)
        return IJL_UNSUPPORTED_SUBSAMPLING;
    if (p.jquality < 1 || p.jquality > 100)
        return IJL_INVALID_QUALITY;
    return IJL_OK;
}

// Encodes into a buffer that libjpeg grows; the caller frees *out.
int Encode(const JPEG_CORE_PROPERTIES& p, unsigned char** out, unsigned long* outSize)
{
    CErrorTrap trap{};
    jpeg_compress_struct cinfo{};
    // jpeg_std_error fills in the whole handler table, so the two replacements have to follow it.
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = ErrorExit;
    trap.mgr.output_message = SilentMessage;
    // Reached a second time, with a non-zero value, when ErrorExit jumps. The jump runs no
    // destructors, so keep objects that need one out of this function.
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return IJL_ENCODE_ERROR;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);

    // The sign only affects the count here: rows are encoded in memory order, and the first one at
    // DibBytes becomes the top of the JPEG.
    const int rows = p.DibHeight < 0 ? -p.DibHeight : p.DibHeight;
    cinfo.image_width = static_cast<JDIMENSION>(p.DibWidth);
    cinfo.image_height = static_cast<JDIMENSION>(rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = p.DibColor == IJL_BGR ? JCS_EXT_BGR : JCS_EXT_RGB;
    // The defaults depend on in_color_space, so it is set before this call. The quality and
    // sampling settings come after it, or they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    jpeg_set_quality(&cinfo, p.jquality, TRUE);
    // Luma factors are relative to chroma's 1 x 1. IJL_422 halves the chroma resolution across,
    // IJL_411 halves it both across and down, and IJL_NONE keeps it full.
    int lumaH = 1;
    int lumaV = 1;
    if (p.JpegSubsampling == IJL_422)
        lumaH = 2;
    else if (p.JpegSubsampling == IJL_411)
        lumaH = lumaV = 2;
    cinfo.comp_info[0].h_samp_factor = lumaH;
    cinfo.comp_info[0].v_samp_factor = lumaV;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }

    jpeg_start_compress(&cinfo, TRUE);
    // Bytes from one row to the next, padding included: a width of 5 with 1 pad byte gives 16.
    const size_t stride = static_cast<size_t>(p.DibWidth) * 3 + static_cast<size_t>(p.DibPadBytes);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPROW>(p.DibBytes + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return IJL_OK;
}

} // namespace

// Resets the whole block to its defaults, so settings made before this call are lost.
int ijlInit(JPEG_CORE_PROPERTIES* props)
{
    if (!props)
        return IJL_INVALID_POINTER;
    *props = JPEG_CORE_PROPERTIES{};
    props->dwInitialised = kInitialisedMark;
    return IJL_OK;
}

// For a buffer write, JpegSizeBytes is the capacity of JpegBytes on entry and the JPEG's length on
// success. On failure it keeps its value.
int ijlWrite(JPEG_CORE_PROPERTIES* props, int ioType)
{
    if (!props)
        return IJL_INVALID_POINTER;
    int check = CheckBlock(*props);
    if (check != IJL_OK)
        return check;
    if (ioType == IJL_JBUFF_WRITEWHOLEIMAGE && !props->JpegBytes)
        return IJL_INVALID_POINTER;
    if (ioType == IJL_JFILE_WRITEWHOLEIMAGE && (!props->JpegFile || !*props->JpegFile))
        return IJL_INVALID_POINTER;
    if (ioType != IJL_JBUFF_WRITEWHOLEIMAGE && ioType != IJL_JFILE_WRITEWHOLEIMAGE)
        return IJL_UNSUPPORTED_MODE;

    // Starting from null and zero makes libjpeg allocate the output buffer itself.
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    int result = Encode(*props, &encoded, &encodedSize);
    if (result == IJL_OK) {
        if (ioType == IJL_JBUFF_WRITEWHOLEIMAGE) {
            // The length is known only after encoding, so a short buffer is found here, before any
            // byte is copied to it.
            if (encodedSize > props->JpegSizeBytes) {
                result = IJL_BUFFER_TOO_SMALL;
            } else {
                std::memcpy(props->JpegBytes, encoded, encodedSize);
                props->JpegSizeBytes = static_cast<win::DWORD>(encodedSize);
            }
        } else {
            std::string_view bytes(reinterpret_cast<const char*>(encoded), encodedSize);
            if (win::internal::WriteFileAtomic(win::NativePath(props->JpegFile), bytes))
                props->JpegSizeBytes = static_cast<win::DWORD>(encodedSize);
            else
                result = IJL_FILE_ERROR;
        }
    }
    // The buffer comes from libjpeg's malloc, so it is released with free, and only after the copy
    // or file write that reads it.
    std::free(encoded);
    return result;
}

// Only clears the mark; the picture, output buffer and file name stay the caller's. A second call
// returns IJL_NOT_INITIALISED.
int ijlFree(JPEG_CORE_PROPERTIES* props)
{
    if (!props)
        return IJL_INVALID_POINTER;
    if (props->dwInitialised != kInitialisedMark)
        return IJL_NOT_INITIALISED;
    props->dwInitialised = 0;
    return IJL_OK;
}

// Returns string literals, which the caller must not free.
const char* ijlErrorStr(int error)
{
    switch (error) {
    case IJL_OK: return "No error";
    case IJL_INVALID_POINTER: return "Invalid pointer";
    case IJL_NOT_INITIALISED: return "Properties not initialised";
    case IJL_INVALID_SIZE: return "Invalid picture size";
    case IJL_UNSUPPORTED_CHANNELS: return "Unsupported number of channels";
    case IJL_UNSUPPORTED_COLOR: return "Unsupported colour layout";
    case IJL_UNSUPPORTED_SUBSAMPLING: return "Unsupported subsampling";
    case IJL_INVALID_QUALITY: return "Quality out of range";
    case IJL_UNSUPPORTED_MODE: return "Unsupported write mode";
    case IJL_BUFFER_TOO_SMALL: return "Output buffer too small";
    case IJL_FILE_ERROR: return "File error";
    case IJL_ENCODE_ERROR: return "Encoding failed";
    default: return "Unknown error";
    }
}
