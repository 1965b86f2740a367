// The picture section's rules: the web camera's PTZ switch, the colour for a
// stored 0, and the areas and masks copied into the record within its room.

#include "CameraPictureRules.h"

#include "VideoPreviewWnd.h"

#include <gtest/gtest.h>

#include <vector>

using namespace picturerules;

TEST(PictureRules, WebPtzSwitchTable)
{
    // When `some` is false the last three fields are fillers that nothing compares, as for types 1
    // and -3.
    struct Case { int type; bool some; bool checked; int use; bool dialog; };
    const Case cases[] = {{-2, true, false, 0, false}, {-1, true, true, 1, true}, {0, true, true, 1, false},
                          {1, false, false, 0, false}, {-3, false, false, 0, false}};
    for (const Case& c : cases) {
        const auto sw = WebPtzSwitch(c.type);
        ASSERT_EQ(sw.has_value(), c.some) << c.type;
        // The assertion above has already matched presence against the table, so an empty result
        // here is an expected one and only its fields are skipped.
        if (!sw)
            continue;
        EXPECT_EQ(sw->bChecked, c.checked) << c.type;
        EXPECT_EQ(sw->nPtUse, c.use) << c.type;
        EXPECT_EQ(sw->bDialog, c.dialog) << c.type;
    }
}

TEST(PictureRules, WebColourZeroTakesTheDefault)
{
    // 0x180 doesn't fit in a byte: 0x180 & 0xFF leaves 0x80. The next line shows that a negative
    // value takes the default as well.
    EXPECT_EQ(WebColourValue(0, 0x180), 0x80) << "the default's low byte";
    EXPECT_EQ(WebColourValue(-5, 100), 100);
    EXPECT_EQ(WebColourValue(7, 100), 7);
}

TEST(PictureRules, KeepMotionAndMasksWithinTheRecord)
{
    CVideoPreviewWnd preview;
    ASSERT_TRUE(preview.Create({0, 0, 360, 288}, nullptr, 1242, 16, 0, 0, 0, 0, nullptr, 0, 0, 0, 0));
    tagCAMERASETUP camera{};
    camera.nMdCount = 3;
    EXPECT_EQ(KeepMotionAndMasks(preview, camera), -1) << "before zones were set";
    EXPECT_EQ(camera.nMdCount, 3) << "a failed count keeps the areas";

    // 60 separate zones: 50 are kept.
    std::vector<win::RECT> zones;
    // Ten zones to a row, each 20 by 30 with gaps of 10, so none touch. Zone 49 is column 9, row
    // 4, with its left edge at 270.
    for (int i = 0; i < 60; ++i)
        zones.push_back({(i % 10) * 30, (i / 10) * 40, (i % 10) * 30 + 20, (i / 10) * 40 + 30});
    preview.SetZones(win::FALSE, static_cast<int>(zones.size()), zones.data(), win::TRUE);
    // The return value is the preview's own count of 60, while the record's count stops at the 50
    // it has room for.
    EXPECT_EQ(KeepMotionAndMasks(preview, camera), 60);
    EXPECT_EQ(camera.nMdCount, 50);
    EXPECT_EQ(camera.mdAreas[49].left, zones[49].left);
    EXPECT_EQ(camera.nMdBase[0], 360) << "the window's size";
    EXPECT_EQ(camera.nMdBase[1], 288);

    // 40 mask rectangles: 30 kept, the mask list and the client size.
    std::vector<win::RECT> masks;
    // Eight to a row, 20 by 20. The last, i = 39, ends at 300 by 220, inside the client area.
    for (int i = 0; i < 40; ++i)
        masks.push_back({(i % 8) * 40, (i / 8) * 50, (i % 8) * 40 + 20, (i / 8) * 50 + 20});
    win::RECT list[CVideoPreviewWnd::kMaskList] = {{1, 2, 3, 4}};
    preview.SetMasks(1, list, static_cast<int>(masks.size()), masks.data(), win::TRUE);
    KeepMotionAndMasks(preview, camera);
    EXPECT_EQ(camera.nMaskAreaCount, 30);
    EXPECT_EQ(camera.nMaskCount, 1);
    EXPECT_EQ(camera.maskRects[0].right, 3);
    EXPECT_EQ(camera.nMaskWidth, 358) << "the client area";
    EXPECT_EQ(camera.nMaskHeight, 286);

    preview.ClearMasks();
    // The preview was given 60 zones above, so a count still at 7 shows that this flag keeps the
    // stored one from being overwritten.
    camera.nMdCompare = 1;
    camera.nMdCount = 7;
    KeepMotionAndMasks(preview, camera);
    EXPECT_EQ(camera.nMaskCount, 0);
    EXPECT_EQ(camera.nMaskAreaCount, 0);
    EXPECT_EQ(camera.nMdCount, 7) << "the whole picture keeps the stored count";
}
