/*
 * Checks skins that are described by an ini file and cut from a bitmap, and the split layout that
 * assigns cameras to cells. The skin tests follow one path: Init names the ini file, AddItem reads
 * a section and answers 1 or 0, CutItemPicture gives an added item its kind and its piece of a
 * loaded picture, and lookups and hit tests then find the item. Some tests write small files of
 * their own; others read the skin under OSTREL_BIN_DIR, which must exist before they run. The
 * layout tests require that a swap leaves each camera in exactly one cell.
 */
#include "BitmapSkin.h"
#include "SkinPicture.h"
#include "SplitLayoutDlg.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "Profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace {

// ID_BUTTON's POS_DEST carries a fifth number, ID_TOGGLE's backcolor has two of three, and
// ID_OUTSIDE's source runs to 120, past the 100 by 100 picture it is cut from in PiecesAndLimits.
const char* kIni = "[ID_BACK]\n"
                   "POS_DEST=0,0,200,100\n"
                   "[ID_TIP2]\n"
                   "tooltip=ab\n"
                   "[ID_TIP3]\n"
                   "tooltip=abc\n"
                   "[ID_BUTTON]\n"
                   "POS_DSRC=0,0,10,10\n"
                   "POS_DEST=10,20,110,60,99\n"
                   "textcolor=1,2,3\n"
                   "[ID_TOGGLE]\n"
                   "POS_DEST=120,20,160,60\n"
                   "backcolor=4,5\n"
                   "[ID_OUTSIDE]\n"
                   "POS_DSRC=90,90,120,120\n"
                   "POS_DEST=0,70,10,80\n";

// Writes the description afresh on each call, so a test does not depend on what another one left
// behind.
std::string WriteIni()
{
    testsupport::WriteFile("skin/test.ini", kIni);
    return testsupport::Root() + "/skin/test.ini";
}

} // namespace

TEST(BitmapSkin, ItemsFromTheDescription)
{
    CBitmapSkin skin;
    skin.Init(WriteIni());
    EXPECT_EQ(skin.AddItem("ID_BACK", 1, 0), 1);
    EXPECT_EQ(skin.AddItem("ID_TIP2", 1, 0), 0); // a tooltip of two characters is none
    EXPECT_EQ(skin.AddItem("ID_MISSING", 1, 0), 0);
    EXPECT_EQ(skin.AddItem("ID_TIP3", 1, 0), 1);
    EXPECT_EQ(skin.AddItem("ID_BUTTON", 1, 0), 1);
    EXPECT_EQ(skin.AddItem("ID_TOGGLE", 1, 0), 1);
    // A refused item takes no slot: six calls less the two refused leave four.
    EXPECT_EQ(skin.Count(), 4);
    int x1, y1, x2, y2;
    ASSERT_EQ(skin.GetItemRect("ID_BUTTON", x1, y1, x2, y2), 1);
    // The fifth number, 99, is dropped. More than four numbers still make a rectangle, while fewer
    // do not, as ID_SHORT shows further down.
    EXPECT_EQ(std::make_tuple(x1, y1, x2, y2), std::make_tuple(10, 20, 110, 60));
    int r, g, b;
    EXPECT_EQ(skin.GetItemTextColour("ID_BUTTON", r, g, b), 1);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 2, 3));
    EXPECT_EQ(skin.GetItemBackColour("ID_TOGGLE", r, g, b), -1); // two numbers only
    // An unknown name answers -1 just as an incomplete colour does, so a caller cannot tell the
    // two apart.
    EXPECT_EQ(skin.GetItemTextColour("ID_NOPE", r, g, b), -1);
    EXPECT_EQ(skin.SetItemState("id_button", 1), -1); // names are exact
    EXPECT_FALSE(skin.Has("id_button"));
}

