// The pop-up player's pure rules: target time, pacing, time buttons, skin
// rectangles, faces, layout and the debugger lines.

#include "PopupLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>

namespace {

// Checks the player's rules that need neither a window nor a network, mostly row by row from
// tables. A target text is parsed into a tagTARGETTIME, which the pacing rule compares with a
// frame's time and which a debugger line prints. Skin texts become rectangles, which are checked
// against the size of the skin picture before a button may use them. The layout then places
// buttons from those same skin records.
TEST(TargetTime, Table)
{
    struct {
        const char* text;
        int y, mo, d, h, mi, s, ms;
        // milli says that the text carried milliseconds, which takes all 17 characters: the
        // 16-character row ends in 45 and still gives 0 and false. valid concerns the year, so the
        // row for 2000 parses fully and is refused all the same.
        bool milli, valid;
    } cases[] = {
        {"20240517102030450", 2024, 5, 17, 10, 20, 30, 450, true, true},
        {"20240517102030", 2024, 5, 17, 10, 20, 30, 0, false, true},
        {"2024051710203045", 2024, 5, 17, 10, 20, 30, 0, false, true},
        {"20000517102030", 2000, 5, 17, 10, 20, 30, 0, false, false},
        {"00000000000000", 0, 0, 0, 0, 0, 0, 0, false, false},
        {"99991231235959", 9999, 12, 31, 23, 59, 59, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const tagTARGETTIME t = ParseTargetTime(c.text);
        EXPECT_EQ(t.nYear, c.y);
        EXPECT_EQ(t.nMonth, c.mo);
        EXPECT_EQ(t.nDay, c.d);
        EXPECT_EQ(t.nHour, c.h);
        EXPECT_EQ(t.nMinute, c.mi);
        EXPECT_EQ(t.nSecond, c.s);
        EXPECT_EQ(t.nMilli, c.ms);
        EXPECT_EQ(t.bMilli, c.milli);
        EXPECT_EQ(t.IsValidYear(), c.valid);
    }
}

TEST(TargetTime, TodayIsUtcMidnight)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const tagTARGETTIME t = TodayAtMidnightUtc();
    // tm_year counts from 1900 and tm_mon from 0, while the target holds calendar numbers.
    EXPECT_EQ(t.nYear, utc.tm_year + 1900);
    EXPECT_EQ(t.nMonth, utc.tm_mon + 1);
    EXPECT_EQ(t.nHour + t.nMinute + t.nSecond + t.nMilli, 0);
}

// The wait is the distance between frame and target less 1 ms, kept between 0 and 1000. A frame 40
// ms on waits 39, one 1 ms on waits 0, and one 5 s away waits 1000 in either direction. An
// all-zero frame time gives 999.
TEST(Pacing, Table)
{
    tagTARGETTIME target = ParseTargetTime("20240517102030000");
    struct {
        tagFRAME_TIME frame;
        int wait;
    } cases[] = {
        {{2024, 5, 17, 10, 20, 30, 40}, 39},
        {{2024, 5, 17, 10, 20, 35, 0}, 1000},
        {{2024, 5, 17, 10, 20, 25, 0}, 1000},
        {{2024, 5, 17, 10, 20, 30, 0}, 0},
        {{2024, 5, 17, 10, 20, 30, 1}, 0},
        {{2024, 5, 17, 10, 20, 30, 2}, 1},
        {{0, 0, 0, 0, 0, 0, 0}, 999},
        // Across midnight and a month's end.
        {{2024, 5, 18, 0, 0, 0, 0}, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PacingWaitMs(c.frame, target), c.wait);
    // From 23:59:59.999 to 00:00:00.039 on the first of June is 40 ms, hence 39. Comparing the
    // fields without carrying over day and month would miss this.
    target = ParseTargetTime("20240531235959999");
    EXPECT_EQ(PacingWaitMs({2024, 6, 1, 0, 0, 0, 39}, target), 39);
}

TEST(TimeButtons, Wrap)
{
    EXPECT_EQ(WrapStep(23, 1, 24), 0);
    // The remainder of -1 is negative in C++, so stepping down from 0 needs its own care to land
    // on 23.
    EXPECT_EQ(WrapStep(0, -1, 24), 23);
    EXPECT_EQ(WrapStep(0, -1, 60), 59);
    EXPECT_EQ(WrapStep(59, 1, 60), 0);
    EXPECT_EQ(WrapStep(30, 1, 60), 31);
}

TEST(Texts, CaptionsStatusAndDebugLines)
{
    const tagFRAME_TIME t{2024, 5, 17, 10, 20, 30, 450};
    EXPECT_EQ(SearchCaption(0, t), "Search 1 : 2024-05-17 10:20:30 450");
    // Channels count from 0 and are shown from 1, so 3 becomes "Live 4". The live caption leaves
    // out the milliseconds that the search caption carries.
    EXPECT_EQ(LiveCaption(3, t), "Live 4 : 2024-05-17 10:20:30");
    EXPECT_EQ(StatusText(110), "CONNECTED");
    EXPECT_EQ(StatusText(111), "DISCONNECTED");
    EXPECT_EQ(StatusText(112), "LOGIN FAIL");
    EXPECT_EQ(StatusText(113), "NO AUTHORITY");
    EXPECT_EQ(StatusText(99), "NOT USED");
    EXPECT_EQ(StatusText(999), "UNKNOWN ERROR");
    // A code without a text gives an empty string, not the "UNKNOWN ERROR" of 999.
    EXPECT_EQ(StatusText(114), "");
    // Here the last number is printed as passed, without the 1 that the captions add.
    EXPECT_EQ(StartDebugLine("10.0.0.1", 3000, "op", "20240517102030", 2),
              "SheelExecuteEx 10.0.0.1 3000 op 20240517102030 2\n");
    EXPECT_EQ(TargetDebugLine(ParseTargetTime("20240517102030450")), "2024.05.17 => 10:20:30.450\n");
}

TEST(Skin, RectanglesAndChecks)
{
    win::RECT r = ParseSkinRect("20,308,44,328");
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 328);
    // Values that are absent stay 0, so a short text gives a rectangle that the later check can
    // turn down.
    r = ParseSkinRect("5,6");
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 0);
    r = ParseSkinRect("garbage");
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);

    tagBUTTONSKIN ok{{20, 308, 44, 328}, {100, 40}};
    EXPECT_EQ(CheckButtonSkin(ok, 400, 380).Width(), 24);
    EXPECT_EQ(CheckButtonSkin(ok, 400, 380).Height(), 20);
    // Right edge 420 and bottom edge 400 lie beyond the 400 by 380 picture, and an empty rectangle
    // is the answer.
    tagBUTTONSKIN outside{{390, 370, 420, 400}, {0, 0}};
    EXPECT_EQ(CheckButtonSkin(outside, 400, 380).Width(), 0);
    // The normal face fits, but the highlighted one has the same size of 20 and would reach from
    // 395 to 415.
    tagBUTTONSKIN hotOutside{{10, 10, 30, 30}, {395, 10}};
    EXPECT_EQ(CheckButtonSkin(hotOutside, 400, 380).Width(), 0);
    tagBUTTONSKIN turned{{44, 328, 20, 308}, {0, 0}};
    EXPECT_EQ(CheckButtonSkin(turned, 400, 380).Width(), 0);
}

