#include "ColorConvert.h"

#include "CpuFeatures.h"
#include "XvidCore.h"

#include <algorithm>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(UMBREK_SSSE3)
#include <immintrin.h>
#include <tmmintrin.h>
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

// The line pair's chroma terms for sixteen pixels (eight pixels in each
// half), each chroma sample serving two neighbouring pixels.
struct tagCHROMA {
    __m128i blue[2], green[2], red[2];
};

[[gnu::always_inline]] inline tagCHROMA ChromaTerms(const std::uint8_t* uAt, const std::uint8_t* vAt)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    const __m128i u =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uAt)), zero), offset);
    const __m128i v =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vAt)), zero), offset);
    // No sum here leaves 16 bits, so the plain products are exact.
    const __m128i blue = _mm_mullo_epi16(u, _mm_set1_epi16(129));
    const __m128i green = _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(25)), _mm_mullo_epi16(v, _mm_set1_epi16(52)));
    const __m128i red = _mm_mullo_epi16(v, _mm_set1_epi16(102));
    return {{_mm_unpacklo_epi16(blue, blue), _mm_unpackhi_epi16(blue, blue)},
            {_mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green)},
            {_mm_unpacklo_epi16(red, red), _mm_unpackhi_epi16(red, red)}};
}

// Sixteen pixels' B, G and R bytes from their luminance and the chroma terms.
[[gnu::always_inline]] inline void BgrOfLine(const std::uint8_t* y, const tagCHROMA& c, __m128i& blue, __m128i& green,
                                             __m128i& red)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i sixteen = _mm_set1_epi16(16), scale = _mm_set1_epi16(74);
    __m128i b[2], g[2], r[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i wide = half ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
        const __m128i luma = _mm_mullo_epi16(_mm_sub_epi16(wide, sixteen), scale);
        b[half] = _mm_srai_epi16(_mm_adds_epi16(luma, c.blue[half]), 6);
        g[half] = _mm_srai_epi16(_mm_subs_epi16(luma, c.green[half]), 6);
        r[half] = _mm_srai_epi16(_mm_adds_epi16(luma, c.red[half]), 6);
    }
    blue = _mm_packus_epi16(b[0], b[1]);
    green = _mm_packus_epi16(g[0], g[1]);
    red = _mm_packus_epi16(r[0], r[1]);
}

// The source planes and the output of a conversion, and what one step of
// sixteen pixels by two lines at (row, x) works on.
struct tagPLANAR {
    std::uint8_t* dst;
    int dstStride;
    const std::uint8_t* y;
    const std::uint8_t* cb;
    const std::uint8_t* cr;
    int yStride, uvStride;
};

struct tagSTEP {
    tagCHROMA chroma;
    std::uint8_t* out;
    const std::uint8_t* luma;
};

[[gnu::always_inline]] inline tagSTEP StepAt(const tagPLANAR& p, int row, int x)
{
    return {ChromaTerms(p.cb + (row / 2) * p.uvStride + x / 2, p.cr + (row / 2) * p.uvStride + x / 2),
            p.dst + row * p.dstStride + 3 * x, p.y + row * p.yStride + x};
}

// One line of sixteen pixels.
template <bool Room>
[[gnu::always_inline]] inline void ConvertLine(std::uint8_t* out, const std::uint8_t* y, const tagCHROMA& c)
{
    __m128i b, g, r;
    BgrOfLine(y, c, b, g, r);
    StoreBgr<Room>(out, b, g, r);
}

} // namespace

void Yv12ToBgrSse2(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
                   const std::uint8_t* cr, int yStride, int uvStride, int width, int height)
{
    const tagPLANAR picture{dst, dstStride, y, cb, cr, yStride, uvStride};
    for (int row = 0; row < height; row += 2)
        for (int x = 0; x < width; x += 16) {
            const tagSTEP s = StepAt(picture, row, x);
            if (x + 16 < width) {
                ConvertLine<true>(s.out, s.luma, s.chroma);
                ConvertLine<true>(s.out + dstStride, s.luma + yStride, s.chroma);
            } else {
                ConvertLine<false>(s.out, s.luma, s.chroma);
                ConvertLine<false>(s.out + dstStride, s.luma + yStride, s.chroma);
            }
        }
}

