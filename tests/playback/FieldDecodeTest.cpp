// Codec-8 records through the field decoder: its set-up for every resolution
// code, the picture it gives (16 columns narrower than coded, top row
// first), the stamps read back, switching between the MPEG-4 and the field
// decoder, and frames that leave the decoder's picture as it was.

#include "PlaybackTestUtil.h"

#include "ClipGenerator.h"
#include "FrameEncoder.h"
#include "StampFont.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace playtest;
using win::BYTE;

namespace {

tagSAVEPARAM Header(int codec, int resolution, int kind, std::size_t length)
{
    tagSAVEPARAM p{};
    p.wMagic = SAVEPARAM_MAGIC;
    p.byCodec = static_cast<BYTE>(codec);
    p.byResolution = static_cast<BYTE>(resolution);
    p.byFrameKind = static_cast<BYTE>(kind);
    p.dwLength = static_cast<win::DWORD>(length);
    return p;
}

// The stamp of a shown picture that was drawn into a picture `drawnWidth`
// wide (the decoder drops the last 16 coded columns; the stamp's size
// follows the width it was drawn at).
std::string StampOf(const QImage& shown, int drawnWidth)
{
    QImage wide(drawnWidth, shown.height(), QImage::Format_BGR888);
    wide.fill(Qt::white);
    for (int y = 0; y < shown.height(); ++y)
        std::memcpy(wide.scanLine(y), shown.constScanLine(y), static_cast<std::size_t>(shown.width()) * 3);
    std::string digits;
    if (!CStampFont::ReadBgr(wide.constBits(), drawnWidth, wide.height(), false, digits))
        return "unreadable";
    return digits;
}

// A view whose field decoders can be looked at.
struct FieldView {
    std::vector<CUmbrek*> made;
    std::shared_ptr<tagDECODELOG> log = std::make_shared<tagDECODELOG>();
    std::unique_ptr<CViewPicture> picture;
    FieldView()
    {
        tagPICTUREPARTS parts;
        parts.fnMakeField = [this] {
            auto decoder = std::make_unique<CUmbrek>();
            made.push_back(decoder.get());
            return decoder;
        };
        parts.fnMakeMpeg4 = [this] { return std::make_unique<CFakeZulvane>(log); };
        picture = std::make_unique<CViewPicture>(std::move(parts));
    }
};

} // namespace

TEST(FieldDecode, EveryResolutionCodeWithTheFieldCodec)
{
    struct Row {
        int code;
        int codedWidth; // what the decoder is set up with; 0: no field picture of that width
        int height;
    };
    const Row table[] = {
        {0, 320, 240},  {1, 352, 288},  {2, 640, 240},  {3, 720, 288},  {4, 640, 480},  {5, 720, 576},
        {6, 0, 288},    {7, 352, 240},  {8, 720, 480},  {9, 720, 240},  {10, 320, 240}, {11, 320, 240},
        {12, 720, 576}, {13, 720, 288}, {14, 720, 288}, {15, 720, 480}, {16, 720, 240}, {17, 160, 120},
        {18, 160, 112}, {19, 176, 144}, {20, 176, 112}, {21, 0, 144},   {22, 0, 112},   {23, 368, 240},
        {24, 368, 288}, {25, 160, 112}, {26, 320, 240},
    };
    for (const Row& row : table) {
        SCOPED_TRACE("code " + std::to_string(row.code));
        const win::SIZE size = GetClipPictureSize(static_cast<BYTE>(row.code), CLIP_VIDEO_FIELD);
        FieldView view;
        std::string error;
        auto encoder = CreateVideoEncoder(CLIP_VIDEO_FIELD, size.cx, size.cy, 4, 10, error);
        if (row.codedWidth == 0) {
            // The format has no 360- or 180-wide pictures: the decoder is
            // made, refuses the set-up, and gives no picture.
            EXPECT_EQ(encoder, nullptr);
            BYTE junk[64] = {};
            EXPECT_EQ(view.picture->DecodeFrame(Header(8, row.code, CLIP_FRAME_KEY, sizeof(junk)), junk, nullptr,
                                                nullptr, true),
                      0);
            ASSERT_EQ(view.made.size(), 1u);
            EXPECT_EQ(view.made[0]->GetWidth(), 0);
            continue;
        }
        ASSERT_NE(encoder, nullptr) << error;
        const std::string stamps[2] = {"090807600", "090807700"};
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<BYTE> coded;
            ASSERT_TRUE(encoder->Encode(CClipGenerator::MakePicture(size.cx, size.cy, frame, stamps[frame]).data(),
                                        frame == 0, coded));
            ASSERT_EQ(view.picture->DecodeFrame(Header(8, row.code, frame == 0 ? 1 : 0, coded.size()), coded.data(),
                                                nullptr, nullptr, true),
                      1);
            EXPECT_EQ(StampOf(view.picture->GetDisplayImage(), size.cx), stamps[frame]);
        }
        ASSERT_EQ(view.made.size(), 1u);
        EXPECT_EQ(view.made[0]->GetWidth(), row.codedWidth);
        EXPECT_EQ(view.made[0]->GetHeight(), row.height);
        const win::BITMAPINFOHEADER bih = view.picture->GetPictureHeader();
        EXPECT_EQ(bih.biWidth, row.codedWidth - 16);
        EXPECT_EQ(bih.biHeight, -row.height); // top row first
        EXPECT_EQ(view.picture->IsWide(), row.codedWidth - 16 > 600);
    }
}

