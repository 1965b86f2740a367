/*
 * Lays decoded planar pictures out as output lines by two routes. The packed functions interleave
 * luminance and chrominance straight into the destination through PackLine; the planar ones copy
 * the planes into a staging picture that ConvertStagingToBgr later turns into BGR. Both find the
 * source planes with Planes. At the standard heights the last lines are overwritten from lines
 * above them, by the packed functions themselves but on the planar route only after the colour
 * conversion. No state is kept between calls.
 */
#include "PictureWriter.h"

#include "ColorConvert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace umbrek {

namespace {

// One packed line: Y0 Cb0 Y1 Cr0 Y2 Cb1 ... for width pixels (a multiple of 16).
void PackLine(std::uint8_t* out, const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
              int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Each round takes 16 luminance bytes and 8 of each chrominance and writes 32, so the loads
    // and stores end exactly at the pixels handled.
    for (; x + 16 <= width; x += 16) {
        __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
        __m128i uv = _mm_unpacklo_epi8(u, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(luma, uv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(luma, uv));
    }
#endif
    // Takes the whole line where SSE2 is absent. At x = 2 it fills out[4] to out[7] from y[2],
    // cb[1], y[3] and cr[1].
    for (; x + 2 <= width; x += 2) {
        out[2 * x + 0] = y[x];
        out[2 * x + 1] = cb[x / 2];
        out[2 * x + 2] = y[x + 1];
        out[2 * x + 3] = cr[x / 2];
    }
}

struct tagPLANES {
    const std::uint8_t* pY;
    const std::uint8_t* pCb;
    const std::uint8_t* pCr;
};

// For 352 x 288 the luminance takes 101376 bytes, so Cb starts there and Cr 25344 bytes later, at
// 126720.
tagPLANES Planes(const std::uint8_t* picture, int w, int h)
{
    const int lumaSize = w * h;
    return {picture, picture + lumaSize, picture + lumaSize + lumaSize / 4};
}

} // namespace

void CopyLine(std::uint8_t* dst, const std::uint8_t* src, int length)
{
    std::memcpy(dst, src, static_cast<std::size_t>(length));
}

void WriteFieldPacked(int w, int h, const std::uint8_t* picture, std::uint8_t* dst, bool byteOffset)
{
    const int width = w - 16;
    const int stride = width * 2;
    // With the offset the first luminance byte lands at dst[3] and its Cb at dst[4]; the three
    // bytes before them are not written.
    std::uint8_t* out = dst + (byteOffset ? 3 : 0);
    const tagPLANES p = Planes(picture, w, h);
    for (int y = 0; y < h; ++y)
        PackLine(out + y * stride, p.pY + y * w, p.pCb + (y / 2) * (w / 2), p.pCr + (y / 2) * (w / 2), width);
    if (h == 288 || h == 576)
        CopyLine(out + (h - 1) * stride, out + (h - 2) * stride, stride);
}

void WeaveFieldsPacked(int w, int fieldHeight, const std::uint8_t* even, const std::uint8_t* odd,
                       std::uint8_t* dst, int stride, bool byteOffset)
{
    const int width = w - 16;
    std::uint8_t* out = dst + (byteOffset ? 3 : 0);
    const tagPLANES e = Planes(even, w, fieldHeight);
    const tagPLANES o = Planes(odd, w, fieldHeight);
    for (int i = 0; i < fieldHeight; ++i) {
        const int chroma = (i / 2) * (w / 2);
        PackLine(out + (2 * i) * stride, e.pY + i * w, e.pCb + chroma, e.pCr + chroma, width);
        PackLine(out + (2 * i + 1) * stride, o.pY + i * w, o.pCb + chroma, o.pCr + chroma, width);
    }
    // Stepping back two lines stays within the same field. Only width * 2 bytes are copied because
    // stride may exceed a line.
    if (2 * fieldHeight == 576) {
        CopyLine(out + 574 * stride, out + 572 * stride, width * 2);
        CopyLine(out + 575 * stride, out + 573 * stride, width * 2);
    }
}

std::uint8_t* StagingCb(std::uint8_t* staging, int w, int height)
{
    return staging + (w - 16) * height;
}

// The Cb rows are rounded up, so with a height of 5 Cr starts after 3 rows of Cb.
std::uint8_t* StagingCr(std::uint8_t* staging, int w, int height)
{
    return StagingCb(staging, w, height) + ((w - 16) / 2) * ((height + 1) / 2);
}

void CopyFieldPlanar(int w, int h, const std::uint8_t* picture, std::uint8_t* staging)
{
    const int width = w - 16;
    const tagPLANES p = Planes(picture, w, h);
    for (int y = 0; y < h; ++y)
        CopyLine(staging + y * width, p.pY + y * w, width);
    std::uint8_t* cb = StagingCb(staging, w, h);
    std::uint8_t* cr = StagingCr(staging, w, h);
    // An odd last line has a chrominance row of its own, as in the packed path.
    for (int y = 0; y < (h + 1) / 2; ++y) {
        CopyLine(cb + y * (width / 2), p.pCb + y * (w / 2), width / 2);
        CopyLine(cr + y * (width / 2), p.pCr + y * (w / 2), width / 2);
    }
}

void WeaveFieldsPlanar(int w, int fieldHeight, const std::uint8_t* even, const std::uint8_t* odd,
                       std::uint8_t* staging)
{
    const int width = w - 16;
    const int height = 2 * fieldHeight;
    const tagPLANES e = Planes(even, w, fieldHeight);
    const tagPLANES o = Planes(odd, w, fieldHeight);
    for (int i = 0; i < fieldHeight; ++i) {
        CopyLine(staging + (2 * i) * width, e.pY + i * w, width);
        CopyLine(staging + (2 * i + 1) * width, o.pY + i * w, width);
    }
    // Chrominance rows go in fours: two from the even picture, two from the odd.
    const int half = width / 2;
    const int source = w / 2;
    std::uint8_t* planes[2] = {StagingCb(staging, w, height), StagingCr(staging, w, height)};
    const std::uint8_t* evenPlanes[2] = {e.pCb, e.pCr};
    const std::uint8_t* oddPlanes[2] = {o.pCb, o.pCr};
    for (int plane = 0; plane < 2; ++plane)
        for (int j = 0; j < fieldHeight / 4; ++j) {
            // With fieldHeight 288 there are 72 groups; group 1 fills rows 4 and 5 from even rows
            // 2 and 3, and rows 6 and 7 from odd rows 2 and 3.
            std::uint8_t* out = planes[plane];
            CopyLine(out + (4 * j + 0) * half, evenPlanes[plane] + (2 * j + 0) * source, half);
            CopyLine(out + (4 * j + 1) * half, evenPlanes[plane] + (2 * j + 1) * source, half);
            CopyLine(out + (4 * j + 2) * half, oddPlanes[plane] + (2 * j + 0) * source, half);
            CopyLine(out + (4 * j + 3) * half, oddPlanes[plane] + (2 * j + 1) * source, half);
        }
}

void ConvertStagingToBgr(int w, int height, std::uint8_t* staging, std::uint8_t* dst, std::uint8_t* scratch)
{
    const int width = w - 16;
    const int stride = width * 3;
    const std::uint8_t* cb = StagingCb(staging, w, height);
    const std::uint8_t* cr = StagingCr(staging, w, height);
    const int evenHeight = height & ~1;
    if (evenHeight > 0)
        Yv12ToBgr(dst, stride, staging, cb, cr, width, width / 2, width, evenHeight);
    if (height & 1) {
        // The converter works on line pairs: convert the last line twice into
        // the scratch lines and keep one.
        const int last = height - 1;
        // A luminance stride of 0 makes both lines of the pair read the same source line, so
        // nothing past the staging luminance is touched.
        Yv12ToBgr(scratch, stride, staging + last * width, cb + (last / 2) * (width / 2),
                  cr + (last / 2) * (width / 2), 0, width / 2, width, 2);
        std::memcpy(dst + last * stride, scratch, static_cast<std::size_t>(stride));
    }
    // Neither planar copy repairs these lines, so it happens here, on finished BGR. At 576 lines
    // each one comes from its own field, two lines up.
    if (height == 288) {
        CopyLine(dst + 287 * stride, dst + 286 * stride, stride);
    } else if (height == 576) {
        CopyLine(dst + 575 * stride, dst + 573 * stride, stride);
        CopyLine(dst + 574 * stride, dst + 572 * stride, stride);
    }
}

} // namespace umbrek
