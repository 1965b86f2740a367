// MPEG-4 clips decoded for real (xvidcore through the codec library): every
// picture size of the resolution codes with each of the three MPEG-4 codecs,
// the row order each delivers, the burned-in time stamps read back, and
// streams the library must refuse.

#include "PlaybackTestUtil.h"

#include "ClipGenerator.h"
#include "Mpeg4Encoder.h"
#include "StampFont.h"

#include <gtest/gtest.h>

#include <map>

using namespace playtest;
using win::BYTE;

namespace {

struct Coded {
    Bytes key;       // stream headers and an intra picture
    Bytes predicted; // the picture after it
    std::string keyStamp;
    std::string predictedStamp;
};

// Two pictures of a size, coded once per size for the whole test program.
const Coded& CodedPictures(int width, int height)
{
    static std::map<std::pair<int, int>, Coded> cache;
    auto it = cache.find({width, height});
    if (it != cache.end())
        return it->second;
    Coded coded;
    coded.keyStamp = "101112" + std::to_string(100 + width % 900).substr(0, 3);
    coded.predictedStamp = "101112" + std::to_string(100 + height % 900).substr(0, 3);
    CMpeg4Encoder encoder(width, height, 4, 10);
    EXPECT_TRUE(encoder.IsValid());
    encoder.Encode(CClipGenerator::MakePicture(width, height, 0, coded.keyStamp).data(), true, coded.key);
    encoder.Encode(CClipGenerator::MakePicture(width, height, 1, coded.predictedStamp).data(), false,
                   coded.predicted);
    return cache.emplace(std::make_pair(width, height), std::move(coded)).first->second;
}

tagSAVEPARAM Header(int codec, int resolution, int kind, const Bytes& payload)
{
    tagSAVEPARAM p{};
    p.wMagic = SAVEPARAM_MAGIC;
    p.byCodec = static_cast<BYTE>(codec);
    p.byResolution = static_cast<BYTE>(resolution);
    p.byFrameKind = static_cast<BYTE>(kind);
    p.dwLength = static_cast<win::DWORD>(payload.size());
    return p;
}

std::string StampOf(const QImage& image)
{
    std::string digits;
    if (!CStampFont::ReadBgr(image.constBits(), image.width(), image.height(), false, digits))
        return "unreadable";
    return digits;
}

} // namespace

TEST(Mpeg4Decode, EveryResolutionCodeWithEachMpeg4Codec)
{
    for (int codec : {5, 6, 7}) {
        for (int code = 0; code <= 26; ++code) {
            const win::SIZE size = GetClipPictureSize(static_cast<BYTE>(code), static_cast<BYTE>(codec));
            SCOPED_TRACE("codec " + std::to_string(codec) + " code " + std::to_string(code));
            const Coded& coded = CodedPictures(size.cx, size.cy);
            CViewPicture picture;
            Bytes key = coded.key;
            ASSERT_EQ(picture.DecodeFrame(Header(codec, code, CLIP_FRAME_KEY, key), key.data(), nullptr, nullptr, true),
                      1);
            // Codec 6 delivers the top row first, 5 and 7 the bottom row first.
            const bool bottomUp = codec != 6;
            const win::BITMAPINFOHEADER bih = picture.GetPictureHeader();
            EXPECT_EQ(bih.biWidth, size.cx);
            EXPECT_EQ(bih.biHeight, bottomUp ? size.cy : -size.cy);
            std::string digits;
            ASSERT_TRUE(CStampFont::ReadBgr(picture.GetDecodeBuffer(), size.cx, size.cy, bottomUp, digits));
            EXPECT_EQ(digits, coded.keyStamp);
            EXPECT_EQ(StampOf(picture.GetDisplayImage()), coded.keyStamp);

            Bytes predicted = coded.predicted;
            ASSERT_EQ(picture.DecodeFrame(Header(codec, code, CLIP_FRAME_PREDICTED, predicted), predicted.data(),
                                          nullptr, nullptr, true),
                      1);
            EXPECT_EQ(StampOf(picture.GetDisplayImage()), coded.predictedStamp);
        }
    }
}