TEST(BitmapSkin, HitTests)
{
    CBitmapSkin skin;
    skin.Init(WriteIni());
    skin.AddItem("ID_BACK", 1, 0);
    skin.AddItem("ID_BUTTON", 1, 0);
    skin.AddItem("ID_TOGGLE", 1, 0);
    // The empty picture gives the items nothing to show, but the cuts still matter: the kind
    // passed with them decides whether a second press leaves the state at 1 or flips it back.
    CSkinPicture none;
    skin.CutItemPicture("ID_BUTTON", CBitmapSkin::KIND_MOMENTARY, 0, none);
    skin.CutItemPicture("ID_TOGGLE", CBitmapSkin::KIND_TOGGLE, 0, none);
    // 256 bytes hold the longest accepted name, 255, and its terminating zero.
    char name[256] = {};
    // The first item (the face) is never hit; edges do not count.
    EXPECT_EQ(skin.HitTest(5, 5, name, 0), -1);
    // ID_BUTTON spans x 10 to 110 and y 20 to 60, so x = 10 here and y = 20 in the next call lie
    // exactly on an edge, while 50,30 lies inside.
    EXPECT_EQ(skin.HitTest(10, 30, name, 0), -1);
    EXPECT_EQ(skin.HitTest(50, 20, name, 0), -1);
    EXPECT_EQ(skin.HitTest(50, 30, name, 1), -1); // another group
    EXPECT_EQ(skin.HitTest(50, 30, name, 0), 1);
    EXPECT_STREQ(name, "ID_BUTTON");
    EXPECT_EQ(skin.GetItemState("ID_BUTTON"), 0); // HitTest changes nothing
    skin.HitTestPress(50, 30, name, 0);
    skin.HitTestPress(50, 30, name, 0);
    EXPECT_EQ(skin.GetItemState("ID_BUTTON"), 1); // momentary stays pressed
    skin.HitTestPress(130, 30, name, 0);
    EXPECT_EQ(skin.GetItemState("ID_TOGGLE"), 1);
    skin.HitTestPress(130, 30, name, 0);
    EXPECT_EQ(skin.GetItemState("ID_TOGGLE"), 0); // a toggle hit twice
}

TEST(BitmapSkin, PiecesAndLimits)
{
    QImage bmp(100, 100, QImage::Format_RGB888);
    bmp.fill(QColor(10, 200, 30));
    // QImage::save creates no folders, so a file is written into skin first to have the folder in
    // place.
    testsupport::WriteFile("skin/x", "");
    ASSERT_TRUE(bmp.save(QString::fromStdString(testsupport::Root() + "/skin/test.bmp"), "BMP"));
    CSkinPicture picture;
    ASSERT_EQ(picture.LoadFromFile(testsupport::Root() + "/skin/test.bmp"), 1);
    CBitmapSkin skin;
    skin.Init(WriteIni());
    skin.AddItem("ID_BACK", 0, 0);
    skin.AddItem("ID_BUTTON", 1, 0);
    skin.AddItem("ID_OUTSIDE", 1, 0);
    EXPECT_EQ(skin.CutItemPicture("ID_BUTTON", 1, 1, picture), 1);
    EXPECT_EQ(skin.GetItemPicture("ID_BUTTON").size(), QSize(10, 10));
    // The source 90,90,120,120 shares a 10 by 10 corner with the picture, yet the piece is not
    // clipped to it. The cut still answers 1, so only the null check tells that there is nothing
    // to draw.
    EXPECT_EQ(skin.CutItemPicture("ID_OUTSIDE", 1, 1, picture), 1);
    EXPECT_TRUE(skin.GetItemPicture("ID_OUTSIDE").isNull()); // beyond the picture: empty
    EXPECT_EQ(skin.CutItemPicture("ID_NOPE", 1, 1, picture), 0);
    // No more than 300 items.
    std::ostringstream many;
    for (int i = 0; i < 301; ++i)
        many << "[I" << i << "]\nPOS_DEST=1,1,2,2\n";
    testsupport::WriteFile("skin/many.ini", many.str());
    CBitmapSkin big;
    big.Init(testsupport::Root() + "/skin/many.ini");
    int added = 0;
    // Sections I0 to I300 are all well formed, so a refusal here comes from the limit. AddItem
    // answers 1 or 0, which makes the sum the number of accepted items.
    for (int i = 0; i < 301; ++i)
        added += big.AddItem(("I" + std::to_string(i)).c_str(), 1, 0);
    EXPECT_EQ(added, 300);
    // A name longer than 255 bytes is refused.
    EXPECT_EQ(skin.AddItem(std::string(256, 'N').c_str(), 1, 0), 0);
}

