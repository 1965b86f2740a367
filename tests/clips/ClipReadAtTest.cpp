// Reading a clip record by the offset an earlier walk reported: a recorder
// serving many clips jumps straight to the frame it wants.

#include "ClipTestUtil.h"
#include "clip/ClipFileReader.h"

#include <gtest/gtest.h>

using namespace cliptest;
using win::BYTE;
using win::DWORD;

TEST(ClipReadAt, ReturnsTheRecordAWalkFoundAndMovesThere)
{
    CRawClip clip(3);
    const DWORD first = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 0, 3), Bytes(10, 0x11));
    const DWORD second = clip.Add(CRawClip::Audio(CLIP_AUDIO_PCM, 10, 3), Bytes(20, 0x22));
    const std::string text = "SALE";
    const DWORD third = clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 40, 3), Bytes(30, 0x33), &text);
    const std::string path = clip.Save("readat.mp4");

    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    tagSAVEPARAM param{};
    tagTEXT_HEADER head{};
    std::vector<BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    char textBuffer[CLIP_TEXT_BUFFER_SIZE] = {};

    ASSERT_TRUE(reader.ReadAt(third, &param, payload.data(), &head, textBuffer));
    EXPECT_EQ(param.dwLength, 30u);
    EXPECT_EQ(payload[0], 0x33);
    EXPECT_EQ(head.dwTextLength, text.size());
    EXPECT_EQ(std::string(textBuffer, head.dwTextLength), text);
    EXPECT_EQ(reader.GetCurrentRecord(), third);

    // The walk goes on from there, both ways.
    ASSERT_TRUE(reader.ReadPrevious(&param, payload.data(), nullptr, nullptr));
    EXPECT_EQ(reader.GetCurrentRecord(), first);
    ASSERT_TRUE(reader.ReadAt(second, &param, payload.data(), nullptr, nullptr));
    EXPECT_EQ(param.byAudio, CLIP_RECORD_AUDIO);
    ASSERT_TRUE(reader.ReadNext(&param, payload.data(), nullptr, nullptr));
    EXPECT_EQ(reader.GetCurrentRecord(), third);

    // Offsets that are no record start are refused and leave the place alone.
    for (DWORD bad : {DWORD{0}, DWORD{583}, first + 1, second + 16, DWORD{0xFFFFFFF0}}) {
        EXPECT_FALSE(reader.ReadAt(bad, &param, payload.data(), nullptr, nullptr)) << bad;
        EXPECT_EQ(reader.GetCurrentRecord(), third);
    }
}
