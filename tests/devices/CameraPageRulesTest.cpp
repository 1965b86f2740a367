// The camera page's rules without a window: frame-rate items, the picture
// sizes a board shares among cameras, the copy to all cameras per section and
// start mode, the change-log text and the schedule colours.

#include "CameraPageRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace camerarules;

namespace {

// make_unique value-initialises the array, so the tests set just the fields they need and compare
// the rest with 0. The array has the full MAX_CAMERA length because some checks look past the
// channel count, up to index 31.
std::unique_ptr<tagCAMERASETUP[]> Cameras()
{
    auto cameras = std::make_unique<tagCAMERASETUP[]>(MAX_CAMERA);
    return cameras;
}

} // namespace

TEST(CameraRules, FrameRateItemsAndValues)
{
    // Items 0 to 8 are the tenths 0.1 to 0.9, items 9 to 38 are the whole rates 1 to 30, and item
    // 39 is MAX. The stored value counts tenths, so item 38 is (38 - 8) * 10 = 300, while MAX has
    // the separate value 990.
    EXPECT_EQ(FrameRateText(0), "0.1");
    EXPECT_EQ(FrameRateText(8), "0.9");
    EXPECT_EQ(FrameRateText(9), "1");
    EXPECT_EQ(FrameRateText(38), "30");
    EXPECT_EQ(FrameRateText(39), "MAX");
    EXPECT_EQ(FrameRateValue(0), 1);
    EXPECT_EQ(FrameRateValue(9), 10);
    EXPECT_EQ(FrameRateValue(38), 300);
    EXPECT_EQ(FrameRateValue(39), 990);
    for (int i = 0; i < kFrameRateItems; ++i)
        EXPECT_EQ(FrameRateIndex(FrameRateValue(i)), i) << "every listed value shows its own item";
}

