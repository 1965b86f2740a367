/*
 * Checks the skins deployed under OSTREL_BIN_DIR by loading them through the Vinchar_ functions
 * and asking for items, faces, texts and pictures by number. A test first calls Load with a
 * variant, then queries by item id and set: set 1 holds the main window's items, set 0 those of
 * the pages and the login window. The loaded skin is state shared behind those functions, so the
 * fixture unloads it after a test. The id lists here are the contract a skin has to meet; an item
 * dropped from a skin shows up as a failure naming its id.
 */
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// An empty variant selects the default skin, so "" gives bin/skin/Harnix.ini while "framed" gives
// bin/skin-variants/framed/Harnix.ini. The argument must not be null, since a std::string is built
// from it.
std::string SkinPath(const char* variant)
{
    const std::string bin = OSTREL_BIN_DIR;
    return std::string(variant).empty() ? bin + "/skin/Harnix.ini" : bin + "/skin-variants/" + variant + "/Harnix.ini";
}

// GoogleTest runs TearDown even when the test body stopped at a fatal failure, so one test's skin
// is not left loaded for the next. An ASSERT_ inside a helper leaves that helper only; the calling
// test continues with its next line.
struct CDefaultSkin : ::testing::Test {
    void TearDown() override { Vinchar_UnloadSkin(); }
    void Load(const char* variant)
    {
        // Initialisation is reached only after the load has answered 1. The path is added to the
        // message because a missing deployed skin is otherwise hard to tell from a broken one.
        ASSERT_EQ(Vinchar_LoadSkin(SkinPath(variant).c_str(), nullptr, 1), 1) << SkinPath(variant);
        ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    }
    static void ExpectItems(int set, const std::vector<int>& ids)
    {
        // A non-fatal check, so that one run lists the whole set of missing items instead of
        // stopping at the first.
        for (int id : ids)
            EXPECT_NE(Vinchar_HasItem(id, set), 0) << "item " << id << " of set " << set;
    }
    // Takes the face for states 0 and 1 from the set's picture and requires it to lie within that
    // picture and to be as large as the item's place in the window. A null picture or face is
    // fatal because it is dereferenced next.
    static void ExpectFaces(int set, const std::vector<int>& ids)
    {
        const QImage* picture = Vinchar_GetBitmap(set);
        ASSERT_NE(picture, nullptr);
        for (int id : ids)
            for (int state : {0, 1}) {
                const win::RECT* r = Vinchar_GetItemImageRect(id, state, set);
                ASSERT_NE(r, nullptr) << id << " state " << state;
                // Right and bottom are exclusive edges, so they may equal the picture's width and
                // height.
                EXPECT_TRUE(r->right <= picture->width() && r->bottom <= picture->height()) << id;
                win::RECT item{};
                Vinchar_GetItemRect(id, &item, set);
                // Sizes are compared, not positions: an item from x 36 to 156 needs a face 120
                // wide, wherever that lies in the picture.
                EXPECT_EQ(r->right - r->left, item.right - item.left) << "face size of " << id;
                EXPECT_EQ(r->bottom - r->top, item.bottom - item.top) << "face size of " << id;
            }
    }
};

// The order matters: the entry at index i must yield item number i + 1 and is paired with kinds[i]
// below. The ids are not consecutive, as 2011 follows 2007.
const std::vector<int> kSectionButtons{2002, 2003, 2004, 2005, 2006, 2007, 2011};

} // namespace

