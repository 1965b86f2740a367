// The rest of the panel's widget kit: the skin strip, backgrounds, masked
// bitmaps and the slider, with real pictures and real mouse input.

#include "LumbrikTestSupport.h"
#include "PanelBackground.h"
#include "PanelImageStrip.h"
#include "PanelMaskedBitmap.h"
#include "PanelSlider.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

using namespace lumbriktest;

namespace {

std::string SaveBmp(const std::string& name, const QImage& image)
{
    const std::string path = testsupport::Root() + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
}

// 40 x 10: ten columns of four pixels, each its own grey.
QImage Stripes()
{
    QImage image(40, 10, QImage::Format_RGB32);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            image.setPixel(x, y, qRgb(x / 4 * 20, x / 4 * 20, y));
    return image;
}

} // namespace

TEST(PanelImageStrip, CutsPiecesAndKeepsTheirNumbers)
{
    CPanelImageStrip strip;
    ASSERT_TRUE(strip.LoadSkin(SaveBmp("s.bmp", Stripes())));
    EXPECT_TRUE(strip.CutPiece(4, 0, 12, 10));
    // Empty, reversed and outside rectangles give empty pieces in their place.
    EXPECT_FALSE(strip.CutPiece(5, 5, 5, 9));
    EXPECT_FALSE(strip.CutPiece(12, 0, 4, 10));
    EXPECT_FALSE(strip.CutPiece(-1, 0, 4, 10));
    EXPECT_FALSE(strip.CutPiece(36, 0, 41, 10));
    EXPECT_TRUE(strip.CutPiece(36, 0, 40, 10));
    ASSERT_EQ(strip.GetCount(), 6);
    EXPECT_EQ(strip.GetPiece(0).size(), QSize(8, 10));
    EXPECT_EQ(strip.GetPiece(0).pixel(0, 3), qRgb(20, 20, 3));
    EXPECT_EQ(strip.GetPiece(0).pixel(7, 3), qRgb(40, 40, 3));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(strip.GetPiece(i).isNull()) << i;
    EXPECT_EQ(strip.GetPiece(5).pixel(3, 9), qRgb(180, 180, 9));
    EXPECT_TRUE(strip.GetPiece(6).isNull());
    EXPECT_TRUE(strip.GetPiece(-1).isNull());
}

TEST(PanelImageStrip, RefusesMoreThanAHundredPieces)
{
    CPanelImageStrip strip;
    ASSERT_TRUE(strip.LoadSkin(SaveBmp("s.bmp", Stripes())));
    for (int i = 0; i < CPanelImageStrip::MAX_PIECES; ++i)
        ASSERT_TRUE(strip.CutPiece(0, 0, 4, 4)) << i;
    EXPECT_FALSE(strip.CutPiece(0, 0, 4, 4));
    EXPECT_EQ(strip.GetCount(), 100);
}

TEST(PanelImageStrip, OnlyABmpIsASkin)
{
    CPanelImageStrip strip;
    EXPECT_FALSE(strip.LoadSkin(testsupport::Root() + "/missing.bmp"));
    // A PNG under the BMP's name is not taken.
    const std::string png = testsupport::Root() + "/lumbrik.bmp";
    ASSERT_TRUE(Stripes().save(QString::fromStdString(png), "PNG"));
    EXPECT_FALSE(strip.LoadSkin(png));
    testsupport::WriteFile("junk.bmp", "BM not really a bitmap");
    EXPECT_FALSE(strip.LoadSkin(testsupport::Root() + "/junk.bmp"));
    EXPECT_FALSE(strip.IsLoaded());
    EXPECT_FALSE(strip.CutPiece(0, 0, 1, 1));
}

