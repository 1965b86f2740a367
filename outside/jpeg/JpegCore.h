#pragma once

// The JPEG library the clients save stills with. A caller fills one
// properties block: the picture side (24-bit pixels, rows top-down, with a
// number of padding bytes after each row) and the JPEG side (size, colour,
// chroma subsampling, quality, and either a memory buffer with its capacity
// or a file name), then writes the whole image in one call. Encoding is
// libjpeg-turbo's; the result is a baseline JFIF stream ending in FF D9.
//
// The picture's rows are always taken top-down, whatever the sign of its
// height: callers reverse bottom-up pictures before they hand them over.
//
// A properties block belongs to one thread at a time; separate blocks may be
// used on separate threads at once.

#include "WinTypes.h"

// Results: IJL_OK, or one of the negative errors.
enum IJLERR : int {
    IJL_OK = 0,
    IJL_INVALID_POINTER = -1,
    IJL_NOT_INITIALISED = -2,
    IJL_INVALID_SIZE = -3,
    IJL_UNSUPPORTED_CHANNELS = -4,
    IJL_UNSUPPORTED_COLOR = -5,
    IJL_UNSUPPORTED_SUBSAMPLING = -6,
    IJL_INVALID_QUALITY = -7,
    IJL_UNSUPPORTED_MODE = -8,
    IJL_BUFFER_TOO_SMALL = -9,
    IJL_FILE_ERROR = -10,
    IJL_ENCODE_ERROR = -11,
};

// Colour layouts. The picture side takes IJL_BGR or IJL_RGB; the JPEG side
// is always IJL_YCBCR.
enum IJL_COLOR : int {
    IJL_BGR = 1,
    IJL_RGB = 2,
    IJL_YCBCR = 3,
};

// Chroma subsampling of the JPEG side: none (every sample kept), 4:2:2 (one
// chroma sample for two luma samples side by side) or 4:1:1 (one chroma
// sample for four luma samples, two by two).
enum IJL_JPGSUBSAMPLING : int {
    IJL_NONE = 0,
    IJL_411 = 1,
    IJL_422 = 2,
};

// What ijlWrite writes to: the memory buffer, or the named file.
enum IJLIOTYPE : int {
    IJL_JBUFF_WRITEWHOLEIMAGE = 1,
    IJL_JFILE_WRITEWHOLEIMAGE = 2,
};

struct JPEG_CORE_PROPERTIES {
    // Picture side.
    const win::BYTE* DibBytes = nullptr;
    int DibWidth = 0;
    int DibHeight = 0;    // rows; the sign is not looked at (rows are top-down)
    int DibPadBytes = 0;  // bytes after each row of DibWidth * DibChannels
    int DibChannels = 3;
    int DibColor = IJL_BGR;

    // JPEG side.
    const char* JpegFile = nullptr;  // for IJL_JFILE_WRITEWHOLEIMAGE (Windows or native path)
    win::BYTE* JpegBytes = nullptr;  // for IJL_JBUFF_WRITEWHOLEIMAGE
    win::DWORD JpegSizeBytes = 0;    // in: the buffer's capacity; out: the bytes written
    int JpegWidth = 0;
    int JpegHeight = 0;
    int JpegChannels = 3;
    int JpegColor = IJL_YCBCR;
    int JpegSubsampling = IJL_422;
    int jquality = 75;  // 1..100

    // Set by ijlInit, cleared by ijlFree.
    win::DWORD dwInitialised = 0;
};

// Prepares a block: every field to its default. IJL_INVALID_POINTER for null.
int ijlInit(JPEG_CORE_PROPERTIES* props);

// Encodes the picture as the block describes it. To memory: JpegSizeBytes
// becomes the length of the stream, and IJL_BUFFER_TOO_SMALL leaves the
// buffer's content undefined. To a file: the file is replaced whole, and
// nothing is created or changed when encoding or writing fails.
int ijlWrite(JPEG_CORE_PROPERTIES* props, int ioType);

// Releases the block; it must be initialised again before the next write.
int ijlFree(JPEG_CORE_PROPERTIES* props);

// A short English description of a result.
const char* ijlErrorStr(int error);
