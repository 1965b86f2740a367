// MPEG-4 clips decoded for real (xvidcore through the codec library): every
// picture size of the resolution codes with each of the three MPEG-4 codecs,
// the row order each delivers, the burned-in time stamps read back, and
// streams the library must refuse.

#include "PlaybackTestUtil.h"

#include "ClipGenerator.h"
#include "ClipVideoDecoder.h"
#include "Mpeg4Encoder.h"
#include "StampFont.h"

#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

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

namespace {

// Another encoder's stream of a few pictures of a size, cut into the pieces
// a recorder sends (the headers with the first picture), and the pictures
// that encoder's own decoder makes of it, 24-bit BGR top row first.
struct ForeignStream {
    std::vector<Bytes> pieces;
    std::vector<Bytes> pictures;
};

bool RunFfmpeg(const QStringList& args, std::string& error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                       QStringLiteral("-y")} + args);
    if (!ffmpeg.waitForStarted(5000)) {
        error = "ffmpeg could not start: scripts/setup-deps.sh installs ffmpeg";
        return false;
    }
    // A bound for a stuck run only: on a busy machine one run of many
    // sizes takes far longer than on a quiet one.
    if (!ffmpeg.waitForFinished(300000)) {
        error = "ffmpeg did not end within 300 s";
        return false;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        error = "ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

std::string SizeName(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// One run of the other encoder makes every size (its test picture scaled to
// each), one run of its decoder decodes them all: each run costs a start.
std::map<std::pair<int, int>, ForeignStream> EncodeElsewhere(const std::vector<std::pair<int, int>>& sizes,
                                                             std::string& error)
{
    std::map<std::pair<int, int>, ForeignStream> streams;
    const std::string dir = testsupport::Root() + "/m4v/";
    std::filesystem::create_directories(dir);
    QString graph = QStringLiteral("[0]split=") + QString::number(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        graph += QStringLiteral("[s%1]").arg(i);
    QStringList encode{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=size=176x144:rate=10")};
    QStringList decode;
    QStringList outputs;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto [width, height] = sizes[i];
        graph += QStringLiteral(";[s%1]scale=%2:%3[o%1]").arg(i).arg(width).arg(height);
        const QString stream = QString::fromStdString(dir + SizeName(width, height) + ".m4v");
        outputs << QStringLiteral("-map") << QStringLiteral("[o%1]").arg(i) << QStringLiteral("-frames:v")
                << QStringLiteral("4") << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-g")
                << QStringLiteral("5") << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-f")
                << QStringLiteral("m4v") << stream;
        decode << QStringLiteral("-f") << QStringLiteral("m4v") << QStringLiteral("-i") << stream;
    }
    encode << QStringLiteral("-filter_complex") << graph;
    encode += outputs;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        decode << QStringLiteral("-map") << QStringLiteral("%1:v").arg(i) << QStringLiteral("-f")
               << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("bgr24")
               << QString::fromStdString(dir + SizeName(sizes[i].first, sizes[i].second) + ".bgr");
    if (!RunFfmpeg(encode, error) || !RunFfmpeg(decode, error))
        return streams;
    for (const auto& [width, height] : sizes) {
        ForeignStream& stream = streams[{width, height}];
        std::ifstream in(dir + SizeName(width, height) + ".m4v", std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        bool bSeen = false;
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB6) {
                if (bSeen) {
                    stream.pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(i));
                    start = i;
                }
                bSeen = true;
            }
        }
        stream.pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
        std::ifstream rawIn(dir + SizeName(width, height) + ".bgr", std::ios::binary);
        const Bytes raw((std::istreambuf_iterator<char>(rawIn)), std::istreambuf_iterator<char>());
        const std::size_t pictureSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u;
        for (std::size_t at = 0; at + pictureSize <= raw.size(); at += pictureSize)
            stream.pictures.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                         raw.begin() + static_cast<std::ptrdiff_t>(at + pictureSize));
    }
    return streams;
}