TEST_F(CDefaultSkin, StandardLayoutHasEveryItemTheWindowsAskFor)
{
    Load("");
    EXPECT_EQ(Vinchar_IsStandardLayout(), 1);
    EXPECT_EQ(Vinchar_IsFramedLayout(), 0);
    // Main windows, status window and login (set 1).
    std::vector<int> main{1101, 1102, 1301};
    // Both ends count, which adds 19 ids to the three above.
    for (int id = 2002; id <= 2020; ++id)
        main.push_back(id);
    ExpectItems(1, main);
    ExpectFaces(1, {2002, 2003, 2004, 2005, 2006, 2007, 2011, 2008, 2009, 2010, 2019, 2020});
    EXPECT_NE(Vinchar_GetItemImageRect(1101, 1, 1), nullptr);
    EXPECT_NE(Vinchar_GetItemImageRect(2018, 1, 1), nullptr);
    for (int id = 2011; id <= 2017; ++id)
        EXPECT_NE(Vinchar_HasItemFont(id, 1), 0) << id;
    // Vinchar_GetItem turns a button's id into the item number that Vinchar_IsItemEnabled expects;
    // passing the id itself would ask about something else.
    EXPECT_NE(Vinchar_IsItemEnabled(Vinchar_GetItem(2008, 1)), 0);
    EXPECT_NE(Vinchar_IsItemEnabled(Vinchar_GetItem(2009, 1)), 0);
    EXPECT_GE(Vinchar_IsItemEnabled(Vinchar_GetItem(1301, 1)), 1);

    // The status window: picture, colours, font and a text rectangle inside it.
    EXPECT_NE(Vinchar_GetItemImageRect(1102, 1, 1), nullptr);
    EXPECT_NE(Vinchar_HasItemFont(1102, 1), 0);
    // Fatal, because value 2 is read from this item a few lines down.
    ASSERT_EQ(Vinchar_GetItemValueCount(1102, 1), 4);
    win::RECT status{}, window{};
    Vinchar_GetItemRect(1102, &status, 1);
    Vinchar_GetItemRect(1101, &window, 1);
    // The value is held against the status window's width rather than its right edge, so it is
    // measured from that window's own left side.
    EXPECT_LE(Vinchar_GetItemValue(1102, 2, 1), status.right - status.left);
    EXPECT_LT(status.right - status.left, window.right - window.left);
}

TEST_F(CDefaultSkin, SectionButtonsOpenTheSevenPageKinds)
{
    Load("");
    // Page kinds in the order of kSectionButtons: 2002 is item 1 and opens kind 3, and 2011 is
    // item 7 and opens kind 12. Changing either list means changing the other.
    const int kinds[] = {3, 2, 1, 5, 6, 4, 12};
    for (std::size_t i = 0; i < kSectionButtons.size(); ++i) {
        const int item = Vinchar_GetItem(kSectionButtons[i], 1);
        EXPECT_EQ(item, static_cast<int>(i) + 1);
        EXPECT_EQ(Vinchar_IsItemEnabled(item), 1);
        EXPECT_EQ(Vinchar_GetPageKind(item), kinds[i]);
        EXPECT_EQ(Vinchar_IsProgramItem(item), 0);
    }
}

TEST_F(CDefaultSkin, PagesLoginAndPopupsHaveTheirItems)
{
    Load("");
    ExpectItems(0, {1101, 1201, 1202, 1203, 1204, 1205, 1302, 1303, 1304, 1305, 1306, 1307, 9001, 9002, 9003, 9004,
                    9005, 9038, 9039});
    ExpectFaces(0, {1201, 1202, 1203, 1204, 1305, 1306, 1307});
    EXPECT_NE(Vinchar_GetItemImageRect(1101, 1, 0), nullptr);
    EXPECT_NE(Vinchar_GetItemImageRect(1302, 1, 0), nullptr);
    EXPECT_NE(Vinchar_HasItemFont(1205, 0), 0);
    EXPECT_EQ(Vinchar_GetItemValueCount(9039, 0), 1);

    // The login window centred in the main window's size stays on screen.
    win::RECT login{}, window{};
    // The login window comes from set 0 and the main window from set 1, so just their sizes can be
    // compared, not their positions.
    Vinchar_GetItemRect(1302, &login, 0);
    Vinchar_GetItemRect(1101, &window, 1);
    EXPECT_LE(login.right - login.left, window.right - window.left);
    EXPECT_LE(login.bottom - login.top, window.bottom - window.top);
    // Its fields and buttons lie inside it.
    for (int id = 1303; id <= 1307; ++id) {
        win::RECT r{};
        // These rectangles count from the login window's own top left corner. If that window were
        // 400 wide, a field's right edge could reach 400 at most, whatever the window's position
        // on screen.
        Vinchar_GetItemRect(id, &r, 0);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= login.right - login.left &&
                    r.bottom <= login.bottom - login.top)
            << id;
    }
}