#if defined(UMBREK_SSSE3)

namespace {

// Byte shuffles that interleave sixteen B, G and R bytes into the three
// 16-byte parts of their 48: part j's byte k is component (16 j + k) % 3 of
// pixel (16 j + k) / 3, from the B, G or R register.
struct tagINTERLEAVE {
    alignas(16) signed char pick[3][3][16];  // [part][component][byte]
};

constexpr tagINTERLEAVE MakeInterleave()
{
    tagINTERLEAVE m{};
    for (int part = 0; part < 3; ++part)
        for (int k = 0; k < 16; ++k)
            for (int component = 0; component < 3; ++component) {
                const int n = 16 * part + k;
                m.pick[part][component][k] =
                    n % 3 == component ? static_cast<signed char>(n / 3) : static_cast<signed char>(-128);
            }
    return m;
}

constexpr tagINTERLEAVE kInterleave = MakeInterleave();

__attribute__((target("ssse3"))) inline void StoreBgrShuffled(std::uint8_t* out, __m128i b, __m128i g, __m128i r)
{
    for (int part = 0; part < 3; ++part) {
        auto mask = [&](int component) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.pick[part][component]));
        };
        const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                                           _mm_shuffle_epi8(r, mask(2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), bytes);
    }
}

} // namespace

__attribute__((target("ssse3"))) void Yv12ToBgrSsse3(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                                                     const std::uint8_t* cb, const std::uint8_t* cr, int yStride,
                                                     int uvStride, int width, int height)
{
    const tagPLANAR picture{dst, dstStride, y, cb, cr, yStride, uvStride};
    for (int row = 0; row < height; row += 2)
        for (int x = 0; x < width; x += 16) {
            const tagSTEP s = StepAt(picture, row, x);
            for (int line = 0; line < 2; ++line) {
                __m128i b, g, r;
                BgrOfLine(s.luma + line * yStride, s.chroma, b, g, r);
                StoreBgrShuffled(s.out + line * dstStride, b, g, r);
            }
        }
}

