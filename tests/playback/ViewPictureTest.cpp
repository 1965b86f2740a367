// The player view's picture logic with watched decoding and overlay
// libraries: which decoder a record goes to and how it is set up, when the
// picture header and the shown picture change, and the text overlay.

#include "PlaybackTestUtil.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace playtest;
using win::BYTE;

namespace {

tagSAVEPARAM Frame(int codec, int resolution, int kind = CLIP_FRAME_KEY, int length = 4)
{
    tagSAVEPARAM p{};
    p.wMagic = SAVEPARAM_MAGIC;
    p.stTime = At(10, 0, 0, 0);
    p.byCodec = static_cast<BYTE>(codec);
    p.byResolution = static_cast<BYTE>(resolution);
    p.byFrameKind = static_cast<BYTE>(kind);
    p.dwLength = static_cast<win::DWORD>(length);
    return p;
}

struct Fixture {
    std::shared_ptr<tagDECODELOG> log = std::make_shared<tagDECODELOG>();
    std::shared_ptr<std::vector<CFakeWexmor::Call>> overlay = std::make_shared<std::vector<CFakeWexmor::Call>>();
    std::function<int(int)> result; // per frame id; 1 when unset
    int repaints = 0;
    std::unique_ptr<CViewPicture> picture;

    explicit Fixture(bool fakeOverlay = true)
    {
        tagPICTUREPARTS parts;
        parts.fnMakeMpeg4 = [this] {
            return std::make_unique<CFakeZulvane>(log, [this](int id) { return result ? result(id) : 1; });
        };
        if (fakeOverlay)
            parts.pOverlay = std::make_unique<CFakeWexmor>(overlay);
        picture = std::make_unique<CViewPicture>(std::move(parts));
        picture->SetRepaintHandler([this] { ++repaints; });
    }

    int Decode(const tagSAVEPARAM& header, int id, const tagTEXT_HEADER* head = nullptr, const char* text = nullptr,
               bool show = true)
    {
        BYTE payload[8] = {static_cast<BYTE>(id), 1, 2, 3, 4, 5, 6, 7};
        return picture->DecodeFrame(header, payload, head, text, show);
    }
};

tagTEXT_HEADER TextHead(const std::string& text, BYTE enable = 1)
{
    tagTEXT_HEADER head{};
    head.wMagic = TEXT_HEADER_MAGIC;
    head.dwTextLength = static_cast<win::DWORD>(text.size());
    head.lfFont.lfHeight = -20;
    head.lfFont.lfWeight = win::FW_BOLD;
    head.crColor = win::RGB(255, 255, 0);
    head.wX = 12;
    head.wY = 30;
    head.byEnable = enable;
    return head;
}

} // namespace

