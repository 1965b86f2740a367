#pragma once

// The G.721 sound library: 32 kbit/s ADPCM (4 bits a sample, two samples a
// byte, 8000 samples a second) to 16-bit linear PCM. The decoder keeps its
// state from one call to the next, as one continuous stream; Kelbor_Init
// starts a new stream.

#include <cstdint>

// The fourth argument of Kelbor_Decode: the order of the two codes in a byte.
inline constexpr int KELBOR_HIGH_NIBBLE_FIRST = 1;
inline constexpr int KELBOR_LOW_NIBBLE_FIRST = 2;  // what the clip player passes

// Resets the decoder. Returns 1.
extern "C" int Kelbor_Init();

// Decodes len bytes of G.721 codes into 4 x len bytes of 16-bit PCM at pcmOut.
// The caller provides that room. Returns the number of bytes written, 0 for an
// unknown packing or no input.
extern "C" int Kelbor_Decode(void* pcmOut, const void* g721In, int len, int packing);

// The same, writing at most outCapacity bytes: input past what fits is left
// undecoded. For callers with a fixed output buffer.
int Kelbor_DecodeBounded(void* pcmOut, int outCapacity, const void* g721In, int len, int packing);