// Mean absolute difference per byte, the rows of `decoded` read bottom up
// when asked.
double MeanDifference(const Bytes& decoded, const Bytes& reference, int width, int height, bool bottomUp)
{
    const std::size_t row = static_cast<std::size_t>(width) * 3u;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const std::size_t from = row * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
        for (std::size_t x = 0; x < row; ++x)
            sum += std::abs(int(decoded[from + x]) - int(reference[row * static_cast<std::size_t>(y) + x]));
    }
    return sum / static_cast<double>(row * static_cast<std::size_t>(height));
}

} // namespace

// A recorder names any picture size in a frame's header. The smallest ones,
// coded by another encoder, either decode to the picture that encoder's own
// decoder sees, never writing past width x height x 3 bytes, or are refused
// before anything is decoded: the library's converters cannot fill an odd
// last row or column, and at a width of 2 they write below the picture.
TEST(Mpeg4Decode, TinyPicturesFromAnotherEncoderDecodeWholeOrAreRefused)
{
    constexpr std::size_t kGuard = 4096;
    std::vector<std::pair<int, int>> sizes;
    for (int width = 2; width <= 18; ++width)
        for (int height : {2, 7, 15, 18, 64})
            sizes.emplace_back(width, height);
    std::string error;
    const auto streams = EncodeElsewhere(sizes, error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [width, height] : sizes) {
        {
            SCOPED_TRACE(SizeName(width, height));
            const ForeignStream& stream = streams.at({width, height});
            ASSERT_EQ(stream.pictures.size(), 4u);
            ASSERT_EQ(stream.pieces.size(), 4u);
            const bool bServed = width >= 4 && width % 2 == 0 && height % 2 == 0;
            const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u;
            for (int mode : {0, 1, 2}) {
                SCOPED_TRACE("mode " + std::to_string(mode));
                CZulvaneDll decoder;
                ASSERT_EQ(decoder.MPEG4DecodeInit(width, height, mode, mode == 2 ? 1 : 0, 0), bServed ? 1 : 0);
                for (std::size_t i = 0; i < stream.pieces.size(); ++i) {
                    Bytes out(size + kGuard, 0xCD);
                    const int result =
                        decoder.MPEG4Decode(stream.pieces[i].data(), out.data(), width, height,
                                            static_cast<win::DWORD>(stream.pieces[i].size()), 0, mode);
                    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                                            [](BYTE b) { return b == 0xCD; }))
                        << "written past the picture, picture " << i;
                    if (!bServed) {
                        EXPECT_EQ(result, -1);
                        continue;
                    }
                    ASSERT_EQ(result, 1) << "picture " << i;
                    // Mode 0 delivers the top row first, 1 and 2 the bottom
                    // row first; the other decoder converts to BGR its own
                    // way, so only near agreement is asked.
                    out.resize(size);
                    const double same = MeanDifference(out, stream.pictures[i], width, height, mode != 0);
                    EXPECT_LT(same, 12.0) << "picture " << i;
                    if (height > 2) {
                        EXPECT_LT(same, MeanDifference(out, stream.pictures[i], width, height, mode == 0))
                            << "picture " << i << " upside down";
                    }
                }
            }
        }
    }
}

// The clip-video decoder the network library and the web camera use gives
// the same answer for every MPEG-4 codec.
TEST(Mpeg4Decode, ClipVideoDecoderRefusesWhatTheLibraryCannotServe)
{
    for (int codec : {5, 6, 7}) {
        for (auto [width, height, ready] : std::vector<std::tuple<int, int, bool>>{
                 {2, 64, false}, {3, 64, false}, {4, 64, true}, {6, 7, false}, {6, 8, true}, {720, 576, true},
                 {722, 576, false}, {0, 0, false}}) {
            CClipVideoDecoder decoder(static_cast<BYTE>(codec), width, height);
            EXPECT_EQ(decoder.IsReady(), ready) << codec << " " << width << "x" << height;
        }
    }
}
