#pragma once

#include <cstdint>

namespace umbrek {

// Planar 4:2:0 (BT.601, limited range) to 24-bit B,G,R, lines in the order
// of the source (a negative dstStride, with dst at the last line, flips the
// picture). Width and height even; exactly 3 x width bytes are written per
// line. The vector routine takes blocks of sixteen pixels by two lines and
// the portable one the columns after the last whole block, so the source
// lines are read up to the next multiple of sixteen. Without SSE2
// Yv12ToBgrPortable computes the same bytes.
//
// `pastCache` asks for the picture to be written past this core's caches
// where the processor allows it (the same bytes): for a picture another
// thread takes next, whose core would otherwise fetch every line back from
// this one, and whose lines here would only push out the decoder's own.
void Yv12ToBgr(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
               const std::uint8_t* cr, int yStride, int uvStride, int width, int height, bool pastCache = false);

// The conversion in plain C++: Y' = 74 (Y - 16); B = (Y' + 129 U') / 64,
// G = (Y' - 25 U' - 52 V') / 64, R = (Y' + 102 V') / 64, with U' = Cb - 128,
// V' = Cr - 128, saturating 16-bit sums and results clamped to 0..255.
void Yv12ToBgrPortable(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                       const std::uint8_t* cb, const std::uint8_t* cr, int yStride, int uvStride,
                       int width, int height);

#if defined(__SSE2__)
// The same conversion sixteen pixels by two lines at a time in SSE2 (what
// Yv12ToBgr uses without SSSE3); width a multiple of 16, height even.
void Yv12ToBgrSse2(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
                   const std::uint8_t* cr, int yStride, int uvStride, int width, int height);
#if defined(__GNUC__) || defined(__clang__)
#define UMBREK_SSSE3 1
// The same again, its bytes laid out by byte shuffles (what Yv12ToBgr uses
// when the processor has SSSE3: HaveSsse3()); same bounds.
void Yv12ToBgrSsse3(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
                    const std::uint8_t* cr, int yStride, int uvStride, int width, int height);
bool HaveSsse3();
// The same thirty-two pixels a step with AVX2 (what Yv12ToBgr uses when the
// processor has it: HaveAvx2() of CpuFeatures.h); same bounds. With
// `pastCache`, a picture whose lines all start on 16-byte boundaries is
// written with streaming stores.
void Yv12ToBgrAvx2(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
                   const std::uint8_t* cr, int yStride, int uvStride, int width, int height,
                   bool pastCache = false);
#endif
#endif

// Runs xvidcore's colour-space initialisation once per process.
void InitColorSpace();

} // namespace umbrek
