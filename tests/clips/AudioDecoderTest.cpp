/*
 * Checks sound decoding in two codecs: IMA ADPCM blocks through CAudioDecoder and G.721 through
 * the Kelbor functions. Some tests encode a generated tone, decode it and measure the signal to
 * noise ratio, since both codecs lose detail; another decodes bytes worked out by hand. An IMA
 * block brings its start state in a four-byte head, while G.721 keeps its state between calls
 * until Kelbor_Init resets it. Other checks cover output limits, short input and the delay on
 * closing.
 */
#include "ClipGenerator.h"
#include "G721Encoder.h"
#include "ImaAdpcmEncoder.h"
#include "Kelbor.h"
#include "audio/AudioDecoder.h"

#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using win::BYTE;
using win::DWORD;

namespace {

// Numbers the samples from start, so that neighbouring ranges join into one unbroken tone.
std::vector<std::int16_t> Tone(std::int64_t start, int count)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        s[static_cast<std::size_t>(i)] = CClipGenerator::ToneSample(start + i);
    return s;
}

// Reads little-endian 16-bit PCM; an odd last byte is ignored.
std::vector<std::int16_t> Samples(const BYTE* pcm, std::size_t bytes)
{
    std::vector<std::int16_t> s(bytes / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = byteorder::GetI16(pcm + 2 * i);
    return s;
}

// Signal to noise ratio in dB over [from, to).
double Snr(const std::vector<std::int16_t>& want, const std::vector<std::int16_t>& got, std::size_t from,
           std::size_t to)
{
    double signal = 0;
    double noise = 0;
    for (std::size_t i = from; i < to; ++i) {
        signal += double(want[i]) * want[i];
        // The cast to double comes before the product: a difference can reach 65535, and its
        // square does not fit a 32-bit int.
        noise += double(want[i] - got[i]) * (want[i] - got[i]);
    }
    // Noise is held at 1 or more, so an exact match gives a finite value instead of a division by
    // zero.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

} // namespace

TEST(ImaAdpcm, DecodesKnownCodes)
{
    // Worked by hand from the standard step and index tables.
    const BYTE block[] = {0x00, 0x00, 0x00, 0x00, 0x77, 0x0F, 0x08};
    std::int16_t out[16];
    // Seven samples: one from the head and two from each of the three data bytes, low nibble
    // first.
    ASSERT_EQ(CAudioDecoder::DecodeBlock(block, sizeof(block), out), 7);
    // From sample 0 and step 7, code 7 adds 7+3+1+0 = 11. The step index rises by 8 to step 16,
    // and the second 7 adds 16+8+4+2 = 30, giving 41. At step 34, code F subtracts 34+17+8+4 = 63,
    // giving -22. Codes 0, 8 and 0 then move up by 73/8 = 9, down by 66/8 = 8 and up by 60/8 = 7,
    // fractions dropped.
    const std::int16_t expected[] = {0, 11, 41, -22, -13, -21, -14};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expected[i]) << "sample " << i;

    // The head's sample comes out exactly; the sum saturates; a step index
    // out of the table is held at its end.
    const BYTE loud[] = {0xFF, 0x7F, 200, 0x00, 0x77};
    // The head starts at 32767 with index 200, which is held at 88, the last of the table. Both
    // codes are 7 and push upward, yet the sum stays put.
    ASSERT_EQ(CAudioDecoder::DecodeBlock(loud, sizeof(loud), out), 3);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[2], 32767);
    // The mirror case: a start at -32768 with the highest valid index and two codes F pulling
    // downward.
    const BYTE low[] = {0x00, 0x80, 88, 0x00, 0xFF};
    ASSERT_EQ(CAudioDecoder::DecodeBlock(low, sizeof(low), out), 3);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(CAudioDecoder::DecodeBlock(low, 3, out), 0) << "shorter than its head";
}

TEST(ImaAdpcm, ToneSurvivesEncodeAndDecode)
{
    CAudioDecoder decoder;
    // A zero delay keeps the decoder from holding up the test when it closes.
    decoder.SetCloseDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(decoder.Init());
    CImaAdpcmEncoder encoder;
    const int blocks = 8;
    // 1009 samples fill a 508-byte block: one in the 4-byte head and two in each of the 504 data
    // bytes.
    const std::vector<std::int16_t> tone = Tone(0, blocks * 1009);
    std::vector<std::int16_t> decoded;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<BYTE> block = encoder.EncodeBlock(tone.data() + b * 1009, 1009);
        ASSERT_EQ(block.size(), 508u);
        BYTE pcm[4096];
        DWORD length = 0;
        ASSERT_TRUE(decoder.Convert(block.data(), 508, pcm, sizeof(pcm), length));
        ASSERT_EQ(length, CAudioDecoder::PCM_BYTES_PER_BLOCK);
        const auto s = Samples(pcm, length);
        EXPECT_EQ(s[0], tone[static_cast<std::size_t>(b) * 1009]) << "the head carries the first sample";
        decoded.insert(decoded.end(), s.begin(), s.end());
    }
    EXPECT_GT(Snr(tone, decoded, 0, tone.size()), 25.0);
}

