/*
 * Tests how CPaneRenderer turns a pane's state into pixels. Update or UpdateExchange picks a face
 * (picture, video loss or logo), draws it with caption, selection frame and switching icon, and
 * keeps the result; Blit then copies it to a painter, and Snapshot hands out the picture with its
 * caption. The tests blit into an image and compare single pixels, so the sampled points are
 * chosen away from anything else drawn there. State carries over between updates, and several
 * checks depend on the order of the calls.
 */
#include "pane/PaneRenderer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

win::SYSTEMTIME At(int s)
{
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 2;
    t.wHour = 3;
    t.wMinute = 4;
    t.wSecond = static_cast<win::WORD>(s);
    return t;
}

// A BGR picture whose first stored row is red and the rest green.
std::vector<win::BYTE> FirstRowRed(int w, int h)
{
    std::vector<win::BYTE> p(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding, and each pixel is stored blue, green, red, so px[2]
            // is the red part.
            win::BYTE* px = &p[static_cast<std::size_t>((y * w + x) * 3)];
            px[0] = 0;
            px[1] = y == 0 ? 0 : 255;
            px[2] = y == 0 ? 255 : 0;
        }
    return p;
}

QImage Shown(CPaneRenderer& r, QSize size)
{
    QImage out(size, QImage::Format_RGB888);
    // Magenta is not a colour the tests expect, so a pixel Blit leaves unpainted makes its check
    // fail.
    out.fill(Qt::magenta);
    QPainter p(&out);
    r.Blit(p, size);
    return out;
}

} // namespace

// Kept outside the unnamed namespace because RecordingTest.cpp declares and calls it too. A
// picture that cannot be saved does not fail a test.
void SaveLiveScreenshot(const QImage& image, const char* name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/tulvar-") + QString::fromLatin1(name) + QStringLiteral(".png"));
}

TEST(RendererTest, CaptionsByBitsFaceAndName)
{
    const win::SYSTEMTIME t = At(5);
    struct Case {
        int bits, face;
        const char* name;
        bool time;
        const char* caption;
        const char* extra1;
        const char* extra2;
    };
    // Bit 1 adds the position plus one, 8 the site name, 2 the camera plus one in brackets, 4 the
    // camera name and 16 the time, written in the order number, site, camera, name, time. The logo
    // face keeps just the number, and video loss drops the time. A name with text before its ';'
    // goes to the two extra lines instead of the caption; ";Rear" has none and stays whole.
    const Case cases[] = {
        {1, FACE_LOGO, "Door", true, "3 ", "", ""},
        {31, FACE_LOGO, "Door", true, "3 ", "", ""},
        {1 | 8, FACE_PICTURE, "Door", false, "3 Lobby ", "", ""},
        {2, FACE_VIDEOLOSS, "Door", true, "[8] ", "", ""},
        {4, FACE_PICTURE, "Door", false, "Door  ", "", ""},
        {4, FACE_PICTURE, "Door;Rear", false, "", "Door", "Rear "},
        {4, FACE_PICTURE, ";Rear", false, ";Rear  ", "", ""},
        {16, FACE_PICTURE, "Door", true, "2024-01-02 03:04:05 ", "", ""},
        {16, FACE_VIDEOLOSS, "Door", true, "", "", ""},
        {16, FACE_PICTURE, "Door", false, "", "", ""},
        {31, FACE_PICTURE, "Door", true, "3 Lobby [8] Door  2024-01-02 03:04:05 ", "", ""},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case, because BuildCaption leaves the extra lines alone when the
        // name is not split.
        std::string e1, e2;
        EXPECT_EQ(CPaneRenderer::BuildCaption(c.bits, c.face, 2, "Lobby", 7, c.name, c.time ? &t : nullptr, e1, e2),
                  c.caption)
            << c.bits << "/" << c.face << "/" << c.name;
        EXPECT_EQ(e1, c.extra1);
        EXPECT_EQ(e2, c.extra2);
    }
    // Extra lines stay until another name with ';' comes, bit 4 off or not.
    std::string e1 = "Old", e2 = "Lines";
    CPaneRenderer::BuildCaption(1, FACE_PICTURE, 0, "", 0, "Plain", nullptr, e1, e2);
    EXPECT_EQ(e1, "Old");
    CPaneRenderer::BuildCaption(4, FACE_PICTURE, 0, "", 0, "Plain", nullptr, e1, e2);
    EXPECT_EQ(e2, "Lines");
}

