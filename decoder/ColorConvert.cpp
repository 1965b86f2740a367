#include "ColorConvert.h"

#include "XvidCore.h"

#include <algorithm>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace umbrek {

namespace {

inline std::int16_t Sat16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }
inline std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void Yv12ToBgrPortable(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                       const std::uint8_t* cb, const std::uint8_t* cr, int yStride, int uvStride,
                       int width, int height)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yLine = y + row * yStride;
        const std::uint8_t* uLine = cb + (row / 2) * uvStride;
        const std::uint8_t* vLine = cr + (row / 2) * uvStride;
        std::uint8_t* out = dst + row * dstStride;
        for (int x = 0; x < width; ++x) {
            int u = uLine[x / 2] - 128;
            int v = vLine[x / 2] - 128;
            int blue = u * 129;
            int green = Sat16(u * 25 + v * 52);
            int red = v * 102;
            int luma = (yLine[x] - 16) * 74;
            out[3 * x + 0] = Clamp8(Sat16(luma + blue) >> 6);
            out[3 * x + 1] = Clamp8(Sat16(luma - green) >> 6);
            out[3 * x + 2] = Clamp8(Sat16(luma + red) >> 6);
        }
    }
}

#if defined(__SSE2__)

namespace {

// Sixteen B, G, R bytes each into 48 bytes B,G,R,B,G,R... With room to
// spare after them (more pixels of the line follow), eight overlapping
// stores of six bytes each, every one writing two bytes too many that the
// next overwrites; at the end of a line, three exact stores.
template <bool Room>
[[gnu::always_inline]] inline void StoreBgr(std::uint8_t* out, __m128i b, __m128i g, __m128i r)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i rLow = _mm_unpacklo_epi8(r, zero), rHigh = _mm_unpackhi_epi8(r, zero);
    // Four pixels of B, G, R, 0 each; the zero bytes squeezed out of each
    // half: six bytes at the bottom of each.
    const __m128i firstOfPair = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i secondOfPair = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    auto pairs = [&](__m128i q) {
        return _mm_or_si128(_mm_and_si128(q, firstOfPair), _mm_and_si128(_mm_srli_epi64(q, 8), secondOfPair));
    };
    const __m128i quad[4] = {pairs(_mm_unpacklo_epi16(bgLow, rLow)), pairs(_mm_unpackhi_epi16(bgLow, rLow)),
                             pairs(_mm_unpacklo_epi16(bgHigh, rHigh)), pairs(_mm_unpackhi_epi16(bgHigh, rHigh))};
    if constexpr (Room) {
        for (int i = 0; i < 4; ++i) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * i), quad[i]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12 * i + 6), _mm_srli_si128(quad[i], 8));
        }
    } else {
        const __m128i lowSix = _mm_set_epi64x(0, 0x0000FFFFFFFFFFFFll);
        const __m128i nextSix = _mm_set_epi64x(0x00000000FFFFFFFFll, 0xFFFF000000000000ll);
        __m128i twelve[4];
        for (int i = 0; i < 4; ++i)
            twelve[i] = _mm_or_si128(_mm_and_si128(quad[i], lowSix), _mm_and_si128(_mm_srli_si128(quad[i], 2), nextSix));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(twelve[0], _mm_slli_si128(twelve[1], 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         _mm_or_si128(_mm_srli_si128(twelve[1], 4), _mm_slli_si128(twelve[2], 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm_or_si128(_mm_srli_si128(twelve[2], 8), _mm_slli_si128(twelve[3], 4)));
    }
}

// One line of sixteen pixels from its luminance and the line pair's chroma terms
// (eight pixels in each half).
template <bool Room>
[[gnu::always_inline]] inline void ConvertLine(std::uint8_t* out, const std::uint8_t* y, const __m128i blue[2], const __m128i green[2],
                        const __m128i red[2])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i sixteen = _mm_set1_epi16(16), scale = _mm_set1_epi16(74);
    __m128i b[2], g[2], r[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i wide = half ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
        const __m128i luma = _mm_mullo_epi16(_mm_sub_epi16(wide, sixteen), scale);
        b[half] = _mm_srai_epi16(_mm_adds_epi16(luma, blue[half]), 6);
        g[half] = _mm_srai_epi16(_mm_subs_epi16(luma, green[half]), 6);
        r[half] = _mm_srai_epi16(_mm_adds_epi16(luma, red[half]), 6);
    }
    StoreBgr<Room>(out, _mm_packus_epi16(b[0], b[1]), _mm_packus_epi16(g[0], g[1]), _mm_packus_epi16(r[0], r[1]));
}

} // namespace

void Yv12ToBgrSse2(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
                   const std::uint8_t* cr, int yStride, int uvStride, int width, int height)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* uLine = cb + (row / 2) * uvStride;
        const std::uint8_t* vLine = cr + (row / 2) * uvStride;
        for (int x = 0; x < width; x += 16) {
            const __m128i u = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uLine + x / 2)), zero), offset);
            const __m128i v = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vLine + x / 2)), zero), offset);
            // No sum here leaves 16 bits, so the plain products are exact.
            const __m128i blue = _mm_mullo_epi16(u, _mm_set1_epi16(129));
            const __m128i green =
                _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(25)), _mm_mullo_epi16(v, _mm_set1_epi16(52)));
            const __m128i red = _mm_mullo_epi16(v, _mm_set1_epi16(102));
            // Each chroma sample serves two neighbouring pixels.
            const __m128i blues[2] = {_mm_unpacklo_epi16(blue, blue), _mm_unpackhi_epi16(blue, blue)};
            const __m128i greens[2] = {_mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green)};
            const __m128i reds[2] = {_mm_unpacklo_epi16(red, red), _mm_unpackhi_epi16(red, red)};
            std::uint8_t* out = dst + row * dstStride + 3 * x;
            const std::uint8_t* luma = y + row * yStride + x;
            if (x + 16 < width) {
                ConvertLine<true>(out, luma, blues, greens, reds);
                ConvertLine<true>(out + dstStride, luma + yStride, blues, greens, reds);
            } else {
                ConvertLine<false>(out, luma, blues, greens, reds);
                ConvertLine<false>(out + dstStride, luma + yStride, blues, greens, reds);
            }
        }
    }
}

#endif

void Yv12ToBgr(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
               const std::uint8_t* cr, int yStride, int uvStride, int width, int height)
{
#if defined(__SSE2__)
    const int blocks = width & ~15;
    if (blocks > 0)
        Yv12ToBgrSse2(dst, dstStride, y, cb, cr, yStride, uvStride, blocks, height);
    if (blocks < width)
        Yv12ToBgrPortable(dst + 3 * blocks, dstStride, y + blocks, cb + blocks / 2, cr + blocks / 2, yStride,
                          uvStride, width - blocks, height);
#else
    Yv12ToBgrPortable(dst, dstStride, y, cb, cr, yStride, uvStride, width, height);
#endif
}

void InitColorSpace()
{
#if UMBREK_HAVE_XVIDCORE
    // The tables are process-wide inside xvidcore; filling them while another
    // decoder converts would race, so it happens exactly once.
    static std::once_flag once;
    std::call_once(once, [] { colorspace_init(); });
#endif
}

} // namespace umbrek