TEST(Skin, ButtonsOutsideThePictureAreMissingAndNamed)
{
    // ID_PLAY is sound. ID_STOP has the largest int as its edges, ID_EXIT starts left of the
    // picture, and the second face of ID_SEC_UP runs past the right edge at 400.
    const std::map<std::string, std::string> file = {
        {"ID_PLAY/POS_DEST", "20,308,44,328"},          {"ID_PLAY/POS_DSRC", "100,40,124,60"},
        {"ID_STOP/POS_DEST", "0,0,2147483647,2147483647"}, {"ID_STOP/POS_DSRC", "0,0,0,0"},
        {"ID_EXIT/POS_DEST", "-99999,0,10,10"},         {"ID_SEC_UP/POS_DSRC", "395,10,420,30"},
        {"ID_SEC_UP/POS_DEST", "10,10,30,30"},
    };
    // Stands in for the ini file and answers a missing key with an all-zero rectangle, which is
    // how buttons absent from the table come out empty.
    const SkinValueFn value = [&](const char* section, const char* key) {
        const auto it = file.find(std::string(section) + "/" + key);
        return it == file.end() ? std::string("0,0,0,0") : it->second;
    };
    ::testing::internal::CaptureStderr();
    const auto skins = ReadButtonSkins(value, 400, 380, "/skin/Nestrel.ini");
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (int i = 0; i < POPUP_BUTTONS; ++i) {
        const std::string name = kPopupButtons[static_cast<std::size_t>(i)].pszSection;
        const bool sound = name == "ID_PLAY";
        EXPECT_EQ(skins[static_cast<std::size_t>(i)].Width(), sound ? 24 : 0) << name;
        // A button the file does not name is missing without a word.
        const bool named = name == "ID_STOP" || name == "ID_EXIT" || name == "ID_SEC_UP";
        EXPECT_EQ(said.find("[" + name + "]") != std::string::npos, named) << name << ": " << said;
    }
    // One line for each of the three refused buttons, and none for those the file leaves out.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("/skin/Nestrel.ini"), std::string::npos);
}