TEST(PanelBackground, DrawsItsRectangleAndStretches)
{
    CPanelBackground back;
    back.SetPiece(Stripes(), 10, 0, 18, 10);  // draws 8 x 10 from the top left
    QImage target(30, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        back.Draw(p, 2, 0);
    }
    EXPECT_EQ(target.pixel(1, 5), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2, 5), qRgb(0, 0, 5));
    EXPECT_EQ(target.pixel(9, 5), qRgb(20, 20, 5));
    EXPECT_EQ(target.pixel(10, 5), qRgb(255, 255, 255));

    // Stretched over 16 columns: each source column twice, no smoothing.
    target.fill(Qt::white);
    {
        QPainter p(&target);
        back.StretchDraw(p, 10, 0, 26, 10);
    }
    EXPECT_EQ(target.pixel(10, 2), qRgb(0, 0, 2));
    EXPECT_EQ(target.pixel(17, 2), qRgb(0, 0, 2));
    EXPECT_EQ(target.pixel(18, 2), qRgb(20, 20, 2));
    EXPECT_EQ(target.pixel(25, 2), qRgb(20, 20, 2));
    EXPECT_EQ(target.pixel(26, 2), qRgb(255, 255, 255));
    // Nothing over an empty rectangle.
    QImage before = target;
    {
        QPainter p(&target);
        back.StretchDraw(p, 20, 0, 20, 10);
    }
    EXPECT_EQ(target, before);
}

TEST(PanelMaskedBitmap, KeyColourLetsTheChannelShowThroughAboveTheBottomRow)
{
    // A 6 x 5 thumb: magenta key around a 4 x 3 white knob.
    QImage thumb(6, 5, QImage::Format_RGB32);
    thumb.fill(qRgb(255, 0, 255));
    for (int x = 1; x < 5; ++x)
        for (int y = 1; y < 4; ++y)
            thumb.setPixel(x, y, qRgb(255, 255, 255));
    thumb.setPixel(3, 4, qRgb(0, 0, 0)); // a dark pixel on the bottom row
    CPanelMaskedBitmap masked;
    masked.SetBitmap(thumb);
    const QImage& mask = masked.MakeMask();
    ASSERT_EQ(mask.size(), QSize(6, 5));
    EXPECT_EQ(mask.pixelIndex(0, 0), 1);
    EXPECT_EQ(mask.pixelIndex(2, 2), 0);
    EXPECT_EQ(mask.pixelIndex(3, 4), 0);

    QImage channel(20, 9, QImage::Format_RGB32);
    channel.fill(qRgb(10, 60, 90));
    {
        QPainter p(&channel);
        masked.DrawTransparent(p, 5, 2);
    }
    EXPECT_EQ(channel.pixel(5, 2), qRgb(10, 60, 90));   // key: the channel shows
    EXPECT_EQ(channel.pixel(7, 4), qRgb(255, 255, 255)); // knob
    EXPECT_EQ(channel.pixel(8, 5), qRgb(255, 255, 255)); // the knob's last row
    // The thumb's bottom row is outside the area drawn: the channel shows.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(channel.pixel(x, 6), qRgb(10, 60, 90)) << x;
    // Nothing beside or below the bitmap is touched.
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(channel.pixel(4, y), qRgb(10, 60, 90)) << y;
        EXPECT_EQ(channel.pixel(11, y), qRgb(10, 60, 90)) << y;
        EXPECT_EQ(channel.pixel(12, y), qRgb(10, 60, 90)) << y;
    }
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(channel.pixel(x, 7), qRgb(10, 60, 90)) << x;

    QImage opaque(20, 9, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    {
        QPainter p(&opaque);
        masked.DrawOpaque(p, 0, 0);
    }
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 0, 255));
}

TEST(PanelSlider, ThumbPlacement)
{
    EXPECT_EQ(CPanelSlider::ThumbX(0, 0, 100, 115), 5);
    EXPECT_EQ(CPanelSlider::ThumbX(100, 0, 100, 115), 98);
    EXPECT_EQ(CPanelSlider::ThumbX(50, 0, 100, 115), 51);
    for (int width : {64, 86, 115})
        for (int position = 0; position <= 100; ++position) {
            const int x = CPanelSlider::ThumbX(position, 0, 100, width);
            // The inverse finds a position whose thumb sits at the same place.
            EXPECT_EQ(CPanelSlider::ThumbX(CPanelSlider::PositionAt(x, 0, 100, width), 0, 100, width), x)
                << width << " " << position;
        }
    EXPECT_EQ(CPanelSlider::PositionAt(-50, 0, 100, 64), 0);
    EXPECT_EQ(CPanelSlider::PositionAt(500, 0, 100, 64), 100);
}