// Every resolution code with each MPEG-4 codec: the size the decoder is set
// up for, its mode and flag, and the picture header that results.
TEST(ViewPicture, ResolutionCodesTimesMpeg4Codecs)
{
    struct Row {
        int code;
        int w5, h5, w6, h6, w7, h7;
    };
    const Row table[] = {
        {0, 320, 240, 320, 240, 320, 240},   {1, 352, 288, 352, 288, 352, 288},   {2, 640, 240, 640, 240, 640, 240},
        {3, 704, 288, 704, 288, 704, 288},   {4, 640, 480, 640, 480, 640, 480},   {5, 704, 576, 704, 576, 704, 576},
        {6, 360, 288, 360, 288, 360, 288},   {7, 352, 240, 352, 240, 352, 240},   {8, 704, 480, 720, 480, 720, 480},
        {9, 704, 240, 720, 240, 720, 240},   {10, 320, 240, 320, 240, 320, 240},  {11, 320, 240, 320, 240, 320, 240},
        {12, 704, 576, 720, 576, 720, 576},  {13, 704, 288, 704, 288, 720, 288},  {14, 720, 288, 720, 288, 720, 288},
        {15, 704, 480, 704, 480, 704, 480},  {16, 704, 240, 704, 240, 704, 240},  {17, 160, 120, 160, 120, 160, 120},
        {18, 160, 112, 160, 112, 160, 112},  {19, 176, 144, 176, 144, 176, 144},  {20, 176, 112, 176, 112, 176, 112},
        {21, 180, 144, 180, 144, 180, 144},  {22, 180, 112, 180, 112, 180, 112},  {23, 368, 240, 368, 240, 368, 240},
        {24, 368, 288, 368, 288, 368, 288},  {25, 160, 112, 160, 112, 160, 112},  {26, 320, 240, 320, 240, 320, 240},
        {255, 320, 240, 320, 240, 320, 240},
    };
    struct Codec {
        int codec, mode, flag;
        bool topDown;
    };
    const Codec codecs[] = {{5, 1, 0, false}, {6, 0, 0, true}, {7, 2, 1, false}};
    for (const Codec& c : codecs) {
        for (const Row& row : table) {
            Fixture f;
            const int w = c.codec == 5 ? row.w5 : c.codec == 6 ? row.w6 : row.w7;
            const int h = c.codec == 5 ? row.h5 : c.codec == 6 ? row.h6 : row.h7;
            SCOPED_TRACE("codec " + std::to_string(c.codec) + " code " + std::to_string(row.code));
            ASSERT_EQ(f.Decode(Frame(c.codec, row.code), 9), 1);
            const auto calls = f.log->Calls();
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].op, "init");
            EXPECT_EQ(calls[0].width, w);
            EXPECT_EQ(calls[0].height, h);
            EXPECT_EQ(calls[0].mode, c.mode);
            EXPECT_EQ(calls[0].flag, c.flag);
            EXPECT_EQ(calls[1].mode, c.mode);
            const win::BITMAPINFOHEADER bih = f.picture->GetPictureHeader();
            EXPECT_EQ(bih.biSize, 40u);
            EXPECT_EQ(bih.biWidth, w);
            EXPECT_EQ(bih.biHeight, c.topDown ? -h : h);
            EXPECT_EQ(bih.biPlanes, 1);
            EXPECT_EQ(bih.biBitCount, 24);
            EXPECT_EQ(bih.biCompression, win::BI_RGB);
            EXPECT_EQ(bih.biSizeImage, static_cast<win::DWORD>(w * h * 3));
            EXPECT_EQ(bih.biXPelsPerMeter, 0);
            EXPECT_EQ(bih.biClrUsed, 0u);
            EXPECT_EQ(f.picture->IsWide(), w > 600);
            const QImage shown = f.picture->GetDisplayImage();
            EXPECT_EQ(shown.width(), w);
            EXPECT_EQ(shown.height(), h);
        }
    }
}

TEST(ViewPicture, CodecSwitchesMakeTheDecoderAnew)
{
    Fixture f;
    auto objectsAfter = [&](auto step) {
        step();
        return f.log->objects;
    };
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(5, 1), 1); }), 1);
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(5, 1, 0), 2); }), 1);  // same stream
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(7, 1), 3); }), 2);     // 5 -> 7, same size
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(7, 4), 4); }), 3);     // same codec, new size
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(6, 13), 5); }), 4);    // 704 x 288
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(7, 13), 6); }), 5);    // 720 x 288
    f.picture->ForgetStream();                                           // a clip opened anew
    EXPECT_EQ(objectsAfter([&] { f.Decode(Frame(7, 13), 7); }), 6);

    const auto calls = f.log->Calls();
    // Each replaced object was closed with its own mode before the next was made.
    std::vector<std::pair<int, int>> closes; // (object, mode)
    for (const auto& call : calls)
        if (call.op == "close")
            closes.emplace_back(call.object, call.mode);
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 2}, {3, 2}, {4, 0}, {5, 2}};
    EXPECT_EQ(closes, expected);
    // The last object is closed when the picture goes.
    f.picture.reset();
    EXPECT_EQ(f.log->Calls().back().op, "close");
    EXPECT_EQ(f.log->Calls().back().object, 6);
}

