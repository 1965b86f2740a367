// The panel's skin files: reading "pos" values, finding the pair of files,
// cutting the 55 pieces, and the generated default skin and built-in bitmaps
// agreeing with the panel's template.

#include "BitmapResource.h"
#include "LumbrikTestSupport.h"
#include "PanelSkin.h"
#include "PlayerPanelBar.h"
#include "Profile.h"
#include "TempRoot.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace lumbriktest;

TEST(PanelSkin, PosValues)
{
    struct Case {
        const char* text;
        bool ok;
        win::RECT rect;
    };
    const Case cases[] = {
        {"0,0,353,61", true, {0, 0, 353, 61}},
        {" 4 , 5,6 ,7 ", true, {4, 5, 6, 7}},
        {"-1,+2,3,4", true, {-1, 2, 3, 4}},
        {"1,2,3,4,5", true, {1, 2, 3, 4}},       // what follows the fourth is not read
        {"1,2,3,4;junk", true, {1, 2, 3, 4}},
        {"", false, {}},
        {"1,2,3", false, {}},                    // fewer than four numbers
        {"1,2,,4", false, {}},
        {"1,2,3,x", false, {}},
        {"0x10,0,1,1", false, {}},
        {"1 2,3,4", false, {}},
        {"12345678901,1,2,3", false, {}},        // 11 digits, beyond an int
        {"123456789012,1,2,3", false, {}},       // longer than 11 characters
        {"-2147483648,0,0,0", true, {INT32_MIN, 0, 0, 0}},
        {"2147483648,0,0,0", false, {}},
    };
    for (const Case& c : cases) {
        win::RECT r{9, 9, 9, 9};
        EXPECT_EQ(CPanelSkin::ParsePos(c.text, r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.left, c.rect.left) << c.text;
            EXPECT_EQ(r.top, c.rect.top) << c.text;
            EXPECT_EQ(r.right, c.rect.right) << c.text;
            EXPECT_EQ(r.bottom, c.rect.bottom) << c.text;
        }
    }
    win::RECT unused{};
    EXPECT_FALSE(CPanelSkin::ParsePos(nullptr, unused));
}

TEST(PanelSkin, SectionsAreTheFiftyFiveInTheirOrder)
{
    std::set<std::string> names;
    for (const char* s : CPanelSkin::SECTIONS)
        names.insert(s);
    EXPECT_EQ(names.size(), 55u);
    EXPECT_EQ(CPanelSkin::SectionIndex("back1"), 0);
    EXPECT_EQ(CPanelSkin::SectionIndex("bar"), 4);
    EXPECT_EQ(CPanelSkin::SectionIndex("sliderFast"), 50);
    EXPECT_EQ(CPanelSkin::SectionIndex("AUDIO4"), 54);
    EXPECT_EQ(CPanelSkin::SectionIndex("audio4"), -1);
    // Every section the template names is one of them.
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template())
        for (const char* s : c.sections) {
            if (s) {
                EXPECT_GE(CPanelSkin::SectionIndex(s), 0) << s;
            }
        }
}

namespace {

// A synthetic skin: 55 pieces of 4 x 4 in a row, piece i filled with grey i.
void WriteSyntheticSkin(const std::string& folder, const std::map<std::string, std::string>& override = {})
{
    QImage skin(55 * 4, 4, QImage::Format_RGB32);
    for (int i = 0; i < 55; ++i)
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                skin.setPixel(i * 4 + x, y, qRgb(i, i, i));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(skin.save(QString::fromStdString(folder + "/lumbrik.bmp"), "BMP"));
    std::string ini;
    for (int i = 0; i < 55; ++i) {
        const std::string section = CPanelSkin::SECTIONS[i];
        const auto it = override.find(section);
        const std::string pos = it != override.end()
                                    ? it->second
                                    : std::to_string(i * 4) + ",0," + std::to_string(i * 4 + 4) + ",4";
        ini += "[" + section + "]\r\npos=" + pos + "\r\n";
    }
    std::ofstream(folder + "/Lumbrik.ini", std::ios::binary) << ini;
}

} // namespace

