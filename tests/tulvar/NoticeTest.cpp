// The main window's small rules: event notices, the activity bar and the
// warning beeps.

#include "window/LiveNotice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A small table in place of the skin, so the expected lines do not depend on its texts. An unknown
// id gives an empty text.
std::string Texts(int id)
{
    switch (id) {
    case 8: return "Camera event";
    case 9: return "Video loss";
    case 88: return "Sensor";
    default: return "";
    }
}

// The copies do not check lengths: the site name has room for 20 characters and the text for 300,
// each with its ending zero.
EventRecord Record(int kind, int index, int mask, const char* text = "")
{
    EventRecord r;
    std::strcpy(r.siteName, "Yard");
    r.kind = kind;
    r.index = index;
    r.mask = mask;
    std::strcpy(r.text, text);
    return r;
}

} // namespace

// Numbers shown to the user count from 1. Mask 0x8 has bit 3 set, so the camera line says [4];
// input index 2 gives [3]. With index -2 the mask holds a bit number instead: 5 is shown as [6].
TEST(LiveNoticeTest, EachKindMakesItsLineAndTip)
{
    const struct {
        int kind, index, mask;
        const char* text;
        const char* line;
        const char* tip;
        bool restore;
        int maskAfter;
    } cases[] = {
        {EVENT_KIND_STATUS, 0, 0, "Connected", "Connected [Yard]", "Connected [Yard] (T)", false, 0},
        {EVENT_KIND_CAMERA, 0, 0x8, "", "Yard[4] Camera event", "Yard[4] Camera event (T)", true, 0x8},
        {EVENT_KIND_INPUT, -2, 5, "", "Yard[6] Video loss", "Yard[6] Video loss (T)", true, 1 << 5},
        {EVENT_KIND_INPUT, 2, 0, "", "Yard Video loss[3]", "Yard Video loss[3] (T)", true, 0},
        {EVENT_KIND_SWITCHED, 1, 0, "on", "Yard Sensor[2] on", "Yard Sensor[2] on (T)", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The record is not const because the formatter may rewrite its mask. In the case with
        // index -2, the 5 goes in as a bit number and comes back as 1 << 5 = 32.
        EventRecord r = Record(c.kind, c.index, c.mask, c.text);
        const tagLIVENOTICE n = FormatLiveNotice(r, "T", Texts);
        EXPECT_TRUE(n.bShow);
        EXPECT_EQ(n.strLine, c.line);
        EXPECT_EQ(n.strTip, c.tip);
        EXPECT_EQ(n.bRestore, c.restore);
        EXPECT_EQ(r.mask, c.maskAfter);
    }
}

// Without a set bit there is no camera to name, so neither a line nor a later restore is asked
// for.
TEST(LiveNoticeTest, CameraEventWithoutAMaskBitShowsNothing)
{
    EventRecord r = Record(EVENT_KIND_CAMERA, 0, 0);
    const tagLIVENOTICE n = FormatLiveNotice(r, "T", Texts);
    EXPECT_FALSE(n.bShow);
    EXPECT_FALSE(n.bRestore);
    EXPECT_TRUE(n.strLine.empty());
}

TEST(LiveNoticeTest, UnterminatedRecordFieldsStayInsideTheRecord)
{
    EventRecord r = Record(EVENT_KIND_STATUS, 0, 0);
    // Both fields are filled to the last byte, with no ending zero. A plain string copy would run
    // on into whatever follows, so the lengths of 20 and 300 must come from the fields' sizes.
    std::memset(r.siteName, 'S', sizeof r.siteName);
    std::memset(r.text, 'x', sizeof r.text);
    const tagLIVENOTICE n = FormatLiveNotice(r, "T", Texts);
    EXPECT_EQ(n.strLine, std::string(300, 'x') + " [" + std::string(20, 'S') + "]");
}

// A 32-bit mask has no bit 40, and shifting an int that far is undefined in C++, so the mask must
// come back as 0.
TEST(LiveNoticeTest, OutOfRangeBitNumberGivesNoMask)
{
    EventRecord r = Record(EVENT_KIND_INPUT, -2, 40);
    FormatLiveNotice(r, "T", Texts);
    EXPECT_EQ(r.mask, 0);
}

// The more frames since the last step, the fewer ticks until the next: from 20 for none or one
// down to 2 from eleven on.
TEST(ActivityBarTest, IntervalsByFramesSinceTheLastStep)
{
    const std::pair<long long, int> table[] = {{0, 20}, {1, 20}, {2, 11}, {3, 9}, {4, 7}, {5, 7},
                                               {6, 5},  {10, 5}, {11, 2}, {20, 2}};
    for (auto [delta, interval] : table)
        EXPECT_EQ(CActivityBar::Interval(delta), interval) << delta;
}

TEST(ActivityBarTest, DarkUntilFramesThenBouncesBetweenTheEnds)
{
    CActivityBar bar;
    bar.Step(0);
    EXPECT_EQ(bar.Lit(), -1);
    // Many frames per tick: a step at every tick.
    long long frames = 0;
    std::vector<int> lit;
    for (int i = 0; i < 22; ++i) {
        frames += 50;
        bar.Step(frames);
        lit.push_back(bar.Lit());
    }
    // Each end is held for two ticks, so a round trip takes 20. The 22 ticks show both turns.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1};
    EXPECT_EQ(lit, expected);
    // The frame count back at 0 (a restart): dark again.
    bar.Step(0);
    EXPECT_EQ(bar.Lit(), -1);
}

TEST(ActivityBarTest, FewFramesStepOnlyAfterTheirInterval)
{
    CActivityBar bar;
    bar.Step(100); // first step: many frames at once
    EXPECT_EQ(bar.Lit(), 0);
    // One more frame: 19 quiet ticks, the step on the 20th.
    for (int i = 0; i < 19; ++i) {
        bar.Step(101);
        EXPECT_EQ(bar.Lit(), 0) << i;
    }
    // The count stays at 101, one more than at the last step, so the interval remains 20
    // throughout.
    bar.Step(101);
    EXPECT_EQ(bar.Lit(), 1);
}

// The fourth beep is dropped, and five ticks sound only the three owed. A muted tick makes no
// sound but still uses one up, taking the two added later down to 1.
TEST(BeepCounterTest, AtMostThreeOwedOnePerSecondAndMuteStillCounts)
{
    CBeepCounter beeps;
    for (int i = 0; i < 4; ++i)
        beeps.Add();
    EXPECT_EQ(beeps.Owed(), 3);
    int sounded = 0;
    for (int i = 0; i < 5; ++i)
        sounded += beeps.Tick(false) ? 1 : 0;
    EXPECT_EQ(sounded, 3);
    beeps.Add();
    beeps.Add();
    EXPECT_FALSE(beeps.Tick(true));
    EXPECT_EQ(beeps.Owed(), 1);
}
