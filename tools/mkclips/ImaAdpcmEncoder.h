#pragma once

// Encodes 16-bit PCM into WAV IMA ADPCM blocks (mono, 508 bytes, 1009
// samples), the sound the recorders store with codec bytes other than 1 and 8.

#include "WinTypes.h"

#include <cstdint>
#include <vector>

class CImaAdpcmEncoder {
public:
    static constexpr int BLOCK_BYTES = 508;
    static constexpr int BLOCK_SAMPLES = 1009;

    // One block from 1 + 2n samples (n <= 504); the head carries the first
    // sample exactly, the rest are coded. The step index carries over from
    // the block before.
    std::vector<win::BYTE> EncodeBlock(const std::int16_t* samples, int count);

private:
    int m_nIndex = 0;
};