TEST(CameraRules, FrameRateIndexTable)
{
    struct Case { int value; int index; };
    // A value between two items shows the lower one: 15 lies between 10 (item 9) and 20 (item 10)
    // and gives 9. Zero is below the smallest value, 1, and gives -1 for no item.
    const Case cases[] = {{990, 39}, {15, 9}, {5, 4}, {0, -1}, {300, 38}, {1, 0}, {10, 9},
                          // off the list: 25 tenths shows item 10 ("2"), the stored value is kept
                          {25, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameRateIndex(c.value), c.index) << c.value;
}

TEST(CameraRules, PictureSizeTableEnds)
{
    // The table runs from 0 to 27, and an index on either side of it gives a null pointer. The
    // check is an ASSERT because the next line dereferences the result.
    ASSERT_NE(PictureSize(0), nullptr);
    EXPECT_EQ(PictureSize(0)->nWidth, 320);
    EXPECT_EQ(PictureSize(11)->nHeight, 576);
    EXPECT_EQ(PictureSize(11)->nMode, 5);
    EXPECT_EQ(PictureSize(27)->nWidth, 704);
    EXPECT_EQ(PictureSize(27)->nMode, 2);
    EXPECT_EQ(PictureSize(28), nullptr);
    EXPECT_EQ(PictureSize(-1), nullptr);
}

TEST(CameraRules, PictureSizeGroupTable)
{
    struct Case {
        int type, sub, videoSort, count, current, value;
        bool stored, zero;
        std::vector<int> cameras;
    };
    // Type 2 groups cameras four apart: 5 % 4 = 1 gives 1, 5, 9 and 13. Type 4 with sub 1 groups
    // them two apart and type 3 eight apart, always ending below the count, so five cameras from 1
    // give just 1 and 3. For type 3 the zero flag depends on videoSort: value 2 sets it at 0,
    // value 3 at 1. The last two rows have no group and nothing to store.
    const Case cases[] = {
        {2, 0, 0, 16, 5, 1, true, false, {1, 5, 9, 13}},          // number 6 -> 2, 6, 10, 14
        {2, 0, 0, 16, 3, 1, true, false, {3, 7, 11, 15}},         // number 4 -> 4, 8, 12, 16
        {4, 1, 0, 16, 0, 1, true, false, {0, 2, 4, 6, 8, 10, 12, 14}},
        {4, 1, 0, 5, 1, 1, true, false, {1, 3}},
        {4, 0, 0, 4, 2, 3, true, false, {0, 1, 2, 3}},
        {3, 0, 0, 16, 7, 2, true, true, {7, 15}},                 // number 8: remainder 0 counts as 8
        {3, 0, 1, 16, 0, 3, true, true, {0, 8}},
        {3, 0, 1, 16, 0, 2, true, false, {0, 8}},
        {4, 2, 0, 16, 0, 1, false, false, {}},
        {1, 0, 0, 16, 0, 1, false, false, {}},
    };
    for (const Case& c : cases) {
        const tagSIZEGROUP g = PictureSizeGroup(c.type, c.sub, c.videoSort, c.count, c.current, c.value);
        EXPECT_EQ(g.bStored, c.stored) << c.type << "/" << c.sub;
        EXPECT_EQ(g.bZeroAllFirst, c.zero) << c.type << "/" << c.sub;
        EXPECT_EQ(g.cameras, c.cameras) << c.type << "/" << c.sub << " from " << c.current;
    }
}

TEST(CameraRules, PictureSizeZeroesEveryCameraBeforeTheGroup)
{
    auto cameras = Cameras();
    for (int i = 0; i < MAX_CAMERA; ++i)
        cameras[i].nImageResolution = 1;
    // The group of camera 0 is {0, 8} with the zero flag set. Those two end at 2, and the others
    // lose their 1, including camera 31, which lies beyond the 16 channels.
    ApplyPictureSize(cameras.get(), PictureSizeGroup(3, 0, 0, 16, 0, 2), 2);
    EXPECT_EQ(cameras[0].nImageResolution, 2);
    EXPECT_EQ(cameras[8].nImageResolution, 2);
    EXPECT_EQ(cameras[1].nImageResolution, 0);
    EXPECT_EQ(cameras[31].nImageResolution, 0);
}

TEST(CameraRules, ApplyToAllRecordingPerStartMode)
{
    for (int mode : {0, 1, 2, 3}) {
        auto cameras = Cameras();
        for (int i = 0; i < MAX_CAMERA; ++i) {
            cameras[i].nUse = 0;
            cameras[i].nCompressRate = 10;
        }
        cameras[3].nUse = 1;
        cameras[3].nCompressRate = 70;
        cameras[3].nPreSave = 4;
        cameras[3].nLossEvent = 1;
        // The source has a relay and no mail, while target 5 gets a mail and no relay. They can be
        // equal afterwards only if the target's mail was dropped as well as the relay copied.
        tagEVENTACTION loss{};
        loss.nUseSchedule = 1;
        loss.pRelay = tagACTIONRELAY{5, 100};
        cameras[3].pLossAction = loss;
        cameras[5].pLossAction = tagEVENTACTION{};
        cameras[5].pLossAction->pMail = tagACTIONMAIL{};
        // The arguments run: section 1, start mode, video sort 0, board type 2, 16 channels,
        // source camera 3. Section 1 is run here without a PTZ array.
        ApplyToAll(1, mode, 0, 2, cameras.get(), nullptr, 16, 3);
        // Use and compression travel in start modes 0 and 1 alone. nPreSave and the loss action
        // are copied in all four modes, so their checks below don't depend on `local`.
        const bool local = mode <= 1;
        EXPECT_EQ(cameras[0].nUse, 0) << "camera 0's use is never copied, mode " << mode;
        EXPECT_EQ(cameras[1].nUse, local ? 1 : 0) << mode;
        EXPECT_EQ(cameras[15].nCompressRate, local ? 70 : 10) << mode;
        EXPECT_EQ(cameras[16].nPreSave, 0) << "beyond the channel count nothing changes";
        EXPECT_EQ(cameras[15].nPreSave, 4);
        EXPECT_EQ(cameras[5].pLossAction, loss) << "the target's own sub-records go, the source's come";
        cameras[5].pLossAction->pRelay->nRelayValue = 9;
        EXPECT_EQ(cameras[3].pLossAction->pRelay->nRelayValue, 5) << "a deep copy";
    }
}

TEST(CameraRules, ApplyToAllPictureSizeOnlyBetweenBoardCameras)
{
    struct Case { int board, videoSort, value; bool copied; };
    // A board of type 3 refuses value 2 at video sort 0 and value 3 at video sort 1. Those are the
    // values for which PictureSizeGroup asks to zero all cameras first.
    const Case cases[] = {{2, 0, 2, true}, {3, 0, 2, false}, {3, 0, 3, true}, {3, 1, 3, false},
                          {3, 1, 2, true}, {3, 2, 1, false}};
    for (const Case& c : cases) {
        auto cameras = Cameras();
        cameras[0].nImageResolution = c.value;
        cameras[2].nType = 2;  // a web camera keeps its own
        ApplyToAll(1, 0, c.videoSort, c.board, cameras.get(), nullptr, 4, 0);
        EXPECT_EQ(cameras[1].nImageResolution, c.copied ? c.value : 0) << c.board << "/" << c.videoSort;
        EXPECT_EQ(cameras[2].nImageResolution, 0);
    }
}

TEST(CameraRules, ApplyToAllSchedulesAndPicture)
{
    auto cameras = Cameras();
    auto ptz = std::make_unique<tagPTZSETUP[]>(MAX_CAMERA);
    // The last cell of one table and the first of the other are set, so a copy that stops short of
    // either end is noticed.
    cameras[1].nSchedule[6][23] = 3;
    cameras[1].nNotify[0][0] = 1;
    cameras[1].nBright = 200;
    cameras[1].nMdValue = 40;
    cameras[1].nMdCount = 7;
    ptz[1].nUse = 1;
    ApplyToAll(2, 0, 0, 2, cameras.get(), ptz.get(), 4, 1);
    EXPECT_EQ(cameras[3].nSchedule[6][23], 3);
    EXPECT_EQ(cameras[3].nNotify[0][0], 1);
    EXPECT_EQ(cameras[3].nBright, 0) << "section 2 copies schedules only";

    ApplyToAll(3, 3, 0, 2, cameras.get(), ptz.get(), 4, 1);
    EXPECT_EQ(cameras[3].nBright, 0) << "colours only in start modes 0 and 1";
    EXPECT_EQ(cameras[3].nMdValue, 40);
    EXPECT_EQ(ptz[3].nUse, 1);
    EXPECT_EQ(cameras[3].nMdCount, 0) << "motion areas are not copied";
    // Camera 3 still holds the 40 from the mode 3 call. The source then moves to 41, so a copy in
    // mode 2 would show as 41.
    ApplyToAll(3, 2, 0, 2, cameras.get(), ptz.get(), 4, 1);
    cameras[1].nMdValue = 41;
    ApplyToAll(3, 2, 0, 2, cameras.get(), ptz.get(), 4, 1);
    EXPECT_EQ(cameras[3].nMdValue, 40) << "no motion values in start mode 2";
}

TEST(CameraRules, ChangeLogText)
{
    // Schedule value n is named by kinds[n - 1]: value 1 gives "Always" and value 3 gives
    // "Sensor". Value 0 names nothing, which leaves the fourth field of the first text empty.
    const std::string kinds[6] = {"Always", "Motion", "Sensor", "Motion+Sensor", "Off", "Smart"};
    tagCAMERASETUP camera{};
    tagPTZSETUP ptz{};
    camera.nContrast = 128;
    EXPECT_EQ(ChangeLogText("admin", camera, ptz, true, kinds), "admin, X, X, , X, X, X, X, X, X, 128");

    camera.nStoreImageOnlyNetwork = 1;
    camera.nSchedule[0][0] = 1;
    camera.nSchedule[3][5] = 3;
    camera.nMotionEvent = 1;
    camera.pMotionAction = tagEVENTACTION{};
    camera.pMotionAction->pGeneral = tagACTIONGENERAL{32, 0, 0, 0, 0};
    camera.pMotionAction->pMail = tagACTIONMAIL{};
    ptz.nUse = 1;
    // The kinds are joined with " /" and the separator after the last one is taken off. The mail
    // action shows in the eighth field, the one that changes between this call and the next.
    EXPECT_EQ(ChangeLogText("admin", camera, ptz, true, kinds), "admin, O, X, Always /Sensor, O, O, X, O, X, O, 128");
    EXPECT_EQ(ChangeLogText("admin", camera, ptz, false, kinds), "admin, O, X, Always /Sensor, O, O, X, X, X, O, 128")
        << "mail counts only while e-mail is used";

    const std::string shortKinds[6] = {"A", "B", "C", "D", "E", "F"};
    tagCAMERASETUP one{};
    one.nSchedule[0][0] = 2;
    EXPECT_EQ(ChangeLogText("u", one, tagPTZSETUP{}, false, shortKinds), "u, X, X, B /, X, X, X, X, X, X, 0")
        << "a list of 3 characters keeps its separator";
}

TEST(CameraRules, ChangeLogTextIsBoundedAtACharacterBoundary)
{
    const std::string kinds[6] = {"a", "b", "c", "d", "e", "f"};
    // The name alone is 400 bytes and fills the whole limit. What is left consists of 2-byte
    // characters, so an odd length such as 299 would mean that one was split.
    std::string user;
    for (int i = 0; i < 200; ++i)
        user += "\xC3\xA9";  // 2-byte characters
    const std::string text = ChangeLogText(user, tagCAMERASETUP{}, tagPTZSETUP{}, false, kinds);
    EXPECT_LE(text.size(), 299u);
    EXPECT_EQ(text.size() % 2, 0u) << "no half character";
}

TEST(CameraRules, ScheduleColours)
{
    EXPECT_EQ(ScheduleColour(0), win::RGB(219, 219, 219));
    EXPECT_EQ(ScheduleColour(3), win::RGB(0, 128, 128));
    EXPECT_EQ(ScheduleColour(6), win::RGB(255, 128, 128));
    EXPECT_FALSE(ScheduleColour(7).has_value());
    EXPECT_FALSE(ScheduleColour(-1).has_value());
    // Paint buttons count from 0 and stored values from 1, so button v - 1 paints the colour of
    // value v. Colour and value must convert both ways, because a painted cell is stored through
    // its colour.
    for (int v = 1; v <= 6; ++v) {
        EXPECT_EQ(ScheduleValue(*ScheduleColour(v)), v);
        EXPECT_EQ(SchedulePaintColour(v - 1), *ScheduleColour(v));
    }
    EXPECT_FALSE(ScheduleValue(kScheduleGrey).has_value()) << "grey leaves the stored value";
    EXPECT_EQ(NotifyValue(kGreen), 1);
    EXPECT_EQ(NotifyValue(kWhite), 0);
    EXPECT_FALSE(NotifyValue(kScheduleGrey).has_value());
}

TEST(CameraRules, NameCut)
{
    // The flag starts as true so that the first call has to clear it.
    bool cut = true;
    EXPECT_EQ(CutCameraName(std::string(48, 'n'), &cut), std::string(48, 'n'));
    EXPECT_FALSE(cut);
    EXPECT_EQ(CutCameraName(std::string(49, 'n'), &cut), std::string(48, 'n'));
    EXPECT_TRUE(cut);
    // 47 + 2 = 49 bytes. A cut at 48 would keep half of the last character, so the cut goes back
    // to 47.
    std::string wide(47, 'n');
    wide += "\xC3\xA9";  // 49 bytes, the last character would be split
    EXPECT_EQ(CutCameraName(wide, &cut), std::string(47, 'n'));
    EXPECT_TRUE(cut);
}