TEST(RendererTest, FacesOrientationSelectionAndCrop)
{
    CPaneRenderer r;
    // Without caption bits no text can cover the sampled pixels.
    r.SetCaptionBits(0);
    const QSize size(176, 144);

    // Top-down (negative height): the first stored row is the top.
    auto pic = FirstRowRed(88, 72);
    // The picture is half the pane's size in both directions, so its one red row is stretched over
    // the top rows of the pane.
    r.Update(size, false, false, 0, 1, 0, "S", nullptr, "", 0, pic.data(), 88, -72);
    QImage shown = Shown(r, size);
    EXPECT_EQ(shown.pixelColor(80, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(80, 143), QColor(0, 255, 0));
    EXPECT_EQ(r.Face(), FACE_PICTURE);

    // Bottom-up (positive height): the first stored row is the bottom.
    r.Update(size, false, false, 0, 1, 0, "S", nullptr, "", 0, pic.data(), 88, 72);
    shown = Shown(r, size);
    EXPECT_EQ(shown.pixelColor(80, 143), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(80, 0), QColor(0, 255, 0));

    // Video loss: blue, and the selection frame is yellow at the border.
    r.Update(size, true, false, 0, 2, 0, "S", nullptr, "", 0, nullptr, 0, 0);
    shown = Shown(r, size);
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(0, 70), QColor(255, 255, 0));
    EXPECT_EQ(shown.pixelColor(175, 70), QColor(255, 255, 0));
    EXPECT_EQ(r.Face(), FACE_VIDEOLOSS);
    SaveLiveScreenshot(shown, "face-videoloss");

    // Kind 1 without a picture is video loss; kind 0 the logo (black here).
    r.Update(size, false, false, 0, 1, 0, "S", nullptr, "", 0, nullptr, 0, 0);
    EXPECT_EQ(r.Face(), FACE_VIDEOLOSS);
    r.Update(size, false, false, 0, 0, 0, "S", nullptr, "", 0, nullptr, 0, 0);
    shown = Shown(r, size);
    EXPECT_EQ(r.Face(), FACE_LOGO);
    EXPECT_EQ(shown.pixelColor(100, 100), QColor(0, 0, 0));

    // A pane larger than the back buffer shows its top-left 1024 x 768.
    const QSize big(1100, 800);
    r.Update(big, false, false, 0, 2, 0, "S", nullptr, "", 0, nullptr, 0, 0);
    shown = Shown(r, big);
    // The three points lie inside the buffer, right of its 1024 columns and below its 768 rows.
    // The part beyond the buffer comes out black, not magenta, so Blit paints it as well.
    EXPECT_EQ(shown.pixelColor(1000, 700), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(1050, 700), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(1000, 780), QColor(0, 0, 0));

    // An oversized picture is not taken: the face stays.
    std::vector<win::BYTE> huge(static_cast<std::size_t>(800 * 600 * 3));
    // With a picture it could hold, kind 1 would give FACE_PICTURE. The refused one leaves the
    // video loss face of the update before.
    r.Update(size, false, false, 0, 1, 0, "S", nullptr, "", 0, huge.data(), 800, 600);
    EXPECT_EQ(r.Face(), FACE_VIDEOLOSS);
}

TEST(RendererTest, CaptionIsOutlinedAndRedWhileRecordingWithSwitchingIcons)
{
    CPaneRenderer r;
    r.SetCaptionBits(31);
    const QSize size(352, 288);
    auto pic = FirstRowRed(352, 288);
    // A flat grey replaces the red first row, so the red pixels counted below can only come from
    // the caption.
    std::fill(pic.begin(), pic.end(), 0x60);
    const win::SYSTEMTIME t = At(9);
    r.Update(size, false, true, 1, 1, 4, "Lobby", &t, "Door;Rear gate", 3, pic.data(), 352, -288);
    QImage shown = Shown(r, size);
    int red = 0, black = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c == QColor(255, 0, 0);
            black += c == QColor(0, 0, 0);
        }
    EXPECT_GT(red, 20) << "the caption of a recording pane is red";
    EXPECT_GT(black, 20) << "outlined in black";
    EXPECT_EQ(shown.pixelColor(1, 288 - 14), QColor(32, 32, 32)) << "switching icon 147 at (1, h - 14)";
    SaveLiveScreenshot(shown, "pane-recording-switching");

    r.Update(size, false, false, 2, 1, 4, "Lobby", &t, "Door", 3, pic.data(), 352, -288);
    shown = Shown(r, size);
    // The icon's corner is at (1, 274), so this looks 3 pixels right and 5 down inside it.
    EXPECT_EQ(shown.pixelColor(4, 288 - 14 + 5), QColor(255, 255, 255)) << "icon 148: pause bars";
    SaveLiveScreenshot(shown, "pane-caption-paused");
    const tagPANESNAPSHOT snap = r.Snapshot();
    EXPECT_EQ(snap.nWidth, 352);
    EXPECT_EQ(snap.nHeight, -288);
    // Position 4 and camera 3 are shown plus one, as 5 and [4]. The snapshot follows the latest
    // update, with the unsplit name, and the height keeps its sign.
    EXPECT_EQ(snap.strCaption, "5 Lobby [4] Door  2024-01-02 03:04:09 ");
}