TEST(ViewPicture, ReferenceKeyFrameIsDecodedNotShownYetSetsTheWideFlag)
{
    Fixture f;
    ASSERT_EQ(f.Decode(Frame(5, 1), 10), 1); // 352 x 288 shown
    EXPECT_EQ(f.repaints, 1);
    EXPECT_FALSE(f.picture->IsWide());

    ASSERT_EQ(f.Decode(Frame(7, 8, CLIP_FRAME_REFERENCE), 20), 1); // 720 x 480, kind 2
    EXPECT_EQ(f.repaints, 1);
    EXPECT_TRUE(f.picture->IsWide());
    EXPECT_EQ(f.picture->GetPictureHeader().biWidth, 720);
    // The screen still shows the earlier picture, with its own geometry.
    EXPECT_EQ(f.picture->GetDisplayHeader().biWidth, 352);
    const QImage shown = f.picture->GetDisplayImage();
    EXPECT_EQ(shown.width(), 352);
    EXPECT_EQ(shown.constScanLine(0)[0], 10);

    // Decoded without showing: nothing on screen, the wide flag untouched.
    ASSERT_EQ(f.Decode(Frame(5, 1), 30, nullptr, nullptr, false), 1);
    EXPECT_EQ(f.repaints, 1);
    EXPECT_TRUE(f.picture->IsWide());
}

TEST(ViewPicture, HeaderChangesOnlyWhenAPictureCameOut)
{
    Fixture f;
    EXPECT_FALSE(f.picture->IsPicturePresent());
    f.result = [](int id) { return id == 2 ? 0 : 1; };
    ASSERT_EQ(f.Decode(Frame(5, 8), 1), 1); // 704 x 480
    const win::BITMAPINFOHEADER before = f.picture->GetPictureHeader();

    // A 352 x 288 frame of another stream that gives no picture: the header
    // and the shown picture keep the 704-wide geometry, so the screen is not
    // read with the wrong line length.
    EXPECT_EQ(f.Decode(Frame(6, 1), 2), 0);
    const win::BITMAPINFOHEADER after = f.picture->GetPictureHeader();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_EQ(f.picture->GetDisplayHeader().biWidth, 704);
    EXPECT_EQ(f.picture->GetDisplayImage().size(), QSize(704, 480));
    EXPECT_TRUE(f.picture->IsWide());
    EXPECT_EQ(f.repaints, 1);
}

TEST(ViewPicture, SoundAndUnknownCodecsReachNoDecoder)
{
    Fixture f;
    tagSAVEPARAM sound = Frame(CLIP_AUDIO_PCM, 1);
    sound.byAudio = CLIP_RECORD_AUDIO;
    EXPECT_EQ(f.Decode(sound, 1), 0);
    for (int codec : {0, 1, 4, 9, 255}) {
        EXPECT_EQ(f.Decode(Frame(codec, 1), 1), -1) << codec;
    }
    EXPECT_TRUE(f.log->Calls().empty());
    EXPECT_EQ(f.picture->GetLastCodec(), -1);
    EXPECT_FALSE(f.picture->IsPicturePresent());
}

TEST(ViewPicture, TextIsDrawnOnlyWhenEnabledOnShownFrames)
{
    Fixture f;
    const std::string text = "POS 000123  TOTAL 4.50";
    const tagTEXT_HEADER on = TextHead(text);
    f.Decode(Frame(5, 1), 1, &on, text.data());
    ASSERT_EQ(f.overlay->size(), 1u);
    const CFakeWexmor::Call& call = f.overlay->front();
    EXPECT_EQ(call.x, 12);
    EXPECT_EQ(call.y, 30);
    EXPECT_EQ(call.color, win::RGB(255, 255, 0));
    EXPECT_EQ(call.font.lfHeight, -20);
    EXPECT_EQ(call.font.lfWeight, win::FW_BOLD);
    EXPECT_EQ(call.width, 352);
    EXPECT_EQ(call.height, 288); // bottom-up picture
    EXPECT_EQ(call.text, text);

    // Top-down pictures get a negative height.
    f.Decode(Frame(6, 1), 2, &on, text.data());
    ASSERT_EQ(f.overlay->size(), 2u);
    EXPECT_EQ(f.overlay->back().height, -288);

    const tagTEXT_HEADER off = TextHead(text, 0);
    tagTEXT_HEADER badMagic = on;
    badMagic.wMagic = 0x0303;
    const tagTEXT_HEADER two = TextHead(text, 2);
    f.Decode(Frame(5, 1), 3, &off, text.data());
    f.Decode(Frame(5, 1), 4, &badMagic, text.data());
    f.Decode(Frame(5, 1), 5, &two, text.data());
    f.Decode(Frame(5, 1, CLIP_FRAME_REFERENCE), 6, &on, text.data());
    f.Decode(Frame(5, 1), 7, &on, text.data(), false);
    f.Decode(Frame(5, 1), 8, nullptr, nullptr);
    f.result = [](int) { return 0; };
    f.Decode(Frame(5, 1), 9, &on, text.data());
    EXPECT_EQ(f.overlay->size(), 2u);
}