TEST(BitmapSkin, ADestinationOutsideItsWindowCountsAsMissing)
{
    // With no window size set, the bounds are 1024 by 768. Right and bottom may equal them, as in
    // ID_FACE and ID_CORNER, while the 1025 of ID_WIDE is one too far. ID_WRAPS holds 2^32 + 726:
    // cut to 32 bits it would become 726 and pass, so the range has to be checked before the
    // number is narrowed.
    testsupport::WriteFile("skin/bounds.ini", "[ID_FACE]\nPOS_DEST=0,0,1024,768\n"
                                              "[ID_FAR]\nPOS_DEST=-99999,0,10,10\n"
                                              "[ID_HUGE]\nPOS_DEST=0,0,2147483647,2147483647\n"
                                              "[ID_INSIDE_OUT]\nPOS_DEST=50,50,10,10\n"
                                              "[ID_WIDE]\nPOS_DEST=0,0,1025,20\n"
                                              "[ID_PICTURE]\nPOS_DSRC=0,0,10,10\nPOS_DEST=0,-1,10,10\n"
                                              "[ID_CORNER]\nPOS_DEST=1000,700,1024,768\n"
                                              "[ID_SHORT]\nPOS_DEST=10,10,20\n"
                                              "[ID_WRAPS]\nPOS_DEST=0,0,4294968022,20\n");
    const std::string ini = testsupport::Root() + "/skin/bounds.ini";
    struct tagCASE {
        const char* name;
        int added;        // AddItem's answer
        bool bad;         // one line names it
        win::RECT rect;   // what GetItemRect gives
    };
    // Being added and being reported are separate results: ID_PICTURE has a usable source, so it
    // is added although its top of -1 is reported. The empty rects are all zeros, which
    // GetItemRect gives both for a refused item and for one without a place.
    const tagCASE cases[] = {
        {"ID_FACE", 1, false, {0, 0, 1024, 768}},
        {"ID_FAR", 0, true, {}},
        {"ID_HUGE", 0, true, {}},
        {"ID_INSIDE_OUT", 0, true, {}},
        {"ID_WIDE", 0, true, {}},
        {"ID_PICTURE", 1, true, {}},  // its picture stays, its place is missing
        {"ID_CORNER", 1, false, {1000, 700, 1024, 768}},
        {"ID_SHORT", 0, true, {}},   // not four numbers
        {"ID_WRAPS", 0, true, {}},   // a number beyond the int range is no 726
    };
    CBitmapSkin skin;
    skin.Init(ini);
    for (const tagCASE& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(skin.AddItem(c.name, 1, 0), c.added);
        // The capture encloses a single AddItem, so whatever was printed belongs to this case and
        // the line count below is exact.
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.bad) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(std::string("[") + c.name + "]"), std::string::npos) << said;
            EXPECT_NE(said.find(ini), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        const win::RECT r = skin.GetItemRect(c.name);
        EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom),
                  std::make_tuple(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
    }
    // The section texts are bounded alike; what was said is not said again,
    // by this window or by another reading the same file.
    win::RECT r{1, 1, 1, 1};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(skin.ReadSectionRect("ID_HUGE", r), 0);
    // The rectangle began as all ones, so a 0 shows that a failed read clears it instead of
    // leaving old values behind.
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(skin.ReadSectionRect("ID_SHORT", r), 0);
    // Both sections were first reported through the other object. Silence here means that the
    // record of what was said is shared between skins and not kept in each.
    CBitmapSkin again;
    again.Init(ini);
    EXPECT_EQ(again.AddItem("ID_SHORT", 1, 0), 0);
    EXPECT_EQ(again.AddItem("ID_FAR", 1, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(skin.ReadSectionRect("ID_UNSEEN", r), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing section is no malformed entry";
    EXPECT_EQ(skin.ReadSectionRect("ID_CORNER", r), 1);

    // A dialog's items lie on the dialog.
    CBitmapSkin dialog;
    dialog.Init(ini);
    // The size has to be set before AddItem, which checks the place while adding. ID_CORNER
    // reaches 1024,768 and fitted the default window; in 240 by 258 it is refused. It was not
    // reported before, so the message still appears.
    dialog.SetWindowSize(240, 258);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dialog.AddItem("ID_CORNER", 1, 0), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("240x258"), std::string::npos);
}

TEST(SkinPicture, RefusesWhatIsNoSkin)
{
    struct Case {
        const char* what;
        QImage image;
        int result;
    } cases[] = {
        {"24-bit", QImage(8, 8, QImage::Format_RGB888), 1},
        {"8-bit", QImage(8, 8, QImage::Format_Indexed8), 0},
        {"too wide", QImage(4097, 2, QImage::Format_RGB888), 0},
    };
    // The 4097 wide image is 24-bit like the accepted one, so its width is what gets it refused,
    // not its depth.
    for (Case& c : cases) {
        // A new QImage holds uninitialised pixels, so each is filled before it is saved.
        c.image.fill(0);
        const std::string path = testsupport::Root() + "/p.bmp";
        ASSERT_TRUE(c.image.save(QString::fromStdString(path), "BMP")) << c.what;
        CSkinPicture picture;
        EXPECT_EQ(picture.LoadFromFile(path), c.result) << c.what;
        EXPECT_EQ(picture.IsLoaded(), c.result == 1) << c.what;
    }
    // The text starts with BM, the signature of a BMP file, but no valid header follows. A check
    // of the first two bytes alone would let it through.
    testsupport::WriteFile("bad.bmp", "BM not really");
    CSkinPicture picture;
    EXPECT_EQ(picture.LoadFromFile(testsupport::Root() + "/bad.bmp"), 0);
    EXPECT_EQ(picture.LoadFromFile(testsupport::Root() + "/missing.bmp"), 0);
}

TEST(GeneratedSkin, HoldsEveryItemInsideItsPicture)
{
    const std::string folder = OSTREL_BIN_DIR;
    CSkinPicture picture;
    ASSERT_EQ(picture.LoadFromFile(folder + "/skin/search.bmp"), 1);
    // Each name needs a section of this spelling in search.ini. AddItem answers 0 for a name
    // without one, and the ASSERT then ends the whole test at that item.
    const char* items[] = {
        "ID_MAIN", "ID_SCREEN_AREA", "ID_GRID_TIME_ROW_1", "ID_GRID_TIME_ROW_2", "ID_GRID_TIME_ROW_3",
        "ID_GRID_TIME_ROW_4", "ID_GRID_MINUTE", "ID_PROGRESS", "ID_REMOTE_CALENDAR", "ID_GRID_CAMERA_1",
        "ID_GRID_CAMERA_2", "ID_GRID_CAMERA_3", "ID_GRID_CAMERA_4", "ID_SPEED_TEXT", "ID_PLAY_FISRT", "ID_PLAY_LAST",
        "ID_PLAY", "ID_PLAY_REVERSE", "ID_PLAY_PREVIOUS", "ID_PLAY_NEXT", "ID_BTN_SPLIT1", "ID_BTN_SPLIT4",
        "ID_BTN_SPLIT9", "ID_BTN_SPLIT16", "ID_BTN_CAPTION_SHOW", "ID_BTN_ZOOM_PLUS", "ID_BTN_ZOOM_MINUS",
        "ID_SPEED_MINUS", "ID_SPEED_PLUS", "ID_MINIMIZED_BUTTON", "ID_SAVEAS", "ID_PRINT", "ID_AVISAVE",
        "ID_CAM_LIST_UP", "ID_CAM_LIST_DOWN", "ID_EXIT_BUTTON", "ID_IMAGE", "ID_SOUND1", "ID_SOUND2", "ID_SEARCH",
        "ID_IMGTOOL", "ID_IMGTOOL_PANNEL", "ID_IMGTOOL_SHARPEN", "ID_IMGTOOL_SOFTEN", "ID_IMGTOOL_ORIGIN",
        "ID_IMGTOOL_BW", "ID_IMGTOOL_CANCEL", "ID_IMGTOOL_ZOOM", "ID_SMART_SEARRCH", "ID_USERSCREEN_DIALOGPOS",
        "ID_USERSCREEN_OK", "ID_USERSCREEN_CANCEL", "ID_USERSCREEN_RESET", "ID_USERSCREEN_4SIZE",
        "ID_USERSCREEN_9SIZE", "ID_USERSCREEN_4SIZE_D", "ID_USERSCREEN_9SIZE_D", "ID_USERSCREEN_CAMERATEXT",
        "ID_USERSCREEN_4SPLIT_STARTPOS", "ID_USERSCREEN_9SPLIT_STARTPOS"};
    // Items with a look of their own (a picture in search.bmp).
    const std::set<std::string> places = {"ID_SCREEN_AREA", "ID_GRID_TIME_ROW_1", "ID_GRID_TIME_ROW_2",
                                          "ID_GRID_TIME_ROW_3", "ID_GRID_TIME_ROW_4", "ID_GRID_MINUTE",
                                          "ID_PROGRESS", "ID_REMOTE_CALENDAR", "ID_GRID_CAMERA_1",
                                          "ID_GRID_CAMERA_2", "ID_GRID_CAMERA_3", "ID_GRID_CAMERA_4",
                                          "ID_SPEED_TEXT", "ID_USERSCREEN_4SPLIT_STARTPOS",
                                          "ID_USERSCREEN_9SPLIT_STARTPOS"};
    CBitmapSkin skin;
    skin.Init(folder + "/skin/search.ini");
    ::testing::internal::CaptureStderr();
    for (const char* item : items) {
        ASSERT_EQ(skin.AddItem(item, 1, 0), 1) << item;
        // The answer is not checked, because a cut answers 1 even when the piece comes out empty;
        // the null check below is what counts.
        skin.CutItemPicture(item, 1, 1, picture);
        win::RECT dest = skin.GetItemRect(item);
        EXPECT_GT(dest.right, dest.left) << item;
        // Names in places only have to mark a rectangle, so an empty piece is accepted for them.
        // Every other item must have pixels of its own.
        if (!places.count(item)) {
            EXPECT_FALSE(skin.GetItemPicture(item).isNull()) << item;
        }
    }
    win::RECT r{};
    // These two sections are read directly as rectangles, with no AddItem before. They lie inside
    // the capture too, so a bad entry in either would show up below.
    EXPECT_EQ(skin.ReadSectionRect("ID_REMOTE_TITLE_DATE", r), 1);
    EXPECT_EQ(skin.ReadSectionRect("ID_REMOTE_TITLE_TIME", r), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "every item lies inside its window";
    // The fallback is 0, so a 4 can only have come from the file.
    EXPECT_EQ(win::GetPrivateProfileIntA("SYSTEM", "TIMEOUT", 0, (folder + "/skin/search.ini").c_str()), 4u);
    CBitmapSkin logo;
    logo.Init(folder + "/logo.ini");
    CSkinPicture logoPicture;
    ASSERT_EQ(logoPicture.LoadFromFile(folder + "/logo.bmp"), 1);
    ASSERT_EQ(logo.AddItem("ID_LOGO", 0, 0), 1);
    logo.CutItemPicture("ID_LOGO", 0, 1, logoPicture);
    EXPECT_FALSE(logo.GetItemPicture("ID_LOGO").isNull());
}

TEST(SplitLayout, SwapsKeepAPermutation)
{
    std::array<int, 32> table{};
    for (int i = 0; i < 32; ++i)
        table[static_cast<std::size_t>(i)] = i;
    // Cell 0 takes camera 6, and the cell that showed 6 takes camera 0 in exchange. Writing cell 0
    // alone would show camera 6 twice and camera 0 nowhere.
    CSplitLayoutDlg::SwapCamera(table, 0, 6);
    EXPECT_EQ(table[0], 6);
    EXPECT_EQ(table[1], 1);
    EXPECT_EQ(table[6], 0);
    const auto before = table;
    CSplitLayoutDlg::SwapCamera(table, 1, 1); // already shown there
    EXPECT_EQ(table, before);
    // Camera 32 is one past the last, and cell 40 lies beyond the 32 entries of the table. Either
    // must leave the table as it was, not write outside it.
    CSplitLayoutDlg::SwapCamera(table, 0, 32); // out of range
    CSplitLayoutDlg::SwapCamera(table, 40, 3);
    EXPECT_EQ(table, before);
    // The fixed seed gives the same 500 swaps on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 500; ++n) {
        CSplitLayoutDlg::SwapCamera(table, static_cast<int>(random() % 9), static_cast<int>(random() % 32));
        // A copy is sorted, because the table itself goes on into the next swap. If the copy reads
        // 0 to 31, no camera is lost or doubled.
        auto sorted = table;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
    }
}

TEST(SplitLayout, DialogCellsMenuResetAndButtons)
{
    const std::string folder = OSTREL_BIN_DIR;
    CSkinPicture picture;
    picture.LoadFromFile(folder + "/skin/search.bmp");
    // The dialog gets a pointer to the picture, so the picture is declared first and outlives it.
    CSplitLayoutDlg dlg(folder + "/skin/search.ini", &picture);
    dlg.m_nTiles = 4;
    int asked = -1;
    // Answers at once where a menu would wait for the user. The result is a menu id counted from
    // SPLIT_MENU_FIRST, so offset 6 picks camera 6 in the table. asked stays -1 until the dialog
    // calls this, which is how the click on the line is seen to open nothing.
    dlg.m_pickCamera = [&](int cell) {
        asked = cell;
        return SPLIT_MENU_FIRST + 6; // "CAM 7"
    };
    dlg.show();
    const win::RECT cell0 = dlg.CellRect(0);
    // On the line between cells 0 and 1: no menu.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(cell0.right, (cell0.top + cell0.bottom) / 2));
    EXPECT_EQ(asked, -1);
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint((cell0.left + cell0.right) / 2, (cell0.top + cell0.bottom) / 2));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dlg.m_table[0], 6);
    // Camera 6 was in its own cell before, so the exchange leaves camera 0 there.
    EXPECT_EQ(dlg.m_table[6], 0);
    QImage shot = dlg.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(std::string(OSTREL_BIN_DIR) + "/../screenshots/sarnek-layout-dialog.png"));
    dlg.Reset();
    EXPECT_EQ(dlg.m_table[0], 0);
}

