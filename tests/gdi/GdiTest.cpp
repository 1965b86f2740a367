/*
 * Checks the drawing helpers that carry Win32 conventions over to Qt: masks, rectangles, colours,
 * fonts, text and edges. Masks are drawn as rows of characters and turned into images, and most
 * drawing tests paint on a small image and then read its pixels back. Much of it turns on the
 * Win32 rule that right and bottom edges lie outside a rectangle. The painter has to be finished
 * before the pixels are read, so it is ended by hand or by leaving its scope. Extreme, empty and
 * null input is tested along with the ordinary cases.
 */
#include "Gdi.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <climits>
#include <cstring>

namespace {

// Turns rows of text into a mask: '#' becomes black, which counts as face, and other characters
// become white. The first row sets the width, so there must be at least one row and the others
// must be as long.
QImage MaskFromRows(const std::vector<const char*>& rows)
{
    QImage image(static_cast<int>(std::strlen(rows[0])), static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[static_cast<std::size_t>(y)][x] == '#' ? 0xFF000000u : 0xFFFFFFFFu);
    return image;
}

bool Same(const win::RECT& a, const win::RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(Gdi, MaskRunsAreMaximalOnePixelRowsWithExclusiveRight)
{
    const QImage mask = MaskFromRows({"#.##", "....", "####"});
    const std::vector<win::RECT> runs = gdi::MaskRuns(mask);
    // The first row "#.##" gives a run over x 0 and one over x 2 and 3, whose right edge is 4. The
    // empty second row gives none.
    const std::vector<win::RECT> expected = {{0, 0, 1, 1}, {2, 0, 4, 1}, {0, 2, 4, 3}};
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(Same(runs[i], expected[i])) << i;

    const QRegion region = gdi::RegionFromMask(mask);
    EXPECT_TRUE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(1, 0)));
    EXPECT_FALSE(region.contains(QPoint(2, 1)));
    EXPECT_TRUE(region.contains(QPoint(3, 2)));
}

TEST(Gdi, AnAllWhiteOrNullMaskGivesAnEmptyRegion)
{
    EXPECT_TRUE(gdi::RegionFromMask(MaskFromRows({"...", "..."})).isEmpty());
    EXPECT_TRUE(gdi::RegionFromMask(QImage()).isEmpty());
}

TEST(Gdi, NonWhiteColoursCountAsFaceInMasks)
{
    QImage mask(3, 1, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(255, 255, 255));
    // One step away from white is already face. The grey pixel beside it joins the same run
    // although its colour differs.
    mask.setPixel(1, 0, qRgb(254, 255, 255));
    mask.setPixel(2, 0, qRgb(128, 128, 128));
    const auto runs = gdi::MaskRuns(mask);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(Same(runs[0], {1, 0, 3, 1}));
}

