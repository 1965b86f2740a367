/*
 * Tests the skin library through its exported functions, mostly on a small description and
 * pictures written to a temporary folder for each test. Vinchar_LoadSkin reads the description,
 * after which items, rectangles, colours and texts can be asked for; Vinchar_InitSkin then reads
 * the pictures, which bitmaps and drawing need. The loaded skin is global to the process, so the
 * fixture unloads it after each test. Most calls end with the set number: set 1 belongs to the
 * main windows, and set 0 has items, a picture and text overrides of its own.
 */
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tiny skin: a 32x32 picture per set and per control kind, items in both
// sets, entries, texts, a single-page entry and a program item.
const char* const kTestSkin = R"(; test skin
[Skin]
Format=1
Layout=1
Framed=2
Picture0=page.png
Picture1=main.png

[Single]
Entry=9

[Entry1]
Enabled=1
Kind=3
[Entry2]
Enabled=0
Kind=2
[Entry7]
Kind=12
[Entry8]
Enabled=1
Kind=4
Command=tool.exe /x "two words"
[Entry9]
Enabled=1
Kind=5

[Common]
Kind0=kind0.png
Kind0.Part1=0,0,16,8
Kind0.Part2=16,0,32,8
Kind11=kind11.png
Kind11.Part1=0,0,32,32
Kind4.Part1=0,0,4,4

[Text]
1=Cameras
580="  padded  "
850=Camera
[Text0]
850=Channel

[S1.1101]
Rect=0,0,32,32
State1=0,0,32,32
[S1.1102]
Rect=0,0,20,10
State1=0,0,20,10
TextColor=#FF0000
BackColor=255
Font=Liberation Sans,-17,700,1,0,0
Values=4,8,16,#00FF00
[S1.2002]
Rect=1,2,11,12
State0=0,16,10,26
State1=0,0,10,10
[S1.2003]
Rect=1,2,11,12
Entry=2
[S1.2008]
Rect=0,0,5,5
Entry=8
[S1.2011]
Rect=0,0,5,5
[S0.1101]
Rect=100,50,132,82
State1=0,0,32,32
State3=1,1,2,2
[S0.3001]
Rect=5,5,25,15
TextColor=bogus
)";

// A picture of one colour with a white lower left quarter: the colour tells which file was read,
// the white whether the right piece of it was drawn.
QImage Filled(QColor colour)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    // QRect takes a width and a height, so white covers x 0 to 15 and y 16 to 31. The piece for
    // State0 of item 2002, 0,16,10,26, lies inside it.
    p.fillRect(QRect(0, 16, 16, 16), Qt::white);
    return image;
}

// Gives each test a fresh folder with the description and its four pictures. Nothing is loaded
// yet, so a test can change the files first and then call Load or the library itself.
struct CSkinFixture : ::testing::Test {
    QTemporaryDir dir;
    std::string ini;

    void SetUp() override
    {
        ini = (dir.path() + "/Test.ini").toStdString();
        Write("Test.ini", kTestSkin);
        // Red is set 1, blue set 0, green control kind 0 and gray kind 11; the pixel checks below
        // rely on this.
        Filled(Qt::red).save(dir.path() + "/main.png");
        Filled(Qt::blue).save(dir.path() + "/page.png");
        Filled(Qt::green).save(dir.path() + "/kind0.png");
        Filled(Qt::gray).save(dir.path() + "/kind11.png");
    }
    // Without this the next test would begin with this test's skin.
    void TearDown() override { Vinchar_UnloadSkin(); }
    // Replaces the file if it exists. It is closed when f leaves scope, so the text is on disk
    // before the skin is loaded. A failed assertion ends only this helper, not the test that
    // called it.
    void Write(const QString& name, const char* text)
    {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The null picture argument keeps the pictures named in the description, and the null path
    // makes InitSkin go on with the description just loaded.
    void Load()
    {
        ASSERT_EQ(Vinchar_LoadSkin(ini.c_str(), nullptr, 1), 1);
        ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    }
};

} // namespace