// A picture taken by exchange is shown and kept for snapshots like a copied
// one; the buffer handed back is the renderer's previous one, so writing into
// it (as the frame ring does next) changes nothing shown.
TEST(RendererTest, ExchangedPictureIsShownAndTheBufferGivenBackIsFree)
{
    CPaneRenderer r;
    r.SetCaptionBits(0);
    const QSize size(176, 144);
    const auto copied = FirstRowRed(88, 72);
    r.Update(size, false, false, 0, 1, 0, "S", nullptr, "", 0, copied.data(), 88, -72);

    // The renderer keeps the buffer it is given, so it must have the full size for a pane picture,
    // not just the 88 * 72 * 3 = 19008 bytes filled here.
    auto buffer = std::make_unique<win::BYTE[]>(PANE_PICTURE_BYTES);
    const auto pic = FirstRowRed(88, 72);
    std::copy(pic.begin(), pic.end(), buffer.get());
    const win::BYTE* given = buffer.get();
    // The height is now positive where the copied picture had -72, so red at the bottom proves
    // that the exchanged picture is the one shown.
    r.UpdateExchange(size, false, false, 0, 0, "S", nullptr, "", 1, buffer, 88, 72);
    ASSERT_TRUE(buffer);
    EXPECT_NE(buffer.get(), given);
    std::fill(buffer.get(), buffer.get() + PANE_PICTURE_BYTES, 0xFF);

    const QImage shown = Shown(r, size);
    EXPECT_EQ(shown.pixelColor(80, 143), QColor(255, 0, 0)) << "bottom-up: the first stored row at the bottom";
    EXPECT_EQ(shown.pixelColor(80, 0), QColor(0, 255, 0));
    const tagPANESNAPSHOT snap = r.Snapshot();
    EXPECT_EQ(snap.nHeight, 72);
    EXPECT_EQ(snap.nCamera, 1);
    // The snapshot holds only the bytes of the picture, not the whole buffer.
    ASSERT_EQ(snap.picture.size(), pic.size());
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), snap.picture.begin()));

    // A picture the pane cannot hold is not taken.
    const win::BYTE* kept = buffer.get();
    // One column more than 720 is refused: the caller keeps its buffer, and the picture shown
    // before stays.
    r.UpdateExchange(size, false, false, 0, 0, "S", nullptr, "", 1, buffer, 721, 576);
    EXPECT_EQ(buffer.get(), kept);
    EXPECT_EQ(r.Snapshot().nWidth, 88);
}

TEST(RendererTest, LogoFaceStretchesTheLogo)
{
    QImage logo(64, 32, QImage::Format_RGB888);
    logo.fill(QColor(0, 128, 64));
    const QString path = QDir::tempPath() + QStringLiteral("/tulvar-test-logo.bmp");
    ASSERT_TRUE(logo.save(path, "BMP"));
    CPaneRenderer r;
    ASSERT_TRUE(r.LoadLogo(path.toLocal8Bit().constData()));
    // A failed load does not discard the logo loaded before, which the update below still draws.
    EXPECT_FALSE(r.LoadLogo("/no/such/logo.bmp"));
    const QSize size(352, 288);
    r.Update(size, false, false, 1, 0, 6, "S", nullptr, "", 0, nullptr, 0, 0);
    const QImage shown = Shown(r, size);
    // This point lies outside the 64 x 32 logo at its own size, so its colour shows the
    // stretching.
    EXPECT_EQ(shown.pixelColor(300, 250), QColor(0, 128, 64)) << "stretched over the pane";
    EXPECT_NE(shown.pixelColor(1, 288 - 14), QColor(32, 32, 32)) << "no switching icon on the logo face";
    SaveLiveScreenshot(shown, "face-logo");
    QFile::remove(path);
}