TEST(Mpeg4Decode, NothingComesOutBeforeTheStreamHeaders)
{
    const Coded& coded = CodedPictures(352, 288);
    CZulvaneDll decoder;
    ASSERT_EQ(decoder.MPEG4DecodeInit(352, 288, 1, 0, 0), 1);
    std::vector<BYTE> out(352 * 288 * 3, 0xAB);
    // A predicted frame first: nothing to build on, and nothing written.
    EXPECT_EQ(decoder.MPEG4Decode(coded.predicted.data(), out.data(), 352, 288,
                                  static_cast<win::DWORD>(coded.predicted.size()), 0, 1),
              0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xAB; }));
    EXPECT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 352, 288, static_cast<win::DWORD>(coded.key.size()),
                                  0, 1),
              1);
    // Calls that do not match the stream are refused.
    EXPECT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 704, 576, static_cast<win::DWORD>(coded.key.size()),
                                  0, 1),
              -1);
    EXPECT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 352, 288, static_cast<win::DWORD>(coded.key.size()),
                                  0, 2),
              -1);
    EXPECT_EQ(decoder.MPEG4DecodeClose(1), 1);
    EXPECT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 352, 288, static_cast<win::DWORD>(coded.key.size()),
                                  0, 1),
              -1);
    EXPECT_EQ(decoder.MPEG4DecodeClose(1), 0);
    EXPECT_EQ(decoder.MPEG4DecodeInit(0, 288, 1, 0, 0), 0);
    EXPECT_EQ(decoder.MPEG4DecodeInit(352, 288, 3, 0, 0), 0);
}

// A stream whose headers announce a larger picture than the record's
// resolution code must not write a larger picture into the buffer.
TEST(Mpeg4Decode, StreamOfAnotherSizeIsRefused)
{
    const Coded& large = CodedPictures(704, 576);
    CZulvaneDll decoder;
    ASSERT_EQ(decoder.MPEG4DecodeInit(176, 144, 0, 0, 0), 1);
    const std::size_t room = 176 * 144 * 3;
    std::vector<BYTE> out(room + 4096, 0xCD);
    EXPECT_EQ(decoder.MPEG4Decode(large.key.data(), out.data(), 176, 144, static_cast<win::DWORD>(large.key.size()),
                                  0, 0),
              0);
    EXPECT_EQ(decoder.MPEG4Decode(large.predicted.data(), out.data(), 176, 144,
                                  static_cast<win::DWORD>(large.predicted.size()), 0, 0),
              0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xCD; }));
    // The right stream decodes afterwards on the same object.
    const Coded& small = CodedPictures(176, 144);
    EXPECT_EQ(decoder.MPEG4Decode(small.key.data(), out.data(), 176, 144, static_cast<win::DWORD>(small.key.size()),
                                  0, 0),
              1);
    EXPECT_TRUE(std::all_of(out.begin() + room, out.end(), [](BYTE b) { return b == 0xCD; }));
}

TEST(Mpeg4Decode, DamagedFramesGiveNoPictureAndNoFault)
{
    const Coded& coded = CodedPictures(352, 288);
    CZulvaneDll decoder;
    ASSERT_EQ(decoder.MPEG4DecodeInit(352, 288, 2, 1, 0), 1);
    std::vector<BYTE> out(352 * 288 * 3);
    ASSERT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 352, 288, static_cast<win::DWORD>(coded.key.size()),
                                  0, 2),
              1);
    // Cut short, bit-flipped and random frames: whatever comes out, the call
    // returns and never writes past the picture.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 60; ++round) {
        Bytes damaged = round % 2 ? coded.predicted : coded.key;
        if (round % 3 == 0)
            damaged.resize(damaged.size() / 2);
        for (int i = 0; i < 8; ++i)
            damaged[next() % damaged.size()] ^= static_cast<BYTE>(1 << (next() % 8));
        if (round % 10 == 9)
            for (BYTE& b : damaged)
                b = static_cast<BYTE>(next());
        std::vector<BYTE> guarded(352 * 288 * 3 + 256, 0x5A);
        const int result = decoder.MPEG4Decode(damaged.data(), guarded.data(), 352, 288,
                                               static_cast<win::DWORD>(damaged.size()), 0, 2);
        EXPECT_GE(result, 0);
        EXPECT_TRUE(std::all_of(guarded.end() - 256, guarded.end(), [](BYTE b) { return b == 0x5A; }));
    }
    EXPECT_EQ(decoder.MPEG4Decode(coded.key.data(), out.data(), 352, 288, 0, 0, 2), 0);
}