TEST_F(CSkinFixture, LayoutAndEntries)
{
    Load();
    EXPECT_EQ(Vinchar_IsStandardLayout(), 1);
    EXPECT_EQ(Vinchar_IsFramedLayout(), 2);
    // Item 2003 names its entry, 2, in the description, and that number is the answer.
    EXPECT_EQ(Vinchar_GetItem(2003, 1), 2);
    EXPECT_EQ(Vinchar_IsItemEnabled(1), 1);
    EXPECT_EQ(Vinchar_IsItemEnabled(2), 0);
    EXPECT_EQ(Vinchar_IsItemEnabled(7), 1);  // Enabled defaults to 1
    EXPECT_EQ(Vinchar_IsItemEnabled(55), 0);  // unknown entry
    EXPECT_EQ(Vinchar_GetPageKind(1), 3);
    EXPECT_EQ(Vinchar_GetPageKind(55), 0);
    // The id -1 asks for the [Single] entry, 9, and the layout kind is the kind of that entry, 5.
    EXPECT_EQ(Vinchar_GetItem(-1, 1), 9);
    EXPECT_EQ(Vinchar_GetLayoutKind(-1, 1), 5);
    EXPECT_EQ(Vinchar_GetItem(4242, 1), 0);
}

TEST_F(CSkinFixture, SectionButtonsAnswerLikeTheirSectionNumbers)
{
    Load();
    // 2002 and 2011 name no entry: they are sections 1 and 7 by rule, so the
    // framed window may pass 1 or 7 where an item value is expected.
    EXPECT_EQ(Vinchar_GetItem(2002, 1), 1);
    EXPECT_EQ(Vinchar_GetItem(2011, 1), 7);
    for (int id : {2002, 2003, 2011}) {
        const int item = Vinchar_GetItem(id, 1);
        // Section buttons count from 2002, so 2003 is section 2. 2011 does not follow the count,
        // which would give 10; it is section 7.
        const int section = id == 2011 ? 7 : id - 2001;
        EXPECT_EQ(Vinchar_IsItemEnabled(item), Vinchar_IsItemEnabled(section)) << id;
        EXPECT_EQ(Vinchar_GetPageKind(item), Vinchar_GetPageKind(section)) << id;
        EXPECT_EQ(Vinchar_IsProgramItem(item), Vinchar_IsProgramItem(section)) << id;
    }
    // The description gives 2011 no entry, so the kind 12 can only come from Entry7 through the
    // rule.
    EXPECT_EQ(Vinchar_GetPageKind(Vinchar_GetItem(2011, 1)), 12);
}

TEST_F(CSkinFixture, ASectionButtonWithAnotherEntryIsRefused)
{
    // By the rule 2004 is section 3, so Entry=5 contradicts it. That fails the whole load, not
    // just the one item.
    Write("Bad.ini", "[Skin]\nLayout=1\n[S1.2004]\nRect=0,0,1,1\nEntry=5\n");
    EXPECT_EQ(Vinchar_LoadSkin((dir.path() + "/Bad.ini").toStdString().c_str(), nullptr, 1), 0);
    EXPECT_EQ(Vinchar_HasItem(2004, 1), 0);
    Write("Good.ini", "[Skin]\nLayout=1\n[S1.2004]\nRect=0,0,1,1\nEntry=3\n[S0.2004]\nEntry=5\n");
    EXPECT_EQ(Vinchar_LoadSkin((dir.path() + "/Good.ini").toStdString().c_str(), nullptr, 1), 1);
    EXPECT_EQ(Vinchar_GetItem(2004, 1), 3);
    EXPECT_EQ(Vinchar_GetItem(2004, 0), 5);  // the rule concerns the main windows' set only
}

TEST_F(CSkinFixture, ProgramItems)
{
    Load();
    // Entry 8 counts as a program because it has a command; entry 1 has none.
    EXPECT_EQ(Vinchar_IsProgramItem(8), 1);
    EXPECT_EQ(Vinchar_IsProgramItem(1), 0);
    char command[win::MAX_PATH];
    // Filled with letters, so the comparison below succeeds only if the call writes the closing
    // zero itself.
    std::memset(command, 'x', sizeof command);
    EXPECT_NE(Vinchar_GetProgramCommand(8, command), 0);
    EXPECT_STREQ(command, "tool.exe /x \"two words\"");
    EXPECT_EQ(Vinchar_GetProgramCommand(1, command), 0);
    // The Ex forms take an item of a set and go through its entry: 2008 leads to 8, and -1 to the
    // single entry 9, which has no command.
    EXPECT_EQ(Vinchar_IsProgramItemEx(2008, 1), 1);
    EXPECT_NE(Vinchar_GetProgramCommandEx(2008, command, 1), 0);
    EXPECT_EQ(Vinchar_IsProgramItemEx(-1, 1), 0);
}