TEST_F(CDefaultSkin, EveryControlKindHasItsPictureAndParts)
{
    Load("");
    const struct {
        // Parts are numbered from 1, so {5, 11} asks for parts 1 to 11 of kind 5. A kind that
        // gains a part needs its count raised here, or the new part goes unchecked.
        int kind, parts;
    } kinds[] = {{0, 4}, {1, 5}, {2, 5}, {4, 4}, {5, 11}, {6, 3}, {7, 4}, {11, 1}, {12, 2}, {13, 3}};
    for (const auto& k : kinds) {
        const QImage* picture = Vinchar_GetCommonBitmap(k.kind);
        ASSERT_NE(picture, nullptr) << "kind " << k.kind;
        for (int part = 1; part <= k.parts; ++part) {
            const win::RECT* r = Vinchar_GetCommonImageRect(k.kind, part);
            ASSERT_NE(r, nullptr) << "kind " << k.kind << " part " << part;
            // Besides lying inside the picture, a part must have a width and height above zero; an
            // empty rectangle would draw nothing.
            EXPECT_TRUE(r->right > r->left && r->bottom > r->top && r->right <= picture->width() &&
                        r->bottom <= picture->height())
                << "kind " << k.kind << " part " << part;
        }
    }
}

TEST_F(CDefaultSkin, HasEveryTextTheProgramShows)
{
    Load("");
    std::vector<int> ids;
    for (int id = 1; id <= 42; ++id)
        ids.push_back(id);
    for (int id : {73, 306, 350, 435, 436, 487, 488, 577, 578, 580, 581, 582, 583, 584, 585, 588, 589, 760, 767, 821,
                   828, 850})
        ids.push_back(id);
    for (int id : ids)
        EXPECT_STRNE(Vinchar_GetText(id, 1), "") << "text " << id;
    EXPECT_STREQ(Vinchar_GetText(488, 1), "Sun|Mon|Tue|Wed|Thu|Fri|Sat");
    // Builds the expected list "0|1|2|...|23": the separator precedes each hour except the first,
    // and hours below ten carry no leading zero.
    std::string hours;
    for (int h = 0; h < 24; ++h)
        hours += (h ? "|" : "") + std::to_string(h);
    EXPECT_EQ(Vinchar_GetText(487, 1), hours);
}

TEST_F(CDefaultSkin, TheMainWindowsPanelShowsNoPicturesOrLightsItDoesNotHave)
{
    Load("");
    const QImage* picture = Vinchar_GetBitmap(1);
    ASSERT_NE(picture, nullptr);
    const win::RECT* r = Vinchar_GetItemImageRect(2018, 1, 1);
    ASSERT_NE(r, nullptr);
    // Camera tiles carry light captions and red recording lights; the empty
    // panel is dark and grey.
    int light = 0, red = 0;
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x) {
            // Counts pixels by brightness and by hue. A pixel of (200, 40, 40) has a gray value of
            // 95, so it is not light, but it counts as red because 200 is above 160 and 40 is
            // below 120. A single pixel of either sort fails the test.
            const QRgb c = picture->pixel(x, y);
            light += qGray(c) > 140;
            red += qRed(c) > 160 && qGreen(c) < 120;
        }
    EXPECT_EQ(light, 0);
    EXPECT_EQ(red, 0);
}

