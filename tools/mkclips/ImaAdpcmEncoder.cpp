#include "ImaAdpcmEncoder.h"

#include <algorithm>

namespace {

constexpr int STEP_TABLE[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int INDEX_TABLE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

std::vector<win::BYTE> CImaAdpcmEncoder::EncodeBlock(const std::int16_t* samples, int count)
{
    count = std::clamp(count, 1, BLOCK_SAMPLES);
    const int codes = (count - 1) / 2 * 2;
    std::vector<win::BYTE> block(4 + codes / 2, 0);
    int predictor = samples[0];
    block[0] = static_cast<win::BYTE>(predictor & 0xFF);
    block[1] = static_cast<win::BYTE>((predictor >> 8) & 0xFF);
    block[2] = static_cast<win::BYTE>(m_nIndex);
    block[3] = 0;
    for (int i = 0; i < codes; ++i) {
        const int step = STEP_TABLE[m_nIndex];
        int diff = samples[1 + i] - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // Quantise, and rebuild the value exactly as a decoder will.
        int delta = step >> 3;
        if (diff >= step) {
            code |= 4;
            diff -= step;
            delta += step;
        }
        if (diff >= step >> 1) {
            code |= 2;
            diff -= step >> 1;
            delta += step >> 1;
        }
        if (diff >= step >> 2) {
            code |= 1;
            delta += step >> 2;
        }
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        m_nIndex = std::clamp(m_nIndex + INDEX_TABLE[code & 7], 0, 88);
        block[4 + i / 2] |= static_cast<win::BYTE>((i % 2) ? (code << 4) : code);
    }
    return block;
}