TEST_F(CSkinFixture, ALongCommandIsCutTo259Bytes)
{
    std::string skin = "[Skin]\nLayout=0\n[Single]\nEntry=1\n[Entry1]\nCommand=" + std::string(400, 'c') + "\n";
    Write("Long.ini", skin.c_str());
    ASSERT_EQ(Vinchar_LoadSkin((dir.path() + "/Long.ini").toStdString().c_str(), nullptr, 1), 1);
    EXPECT_EQ(Vinchar_IsStandardLayout(), 0);
    // Eight bytes longer than the library may use, so that a write beyond MAX_PATH, which is 260,
    // would show.
    char command[win::MAX_PATH + 8];
    std::memset(command, 'x', sizeof command);
    EXPECT_NE(Vinchar_GetProgramCommandEx(-1, command, 1), 0);
    // 259 letters and the closing zero fill the 260 bytes exactly, so the byte at index 260 must
    // still be untouched.
    EXPECT_EQ(std::strlen(command), 259u);
    EXPECT_EQ(command[260], 'x');  // nothing written beyond MAX_PATH
}

TEST_F(CSkinFixture, ItemsRectsAndStates)
{
    Load();
    EXPECT_NE(Vinchar_HasItem(2002, 1), 0);
    EXPECT_EQ(Vinchar_HasItem(2002, 0), 0);  // sets are apart
    EXPECT_EQ(Vinchar_HasItem(9999, 1), 0);
    // Starts with nines, so that the zeros after the failed lookup below prove the call cleared
    // the rectangle.
    win::RECT r{9, 9, 9, 9};
    EXPECT_EQ(Vinchar_GetItemRect(2002, &r, 1), 1);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_EQ(Vinchar_GetItemRect(9999, &r, 1), 0);
    // The combined bits are zero only when all four sides are.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);

    const win::RECT* pressed = Vinchar_GetItemImageRect(2002, 0, 1);
    ASSERT_NE(pressed, nullptr);
    // State0 begins at y 16 and State1 at 0, so the top tells which piece was returned.
    EXPECT_EQ(pressed->top, 16);
    EXPECT_EQ(Vinchar_GetItemImageRect(2002, 2, 1), nullptr);
    EXPECT_EQ(Vinchar_GetItemImageRect(9999, 1, 1), nullptr);
    EXPECT_NE(Vinchar_GetItemImageRect(1101, 3, 0), nullptr);
    // Pointers stay put for the skin's life, across lookups.
    EXPECT_EQ(Vinchar_GetItemImageRect(2002, 0, 1), pressed);
}