namespace {

// Averages the lightness over all pixels, from 0 for black to 1 for white. The image must not be
// empty: the division would then be 0 / 0, and the result could not be compared.
double MeanLightness(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (image.width() * image.height());
}

} // namespace

TEST(GeneratedSkin, PlayLightsUpWhilePlayingAndRestsLikeItsNeighbours)
{
    const std::string folder = OSTREL_BIN_DIR;
    CSkinPicture picture;
    ASSERT_EQ(picture.LoadFromFile(folder + "/skin/search.bmp"), 1);
    CBitmapSkin skin;
    skin.Init(folder + "/skin/search.ini");
    // The idle look is the face under the item; the playing look its picture.
    auto looks = [&](const char* item, QImage& idle, QImage& on) {
        // An ASSERT needs a function that returns void, so the two images go out through
        // references. On failure it leaves only this lambda, not the test around it.
        ASSERT_EQ(skin.AddItem(item, 1, 0), 1) << item;
        skin.CutItemPicture(item, 1, 1, picture);
        const win::RECT r = skin.GetItemRect(item);
        // The destination rectangle is in window coordinates. It can be used on the bitmap as it
        // stands only while the face lies at the bitmap's top left corner.
        idle = picture.Image().copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
        on = skin.GetItemPicture(item);
        ASSERT_FALSE(on.isNull()) << item;
    };
    QImage playIdle, playOn, nextIdle, nextOn;
    looks("ID_PLAY", playIdle, playOn);
    looks("ID_PLAY_NEXT", nextIdle, nextOn);
    // The two margins keep the checks apart: the playing look must be more than 0.1 lighter, while
    // the idle looks may differ by 0.05 at most.
    EXPECT_GT(MeanLightness(playOn), MeanLightness(playIdle) + 0.1) << "playing must read brighter than idle";
    EXPECT_NEAR(MeanLightness(playIdle), MeanLightness(nextIdle), 0.05) << "idle Play looks like its neighbours";
    std::filesystem::create_directories(folder + "/../screenshots");
    // Both looks stand side by side with a black gap of 4 pixels. At a width of 30, the image is
    // 64 wide and the second look starts at x 34.
    QImage both(playIdle.width() * 2 + 4, playIdle.height(), QImage::Format_RGB32);
    both.fill(Qt::black);
    {
        // The inner block ends the painter before the image is saved, so all drawing is finished
        // by then.
        QPainter p(&both);
        p.drawImage(0, 0, playIdle);
        p.drawImage(playIdle.width() + 4, 0, playOn);
    }
    both.save(QString::fromStdString(folder + "/../screenshots/sarnek-play-idle-and-playing.png"));
}