TEST(Gdi, ApplyMaskHidesWhiteMaskPixelsAndScalesAMaskOfAnotherSize)
{
    QImage face(4, 2, QImage::Format_RGB32);
    face.fill(qRgb(10, 20, 30));
    const QImage same = gdi::ApplyMask(face, MaskFromRows({"#..#", "####"}));
    EXPECT_EQ(qAlpha(same.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(same.pixel(1, 0)), 0);
    EXPECT_EQ(same.pixel(3, 1) & 0xFFFFFF, 0x0A141Eu);
    // The mask is half as wide as the face, so its column 0 covers x 0 and 1 and its column 1
    // covers x 2 and 3. The white dot at the top right hides both of the latter.
    const QImage scaled = gdi::ApplyMask(face, MaskFromRows({"#.", "##"}));
    EXPECT_EQ(qAlpha(scaled.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(scaled.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(scaled.pixel(3, 0)), 0);
}

TEST(Gdi, RectsKeepExclusiveEdgesAcrossTheQtBoundary)
{
    const win::RECT r{10, 20, 30, 60};
    // QRect's own right() is one less than left plus width, so copying Win32 edges straight across
    // would make it a pixel too large. The width has to be 30 - 10 = 20.
    const QRect q = gdi::ToQRect(r);
    EXPECT_EQ(q.width(), 20);
    EXPECT_EQ(q.height(), 40);
    EXPECT_TRUE(Same(gdi::FromQRect(q), r));
    EXPECT_TRUE(gdi::IsRectEmpty({5, 5, 5, 9}));
    EXPECT_TRUE(gdi::PtInRect(r, 10, 20));
    EXPECT_FALSE(gdi::PtInRect(r, 30, 20));
}

// What a damaged file may give must not overflow on its way to Qt.
TEST(Gdi, ExtremeRectanglesAndFontHeightsStayWithinRange)
{
    // The plain width, INT_MAX - INT_MIN, does not fit in an int. Limiting the edges first, here
    // to -16777216 on the left, keeps the size positive.
    const QRect huge = gdi::ToQRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_GT(huge.width(), 0);
    EXPECT_GT(huge.height(), 0);
    EXPECT_EQ(huge.left(), -(1 << 24));
    // A rectangle whose edges are swapped must stay empty; a subtraction that wrapped round could
    // make it look wide.
    const QRect backwards = gdi::ToQRect({INT_MAX, 0, INT_MIN, 10});
    EXPECT_LE(backwards.width(), 0);
    // INT_MIN has no positive counterpart in an int, so simply negating it is not enough. The
    // pixel size must end between 1 and 4096.
    for (int height : {INT_MIN, -100000, INT_MAX}) {
        win::LOGFONTA lf{};
        std::strcpy(lf.lfFaceName, "Arial");
        lf.lfHeight = height;
        const QFont font = gdi::FontFromLogFont(lf);
        EXPECT_GE(font.pixelSize(), 1) << height;
        EXPECT_LE(font.pixelSize(), 4096) << height;
    }
}

TEST(Gdi, CopyPartRefusesPartsOutsideThePicture)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_EQ(gdi::CopyPart(picture, {2, 2, 6, 5}).size(), QSize(4, 3));
    // A part that sticks out gives a null image; it is not trimmed to the two pixels that overlap.
    EXPECT_TRUE(gdi::CopyPart(picture, {8, 8, 12, 12}).isNull());
    EXPECT_TRUE(gdi::CopyPart(picture, {3, 3, 3, 6}).isNull());
    EXPECT_TRUE(gdi::CopyPart(QImage(), {0, 0, 1, 1}).isNull());
}

TEST(Gdi, ColourRefsAreBlueGreenRed)
{
    // The lowest byte is red, so 0x00332211 has red 0x11 and blue 0x33, the reverse of the order
    // in a QRgb.
    const QColor c = gdi::ToQColor(0x00332211);
    EXPECT_EQ(c.red(), 0x11);
    EXPECT_EQ(c.green(), 0x22);
    EXPECT_EQ(c.blue(), 0x33);
    EXPECT_EQ(gdi::FromQColor(QColor(1, 2, 3)), win::RGB(1, 2, 3));
}

TEST(Gdi, LogFontHeightsMapToPixelSizes)
{
    // Negative: the character height itself; positive: the cell height, which
    // includes the leading, so the character is smaller.
    EXPECT_EQ(gdi::FontFromLogFont(gdi::MakeLogFont("Arial", 16)).pixelSize(), 16);
    // The height is set by hand afterwards because MakeLogFont takes a character height, as the
    // check above shows, and this case needs a positive cell height.
    win::LOGFONTA cell = gdi::MakeLogFont("Arial", 0);
    cell.lfHeight = 23;
    const int fromCell = gdi::FontFromLogFont(cell).pixelSize();
    EXPECT_LT(fromCell, 23);
    EXPECT_GE(fromCell, 17);
    const QFont bold = gdi::FontFromLogFont(gdi::MakeLogFont("MS Sans Serif", 11, win::FW_BOLD, true, true));
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_TRUE(bold.italic());
    EXPECT_TRUE(bold.underline());
    // The lookup ignores case. A face without a substitute comes first in its own list, so it is
    // still asked for by name.
    EXPECT_EQ(gdi::SubstituteFamilies(QStringLiteral("arial")).front(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(gdi::SubstituteFamilies(QStringLiteral("Courier New")).front(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(gdi::SubstituteFamilies(QStringLiteral("Fancy Face")).front(), QStringLiteral("Fancy Face"));
}

TEST(Gdi, DrawTextCalcRectMeasuresWithoutDrawing)
{
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("Arial", 14)));
    win::RECT one{0, 0, 200, 100};
    const int h1 = gdi::DrawText(painter, QStringLiteral("word"), &one, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
    EXPECT_GT(h1, 0);
    EXPECT_LT(one.right, 200);  // shrunk to the text
    // When wrapping, the width is a limit and stays at 60, while the height grows with the lines.
    win::RECT wrapped{0, 0, 60, 100};
    const int h2 = gdi::DrawText(painter, QStringLiteral("several words that wrap"), &wrapped,
                                 gdi::DT_CALCRECT | gdi::DT_WORDBREAK);
    EXPECT_GE(h2, 2 * h1);  // at least two lines in 60 pixels
    EXPECT_EQ(wrapped.right, 60);
    painter.end();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            ASSERT_EQ(canvas.pixel(x, y), 0xFFFFFFFFu);
}

TEST(Gdi, SingleLineVerticalCentringOnlyWithSingleLine)
{
    QImage canvas(100, 100, QImage::Format_RGB32);
    // Draws the text with the given flags and returns the first row that holds a dark pixel, or -1
    // if there is none. The canvas is cleared on each call so that earlier text is not found
    // again.
    auto inkTop = [&](win::UINT format) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setPen(Qt::black);
        painter.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("Arial", 14)));
        win::RECT r{0, 0, 100, 100};
        gdi::DrawText(painter, QStringLiteral("Hx"), &r, format);
        painter.end();
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (qRed(canvas.pixel(x, y)) < 128)
                    return y;
        return -1;
    };
    EXPECT_LT(inkTop(gdi::DT_VCENTER), 10);                     // ignored without DT_SINGLELINE
    EXPECT_GT(inkTop(gdi::DT_VCENTER | gdi::DT_SINGLELINE), 35);  // centred
}

TEST(Gdi, BorderFramesTheInsideEdgeAndLeavesPenAndInteriorAlone)
{
    QImage canvas(12, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(Qt::red);
    // The window covers x 2 to 9 and y 1 to 6. The border takes one pixel on each side, so the
    // returned inside starts at 3, 2 and measures 6 by 4.
    const QRect client = gdi::DrawBorder(painter, QRect(2, 1, 8, 6));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    painter.end();
    EXPECT_EQ(client, QRect(3, 2, 6, 4));
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inWindow = x >= 2 && x < 10 && y >= 1 && y < 7;
            const bool edge = inWindow && !client.contains(x, y);
            EXPECT_EQ(canvas.pixel(x, y), edge ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST(Gdi, DrawEdgeRaisedOuterSoftIsAOnePixelFrameLightAboveDarkBelow)
{
    QImage image(12, 10, QImage::Format_RGB32);
    // Black differs from both the light and the dark line colour, so an untouched pixel can be
    // told from either.
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        gdi::DrawEdge(p, win::RECT{2, 1, 10, 8}, gdi::BDR_RAISEDOUTER, gdi::BF_RECT | gdi::BF_SOFT);
    }
    const QColor light(255, 255, 255), dark(64, 64, 64), none(Qt::black);
    EXPECT_EQ(image.pixelColor(2, 1), light);   // top-left corner
    EXPECT_EQ(image.pixelColor(8, 1), light);   // top edge up to right - 2
    EXPECT_EQ(image.pixelColor(9, 1), dark);    // the right edge takes the top-right corner
    EXPECT_EQ(image.pixelColor(2, 6), light);   // left edge
    EXPECT_EQ(image.pixelColor(2, 7), dark);    // the bottom edge takes the bottom-left corner
    EXPECT_EQ(image.pixelColor(9, 7), dark);
    EXPECT_EQ(image.pixelColor(5, 4), none);    // the inside is left alone
    EXPECT_EQ(image.pixelColor(10, 4), none);   // right and bottom are exclusive
    EXPECT_EQ(image.pixelColor(5, 8), none);
    // Without BF_SOFT the outer light line is the 3-D light colour.
    image.fill(Qt::black);
    {
        QPainter p(&image);
        gdi::DrawEdge(p, win::RECT{2, 1, 10, 8}, gdi::BDR_RAISEDOUTER, gdi::BF_TOP);
    }
    EXPECT_EQ(image.pixelColor(4, 1), QColor(212, 208, 200));
    EXPECT_EQ(image.pixelColor(2, 4), none);  // only the sides asked for
}
