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

TEST(ViewRules, CommandLinePathIsNeverCut)
{
    // A cut path names another file, or the folder it lies in: a long path is
    // taken whole, and what the system cannot open is refused at open.
    const std::string longName(400, 'a');
    EXPECT_EQ(ClipPathFromArguments({"lumbrik", longName}), longName);
    std::string accents;
    while (accents.size() < 300)
        accents += "\xC3\xA9";
    EXPECT_EQ(ClipPathFromArguments({"lumbrik", accents}), accents);
    // Twenty thousand arguments still make one name.
    std::vector<std::string> many{"lumbrik"};
    for (int i = 0; i < 20000; ++i)
        many.push_back("p");
    EXPECT_EQ(ClipPathFromArguments(many).size(), 20000u * 2 - 1);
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
    EXPECT_EQ(path, std::string(300, 'x'));
}
