#pragma once

// The pieces of xvidcore the decoder calls directly (linked from its static
// library, x86-64 only). Only the entry points are declared here.

#include <cstdint>

#if defined(__x86_64__)
#define UMBREK_HAVE_XVIDCORE 1

extern "C" {
// Fills xvidcore's colour-conversion tables; idempotent.
void colorspace_init(void);

// In-place 8x8 inverse DCT on a 16-byte aligned block (SSE2).
void idct_sse2_dmitry(std::int16_t* block);

// Planar 4:2:0 to 24-bit B,G,R, sixteen pixels and two lines per step (MMX).
void yv12_to_bgr_mmx(std::uint8_t* dst, int dstStride,
                     const std::uint8_t* ySrc, const std::uint8_t* uSrc, const std::uint8_t* vSrc,
                     int yStride, int uvStride, int width, int height, int vflip);
}
#else
#define UMBREK_HAVE_XVIDCORE 0
#endif
