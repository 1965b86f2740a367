/*
 * Softens combing in place: a sample of an odd line is swapped for the rounded average of its
 * upper and lower neighbours when it stands out from both by more than their own difference
 * explains. Init sets layout, weight and threshold and looks for SSE2; until it has run, the
 * scalar path is taken. Deinterlace runs vector kernels or hands over to DeinterlaceScalar, and
 * both have to reproduce the arithmetic of Replaces bit for bit. DeinterlaceFromPreviousByte lays
 * a shifted word grid over packed output and passes the pairs after the first to Deinterlace.
 */
#include "InterlaceFilter.h"

#include "CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace umbrek {

int CInterlaceFilter::Init(int layout, int weight, int threshold)
{
    if (layout < 0 || layout > kPackedYuyv)
        return 1;
    // Layout 0 is stored as kPlanarLuma, so GetLayout returns 1 after Init with 0.
    m_nLayout = layout == kPackedYuyv ? kPackedYuyv : kPlanarLuma;
    m_nWeight = static_cast<std::int16_t>(weight);
    m_nThreshold = static_cast<std::int16_t>(threshold);
    m_bSse2 = (GetCpuFeatures() & kCpuSse2) != 0;
    return 0;
}

// The product is positive when the middle lies above both neighbours or below both; the penalty
// grows with the difference between the neighbours themselves. For 100, 200, 104 the halves are
// 50, 100, 52: zigzag is 2400, square 4 and the penalty 0, so the sample is replaced if the
// threshold is below 2400.
bool CInterlaceFilter::Replaces(std::uint8_t above, std::uint8_t middle, std::uint8_t below) const
{
    // 16-bit arithmetic with wrap-around, as the vector kernels compute it.
    const int a = above >> 1, b = middle >> 1, c = below >> 1;
    // Halving keeps the differences within -127..127 and the product within 16129 in size, which
    // fits a signed 16-bit lane; full bytes could reach 65025.
    const std::uint16_t zigzag = static_cast<std::uint16_t>((a - b) * (c - b));
    const std::uint16_t square = static_cast<std::uint16_t>((a - c) * (a - c));
    // square >> 3 reaches 2016, so a weight above 32 can wrap here. The wrap has to stay, because
    // _mm_mullo_epi16 keeps the same low 16 bits.
    const std::uint16_t penalty = static_cast<std::uint16_t>((square >> 3) * static_cast<std::uint16_t>(m_nWeight));
    const std::int16_t t = static_cast<std::int16_t>(static_cast<std::uint16_t>(zigzag - penalty));
    return t > m_nThreshold;
}

void CInterlaceFilter::FilterWord(const std::uint8_t* above, std::uint8_t* middle, const std::uint8_t* below) const
{
    if (Replaces(above[0], middle[0], below[0])) {
        middle[0] = static_cast<std::uint8_t>((above[0] + below[0] + 1) / 2);
        middle[1] = static_cast<std::uint8_t>((above[1] + below[1] + 1) / 2);
    }
}

void CInterlaceFilter::DeinterlaceScalar(int width, int height, std::uint8_t* buffer) const
{
    const int pairs = height / 2;
    const bool packed = m_nLayout == kPackedYuyv;
    const int lineBytes = packed ? 2 * width : width;
    const int samples = width & ~7;  // only whole steps of the vector kernels
    for (int k = 0; k + 1 < pairs; ++k) {
        const std::uint8_t* above = buffer + (2 * k) * lineBytes;
        std::uint8_t* middle = buffer + (2 * k + 1) * lineBytes;
        const std::uint8_t* below = buffer + (2 * k + 2) * lineBytes;
        if (packed) {
            for (int x = 0; x < samples; ++x)
                FilterWord(above + 2 * x, middle + 2 * x, below + 2 * x);
        } else {
            for (int x = 0; x < samples; ++x)
                if (Replaces(above[x], middle[x], below[x]))
                    middle[x] = static_cast<std::uint8_t>((above[x] + below[x] + 1) / 2);
        }
    }
}

// Expects the layout kPackedYuyv: the line length and FilterWord are packed here, while
// Deinterlace goes by m_nLayout. Starting two lines down with two lines fewer leaves pair 0 to the
// loop at the end.
void CInterlaceFilter::DeinterlaceFromPreviousByte(int width, int height, std::uint8_t* picture) const
{
    // Words of the grid run 4 bytes (one pixel pair) ahead of the lines.
    constexpr int kLead = 4;
    const int lineBytes = 2 * width;
    // Below four lines there is no second pair to supply a lower line, and a line of 4 bytes or
    // less has nothing left after the lead.
    if (height < 4 || lineBytes <= kLead)
        return;
    // Pairs 1 onwards lie wholly inside the picture.
    Deinterlace(width, height - 2, picture - kLead + 2 * lineBytes);
    // Pair 0 without its first two words, whose upper line lies before the
    // picture.
    std::uint8_t* middle = picture + lineBytes;
    for (int x = kLead; x < 2 * (width & ~7); x += 2)
        FilterWord(picture + x - kLead, middle + x - kLead, middle + lineBytes + x - kLead);
}