TEST_F(CSkinFixture, RectanglesOutsideTheirWindowOrPictureCountAsMissing)
{
    // Numbers a damaged file may hold: each rectangle is named once on
    // standard error and the item stays without it.
    Write("Bad.ini", R"([Skin]
Picture1=main.png
[Common]
Kind0=kind0.png
Kind0.Part1=0,0,16,8
Kind0.Part2=0,0,99999,8
Kind0.Part3=8,0,4,8
[S1.3001]
Rect=-99999,0,10,10
State1=0,0,32,32
[S1.3002]
Rect=0,0,1048576,1048576
[S1.3003]
Rect=50,50,10,60
[S1.3004]
Rect=4000,4000,4096,4096
State1=0,0,16384,16384
State2=-1,0,4,4
[S1.3005]
Rect=0,0,4097,20
)");
    const std::string bad = (dir.path() + "/Bad.ini").toStdString();
    ::testing::internal::CaptureStderr();
    // Bad rectangles do not fail the load; they are reported and left out one by one.
    ASSERT_EQ(Vinchar_LoadSkin(bad.c_str(), nullptr, 1), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The reasons differ: 3001 starts far to the left, 3002 is too large for a window though the
    // parser takes its numbers, 3003 ends at x 10 but begins at 50, and 3005 is one unit wider
    // than 4096. State2 begins at -1, Part2 reaches 99999, and Part3 ends left of its start.
    for (const char* named : {"[S1.3001] Rect=", "[S1.3002] Rect=", "[S1.3003] Rect=", "[S1.3005] Rect=",
                              "[S1.3004] State2=", "[Common] Kind0.Part2=", "[Common] Kind0.Part3="})
        EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
    // Seven rectangles are bad and each gets one line, so an eighth line would mean a sound one
    // was refused.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 7) << said;
    // A program loads its description again as it starts (the live client
    // does): nothing is said twice.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Vinchar_LoadSkin(bad.c_str(), nullptr, 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    struct tagCASE {
        int id;
        bool hasRect;
    };
    // 3004 ends at exactly 4096 and is kept, so the limit itself is allowed.
    for (const tagCASE c : {tagCASE{3001, false}, {3002, false}, {3003, false}, {3004, true}, {3005, false}}) {
        win::RECT r{1, 1, 1, 1};
        EXPECT_EQ(Vinchar_GetItemRect(c.id, &r, 1), c.hasRect ? 1 : 0) << c.id;
    }
    EXPECT_NE(Vinchar_GetItemImageRect(3001, 1, 1), nullptr) << "the item stays with what was sound";
    // The piece of 16384 is measured against a fixed limit, not against main.png, which is only 32
    // by 32.
    EXPECT_NE(Vinchar_GetItemImageRect(3004, 1, 1), nullptr) << "a piece up to the picture limit is kept";
    EXPECT_EQ(Vinchar_GetItemImageRect(3004, 2, 1), nullptr);
    EXPECT_NE(Vinchar_GetCommonImageRect(0, 1), nullptr);
    EXPECT_EQ(Vinchar_GetCommonImageRect(0, 2), nullptr);
    EXPECT_EQ(Vinchar_GetCommonImageRect(0, 3), nullptr);
}

// Checks the two skins the build generates. A load succeeds even when rectangles are dropped, so
// the answer 1 is not enough, and the messages on standard error are searched as well.
TEST(GeneratedSkins, PlaceEveryRectangleInsideItsWindowAndPicture)
{
    for (const char* name : {"Harnix.ini", "Dovrane.ini"}) {
        const std::string ini = std::string(OSTREL_BIN_DIR) + "/skin/" + name;
        ::testing::internal::CaptureStderr();
        const int loaded = Vinchar_LoadSkin(ini.c_str(), nullptr, 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, 1) << name;
        EXPECT_EQ(said.find("lies outside"), std::string::npos) << name << ": " << said;
        // There is no fixture here to do it, and the skin would otherwise stay loaded for later
        // tests.
        Vinchar_UnloadSkin();
    }
}

TEST_F(CSkinFixture, ColoursFontsAndValues)
{
    Load();
    // Both start at a value that none of the expected answers has, so each call must really write
    // them.
    win::COLORREF text = 1, back = 1;
    EXPECT_EQ(Vinchar_GetItemColors(1102, &text, &back, 1), 1);
    // TextColor=#FF0000 is red, which a COLORREF keeps in the lowest byte. BackColor=255 is the
    // same red written as a decimal number.
    EXPECT_EQ(text, 0x0000FFu);
    EXPECT_EQ(back, 255u);
    EXPECT_EQ(Vinchar_GetItemColors(2002, &text, &back, 1), 1);
    EXPECT_EQ(text, 0u);         // defaults black
    EXPECT_EQ(back, 0xFFFFFFu);  // and white
    // A caller that wants only one of the colours may pass null for the other.
    EXPECT_EQ(Vinchar_GetItemColors(3001, &text, nullptr, 0), 1);
    EXPECT_EQ(text, 0u);  // a malformed colour is ignored, the item kept

    EXPECT_NE(Vinchar_HasItemFont(1102, 1), 0);
    EXPECT_EQ(Vinchar_HasItemFont(2002, 1), 0);
    win::LOGFONTA lf{};
    EXPECT_EQ(Vinchar_GetItemFont(1102, &lf, 1), 1);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
    EXPECT_EQ(lf.lfHeight, -17);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);

    EXPECT_EQ(Vinchar_GetItemValueCount(1102, 1), 4);
    EXPECT_EQ(Vinchar_GetItemValue(1102, 2, 1), 16);
    EXPECT_EQ(Vinchar_GetItemValue(1102, 3, 1), static_cast<int>(win::RGB(0, 255, 0)));
    // The four values have the indexes 0 to 3. Outside them the answer is 0, which could also be a
    // stored value, so a caller that must tell the two apart asks for the count.
    EXPECT_EQ(Vinchar_GetItemValue(1102, 4, 1), 0);
    EXPECT_EQ(Vinchar_GetItemValue(1102, -1, 1), 0);
    EXPECT_EQ(Vinchar_GetItemValueCount(2002, 1), 0);
    EXPECT_EQ(Vinchar_GetItemValueCount(9999, 1), 0);
}