TEST(FieldDecode, SwitchingBetweenTheMpeg4AndTheFieldDecoder)
{
    FieldView view;
    BYTE mpeg4[4] = {1, 0, 0, 0};
    BYTE field[64] = {};
    auto decode = [&](int codec, int code) {
        BYTE* payload = codec == 8 ? field : mpeg4;
        view.picture->DecodeFrame(Header(codec, code, 1, codec == 8 ? sizeof(field) : sizeof(mpeg4)), payload,
                                  nullptr, nullptr, true);
    };
    decode(5, 24);
    decode(8, 24); // a field decoder is made; the MPEG-4 object stays
    EXPECT_EQ(view.made.size(), 1u);
    EXPECT_EQ(view.log->objects, 1);
    for (const auto& call : view.log->Calls())
        EXPECT_NE(call.op, "close");
    decode(8, 24); // same stream
    EXPECT_EQ(view.made.size(), 1u);
    decode(8, 23); // another size: made anew
    EXPECT_EQ(view.made.size(), 2u);
    EXPECT_EQ(view.made[1]->GetHeight(), 240);
    decode(7, 23); // back to MPEG-4: a new object for the new codec
    EXPECT_EQ(view.log->objects, 2);
    decode(8, 23); // the field stream again after another codec: made anew
    EXPECT_EQ(view.made.size(), 3u);
}

// A motion-compensated frame moves the decoder on but hands back the last
// picture; the screen then shows that picture with the new frame's text
// alone, and a failed frame later leaves the picture's geometry as it was.
TEST(FieldDecode, StalePicturesCarryOnlyTheirOwnText)
{
    FieldView view;
    const int w = 720, h = 480; // code 8: the shown picture is 704 wide
    umbrekenc::CFrameEncoder encoder(w, h, umbrekenc::ScaledTables(90));
    std::vector<BYTE> frame = CClipGenerator::MakePicture(704, h, 0, "111111111");
    std::string error;
    auto videoEncoder = CreateVideoEncoder(8, 704, h, 4, 10, error);
    std::vector<BYTE> key;
    ASSERT_TRUE(videoEncoder->Encode(frame.data(), true, key));

    tagTEXT_HEADER head{};
    head.wMagic = TEXT_HEADER_MAGIC;
    head.lfFont.lfHeight = -18;
    head.crColor = win::RGB(255, 0, 0);
    head.wX = 20;
    head.wY = 400;
    head.byEnable = 1;
    const std::string first = "SALE 1", second = "VOID 22";
    head.dwTextLength = static_cast<win::DWORD>(first.size());
    ASSERT_EQ(view.picture->DecodeFrame(Header(8, 8, 1, key.size()), key.data(), &head, first.data(), true), 1);
    // The key picture as it decodes without any text.
    FieldView plain;
    ASSERT_EQ(plain.picture->DecodeFrame(Header(8, 8, 1, key.size()), key.data(), nullptr, nullptr, true), 1);
    const std::vector<BYTE> keyPicture(plain.picture->GetDecodeBuffer(), plain.picture->GetDecodeBuffer() + 704 * h * 3);

    // A motion frame of a moved scene (the test encoder's own fields).
    umbrekenc::tagFIELD_OPTIONS motion;
    motion.nKind = 2;
    motion.nShiftX = 4;
    const auto scene = umbrekenc::MakeScene(w, h / 2, 0, 2, 4, 3);
    const auto sceneOdd = umbrekenc::MakeScene(w, h / 2, 1, 2, 4, 3);
    std::vector<BYTE> moved = encoder.EncodeFieldPair(scene, sceneOdd, motion);
    head.dwTextLength = static_cast<win::DWORD>(second.size());
    ASSERT_EQ(view.picture->DecodeFrame(Header(8, 8, 0, moved.size()), moved.data(), &head, second.data(), true), 1);
    {
        // What must be on screen: the key picture (without its text) and the second text.
        std::vector<BYTE> expected = keyPicture;
        CWexmor overlay;
        overlay.SetPosition(head.wX, head.wY);
        overlay.SetFont(&head.lfFont);
        overlay.SetColor(head.crColor);
        overlay.InsertText(0, expected.data(), 0, 704, -h, second.data(), static_cast<int>(second.size()), nullptr,
                           nullptr, 1);
        const QImage shown = view.picture->GetDisplayImage();
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(shown.constScanLine(y), &expected[static_cast<std::size_t>(y) * 704 * 3], 704 * 3), 0)
                << y;
    }
    EXPECT_EQ(StampOf(view.picture->GetDisplayImage(), 704), "111111111");

    // A frame the decoder cannot use: the 704-wide geometry stays.
    std::vector<BYTE> broken(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(key.size() / 3));
    EXPECT_EQ(view.picture->DecodeFrame(Header(8, 8, 1, broken.size()), broken.data(), nullptr, nullptr, true), 0);
    EXPECT_EQ(view.picture->GetPictureHeader().biWidth, 704);
    EXPECT_EQ(view.picture->GetDisplayHeader().biWidth, 704);
    EXPECT_EQ(view.picture->GetDisplayImage().size(), QSize(704, h));
}
