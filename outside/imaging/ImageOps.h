#pragma once

// Picture operations for the image tools. Pictures are 24-bit B,G,R with
// rows of width x 3 bytes one after another (no row padding), rows in memory
// order; nothing here cares whether the first row is the top or the bottom.
//
// Rounding and borders are ours and fixed, so results are bit-exact:
// - the 3 x 3 filters leave the outermost rows and columns as they were;
// - BoxBlur3x3: (sum of the 9 bytes + 4) / 9 per channel;
// - Sharpen3x3: (16 x centre - sum of the 8 neighbours) >> 3, an arithmetic
//   (floor) shift, then clamped to 0..255;
// - Luminance: Y = (299 R + 587 G + 114 B + 500) / 1000 in all three bytes;
// - ZoomRegion: nearest neighbour, the source column of destination column d
//   is x + floor(d x regionWidth / destinationWidth), rows alike.
//
// Each returns false (and writes nothing) when the sizes cannot describe a
// picture. Source and destination must not overlap, except for Luminance,
// which works in place.

#include <cstdint>

namespace imaging {

bool BoxBlur3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
bool Sharpen3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
bool Luminance(std::uint8_t* picture, int width, int height);
// The region (x, y, regionWidth, regionHeight) must lie inside the source.
bool ZoomRegion(const std::uint8_t* source, int width, int height, int x, int y, int regionWidth, int regionHeight,
                std::uint8_t* destination, int destinationWidth, int destinationHeight);

} // namespace imaging