TEST_F(CSkinFixture, TextsPerSetWithTheSharedTable)
{
    Load();
    EXPECT_STREQ(Vinchar_GetText(1, 1), "Cameras");
    EXPECT_STREQ(Vinchar_GetText(1, 0), "Cameras");
    EXPECT_STREQ(Vinchar_GetText(850, 1), "Camera");
    // [Text0] overrides the shared table for set 0 alone. Text 1 is not in it, so both sets get
    // the shared one.
    EXPECT_STREQ(Vinchar_GetText(850, 0), "Channel");
    EXPECT_STREQ(Vinchar_GetText(580, 1), "  padded  ");  // quotes keep the blanks
    EXPECT_STREQ(Vinchar_GetText(4242, 1), "");
    // An unknown text is an empty string and not null, so callers can use the result without a
    // test.
    EXPECT_NE(Vinchar_GetText(4242, 1), nullptr);
}

TEST_F(CSkinFixture, FallbackTextsWhenTheSkinFailedToLoad)
{
    EXPECT_EQ(Vinchar_LoadSkin((dir.path() + "/Missing.ini").toStdString().c_str(), nullptr, 1), 0);
    EXPECT_EQ(Vinchar_IsStandardLayout(), 1);  // so that the failure is reported
    // These ids have built-in texts, so a program can still say what went wrong when there is no
    // skin to take words from. Text 1 has none and stays empty.
    for (int id : {577, 578, 588, 589, 828})
        EXPECT_GT(std::strlen(Vinchar_GetText(id, 1)), 10u) << id;
    EXPECT_STREQ(Vinchar_GetText(1, 1), "");
    EXPECT_EQ(Vinchar_InitSkin(nullptr, 1), 0);
    EXPECT_EQ(Vinchar_GetBitmap(1), nullptr);
    EXPECT_EQ(Vinchar_HasItem(1101, 1), 0);
    // A failed load forgets the skin loaded before.
    Load();
    EXPECT_EQ(Vinchar_LoadSkin("", nullptr, 1), 0);
    EXPECT_EQ(Vinchar_HasItem(1101, 1), 0);
}

