#pragma once

// Turns one camera's recorded sound blocks (as the clip stores them: PCM,
// G.721 or IMA ADPCM) into 16-bit mono PCM at 8000 samples a second.

#include "WinTypes.h"

#include <span>
#include <vector>

struct g726_state_s;

class CSoundDecoder {
public:
    CSoundDecoder() = default;
    ~CSoundDecoder();
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    // False when the block gives no sound.
    bool Decode(win::BYTE byCodec, std::span<const win::BYTE> block, std::vector<win::BYTE>& pcm);

private:
    g726_state_s* m_pG721 = nullptr; // the G.721 stream runs on from block to block
};
