/*
 * Feeds single strings to the parsers behind the skin description: rectangles, fonts, colours,
 * value lists and numbered names. Each parser answers with a value or with nothing, and one bad
 * part makes the whole text count as bad. The tests share no state and read no files.
 */
#include "SkinParse.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace skinparse;

TEST(SkinParse, Rects)
{
    // Blanks around the numbers are skipped. A bottom of -4 under a top of 2 is accepted: the
    // parser judges the numbers, not the shape.
    auto r = ParseRect(" 1, 2 ,30,-4 ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 1);
    EXPECT_EQ(r->top, 2);
    EXPECT_EQ(r->right, 30);
    EXPECT_EQ(r->bottom, -4);
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,x,4", "1,,3,4", "1.5,2,3,4"})
        EXPECT_FALSE(ParseRect(bad)) << bad;
}

// Numbers a screen cannot hold are damage: refused when read, so that no
// width, height or negated font height made from them can overflow.
TEST(SkinParse, NumbersBeyondAnyScreenAreRefused)
{
    // The limit of 1048576 itself is allowed on either side of zero; one more is refused.
    EXPECT_TRUE(ParseRect("-1048576,0,1048576,1048576"));
    for (const char* bad : {"-2147483648,0,2147483647,10", "0,0,1048577,10", "0,-1048577,5,5"})
        EXPECT_FALSE(ParseRect(bad)) << bad;
    EXPECT_TRUE(ParseFont("Arial,-4096,1000"));
    EXPECT_TRUE(ParseFont("Arial,4096"));
    for (const char* bad : {"Arial,-2147483648", "Arial,4097", "Arial,12,-1", "Arial,12,2147483647"})
        EXPECT_FALSE(ParseFont(bad)) << bad;
}

TEST(SkinParse, ColoursAreColorRefs)
{
    EXPECT_EQ(ParseColor("#FF8000"), win::RGB(0xFF, 0x80, 0x00));
    // A COLORREF keeps red in its lowest byte, so FF 80 00 reads as 0x0080FF.
    EXPECT_EQ(ParseColor("#ff8000"), 0x0080FFu);
    EXPECT_EQ(ParseColor("255"), 255u);  // a decimal COLORREF: red
    // 16777216 is one more than FFFFFF, the largest colour.
    for (const char* bad : {"#FFF", "#GG0000", "-1", "16777216", "red", ""})
        EXPECT_FALSE(ParseColor(bad)) << bad;
}

TEST(SkinParse, Fonts)
{
    auto f = ParseFont("Liberation Sans,-16,700,1,0,129");
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->lfFaceName, "Liberation Sans");
    EXPECT_EQ(f->lfHeight, -16);
    EXPECT_EQ(f->lfWeight, 700);
    EXPECT_EQ(f->lfItalic, 1);
    EXPECT_EQ(f->lfUnderline, 0);
    EXPECT_EQ(f->lfCharSet, 129);
    auto faceOnly = ParseFont("Arial");
    ASSERT_TRUE(faceOnly);
    EXPECT_EQ(faceOnly->lfHeight, 0);
    EXPECT_FALSE(ParseFont(",12"));
    EXPECT_FALSE(ParseFont("Arial,big"));
    EXPECT_FALSE(ParseFont(std::string(40, 'A')));  // no room in LOGFONT's face
}

TEST(SkinParse, ValuesMixNumbersAndColours)
{
    auto v = ParseValues("24, 52,#0000FF,-3");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (std::vector<int>{24, 52, static_cast<int>(win::RGB(0, 0, 255)), -3}));
    EXPECT_TRUE(ParseValues("")->empty());
    EXPECT_FALSE(ParseValues("1,two"));
    std::string many;
    // Counting from 0 through 256 gives 257 values, one over the bound.
    for (int i = 0; i <= 256; ++i)
        many += (i ? "," : "") + std::to_string(i);
    EXPECT_FALSE(ParseValues(many));  // more than the bound
}

TEST(SkinParse, NumberedNames)
{
    EXPECT_EQ(NumberBetween("State12", "State", ""), 12);
    // The prefix matches without regard to case.
    EXPECT_EQ(NumberBetween("kind4", "Kind", ""), 4);
    EXPECT_FALSE(NumberBetween("State", "State", ""));
    EXPECT_FALSE(NumberBetween("StateX", "State", ""));
    EXPECT_EQ(ItemSection(1, 2002), "S1.2002");
}