TEST_F(CSkinFixture, PicturesAfterInitSkin)
{
    ASSERT_EQ(Vinchar_LoadSkin(ini.c_str(), nullptr, 1), 1);
    EXPECT_EQ(Vinchar_GetBitmap(1), nullptr);  // not before InitSkin
    ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    const QImage* main = Vinchar_GetBitmap(1);
    const QImage* page = Vinchar_GetBitmap(0);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(main->pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(page->pixel(0, 0), QColor(Qt::blue).rgb());
    EXPECT_EQ(Vinchar_GetBitmap(2), nullptr);

    ASSERT_NE(Vinchar_GetCommonBitmap(0), nullptr);
    EXPECT_EQ(Vinchar_GetCommonBitmap(0)->pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_NE(Vinchar_GetCommonBitmap(11), nullptr);
    EXPECT_EQ(Vinchar_GetCommonBitmap(4), nullptr);  // parts but no picture
    // Parts and pictures are kept apart: kind 4 has a rectangle but no bitmap, so having one does
    // not promise the other.
    EXPECT_NE(Vinchar_GetCommonImageRect(4, 1), nullptr);
    EXPECT_EQ(Vinchar_GetCommonImageRect(0, 2)->left, 16);
    EXPECT_EQ(Vinchar_GetCommonImageRect(0, 3), nullptr);
    EXPECT_EQ(Vinchar_GetCommonImageRect(5, 1), nullptr);
}

TEST_F(CSkinFixture, APictureArgumentReplacesTheSetsPicture)
{
    Filled(Qt::yellow).save(dir.path() + "/other.bmp");
    // The bare name is looked up in the description's folder. It replaces the picture of set 0
    // only.
    ASSERT_EQ(Vinchar_LoadSkin(ini.c_str(), "other.bmp", 0), 1);
    ASSERT_EQ(Vinchar_InitSkin(nullptr, 0), 1);
    EXPECT_EQ(Vinchar_GetBitmap(0)->pixel(0, 0), QColor(Qt::yellow).rgb());
    // InitSkin was called for set 0 but read the picture of set 1 too, still the one the
    // description names.
    EXPECT_EQ(Vinchar_GetBitmap(1)->pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(CSkinFixture, AMissingPictureFailsInitSkin)
{
    // One missing control picture is enough to fail InitSkin, even though the pictures of both
    // sets are there.
    QFile::remove(dir.path() + "/kind11.png");
    ASSERT_EQ(Vinchar_LoadSkin(ini.c_str(), nullptr, 1), 1);
    EXPECT_EQ(Vinchar_InitSkin(nullptr, 1), 0);
    Write("NoPictures.ini", "[Skin]\nLayout=1\n");
    // Given a path, InitSkin reads that description. One that names no pictures counts as a
    // failure.
    EXPECT_EQ(Vinchar_InitSkin((dir.path() + "/NoPictures.ini").toStdString().c_str(), 1), 0);
    Write("Garbage.png", "not a picture");
    Write("BadPicture.ini", "[Skin]\nPicture1=Garbage.png\n");
    // The file exists here but cannot be decoded, which fails in the same way as a missing one.
    EXPECT_EQ(Vinchar_InitSkin((dir.path() + "/BadPicture.ini").toStdString().c_str(), 1), 0);
}

TEST_F(CSkinFixture, DrawingAndPlacement)
{
    Load();
    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    EXPECT_EQ(Vinchar_DrawBackground(1101, &p, 0, 1), 1);
    EXPECT_EQ(canvas.pixel(1, 1), QColor(Qt::red).rgb());
    // The white quarter arrives at the same place as in the picture, so the piece was copied
    // without a shift.
    EXPECT_EQ(canvas.pixel(1, 20), QColor(Qt::white).rgb());
    // This point lies outside the 32 by 32 background and has to keep the canvas colour.
    EXPECT_EQ(canvas.pixel(40, 40), QColor(Qt::black).rgb());
    canvas.fill(Qt::black);
    EXPECT_EQ(Vinchar_DrawItem(2002, &p, 1, 1), 1);  // flags: at the item's rectangle
    EXPECT_EQ(canvas.pixel(0, 0), QColor(Qt::black).rgb());
    // Item 2002 has its corner at 1,2, so its red piece starts there and 0,0 stays black.
    EXPECT_EQ(canvas.pixel(1, 2), QColor(Qt::red).rgb());
    EXPECT_EQ(Vinchar_DrawItem(2003, &p, 0, 1), 0);  // no state-1 piece
    EXPECT_EQ(Vinchar_DrawItemLabel(1102, &p, "Hi", 1), 1);
    EXPECT_EQ(Vinchar_DrawItemLabel(9999, &p, "Hi", 1), 0);
    p.end();

    QWidget top;
    EXPECT_EQ(Vinchar_PlaceWindow(1101, &top, 0), 1);
    // Right and bottom are exclusive, so 100,50,132,82 gives a width and height of 32. In set 1
    // the same id lies at 0,0, so the position also shows that set 0 was used.
    EXPECT_EQ(top.geometry(), QRect(100, 50, 32, 32));
    QWidget child(&top);
    EXPECT_EQ(Vinchar_PlaceWindow(1102, &child, 1), 1);
    EXPECT_EQ(child.geometry(), QRect(0, 0, 20, 10));
    EXPECT_EQ(Vinchar_PlaceWindow(9999, &child, 1), 0);
    EXPECT_EQ(Vinchar_RedrawItem(1102, &top, 0, 1), 1);
    EXPECT_EQ(Vinchar_RedrawItem(9999, &top, 0, 1), 0);
}

// Callers may keep texts and rectangles while another part of the program loads the skin again, so
// what was handed out has to stay readable with its old content.
TEST_F(CSkinFixture, PointersHandedOutSurviveAReload)
{
    Load();
    const char* text = Vinchar_GetText(1, 1);
    const win::RECT* rect = Vinchar_GetItemImageRect(2002, 1, 1);
    Load();
    EXPECT_STREQ(text, "Cameras");
    EXPECT_EQ(rect->right, 10);
}

// Four threads read while the same description is loaded twenty times. Its content does not
// change, so a reader that sees anything but entry 1 and "Cameras" has caught a skin half replaced
// or missing.
TEST_F(CSkinFixture, ReadsFromManyThreadsWhileTheSkinIsReloaded)
{
    Load();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const int item = Vinchar_GetItem(2002, 1);
                const char* text = Vinchar_GetText(1, 1);
                if (item != 1 || std::strcmp(text, "Cameras") != 0)
                    ++wrong;
            }
        });
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Vinchar_LoadSkin(ini.c_str(), nullptr, 1), 1);
    stop = true;
    // The threads are joined before their count is read and before TearDown unloads the skin they
    // use.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Vinchar, OrdinalsKeepTheirNames)
{
    EXPECT_STREQ(Vinchar_OrdinalName(1), "Vinchar_LoadSkin");
    EXPECT_STREQ(Vinchar_OrdinalName(58), "Vinchar_DrawBackground");
    // A number with no function behind it gives null, not an empty name.
    EXPECT_EQ(Vinchar_OrdinalName(2), nullptr);
}

TEST_F(CSkinFixture, AWindowsStylePathFindsTheSkinWithoutRegardToCase)
{
    // The program builds "<folder>skin\Harnix.ini"; names on disk may differ in case.
    const std::string path = (dir.path() + "\\TEST.ini").toStdString();
    ASSERT_EQ(Vinchar_LoadSkin(path.c_str(), nullptr, 1), 1);
    ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    EXPECT_NE(Vinchar_GetBitmap(1), nullptr);
    EXPECT_EQ(Vinchar_GetItem(2003, 1), 2);
}

// Page sections: Vinchar_GetItem of a set-0 section item chooses which items
// of set 0 exist; items naming no section exist in all; set 1 is untouched; a
// new skin starts in section 1.
TEST_F(CSkinFixture, ItemsAnswerForTheChosenPageSection)
{
    // The extra items are added to the common skin and written over Test.ini, so Load reads them
    // with the rest.
    std::string text = kTestSkin;
    text += "[S0.5001]\nRect=0,0,10,10\nEntry=1\n[S0.5003]\nRect=0,0,10,10\nEntry=2\n"
            "[S0.6001]\nRect=1,1,5,5\nSections=1\n[S0.6002]\nRect=2,2,6,6\nSections=2,3\n"
            "[S1.6003]\nRect=0,0,4,4\nSections=3\n";
    Write("Test.ini", text.c_str());
    Load();
    struct Case { int section; bool in1, in2; };
    EXPECT_TRUE(Vinchar_HasItem(6001, 0)) << "section 1 at start";
    EXPECT_FALSE(Vinchar_HasItem(6002, 0));
    // The order 3, 1, 2 changes the expected answers at every step, starting from section 1, so a
    // call that failed to switch would be noticed.
    for (const Case& c : {Case{3, false, true}, Case{1, true, false}, Case{2, false, true}}) {
        // Called for its side effect; the entry it returns is not needed. No [S0.5002] exists in
        // the text, yet asking for 5002 still has to choose section 2.
        Vinchar_GetItem(5000 + c.section, 0);
        EXPECT_EQ(Vinchar_HasItem(6001, 0) != 0, c.in1) << c.section;
        EXPECT_EQ(Vinchar_HasItem(6002, 0) != 0, c.in2) << c.section;
        win::RECT r{};
        EXPECT_EQ(Vinchar_GetItemRect(6002, &r, 0) != 0, c.in2);
        EXPECT_TRUE(Vinchar_HasItem(1101, 0)) << "no section named: in every section";
        EXPECT_TRUE(Vinchar_HasItem(6003, 1)) << "set 1 has no sections";
    }
    // This call also chooses section 3, so the check after the reload shows a real return to
    // section 1.
    EXPECT_EQ(Vinchar_GetItem(5003, 0), 2) << "the section item still gives its entry";
    Load();
    EXPECT_TRUE(Vinchar_HasItem(6001, 0)) << "a new skin starts in section 1";
}
