/*
 * Takes fonts and colours through the GDI conversions and back, so that a LOGFONTA survives the
 * trip through QFont and a GDI colour the trip through QColor.
 */
#include "Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(LogFontTest, QtFontsBecomeLogFontsAndBack)
{
    win::LOGFONTA lf{};
    lf.lfHeight = -24;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    const win::LOGFONTA back = gdi::LogFontFromQFont(gdi::FontFromLogFont(lf));
    EXPECT_EQ(back.lfHeight, -24);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(back.lfUnderline, 1);
    EXPECT_EQ(back.lfStrikeOut, 1);
    EXPECT_STREQ(back.lfFaceName, "DejaVu Sans");
}

TEST(LogFontTest, LongFacesAreCutOnACharacterAndTheRestZeroed)
{
    QFont font;
    font.setFamily(QString(40, QLatin1Char('F')));
    font.setPixelSize(10);
    win::LOGFONTA lf = gdi::LogFontFromQFont(font);
    EXPECT_EQ(std::string(lf.lfFaceName), std::string(31, 'F'));
    // 30 ASCII bytes and a two-byte character: the character does not fit.
    font.setFamily(QString(30, QLatin1Char('a')) + QChar(0x00E9));
    lf = gdi::LogFontFromQFont(font);
    EXPECT_EQ(std::string(lf.lfFaceName), std::string(30, 'a'));
    // Counting starts at the terminator's place, so a stray first byte of the cut character would
    // show at index 30.
    for (int i = 30; i < win::LF_FACESIZE; ++i)
        EXPECT_EQ(lf.lfFaceName[i], '\0') << i;
    // A point-sized font gets its pixel height at 96 dpi.
    QFont points;
    points.setPointSizeF(12);
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels, negative as LOGFONT counts character
    // height.
    EXPECT_EQ(gdi::LogFontFromQFont(points).lfHeight, -16);
}

TEST(LogFontTest, ColoursCrossAsBgr)
{
    // Red goes in the lowest byte: 0x11 red and 0x33 blue give 0x00332211.
    EXPECT_EQ(gdi::FromQColor(QColor(0x11, 0x22, 0x33)), 0x00332211u);
    EXPECT_EQ(gdi::ToQColor(0x00332211u), QColor(0x11, 0x22, 0x33));
}
