#pragma once

// libjpeg-turbo as the reference for Umbrek's intra fields: the decoder tests
// check against it and the decoder benchmark races it, on the same pictures
// (planar 4:2:0, baseline, the intra fields' quantiser tables).

#include "PlanarPicture.h"

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace jpegref {

// Encodes a planar 4:2:0 picture as a baseline JPEG with the given tables
// (zigzag order, as the intra fields keep them) and the default Huffman
// tables, no restarts.
std::vector<std::uint8_t> EncodeJpeg(const umbrekenc::CPlanarPicture& picture, const std::uint8_t* lumaTable,
                                     const std::uint8_t* chromaTable);

// Reads the raw (planar, not upsampled) 4:2:0 planes of a decompression
// started with raw_data_out; the planes are width x height and half that.
void ReadRawPlanes(jpeg_decompress_struct& info, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr);

} // namespace jpegref