// A decoder that reports a picture without writing one (the field decoder
// does that for motion-compensated frames) must not get the new text drawn
// over the old one: the text goes on the shown copy.
TEST(ViewPicture, OverlaysNeverStackOnAStalePicture)
{
    Fixture f(false);
    const std::string first = "FIRST TEXT";
    const std::string second = "OTHER WORDS";
    tagTEXT_HEADER head1 = TextHead(first);
    tagTEXT_HEADER head2 = TextHead(second);
    ASSERT_EQ(f.Decode(Frame(5, 1), 50, &head1, first.data()), 1);
    // The decode buffer itself never carries text.
    const BYTE* decoded = f.picture->GetDecodeBuffer();
    for (int i = 0; i < 352 * 288 * 3; ++i)
        ASSERT_EQ(decoded[i], 50) << i;

    // The next frame claims a picture but leaves the buffer as it was.
    tagSAVEPARAM stale = Frame(5, 1, CLIP_FRAME_PREDICTED);
    f.result = [](int) { return 1; };
    BYTE payload[4] = {50, 0, 0, 0};
    ASSERT_EQ(f.picture->DecodeFrame(stale, payload, &head2, second.data(), true), 1);
    const QImage shown = f.picture->GetDisplayImage();

    // What the screen must show: the plain picture with the second text only.
    std::vector<BYTE> expected(352 * 288 * 3, 50);
    CWexmor overlay;
    overlay.SetPosition(head2.wX, head2.wY);
    overlay.SetFont(&head2.lfFont);
    overlay.SetColor(head2.crColor);
    overlay.InsertText(0, expected.data(), 0, 352, 288, second.data(), static_cast<int>(second.size()), nullptr,
                       nullptr, 1);
    int differing = 0;
    for (int y = 0; y < 288; ++y)
        differing += std::memcmp(shown.constScanLine(y), &expected[static_cast<std::size_t>(287 - y) * 352 * 3],
                                 352 * 3) != 0;
    EXPECT_EQ(differing, 0);
}

TEST(ViewPicture, FrameTimeAndCaptionTexts)
{
    EXPECT_EQ(CViewPicture::FormatFrameTime({2024, 5, 0, 7, 9, 3, 4, 5}), "2024-05-07 09:03:04  005");
    Fixture f;
    EXPECT_EQ(f.picture->GetCaption(), "");
    f.picture->SetCaption(0, {2023, 12, 0, 31, 23, 59, 59, 999});
    EXPECT_EQ(f.picture->GetCaption(), "CAM =1  2023-12-31 23:59:59  999");
    f.picture->SetCaption(31, {2024, 1, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(f.picture->GetCaption(), "CAM =32  2024-01-01 00:00:00  000");
}

TEST(ViewPicture, PaintStretchesThePictureAndWritesTheShadowedCaption)
{
    Fixture f;
    QImage screen(632, 480, QImage::Format_RGB32);
    screen.fill(Qt::blue);
    {
        QPainter painter(&screen);
        f.picture->Draw(painter, screen.rect()); // nothing before the first picture
    }
    EXPECT_EQ(screen.pixel(300, 300), QColor(Qt::blue).rgb());

    f.Decode(Frame(5, 1), 0x80);
    f.picture->SetCaption(2, {2024, 5, 0, 17, 10, 0, 0, 0});
    {
        QPainter painter(&screen);
        f.picture->Draw(painter, screen.rect());
    }
    // The picture covers the whole client area.
    EXPECT_EQ(screen.pixel(631, 479), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(screen.pixel(300, 300), qRgb(0x80, 0x80, 0x80));
    // White caption text with black shadow pixels beside it, at the top left.
    int white = 0, black = 0;
    for (int y = 9; y < 40; ++y)
        for (int x = 9; x < 300; ++x) {
            const QRgb p = screen.pixel(x, y);
            white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            black += qRed(p) < 50 && qGreen(p) < 50 && qBlue(p) < 50;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 10);
    for (int x = 0; x < 632; ++x)
        ASSERT_EQ(screen.pixel(x, 5), qRgb(0x80, 0x80, 0x80)) << x; // nothing above the caption
}