void CInterlaceFilter::Deinterlace(int width, int height, std::uint8_t* buffer) const
{
#if defined(__SSE2__)
    if (!m_bSse2) {
        DeinterlaceScalar(width, height, buffer);
        return;
    }
    const int pairs = height / 2;
    const bool packed = m_nLayout == kPackedYuyv;
    const int lineBytes = packed ? 2 * width : width;
    const __m128i weight = _mm_set1_epi16(m_nWeight);
    const __m128i threshold = _mm_set1_epi16(m_nThreshold);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i zero = _mm_setzero_si128();
    // Tests eight luminance samples (as 16-bit values, already halved) and
    // returns the mask of those to replace.
    auto decide = [&](__m128i a, __m128i b, __m128i c) {
        __m128i zigzag = _mm_mullo_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(c, b));
        __m128i diff = _mm_sub_epi16(a, c);
        // The logical shift takes the square as unsigned, and both multiplications keep the low 16
        // bits, like the casts in Replaces.
        __m128i penalty = _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(diff, diff), 3), weight);
        return _mm_cmpgt_epi16(_mm_sub_epi16(zigzag, penalty), threshold);
    };
    for (int k = 0; k + 1 < pairs; ++k) {
        const std::uint8_t* above = buffer + (2 * k) * lineBytes;
        std::uint8_t* middle = buffer + (2 * k + 1) * lineBytes;
        const std::uint8_t* below = buffer + (2 * k + 2) * lineBytes;
        if (packed) {
            const int bytes = (width & ~7) * 2;
            for (int x = 0; x < bytes; x += 16) {
                __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
                __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(middle + x));
                __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
                __m128i mask = decide(_mm_srli_epi16(_mm_and_si128(A, lowBytes), 1),
                                      _mm_srli_epi16(_mm_and_si128(B, lowBytes), 1),
                                      _mm_srli_epi16(_mm_and_si128(C, lowBytes), 1));
                // The average rounds up like (above + below + 1) / 2: 100 and 105 give 103. The
                // mask is a whole word wide, so chrominance follows the luminance decision as in
                // FilterWord.
                __m128i average = _mm_avg_epu8(A, C);
                __m128i result = _mm_or_si128(_mm_and_si128(mask, average), _mm_andnot_si128(mask, B));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(middle + x), result);
            }
        } else {
            const int samples = width & ~7;
            int x = 0;
            for (; x + 16 <= samples; x += 16) {
                __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
                __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(middle + x));
                __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
                __m128i low = decide(_mm_srli_epi16(_mm_unpacklo_epi8(A, zero), 1),
                                     _mm_srli_epi16(_mm_unpacklo_epi8(B, zero), 1),
                                     _mm_srli_epi16(_mm_unpacklo_epi8(C, zero), 1));
                __m128i high = decide(_mm_srli_epi16(_mm_unpackhi_epi8(A, zero), 1),
                                      _mm_srli_epi16(_mm_unpackhi_epi8(B, zero), 1),
                                      _mm_srli_epi16(_mm_unpackhi_epi8(C, zero), 1));
                // Signed packing turns a word of -1 into the byte 0xFF and 0 into 0, which leaves
                // one mask byte per sample in the original order.
                __m128i mask = _mm_packs_epi16(low, high);
                __m128i average = _mm_avg_epu8(A, C);
                __m128i result = _mm_or_si128(_mm_and_si128(mask, average), _mm_andnot_si128(mask, B));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(middle + x), result);
            }
            // Runs at most once, when samples is not a multiple of 16: width 728 takes 45 steps of
            // 16 and one of 8. The 8-byte loads and stores stay within the samples of the line.
            for (; x < samples; x += 8) {
                __m128i A8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + x));
                __m128i B8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(middle + x));
                __m128i C8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + x));
                __m128i mask = decide(_mm_srli_epi16(_mm_unpacklo_epi8(A8, zero), 1),
                                      _mm_srli_epi16(_mm_unpacklo_epi8(B8, zero), 1),
                                      _mm_srli_epi16(_mm_unpacklo_epi8(C8, zero), 1));
                __m128i mask8 = _mm_packs_epi16(mask, mask);
                __m128i average = _mm_avg_epu8(A8, C8);
                __m128i result = _mm_or_si128(_mm_and_si128(mask8, average), _mm_andnot_si128(mask8, B8));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(middle + x), result);
            }
        }
    }
#else
    DeinterlaceScalar(width, height, buffer);
#endif
}

} // namespace umbrek