TEST(ImaAdpcm, ConversionNeverRunsPastTheBuffer)
{
    CAudioDecoder decoder;
    decoder.SetCloseDelay(std::chrono::milliseconds(0));
    BYTE src[3 * 508 + 100];
    // An arbitrary pattern. The second block's index byte becomes 510 * 37 mod 256 = 182, so a
    // step index beyond the table occurs here as well.
    for (std::size_t i = 0; i < sizeof(src); ++i)
        src[i] = static_cast<BYTE>(i * 37);
    // The 32 bytes past 4096 keep 0xEE unless a conversion overruns.
    std::vector<BYTE> dst(4096 + 32, 0xEE);
    DWORD length = 12345;
    EXPECT_FALSE(decoder.Convert(src, 508, dst.data(), 4096, length)) << "not initialised";
    EXPECT_EQ(length, 12345u);
    ASSERT_TRUE(decoder.Init());

    struct Case {
        DWORD source;
        DWORD capacity;
        bool ok;
        DWORD written;
    };
    // Full blocks are converted whole or left out: two fill 4036 of the 4096 bytes, and a third
    // would need 6054. The 100-byte block yields 1 + 96 * 2 = 193 samples, or 386 bytes.
    const Case cases[] = {
        {508, 4096, true, 2018},
        {2 * 508, 4096, true, 4036},
        {3 * 508, 4096, true, 4036},        // the third block does not fit and is left out
        {508 + 100, 4096, true, 2018 + 386}, // a short last block
        {508, 2017, false, 0},               // not even one block fits
        {3, 4096, false, 0},                 // less than a block head
    };
    for (const Case& c : cases) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        length = 777;
        EXPECT_EQ(decoder.Convert(src, c.source, dst.data(), c.capacity, length), c.ok) << c.source;
        // A failed conversion leaves length as it was, so callers have to look at the result
        // first.
        EXPECT_EQ(length, c.ok ? c.written : 777u) << c.source;
        for (std::size_t i = c.capacity; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0xEE) << "written past the buffer at " << i;
    }
}

TEST(ImaAdpcm, CloseWaitsItsDelay)
{
    CAudioDecoder decoder;
    decoder.SetCloseDelay(std::chrono::milliseconds(30));
    ASSERT_TRUE(decoder.Init());
    const auto start = std::chrono::steady_clock::now();
    decoder.Close();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // Closing takes the decoder back to the state before Init, in which Convert refuses input.
    EXPECT_FALSE(decoder.IsReady());
    BYTE src[508] = {};
    BYTE dst[4096];
    DWORD length = 0;
    EXPECT_FALSE(decoder.Convert(src, sizeof(src), dst, sizeof(dst), length));
}

TEST(G721, ToneSurvivesTheLibraryCodec)
{
    const std::vector<std::int16_t> tone = Tone(0, 8000);
    CG721Encoder encoder;
    const std::vector<BYTE> coded = encoder.Encode(tone.data(), static_cast<int>(tone.size()));
    // G.721 uses 4 bits a sample, so 8000 samples make 4000 bytes.
    ASSERT_EQ(coded.size(), 4000u);

    Kelbor_Init();
    std::vector<BYTE> pcm(16000);
    // In 800-byte blocks, as they come from a clip; the stream runs on.
    for (std::size_t at = 0; at < coded.size(); at += 800)
        ASSERT_EQ(Kelbor_Decode(pcm.data() + 4 * at, coded.data() + at, 800, KELBOR_LOW_NIBBLE_FIRST), 3200);
    // The first 400 samples are left out, while the codec still adapts to the tone.
    const double right = Snr(tone, Samples(pcm.data(), pcm.size()), 400, tone.size());
    EXPECT_GT(right, 20.0);

    // The other nibble order is another stream altogether.
    Kelbor_Init();
    ASSERT_EQ(Kelbor_Decode(pcm.data(), coded.data(), 4000, KELBOR_HIGH_NIBBLE_FIRST), 16000);
    const double wrong = Snr(tone, Samples(pcm.data(), pcm.size()), 400, tone.size());
    // A wrong nibble order raises no error and returns the full 16000 bytes; the loss of quality
    // is what gives it away.
    EXPECT_GT(right - wrong, 10.0) << right << " dB against " << wrong << " dB";
}

TEST(G721, SplitDecodingEqualsWholeAndStaysInBounds)
{
    const std::vector<std::int16_t> tone = Tone(1000, 4000);
    CG721Encoder encoder;
    const std::vector<BYTE> coded = encoder.Encode(tone.data(), 4000);

    Kelbor_Init();
    std::vector<BYTE> whole(8000);
    ASSERT_EQ(Kelbor_Decode(whole.data(), coded.data(), 2000, KELBOR_LOW_NIBBLE_FIRST), 8000);
    // Without a fresh start the second decoding would go on from the state the first one left.
    Kelbor_Init();
    std::vector<BYTE> parts(8000);
    ASSERT_EQ(Kelbor_Decode(parts.data(), coded.data(), 700, KELBOR_LOW_NIBBLE_FIRST), 2800);
    // 700 coded bytes give 2800 and 1300 give 5200, together the 8000 of the single call.
    ASSERT_EQ(Kelbor_Decode(parts.data() + 2800, coded.data() + 700, 1300, KELBOR_LOW_NIBBLE_FIRST), 5200);
    EXPECT_EQ(whole, parts);

    // A block longer than a 4096-byte buffer takes decodes only what fits.
    std::vector<BYTE> out(4096 + 64, 0xEE);
    Kelbor_Init();
    // 4096 output bytes take 4096 / 4 = 1024 of the 2000 coded ones.
    EXPECT_EQ(Kelbor_DecodeBounded(out.data(), 4096, coded.data(), 2000, KELBOR_LOW_NIBBLE_FIRST), 4096);
    for (std::size_t i = 4096; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4096, whole.begin()));

    EXPECT_EQ(Kelbor_Decode(out.data(), coded.data(), 10, 0), 0) << "unknown packing";
    EXPECT_EQ(Kelbor_Decode(out.data(), coded.data(), 10, 3), 0);
    EXPECT_EQ(Kelbor_Decode(out.data(), coded.data(), 0, KELBOR_LOW_NIBBLE_FIRST), 0);
    EXPECT_EQ(Kelbor_Decode(out.data(), coded.data(), -5, KELBOR_LOW_NIBBLE_FIRST), 0);
}
