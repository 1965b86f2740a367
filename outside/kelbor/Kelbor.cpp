/*
 * Turns G.721 codes into 16-bit PCM through one spandsp decoder shared by the whole process under
 * a mutex. Both decode entry points end in Kelbor_DecodeBounded, which makes the decoder when
 * there is none yet, so Kelbor_Init is needed only to begin a new stream.
 */
#include "Kelbor.h"

#include <mutex>

#include <cstdint>
#include <spandsp/telephony.h>
#include <spandsp/g726.h>

namespace {

// The library is used like the process-wide one it stands in for: one
// decoder state, shared by every caller, guarded here.
std::mutex g_mutex;
g726_state_t* g_pState = nullptr;
int g_nPacking = 0;

int SpandspPacking(int packing)
{
    switch (packing) {
    case KELBOR_HIGH_NIBBLE_FIRST: return G726_PACKING_LEFT;
    case KELBOR_LOW_NIBBLE_FIRST: return G726_PACKING_RIGHT;
    default: return -1;
    }
}

// The caller holds g_mutex. When g726_init fails the state stays null, and the next decode tries
// again.
void ResetLocked(int packing)
{
    if (g_pState)
        g726_free(g_pState);
    g_pState = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, SpandspPacking(packing));
    g_nPacking = packing;
}

} // namespace

extern "C" int Kelbor_Init()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ResetLocked(KELBOR_LOW_NIBBLE_FIRST);
    return 1;
}

int Kelbor_DecodeBounded(void* pcmOut, int outCapacity, const void* g721In, int len, int packing)
{
    if (!pcmOut || !g721In || len <= 0 || outCapacity < 4 || SpandspPacking(packing) < 0)
        return 0;
    // One input byte gives two samples, so four output bytes: a capacity of 10 takes 2 input
    // bytes.
    if (len > outCapacity / 4)
        len = outCapacity / 4;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A change of packing is a new stream.
    if (!g_pState || g_nPacking != packing)
        ResetLocked(packing);
    if (!g_pState)
        return 0;
    int samples = g726_decode(g_pState, static_cast<int16_t*>(pcmOut), static_cast<const uint8_t*>(g721In), len);
    return samples > 0 ? samples * 2 : 0;
}

extern "C" int Kelbor_Decode(void* pcmOut, const void* g721In, int len, int packing)
{
    // Keeps len * 4 within int.
    if (len <= 0 || len > (1 << 28))
        return 0;
    return Kelbor_DecodeBounded(pcmOut, len * 4, g721In, len, packing);
}