// Thirty-two pixels by two lines a step: each 128-bit half of the registers
// does what one step of Yv12ToBgrSsse3 does (the luminance and chroma
// unpacks stay within their halves, so the low half holds pixels 0-15 and
// the high half 16-31), and the last sixteen columns, if any, go as there.
__attribute__((target("avx2"))) void Yv12ToBgrAvx2(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                                                   const std::uint8_t* cb, const std::uint8_t* cr, int yStride,
                                                   int uvStride, int width, int height, bool pastCache)
{
    // Each step's 96 bytes start at a multiple of 16 from their line's start.
    const bool stream =
        pastCache && reinterpret_cast<std::uintptr_t>(dst) % 16 == 0 && (dstStride < 0 ? -dstStride : dstStride) % 16 == 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i offset = _mm256_set1_epi16(128);
    const __m256i sixteen = _mm256_set1_epi16(16), scale = _mm256_set1_epi16(74);
    // The shuffles of Yv12ToBgrSsse3 in both halves.
    __m256i pick[3][3];
    for (int part = 0; part < 3; ++part)
        for (int component = 0; component < 3; ++component)
            pick[part][component] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.pick[part][component])));
    const int wide = width & ~31;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* uLine = cb + (row / 2) * uvStride;
        const std::uint8_t* vLine = cr + (row / 2) * uvStride;
        for (int x = 0; x < wide; x += 32) {
            // Chroma of 32 pixels: samples 0-7 in the low half, 8-15 in the high.
            const __m256i u = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uLine + x / 2))), offset);
            const __m256i v = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vLine + x / 2))), offset);
            const __m256i blue = _mm256_mullo_epi16(u, _mm256_set1_epi16(129));
            const __m256i green = _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(25)),
                                                   _mm256_mullo_epi16(v, _mm256_set1_epi16(52)));
            const __m256i red = _mm256_mullo_epi16(v, _mm256_set1_epi16(102));
            // Each sample over two pixels: the low unpack serves pixels 0-7
            // and 16-23, the high one 8-15 and 24-31, as the luminance
            // unpacks below do.
            const __m256i cBlue[2] = {_mm256_unpacklo_epi16(blue, blue), _mm256_unpackhi_epi16(blue, blue)};
            const __m256i cGreen[2] = {_mm256_unpacklo_epi16(green, green), _mm256_unpackhi_epi16(green, green)};
            const __m256i cRed[2] = {_mm256_unpacklo_epi16(red, red), _mm256_unpackhi_epi16(red, red)};
            for (int line = 0; line < 2; ++line) {
                const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + (row + line) * yStride + x));
                __m256i b[2], g[2], r[2];
                for (int half = 0; half < 2; ++half) {
                    const __m256i samples = half ? _mm256_unpackhi_epi8(bytes, zero) : _mm256_unpacklo_epi8(bytes, zero);
                    const __m256i luma = _mm256_mullo_epi16(_mm256_sub_epi16(samples, sixteen), scale);
                    b[half] = _mm256_srai_epi16(_mm256_adds_epi16(luma, cBlue[half]), 6);
                    g[half] = _mm256_srai_epi16(_mm256_subs_epi16(luma, cGreen[half]), 6);
                    r[half] = _mm256_srai_epi16(_mm256_adds_epi16(luma, cRed[half]), 6);
                }
                // Pixels 0-15 in the low half, 16-31 in the high one.
                const __m256i B = _mm256_packus_epi16(b[0], b[1]);
                const __m256i G = _mm256_packus_epi16(g[0], g[1]);
                const __m256i R = _mm256_packus_epi16(r[0], r[1]);
                __m256i parts[3];
                for (int part = 0; part < 3; ++part)
                    parts[part] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(B, pick[part][0]),
                                                                  _mm256_shuffle_epi8(G, pick[part][1])),
                                                  _mm256_shuffle_epi8(R, pick[part][2]));
                // Each half's 48 bytes in three parts; stored in order.
                std::uint8_t* out = dst + (row + line) * dstStride + 3 * x;
                const __m256i bytes96[3] = {_mm256_permute2x128_si256(parts[0], parts[1], 0x20),
                                            _mm256_permute2x128_si256(parts[2], parts[0], 0x30),
                                            _mm256_permute2x128_si256(parts[1], parts[2], 0x31)};
                if (stream) {
                    auto* to = reinterpret_cast<__m128i*>(out);
                    for (int k = 0; k < 3; ++k) {
                        _mm_stream_si128(to + 2 * k, _mm256_castsi256_si128(bytes96[k]));
                        _mm_stream_si128(to + 2 * k + 1, _mm256_extracti128_si256(bytes96[k], 1));
                    }
                } else {
                    for (int k = 0; k < 3; ++k)
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), bytes96[k]);
                }
            }
        }
    }
    // Streamed lines reach memory in an order of their own: all of them are
    // there before the picture is handed on.
    if (stream)
        _mm_sfence();
    if (wide < width)
        Yv12ToBgrSsse3(dst + 3 * wide, dstStride, y + wide, cb + wide / 2, cr + wide / 2, yStride, uvStride,
                       width - wide, height);
}

bool HaveSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#endif

#endif

void Yv12ToBgr(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* cb,
               const std::uint8_t* cr, int yStride, int uvStride, int width, int height, bool pastCache)
{
    // Only the AVX2 routine writes past the caches; the others store as usual.
    (void)pastCache;
#if defined(__SSE2__)
    const int blocks = width & ~15;
#if defined(UMBREK_SSSE3)
    if (blocks > 0 && HaveAvx2())
        Yv12ToBgrAvx2(dst, dstStride, y, cb, cr, yStride, uvStride, blocks, height, pastCache);
    else if (blocks > 0 && HaveSsse3())
        Yv12ToBgrSsse3(dst, dstStride, y, cb, cr, yStride, uvStride, blocks, height);
    else
#endif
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
