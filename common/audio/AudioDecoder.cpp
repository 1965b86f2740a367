/*
 * Turns IMA ADPCM blocks into 16-bit little-endian PCM. Convert walks the source block by block
 * and DecodeBlock expands each one, carrying a predictor and a step index from code to code. That
 * state starts afresh from every block's head. Init must come before Convert, and Close ends the
 * readiness again.
 */
#include "AudioDecoder.h"

#include "ByteOrder.h"
#include "ImaAdpcmTables.h"

#include <algorithm>
#include <thread>

using win::BYTE;
using win::DWORD;
using imaadpcm::INDEX_TABLE;
using imaadpcm::STEP_TABLE;

namespace {

struct ImaState {
    int nPredictor;
    int nIndex;

    // Adds up fractions of the step chosen by the code's bits; bit 8 is the sign. With step 16,
    // code 5 gives 2 + 4 + 16 = 22 and code 13 gives -22.
    std::int16_t Decode(int code)
    {
        const int step = STEP_TABLE[nIndex];
        int diff = step >> 3;
        if (code & 1)
            diff += step >> 2;
        if (code & 2)
            diff += step >> 1;
        if (code & 4)
            diff += step;
        nPredictor += (code & 8) ? -diff : diff;
        nPredictor = std::clamp(nPredictor, -32768, 32767);
        nIndex = std::clamp(nIndex + INDEX_TABLE[code & 7], 0, 88);
        return static_cast<std::int16_t>(nPredictor);
    }
};

} // namespace

CAudioDecoder::CAudioDecoder() = default;

CAudioDecoder::~CAudioDecoder() = default;

bool CAudioDecoder::Init()
{
    m_bReady = true;
    return true;
}

int CAudioDecoder::DecodeBlock(const BYTE* block, DWORD length, std::int16_t* out)
{
    if (!block || length < 4)
        return 0;
    length = std::min<DWORD>(length, BLOCK_ALIGN);
    // The index comes from the data, so it is clamped before it selects a step.
    ImaState state{byteorder::GetI16(block), std::clamp<int>(block[2], 0, 88)};
    int n = 0;
    out[n++] = static_cast<std::int16_t>(state.nPredictor);
    for (DWORD i = 4; i < length; ++i) {
        out[n++] = state.Decode(block[i] & 0x0F);
        out[n++] = state.Decode(block[i] >> 4);
    }
    return n;
}

bool CAudioDecoder::Convert(const BYTE* src, DWORD srcLength, BYTE* dst, DWORD dstCapacity, DWORD& outLength)
{
    if (!m_bReady || !src || !dst)
        return false;
    std::int16_t samples[SAMPLES_PER_BLOCK];
    DWORD used = 0;
    DWORD written = 0;
    // At most 3 leftover bytes are ignored. used never exceeds srcLength, so the unsigned
    // difference cannot wrap.
    while (srcLength - used >= 4) {
        const DWORD blockLength = std::min<DWORD>(BLOCK_ALIGN, srcLength - used);
        // A full block gives 2 x (1 + 2 x 504) = 2018 bytes.
        const DWORD pcmBytes = 2 * (1 + 2 * (blockLength - 4));
        if (dstCapacity - written < pcmBytes)
            break;
        const int n = DecodeBlock(src + used, blockLength, samples);
        for (int i = 0; i < n; ++i)
            byteorder::PutI16(dst + written + 2 * i, samples[i]);
        written += pcmBytes;
        used += blockLength;
    }
    if (written == 0)
        return false;
    outLength = written;
    return true;
}

void CAudioDecoder::Close()
{
    // A second Close returns at once, without the wait.
    if (!m_bReady)
        return;
    m_bReady = false;
    if (m_closeDelay.count() > 0)
        std::this_thread::sleep_for(m_closeDelay);
}
