/*
 * Packs 16-bit samples into IMA ADPCM blocks: a 4-byte head seeds the predictor and step index,
 * then each further sample becomes a 4-bit code for its difference from the predictor. The step
 * index outlives the call, so blocks of one sound must be encoded in order by one object.
 */
#include "ImaAdpcmEncoder.h"

#include "audio/ImaAdpcmTables.h"

#include <algorithm>

using imaadpcm::INDEX_TABLE;
using imaadpcm::STEP_TABLE;

std::vector<win::BYTE> CImaAdpcmEncoder::EncodeBlock(const std::int16_t* samples, int count)
{
    count = std::clamp(count, 1, BLOCK_SAMPLES);
    // Codes fill whole bytes, so an odd one is dropped: 1009 samples give 1008 codes and 508
    // bytes, 4 samples give 2 codes.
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
        // The earlier sample takes the low nibble.
        block[4 + i / 2] |= static_cast<win::BYTE>((i % 2) ? (code << 4) : code);
    }
    return block;
}