TEST_F(CDefaultSkin, ScheduleColourButtonsCarryTheirColours)
{
    Load("");
    const QImage* picture = Vinchar_GetBitmap(0);
    ASSERT_NE(picture, nullptr);
    // The recording schedule's paint buttons and the notification ones, with
    // the colours they paint the grid in.
    const struct {
        int id;
        QRgb colour;
    } keys[] = {{5081, qRgb(0, 255, 0)},     {5082, qRgb(255, 255, 0)}, {5083, qRgb(0, 128, 128)},
                {5084, qRgb(255, 255, 255)}, {5085, qRgb(255, 0, 255)}, {5086, qRgb(255, 128, 128)},
                {5087, qRgb(0, 255, 0)},     {5088, qRgb(255, 255, 255)}};
    Vinchar_GetItem(5002, 0);  // the camera page's schedule section
    for (const auto& k : keys)
        for (int state : {0, 1}) {
            const win::RECT* r = Vinchar_GetItemImageRect(k.id, state, 0);
            ASSERT_NE(r, nullptr) << k.id;
            int chip = 0;
            // Counts exact matches, with the mask dropping the alpha byte so that the picture's
            // format does not matter. A colour off by one step does not count, so the chip needs a
            // flat area of at least 100 pixels, such as 10 by 10.
            for (int y = r->top; y < r->bottom; ++y)
                for (int x = r->left; x < r->right; ++x)
                    chip += (picture->pixel(x, y) & 0xFFFFFF) == (k.colour & 0xFFFFFF);
            EXPECT_GE(chip, 100) << k.id << " state " << state;
        }
}

TEST_F(CDefaultSkin, FramedVariant)
{
    Load("framed");
    EXPECT_EQ(Vinchar_IsStandardLayout(), 1);
    // More than a flag: the framed layout answers with a number from 1 to 6, where the default
    // skin answers 0.
    const int start = Vinchar_IsFramedLayout();
    EXPECT_GE(start, 1);
    EXPECT_LE(start, 6);
    ExpectItems(1, {1101, 1102, 1301, 1501, 1503, 2010});
    ExpectItems(1, kSectionButtons);
    ExpectFaces(1, {2002, 2003, 2004, 2005, 2006, 2007, 2011, 2010});
    ExpectItems(0, {1101, 1201, 1205, 1302});
    // 1501 is x, y, width, height; the page (set 0, 1101) lies inside the frame.
    win::RECT frame{}, page{};
    Vinchar_GetItemRect(1501, &frame, 1);
    Vinchar_GetItemRect(1101, &page, 0);
    EXPECT_GE(page.left, frame.left);
    // For item 1501 the fields named right and bottom hold a width and a height. With left 200 and
    // right 700 the frame ends at 900, which is the limit for the page's right edge.
    EXPECT_LE(page.right, frame.left + frame.right);
    EXPECT_LE(page.bottom, frame.top + frame.bottom);
    // These are item numbers, not button ids; 1 to 7 are what the seven section buttons resolve to
    // in the default skin.
    for (int section = 1; section <= 7; ++section)
        EXPECT_EQ(Vinchar_IsItemEnabled(section), 1);
}

TEST_F(CDefaultSkin, SinglePageVariant)
{
    Load("single");
    EXPECT_EQ(Vinchar_IsStandardLayout(), 0);
    // Here -1 stands where the other tests pass a button id, and the item it resolves to has to be
    // enabled.
    const int item = Vinchar_GetItem(-1, 1);
    EXPECT_GE(Vinchar_IsItemEnabled(item), 1);
    EXPECT_EQ(Vinchar_IsProgramItemEx(-1, 1), 0);
    const int kind = Vinchar_GetLayoutKind(-1, 1);
    EXPECT_GE(kind, 1);
    EXPECT_LE(kind, 6);
    ExpectItems(0, {1101, 1201, 1205});
}