TEST(PanelSkin, CutsEverySectionFromTheCurrentDirectory)
{
    const std::string here = testsupport::Root() + "/here";
    WriteSyntheticSkin(here, {{"sliderback1", "garbage"}});
    CScopedCurrentDir cwd(here);
    CPanelImageStrip strip;
    tagPANELSKINFILES used;
    ASSERT_TRUE(CPanelSkin::Load({"."}, strip, &used));
    EXPECT_EQ(used.strBitmap, "lumbrik.bmp");
    EXPECT_EQ(used.strIni, ".\\Lumbrik.ini");
    ASSERT_EQ(strip.GetCount(), 55);
    for (int i = 0; i < 55; ++i) {
        const std::string section = CPanelSkin::SECTIONS[i];
        if (section == "sliderback1") {
            EXPECT_TRUE(strip.GetPiece(i).isNull()) << "the piece never drawn may be left out";
            continue;
        }
        ASSERT_EQ(strip.GetPiece(i).size(), QSize(4, 4)) << section;
        EXPECT_EQ(strip.GetPiece(i).pixel(2, 2), qRgb(i, i, i)) << section;
    }
}

// A pair that cannot place every piece of the panel counts as missing: the
// next folder's pair, or the built-in pictures, are used instead.
TEST(PanelSkin, APairThatCannotPlaceEveryPieceIsPassedOver)
{
    const std::string program = testsupport::Root() + "/program";
    WriteSyntheticSkin(program);
    const std::map<std::string, std::string> damages[] = {
        {{"pre3", "1,2,3"}},          // not four numbers
        {{"play2", "0,0,999,4"}},     // beyond the picture's right edge
        {{"exit1", "-4,0,0,4"}},      // before its left edge
        {{"menu2", "8,0,8,4"}},       // empty
        {{"AUDIO4", ""}},             // missing
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.begin()->first);
        const std::string here = testsupport::Root() + "/here";
        WriteSyntheticSkin(here, damage);
        CScopedCurrentDir cwd(here);
        CPanelImageStrip strip;
        tagPANELSKINFILES used;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(CPanelSkin::Load({".", program}, strip, &used));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(used.strIni, program + "/Lumbrik.ini");
        EXPECT_NE(said.find("Lumbrik.ini"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(CPanelSkin::Load({"."}, strip));
        EXPECT_EQ(strip.GetCount(), 0);
    }
    // Random bytes for an INI file.
    std::string rubbish;
    for (int i = 0; i < 4000; ++i)
        rubbish += static_cast<char>((i * 131 + 7) % 256);
    std::ofstream(testsupport::Root() + "/here/Lumbrik.ini", std::ios::binary) << rubbish;
    CScopedCurrentDir cwd(testsupport::Root() + "/here");
    CPanelImageStrip strip;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CPanelSkin::Load({"."}, strip));
    ::testing::internal::GetCapturedStderr();
}

// Started in its own folder, the player reaches one pair by two names of the
// folder: a bad pair is tried, and reported, once.
TEST(PanelSkin, TheProgramFolderAsWorkingFolderIsTriedOnce)
{
    const std::string program = testsupport::Root() + "/program";
    WriteSyntheticSkin(program, {{"play2", "0,0,999,4"}});
    for (const std::string& second : {program, program + "/", program + "/../program"}) {
        SCOPED_TRACE(second);
        CScopedCurrentDir cwd(program);
        CPanelImageStrip strip;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(CPanelSkin::Load({".", second}, strip));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("[play2]"), std::string::npos) << said;
    }
}

