/*
 * Decode empties the caller's buffer, then takes one of three paths by the codec byte: PCM is
 * copied, G.721 goes through spandsp, and any other value is read as IMA ADPCM. Only the G.721
 * path keeps state between calls, so a decoder belongs to one stream and needs its blocks in
 * order.
 */
#include "SoundDecoder.h"

#include "audio/AudioDecoder.h"
#include "clip/ClipFormat.h"

#include <spandsp.h>

#include <cstring>

using namespace win;

CSoundDecoder::~CSoundDecoder()
{
    if (m_pG721)
        g726_free(m_pG721);
}

bool CSoundDecoder::Decode(BYTE byCodec, std::span<const BYTE> block, std::vector<BYTE>& pcm)
{
    pcm.clear();
    if (block.empty())
        return false;
    if (byCodec == CLIP_AUDIO_PCM) {
        // A sample is two bytes, so an odd last byte is dropped: 5 bytes give 4, and a lone byte
        // gives none and returns false.
        pcm.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(block.size() & ~std::size_t{1}));
        return !pcm.empty();
    }
    if (byCodec == CLIP_AUDIO_G721) {
        if (!m_pG721)
            m_pG721 = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        if (!m_pG721)
            return false;
        // Two samples a byte.
        std::vector<int16_t> samples(block.size() * 2);
        const int n = g726_decode(m_pG721, samples.data(), block.data(), static_cast<int>(block.size()));
        if (n <= 0)
            return false;
        // n counts samples, not bytes: 100 coded bytes give 200 samples, so 400 bytes of output.
        pcm.resize(static_cast<std::size_t>(n) * 2);
        std::memcpy(pcm.data(), samples.data(), pcm.size());
        return true;
    }
    // IMA ADPCM, block by block.
    std::vector<int16_t> samples(1 + 2 * CAudioDecoder::BLOCK_ALIGN);
    for (std::size_t pos = 0; pos < block.size(); pos += CAudioDecoder::BLOCK_ALIGN) {
        const DWORD length = static_cast<DWORD>(std::min<std::size_t>(CAudioDecoder::BLOCK_ALIGN, block.size() - pos));
        const int n = CAudioDecoder::DecodeBlock(block.data() + pos, length, samples.data());
        // A block too short to decode gives nothing, and the output may
        // still be empty: copying zero bytes to its null data is undefined.
        if (n <= 0)
            continue;
        const std::size_t old = pcm.size();
        pcm.resize(old + static_cast<std::size_t>(n) * 2);
        std::memcpy(pcm.data() + old, samples.data(), static_cast<std::size_t>(n) * 2);
    }
    return !pcm.empty();
}