namespace {

class CScrollOwner : public IPanelOwner {
public:
    win::LRESULT OnPanelButtonMessage(win::UINT, CPanelButton*) override { return 0; }
    void OnPanelHScroll(CPanelSlider*, int code, int position) override { scrolls.emplace_back(code, position); }
    std::vector<std::pair<int, int>> scrolls;
};

struct SliderWindow {
    QWidget window;
    CScrollOwner owner;
    CPanelSlider* slider = new CPanelSlider(&window);
    QImage channel = QImage(115, 20, QImage::Format_RGB32);
    QImage thumb = QImage(10, 20, QImage::Format_RGB32);

    SliderWindow()
    {
        window.resize(200, 60);
        slider->setGeometry(40, 20, 115, 20);
        slider->SetOwner(&owner);
        channel.fill(qRgb(0, 0, 128));
        thumb.fill(qRgb(255, 0, 255));
        for (int x = 1; x < 9; ++x)
            for (int y = 0; y < 20; ++y)
                thumb.setPixel(x, y, qRgb(230, 230, 230));
        slider->SetRangeAndReset(0, 100, true);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint ThumbCentre() const
    {
        return QPoint(40 + CPanelSlider::ThumbX(slider->GetPos(), 0, 100, 115) + 5, 30);
    }
};

} // namespace

TEST(PanelSlider, WithoutBitmapsItDrawsNothingAndIgnoresTheMouse)
{
    SliderWindow w;
    Click(&w.window, QPoint(140, 30));
    Wheel(&w.window, QPoint(140, 30), 1);
    EXPECT_TRUE(w.owner.scrolls.empty());
    EXPECT_EQ(w.slider->GetPos(), 0);
    EXPECT_EQ(w.window.grab().toImage().pixel(60, 30), w.window.grab().toImage().pixel(5, 5));
}

TEST(PanelSlider, DragPageWheelAndNoKeys)
{
    SliderWindow w;
    w.slider->SetPieces(w.channel, w.thumb, true);
    w.slider->SetThumbPos(100);
    EXPECT_TRUE(w.owner.scrolls.empty());  // a program's move reports nothing
    QImage shown = w.window.grab().toImage();
    // The thumb at x = 98: its key columns show the channel, its knob is light.
    EXPECT_EQ(shown.pixel(40 + 98, 30) & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(shown.pixel(40 + 99, 30) & 0xFFFFFF, 0xE6E6E6u);
    EXPECT_EQ(shown.pixel(40 + 50, 30) & 0xFFFFFF, 0x000080u);

    // Drag the thumb to the left end.
    const QPoint from = w.ThumbCentre();
    Press(&w.window, from);
    MoveTo(&w.window, from - QPoint(200, 0));
    Release(&w.window, from - QPoint(200, 0));
    EXPECT_EQ(w.slider->GetPos(), 0);
    ASSERT_GE(w.owner.scrolls.size(), 3u);
    EXPECT_EQ(w.owner.scrolls.front(), std::make_pair(TB_THUMBTRACK, 0));
    EXPECT_EQ(w.owner.scrolls[w.owner.scrolls.size() - 2], std::make_pair(TB_THUMBPOSITION, 0));
    EXPECT_EQ(w.owner.scrolls.back(), std::make_pair(TB_ENDTRACK, 0));

    // A press on the channel right of the thumb pages towards it.
    w.owner.scrolls.clear();
    Click(&w.window, QPoint(140, 30));
    EXPECT_EQ(w.slider->GetPos(), 20);
    EXPECT_EQ(w.owner.scrolls,
              (std::vector<std::pair<int, int>>{{TB_PAGEDOWN, 20}, {TB_ENDTRACK, 20}}));

    // The wheel moves by lines: away from the user towards the start.
    w.owner.scrolls.clear();
    Wheel(&w.window, QPoint(100, 30), -1);
    EXPECT_EQ(w.slider->GetPos(), 21);
    Wheel(&w.window, QPoint(100, 30), 2);
    EXPECT_EQ(w.slider->GetPos(), 19);
    EXPECT_EQ(w.owner.scrolls.front(), std::make_pair(TB_LINEDOWN, 21));

    // Keys never move it.
    w.owner.scrolls.clear();
    w.slider->setFocus();
    QTest::keyClick(w.slider, Qt::Key_Right);
    QTest::keyClick(w.slider, Qt::Key_End);
    EXPECT_EQ(w.slider->GetPos(), 19);
    EXPECT_TRUE(w.owner.scrolls.empty());
}
