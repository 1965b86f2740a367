#pragma once

// IMA ADPCM sound blocks (WAV format tag 17, mono, 8000 samples a second,
// 508-byte blocks of 1009 samples) to 16-bit PCM. Each block is independent:
// a 4-byte head {first sample, step index, 0} and 504 bytes of 4-bit codes,
// low nibble first.

#include "WinTypes.h"

#include <chrono>

class CAudioDecoder {
public:
    static constexpr win::WORD FORMAT_TAG = 17;
    static constexpr win::WORD CHANNELS = 1;
    static constexpr win::DWORD SAMPLES_PER_SEC = 8000;
    static constexpr win::DWORD AVG_BYTES_PER_SEC = 4027;
    static constexpr win::WORD BLOCK_ALIGN = 508;
    static constexpr win::WORD BITS_PER_SAMPLE = 4;
    static constexpr win::WORD SAMPLES_PER_BLOCK = 1009;
    // One whole block as 16-bit PCM.
    static constexpr win::DWORD PCM_BYTES_PER_BLOCK = 2 * SAMPLES_PER_BLOCK;

    CAudioDecoder();
    virtual ~CAudioDecoder();
    CAudioDecoder(const CAudioDecoder&) = delete;
    CAudioDecoder& operator=(const CAudioDecoder&) = delete;

    // Prepares the conversion. True when it is ready.
    virtual bool Init();

    // Converts the blocks in src into dst. Only whole blocks that fit into
    // dstCapacity are converted (a short last block counts as a block of its
    // own), so the output never runs past the buffer. On success outLength is
    // the number of bytes written; on failure (not ready, nothing that fits)
    // it is left alone.
    virtual bool Convert(const win::BYTE* src, win::DWORD srcLength, win::BYTE* dst, win::DWORD dstCapacity,
                         win::DWORD& outLength);

    // Ends the conversion, then waits the close delay (half a second unless
    // set otherwise) before returning, as callers have always been given time
    // to let the device settle.
    virtual void Close();

    bool IsReady() const { return m_bReady; }
    void SetCloseDelay(std::chrono::milliseconds delay) { m_closeDelay = delay; }

    // The 16-bit samples of one block (at most BLOCK_ALIGN bytes); the number
    // written, 0 for a block shorter than its head. out holds 1 + 2 x (length - 4).
    static int DecodeBlock(const win::BYTE* block, win::DWORD length, std::int16_t* out);

private:
    bool m_bReady = false;
    std::chrono::milliseconds m_closeDelay{500};
};
