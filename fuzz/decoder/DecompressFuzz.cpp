// Fuzzes CUmbrek::Decompress with a stream of frames under one setup.
//
// Input: byte 0 chooses the width (32..720 in steps of 16), bytes 1-2 the
// height (1..576), byte 3 the output format (bits 0-1: 3, 7, 0 or 5) and the
// filters (bit 2 deinterlace, bit 3 deblock, bit 4 reversed buffer), bytes
// 4-5 the interlace weight and threshold; then frames, each a 16-bit
// little-endian length and that many bytes (the last one takes what is left).

#include "Umbrek.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    static constexpr int kFormats[4] = {3, 7, 0, 5};
    tag_INITIALIZE_PARAM init {};
    init.nReserved = 1;
    init.nWidth = 16 * (2 + data[0] % 44);
    init.nHeight = 1 + (data[1] | data[2] << 8) % 576;
    init.nOutputFormat = kFormats[data[3] & 3];
    init.bDeinterlace = (data[3] >> 2) & 1;
    init.bDeblock = (data[3] >> 3) & 1;
    init.nDeinterlaceWeight = static_cast<std::int8_t>(data[4]);
    init.nDeinterlaceThreshold = static_cast<std::int8_t>(data[5]);

    CUmbrek decoder;
    if (!decoder.Initialize(&init))
        return 0;

    // The output buffer is exactly as large as the format needs, so any
    // write past it is caught.
    const int outWidth = init.nWidth - 16;
    std::size_t outSize = init.nOutputFormat == 3 ? static_cast<std::size_t>(outWidth) * init.nHeight * 3
                                                   : static_cast<std::size_t>(outWidth) * 2 * init.nHeight +
                                                         (init.nOutputFormat == 7 ? 0 : 3);
    std::unique_ptr<unsigned char[]> out(new unsigned char[outSize]);
    std::memset(out.get(), 0x5A, outSize);

    std::size_t pos = 6;
    while (pos < size) {
        std::size_t length = size - pos;
        if (length >= 2) {
            std::size_t declared = data[pos] | data[pos + 1] << 8;
            pos += 2;
            length = std::min(declared, size - pos);
        } else {
            pos = size;
            break;
        }
        // Each frame in a buffer of its own exact length.
        std::unique_ptr<unsigned char[]> frame(new unsigned char[std::max<std::size_t>(length, 1)]);
        std::memcpy(frame.get(), data + pos, length);
        pos += length;

        tag_DECOMPRESS_PARAM param {};
        param.pSrc = frame.get();
        param.nSrcLength = static_cast<std::int32_t>(length);
        param.pDst = out.get();
        decoder.Decompress(&param);
    }
    decoder.Release();
    return 0;
}