TEST(Skin, FaceTable)
{
    // Hovering highlights every kind of button; being latched does so for BUTTON_LATCH alone.
    struct {
        EButtonKind kind;
        bool hover, latched, hot;
    } cases[] = {
        {BUTTON_PLAIN, false, false, false}, {BUTTON_PLAIN, true, false, true},  {BUTTON_PLAIN, false, true, false},
        {BUTTON_PRESS, false, false, false}, {BUTTON_PRESS, true, false, true},  {BUTTON_PRESS, false, true, false},
        {BUTTON_LATCH, false, false, false}, {BUTTON_LATCH, true, false, true},  {BUTTON_LATCH, false, true, true},
        {BUTTON_LATCH, true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowsHighlight(c.kind, c.hover, c.latched), c.hot) << c.kind << c.hover << c.latched;
}

TEST(Layout, PictureAndButtons)
{
    const win::RECT p = PictureRect(400, 380);
    // The side margin is a fortieth of the width: 400 / 40 = 10, so the right edge is 390.
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 12);
    EXPECT_EQ(p.right, 390);
    EXPECT_EQ(p.bottom, 380 - 12 - 72);
    std::array<tagBUTTONSKIN, POPUP_BUTTONS> skins{};
    skins[1].dest = {20, 308, 44, 328};  // ID_PLAY
    skins[3].dest = {253, 308, 273, 320}; // ID_HOUR_UP
    skins[4].dest = {253, 330, 273, 342}; // ID_HOUR_DOWN
    skins[9].dest = {12, 344, 72, 368};  // ID_EXIT
    // Buttons keep their distance from the bottom edge of the 380 high skin: 308 - 380 + 500 =
    // 428. The x position does not change.
    const win::POINT play = ButtonPosition(1, skins, 500);
    EXPECT_EQ(play.x, 20);
    EXPECT_EQ(play.y, 428);
    // Both hour buttons move by the same amount, so they stay 330 - 308 = 22 apart, and the exit
    // button stays 380 - 344 = 36 above the bottom edge.
    for (int h : {380, 500, 777}) {
        EXPECT_EQ(ButtonPosition(4, skins, h).y - ButtonPosition(3, skins, h).y, 22);
        EXPECT_EQ(ButtonPosition(9, skins, h).y, h - 36);
    }
}

} // namespace
