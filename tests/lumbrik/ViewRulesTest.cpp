// The view's rules without windows: the clip path from the command line,
// the frame sizes of 1x, 2x and 3x, and which drops open a clip.

#include "ViewRules.h"

#include <gtest/gtest.h>

TEST(ViewRules, CommandLineIsTheClipPath)
{
    struct Case {
        std::vector<std::string> args;
        std::string path;
    };
    const Case cases[] = {
        {{"lumbrik"}, ""},
        {{"lumbrik", "/data/clips/a.mp4"}, "/data/clips/a.mp4"},
        // Taken whole, spaces included: the shell may have split the path.
        {{"lumbrik", "/data/my", "clips/cam", "1.mp4"}, "/data/my clips/cam 1.mp4"},
        {{"lumbrik", "D:\\Backup\\0517\\cam01.mp4"}, "D:\\Backup\\0517\\cam01.mp4"},
        // A quoted command line loses its first and last characters.
        {{"lumbrik", "\"/data/my", "clips/a.mp4\""}, "/data/my clips/a.mp4"},
        {{"lumbrik", "\"x\""}, "x"},
        {{"lumbrik", "\""}, ""},
        // Only a leading quote counts.
        {{"lumbrik", "a\"b\""}, "a\"b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipPathFromArguments(c.args), c.path) << c.path;
}

TEST(ViewRules, CommandLinePathHoldsAtMost259Bytes)
{
    const std::string longName(400, 'a');
    EXPECT_EQ(ClipPathFromArguments({"lumbrik", longName}), std::string(259, 'a'));
    // A character is never cut in two: "é" is two bytes in UTF-8.
    std::string accents;
    while (accents.size() < 300)
        accents += "\xC3\xA9";
    const std::string cut = ClipPathFromArguments({"lumbrik", accents});
    EXPECT_EQ(cut.size(), 258u);
    EXPECT_EQ(cut, accents.substr(0, 258));
    EXPECT_EQ(CapClipPath(std::string(259, 'b')).size(), 259u);
}

TEST(ViewRules, FrameSizesForTheSizeFactors)
{
    struct Case {
        QSize window, client;
        int factor;
        QSize sized;
    };
    const Case cases[] = {
        // A frame without caption and borders: 316 x 240 at 1x.
        {{352, 240}, {352, 240}, 1, {316, 240}},
        {{316, 240}, {316, 240}, 2, {633, 480}},
        {{633, 480}, {633, 480}, 3, {950, 720}},
        // The factor multiplies the non-client height as well.
        {{400, 300}, {392, 260}, 2, {8 + 633, 2 * (40 + 240)}},
        {{360, 320}, {352, 280}, 1, {8 + 316, 40 + 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizedFrame(c.window, c.client, c.factor), c.sized) << c.factor;
    // 2x with a non-client height of 40 is 560 high.
    EXPECT_EQ(SizedFrame({500, 500}, {500, 460}, 2).height(), 560);
}

TEST(ViewRules, OnlyADropOfOneOtherFileOpensIt)
{
    std::string path;
    EXPECT_FALSE(DropOpensClip({}, "/c/a.mp4", path));
    EXPECT_FALSE(DropOpensClip({"/c/b.mp4", "/c/c.mp4"}, "/c/a.mp4", path));
    EXPECT_FALSE(DropOpensClip({"/c/a.mp4"}, "/c/a.mp4", path));
    // Not a local file: nothing to open.
    EXPECT_FALSE(DropOpensClip({""}, "/c/a.mp4", path));
    EXPECT_TRUE(path.empty());
    // Paths compare byte for byte: another case is another clip.
    EXPECT_TRUE(DropOpensClip({"/c/A.mp4"}, "/c/a.mp4", path));
    EXPECT_EQ(path, "/c/A.mp4");
    EXPECT_TRUE(DropOpensClip({std::string(300, 'x')}, "", path));
    EXPECT_EQ(path.size(), MAX_CLIP_PATH);
}
