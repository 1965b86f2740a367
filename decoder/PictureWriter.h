#pragma once

// Turning decoded planar 4:2:0 pictures (coded width w, Cb after the
// luminance plane, Cr after Cb, chroma stride w / 2) into the caller's output:
// packed Y Cb Y Cr lines, or the planar staging picture of the 24-bit path.
// Both drop the rightmost 16 columns.

#include <cstdint>

namespace umbrek {

// Copies length bytes of one line.
void CopyLine(std::uint8_t* dst, const std::uint8_t* src, int length);

// One picture of h lines as packed lines of (w - 16) pixels, starting at
// dst (+3 with byteOffset). A 288- or 576-line picture gets its last line
// repaired from the line above.
void WriteFieldPacked(int w, int h, const std::uint8_t* picture, std::uint8_t* dst, bool byteOffset);

// Frame line 2i from line i of the even picture, 2i + 1 from line i of the
// odd picture, each with its own chrominance; a 576-line frame gets the last
// line of each field repaired.
void WeaveFieldsPacked(int w, int fieldHeight, const std::uint8_t* even, const std::uint8_t* odd,
                       std::uint8_t* dst, int stride, bool byteOffset);

// The staging picture: planar, luminance (w - 16) x height, then Cb and Cr
// with stride (w - 16) / 2 and (height + 1) / 2 rows.
std::uint8_t* StagingCb(std::uint8_t* staging, int w, int height);
std::uint8_t* StagingCr(std::uint8_t* staging, int w, int height);

void CopyFieldPlanar(int w, int h, const std::uint8_t* picture, std::uint8_t* staging);
void WeaveFieldsPlanar(int w, int fieldHeight, const std::uint8_t* even, const std::uint8_t* odd,
                       std::uint8_t* staging);

// Converts the staging picture to 24-bit B,G,R lines of (w - 16) pixels and
// repairs the last line of each standard field. scratch holds two BGR lines
// (a line of an odd-height picture is converted there).
void ConvertStagingToBgr(int w, int height, std::uint8_t* staging, std::uint8_t* dst, std::uint8_t* scratch);

} // namespace umbrek