TEST(PanelSkin, APairBesideTheProgramWhenTheCurrentDirectoryHasNone)
{
    const std::string program = testsupport::Root() + "/program";
    WriteSyntheticSkin(program);
    CScopedCurrentDir cwd(testsupport::Root() + "/elsewhere");
    CPanelImageStrip strip;
    tagPANELSKINFILES used;
    ASSERT_TRUE(CPanelSkin::Load({".", program}, strip, &used));
    EXPECT_EQ(used.strIni, program + "/Lumbrik.ini");

    // A picture without its INI file is no skin: the next folder's pair counts.
    std::filesystem::copy_file(program + "/lumbrik.bmp", testsupport::Root() + "/elsewhere/lumbrik.bmp");
    ASSERT_TRUE(CPanelSkin::Load({".", program}, strip, &used));
    EXPECT_EQ(used.strIni, program + "/Lumbrik.ini");
    EXPECT_FALSE(CPanelSkin::Load({"."}, strip));
    EXPECT_EQ(strip.GetCount(), 0);

    // An INI file without its picture neither.
    std::filesystem::remove(program + "/lumbrik.bmp");
    EXPECT_FALSE(CPanelSkin::Load({program}, strip));
}

TEST(PanelSkin, DefaultSkinAgreesWithThePanelTemplate)
{
    CPanelImageStrip strip;
    tagPANELSKINFILES used;
    ASSERT_TRUE(CPanelSkin::Load({OSTREL_BIN_DIR}, strip, &used));
    ASSERT_EQ(strip.GetCount(), 55);
    for (int i = 0; i < 55; ++i)
        EXPECT_FALSE(strip.GetPiece(i).isNull()) << CPanelSkin::SECTIONS[i];
    auto piece = [&](const char* s) { return strip.GetPiece(CPanelSkin::SectionIndex(s)); };
    // Each control's pictures are the size its place in the template gives.
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template()) {
        SCOPED_TRACE(c.nId);
        if (c.kind == EPanelControl::Push || c.kind == EPanelControl::Toggle) {
            for (const char* s : c.sections)
                EXPECT_EQ(piece(s).size(), QSize(c.w, c.h)) << s;
        } else if (c.kind == EPanelControl::Slider) {
            EXPECT_EQ(piece(c.sections[0]).size(), QSize(c.w, c.h));
            EXPECT_LE(piece(c.sections[1]).height(), c.h);
            // The thumb's key colour is its top-left pixel, and it has a knob.
            const QImage thumb = piece(c.sections[1]);
            EXPECT_NE(thumb.pixel(thumb.width() / 2, thumb.height() / 2), thumb.pixel(0, 0));
        } else {
            EXPECT_EQ(piece(c.sections[0]).size(), QSize(c.w, c.h));
        }
    }
    // The left background fills the panel up to the right background.
    EXPECT_EQ(piece("back1").width(), CPlayerPanelBar::RIGHT_BACKGROUND_X);
    EXPECT_EQ(piece("back1").height(), CPlayerPanelBar::PANEL_HEIGHT);
}

TEST(PanelSkin, BuiltInBitmapsForEveryNumberOfTheTemplate)
{
    CPanelImageStrip strip;
    ASSERT_TRUE(CPanelSkin::Load({OSTREL_BIN_DIR}, strip));
    for (const tagPANELCONTROL& c : CPlayerPanelBar::Template())
        for (int i = 0; i < 4; ++i) {
            if (c.resources[i] == 0)
                continue;
            SCOPED_TRACE(c.resources[i]);
            const QImage builtIn = LoadBitmapResource(c.resources[i]);
            ASSERT_FALSE(builtIn.isNull());
            // The same picture as the default skin's piece of that number's
            // first use (the normal picture where one number serves two states).
            const QImage skin = strip.GetPiece(CPanelSkin::SectionIndex(c.sections[i]));
            EXPECT_EQ(builtIn.size(), skin.size()) << c.sections[i];
        }
    EXPECT_TRUE(LoadBitmapResource(137).isNull());
    EXPECT_TRUE(LoadBitmapResource(0).isNull());
    EXPECT_EQ(LoadBitmapResource(173).convertToFormat(QImage::Format_RGB32),
              strip.GetPiece(CPanelSkin::SectionIndex("pre1")));
}
