#include "SoundDecoder.h"

#include "clip/ClipFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sound blocks shorter than an IMA block header give no sound, and nothing is
// copied (an empty output has no data to copy to).
TEST(SoundDecoder, ImaBlocksTooShortGiveNothing)
{
    struct {
        std::size_t size;
        bool sound;
    } cases[] = {{1, false}, {3, false}, {4, true}, {508, true}, {508 + 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        CSoundDecoder decoder;
        std::vector<win::BYTE> block(c.size, 0x22);
        std::vector<win::BYTE> pcm{1, 2, 3};
        EXPECT_EQ(decoder.Decode(CLIP_AUDIO_IMA_ADPCM, block, pcm), c.sound);
        EXPECT_EQ(pcm.empty(), !c.sound);
        EXPECT_EQ(pcm.size() % 2, 0u);
    }
}

} // namespace
