// The control panels and the preset keypad: their rules, and their windows
// with real clicks and press-and-hold on fake timers.

#include "window/Panels.h"

#include "FakeWindowTimers.h"
#include "TulvarTestSupport.h"
#include "Vinchar.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <array>

#include <gtest/gtest.h>

namespace {

// Checks the rules of the speed, display, color, PTZ and keypad models directly, then drives the
// panels with mouse events sent to their skin buttons. The fixture loads the skin before a panel
// test and gives the panel a host whose callbacks append to vectors, so a test compares the exact
// calls leaving the window, in order. Color and PTZ callbacks are set by the tests that need them,
// before the panel is built. Held buttons repeat on the fake timers, so a test decides how many
// ticks happen.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only returns from that helper; the macro makes SetUp
        // return too, and gtest then skips the test body instead of building panels without a
        // skin.
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        // The callbacks capture the fixture, which outlives the panels because those are locals of
        // the test bodies.
        m_host.speed = [this](int rate, int size) { m_sent.emplace_back(rate, size); };
        m_host.captions = [this](int bits) { m_captions.push_back(bits); };
        m_host.switching = [this](int ms) { m_switching.push_back(ms); };
        m_host.mute = [this](bool on) { m_mute.push_back(on); };
    }
    // Runs after the test body has destroyed its panels, so no panel is left when the skin goes.
    void TearDown() override { Vinchar_UnloadSkin(); }

    CFakeTimerHub m_timers;
    tagPANELHOST m_host;
    // Rate and size travel as a pair even when only one of them changed.
    std::vector<std::pair<int, int>> m_sent;
    // Each entry is the whole mask after a click, not the bit that changed.
    std::vector<int> m_captions;
    std::vector<int> m_switching;
    std::vector<bool> m_mute;
};

} // namespace

// The rate runs round 0 to 9 and shows ten times its value, with 0 as "*": one step down from 0
// gives 9, "90". The size stops at 0 and 3 instead.
TEST(SpeedModelTest, RateWrapsAndSizeClamps)
{
    CSpeedModel m;
    EXPECT_EQ(m.RateText(), "*");
    m.StepRate(-1);
    EXPECT_EQ(m.RateText(), "90");
    m.StepRate(1);
    EXPECT_EQ(m.RateText(), "*");
    // The fourth step repeats "1/8" because the size is already at 3.
    const char* const sizes[] = {"1/2", "1/4", "1/8", "1/8"};
    for (const char* text : sizes) {
        m.StepSize(1);
        EXPECT_EQ(m.SizeText(), text);
    }
    // A step larger than what is left must clamp as well: 3 - 5 ends at 0, not at -2.
    m.StepSize(-5);
    EXPECT_EQ(m.SizeText(), "*");
}

// A release compares the value with the last one sent. A fresh model has sent nothing, so even an
// untouched rate of 0 counts as new once.
TEST(SpeedModelTest, ReleaseSendsOnlyWhatChanged)
{
    CSpeedModel m;
    EXPECT_TRUE(m.ReleaseRate()); // nothing sent yet: 0 goes out
    EXPECT_FALSE(m.ReleaseRate());
    for (int i = 0; i < 4; ++i)
        m.StepSize(1);
    EXPECT_TRUE(m.ReleaseSize());
    m.StepSize(1); // already at 3
    EXPECT_FALSE(m.ReleaseSize());
}

TEST(DisplayModelTest, SwitchingStepsStopAtTheirBounds)
{
    // Steps are 1000 ms and are cut off at 1000 and 30000: 1500 made faster gives 1000 rather than
    // 500, and 29500 made slower gives 30000 rather than 30500. The result is false only where the
    // interval stayed as it was.
    const struct {
        int from;
        bool slower;
        bool changed;
        int to;
    } cases[] = {{1000, false, false, 1000}, {1500, false, true, 1000}, {5000, false, true, 4000},
                 {29500, true, true, 30000}, {29999, true, true, 30000}, {30000, true, false, 30000},
                 {1000, true, true, 2000}};
    for (const auto& c : cases) {
        CDisplayModel m;
        m.SetSwitching(c.from);
        EXPECT_EQ(c.slower ? m.Slower() : m.Faster(), c.changed) << c.from;
        EXPECT_EQ(m.Switching(), c.to) << c.from;
    }
}

TEST_F(PanelTest, HoldingCPlusStepsAtThePressAndEachTickAndSendsAtTheRelease)
{
    CSpeedPanel panel(nullptr, m_host);
    panel.show();
    CLiveSkinButton* plus = panel.Button(1004);
    ASSERT_NE(plus, nullptr);
    // Press and release are separate calls here, so that the fake clock can advance while the
    // button is down.
    QTest::mousePress(plus, Qt::LeftButton);
    EXPECT_EQ(panel.Model().Rate(), 1);
    EXPECT_TRUE(m_timers.IsSet(1005));
    // The press has already stepped to 1, so three ticks end at 4.
    m_timers.Advance(600); // three ticks of 200 ms
    EXPECT_EQ(panel.Model().Rate(), 4);
    EXPECT_TRUE(m_sent.empty()) << "nothing reaches the camera while held";
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_FALSE(m_timers.IsSet(1005));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0], std::make_pair(4, 0));
    EXPECT_EQ(panel.Label(125)->Text(), "40");
    SaveScreenshot(&panel, QStringLiteral("panel-speed"));

    // R- down to 3 and once more: the second release sends nothing new.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(panel.Button(1007), Qt::LeftButton);
    EXPECT_EQ(panel.Label(128)->Text(), "1/8");
    // The three clicks above have sent their own changes, so the count is taken afresh before the
    // click that must add nothing.
    const std::size_t sent = m_sent.size();
    QTest::mouseClick(panel.Button(1007), Qt::LeftButton);
    EXPECT_EQ(m_sent.size(), sent);
}

TEST_F(PanelTest, DisplayPanelCaptionBitsIntervalAndMute)
{
    CDisplayPanel panel(nullptr, m_host);
    panel.show();
    // Setting the bits from outside presses the buttons without calling the host: the list checked
    // below holds the two clicks alone.
    panel.SetCaptionBits(0x01 | 0x10);
    EXPECT_TRUE(panel.Button(1028)->IsPressed());
    EXPECT_TRUE(panel.Button(1031)->IsPressed());
    EXPECT_FALSE(panel.Button(1032)->IsPressed());
    QTest::mouseClick(panel.Button(1036), Qt::LeftButton); // camera name on
    QTest::mouseClick(panel.Button(1028), Qt::LeftButton); // position number off
    // The first click adds 0x04 to 0x11 and gives 0x15; the second takes 0x01 away and leaves
    // 0x14.
    EXPECT_EQ(m_captions, (std::vector<int>{0x15, 0x14}));

    panel.SetSwitching(1000);
    QTest::mouseClick(panel.Button(1033), Qt::LeftButton); // at the lower bound: nothing
    QTest::mouseClick(panel.Button(1034), Qt::LeftButton);
    // One entry proves two things: the refused step at 1000 stays silent, and so does SetSwitching
    // itself.
    EXPECT_EQ(m_switching, (std::vector<int>{2000}));

    QTest::mouseClick(panel.Button(1035), Qt::LeftButton);
    QTest::mouseClick(panel.Button(1035), Qt::LeftButton);
    EXPECT_EQ(m_mute, (std::vector<bool>{true, false}));
}

// Until ShowValues is called the model is pending: texts are "*" and Step refuses. Values are held
// within 0 to 255, whether they arrive out of range or are stepped there.
TEST(ColorModelTest, PendingUntilValuesArriveAndClampedSteps)
{
    CColorModel m;
    EXPECT_EQ(m.Text(0), "*");
    EXPECT_FALSE(m.Step(0, 1));
    m.ShowValues(255, 0, 300, -4);
    EXPECT_EQ(m.Text(0), "255");
    EXPECT_EQ(m.Value(2), 255);
    EXPECT_EQ(m.Value(3), 0);
    // True here means the step was accepted, not that the value moved: 255 stays 255. The display
    // model's Faster and Slower answer differently, with false at a bound.
    EXPECT_TRUE(m.Step(0, 1));
    EXPECT_EQ(m.Value(0), 255);
    EXPECT_TRUE(m.Step(1, -1));
    EXPECT_EQ(m.Value(1), 0);
    // Another position: pending again; the same one keeps the values.
    m.SetPosition(0);
    EXPECT_FALSE(m.Pending());
    m.SetPosition(4);
    EXPECT_TRUE(m.Pending());
    EXPECT_EQ(m.Text(1), "*");
    // A position out of range falls back to 0 instead of being refused.
    m.SetPosition(99);
    EXPECT_EQ(m.Position(), 0);
}

TEST_F(PanelTest, HoldingBPlusStepsAtThePressAndEachTickAndSendsOnceAtTheRelease)
{
    std::vector<std::array<int, 4>> sent;
    int queries = 0;
    // The callbacks refer to locals declared before the panel, so these are still alive whenever
    // the panel calls them.
    m_host.colors = [&](int b, int co, int s, int h) { sent.push_back({b, co, s, h}); };
    m_host.queryColors = [&] { ++queries; };
    CColorPanel panel(nullptr, m_host);
    panel.show();
    panel.Enable(true);
    EXPECT_EQ(queries, 1) << "pending values are asked for";
    panel.ShowValues(100, 50, 60, 70);
    EXPECT_EQ(panel.Label(113)->Text(), "100");

    QTest::mousePress(panel.Button(1008), Qt::LeftButton);
    EXPECT_EQ(panel.Model().Value(0), 101);
    m_timers.Advance(400); // two ticks
    // One step at the press and two at the ticks: 100 + 1 + 2 = 103.
    EXPECT_EQ(panel.Model().Value(0), 103);
    EXPECT_TRUE(sent.empty());
    QTest::mouseRelease(panel.Button(1008), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    // All four values go out together, the three untouched ones as they were shown.
    EXPECT_EQ(sent[0], (std::array<int, 4>{103, 50, 60, 70}));
    EXPECT_EQ(panel.Label(113)->Text(), "103");
    SaveScreenshot(&panel, QStringLiteral("panel-color"));

    // A new selection: every value "*" until the camera's values come.
    panel.SetPosition(3, true);
    for (int item : {113, 116, 119, 122})
        EXPECT_EQ(panel.Label(item)->Text(), "*") << item;
    QTest::mouseClick(panel.Button(1010), Qt::LeftButton);
    EXPECT_EQ(sent.size(), 1u) << "nothing is sent while pending";
}

// A code of 0 means the button is not a press-and-hold one, as for the toggles, the preset button
// and an unknown id. The codes do not follow the order of the ids, so they cannot be computed from
// them.
TEST(PtzModelTest, HeldButtonsAndTheirCodes)
{
    const struct {
        int id;
        int code;
    } cases[] = {{1009, 1},  {1013, 2},  {1010, 3},  {1015, 4},  {1011, 5}, {1014, 6}, {1008, 7},
                 {1012, 8},  {1023, 10}, {1022, 11}, {1025, 12}, {1024, 13},
                 {1019, 0},  {1016, 0},  {1021, 0},  {1020, 0},  {999, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CPtzModel::HoldCode(c.id), c.code) << c.id;
}

// Flip returns the button's code and writes its new state, 1 for on and 0 for off, through the
// pointer.
TEST(PtzModelTest, PatternsAndTourKeepTheirOwnStates)
{
    CPtzModel m;
    int argument = -1;
    EXPECT_EQ(m.Flip(1016, &argument), 14);
    EXPECT_EQ(argument, 1);
    EXPECT_EQ(m.Flip(1018, &argument), 16);
    EXPECT_EQ(argument, 1) << "each button has its own state";
    EXPECT_EQ(m.Flip(1016, &argument), 14);
    EXPECT_EQ(argument, 0);
    EXPECT_EQ(m.Flip(1020, &argument), 17);
    EXPECT_EQ(argument, 1);
    EXPECT_EQ(m.Flip(1017, &argument), 15);
    EXPECT_EQ(argument, 1);
    // Set to a value Flip does not write, to show that a button without a state leaves the
    // argument alone.
    argument = -1;
    EXPECT_EQ(m.Flip(1009, &argument), 0);
    EXPECT_EQ(argument, -1);
    m.SetPosition(40);
    EXPECT_EQ(m.Position(), 0);
    m.SetPosition(35);
    EXPECT_EQ(m.Position(), 35);
}

TEST(KeypadModelTest, ThreeDigitsAtMostAndMoveSendsTheIndex)
{
    // A fourth digit starts a new number: "1234" leaves 4, and "9990" leaves 0, which shows
    // nothing and sends nothing. Presets count from 1 and the index from 0, so "007" sends 6.
    const struct {
        const char* typed;
        const char* shown;
        int index; // what Move sends; -1 nothing
    } cases[] = {{"1234", "4", 3}, {"123", "123", 122}, {"", "", -1},      {"0", "", -1},
                 {"007", "7", 6},  {"9990", "", -1},   {"999", "999", 998}, {"1000", "", -1}};
    for (const auto& c : cases) {
        CKeypadModel m;
        for (const char* p = c.typed; *p; ++p)
            m.Digit(*p - '0');
        EXPECT_EQ(m.Text(), c.shown) << c.typed;
        EXPECT_EQ(m.Move(), c.index) << c.typed;
        EXPECT_EQ(m.Text(), c.shown) << "the label keeps the number after Move: " << c.typed;
        EXPECT_EQ(m.Move(), -1) << "the number starts again: " << c.typed;
    }
}

TEST_F(PanelTest, EveryPtzButtonSendsItsCodeAndArgument)
{
    std::vector<std::array<int, 3>> sent;
    m_host.ptz = [&](int code, int argument, int last) { sent.push_back({code, argument, last}); };
    QWidget owner;
    owner.resize(1024, 768);
    CPtzPanel panel(&owner, m_host);
    owner.show();
    panel.show();

    // Directions, zoom and focus: 0 at the press, 1 at the release.
    const struct {
        int id;
        int code;
    } held[] = {{1009, 1},  {1013, 2},  {1010, 3},  {1015, 4},  {1011, 5},  {1014, 6},
                {1008, 7},  {1012, 8},  {1023, 10}, {1022, 11}, {1025, 12}, {1024, 13}};
    for (const auto& h : held) {
        ASSERT_NE(panel.Button(h.id), nullptr) << h.id;
        ASSERT_TRUE(panel.Button(h.id)->isVisible()) << h.id;
        sent.clear();
        QTest::mouseClick(panel.Button(h.id), Qt::LeftButton);
        // A click is a press and a release, hence two calls. The last value is -1 for everything
        // but a preset.
        EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{{h.code, 0, -1}, {h.code, 1, -1}})) << h.id;
    }

    SaveScreenshot(&panel, "panel-ptz");
    // Every button of the panel has its tip in the skin.
    for (int id = 1008; id <= 1025; ++id) {
        ASSERT_NE(panel.Button(id), nullptr) << id;
        EXPECT_FALSE(panel.Button(id)->toolTip().isEmpty()) << id;
    }

    // Auto pan is a toggle: 0 as it goes down, 1 as it comes up.
    sent.clear();
    QTest::mouseClick(panel.Button(1019), Qt::LeftButton);
    QTest::mouseClick(panel.Button(1019), Qt::LeftButton);
    // Each click sends one call, and 0 means start, the reverse of the patterns below, where 1
    // means on.
    EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{{9, 0, -1}, {9, 1, -1}}));

    // Patterns and tour: each its own on/off state.
    sent.clear();
    for (int id : {1016, 1017, 1018, 1020, 1016})
        QTest::mouseClick(panel.Button(id), Qt::LeftButton);
    EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{
                        {14, 1, -1}, {15, 1, -1}, {16, 1, -1}, {17, 1, -1}, {14, 0, -1}}));

    // A press dragged off the button stops the camera.
    sent.clear();
    CLiveSkinButton* north = panel.Button(1009);
    QTest::mousePress(north, Qt::LeftButton, {}, QPoint(5, 5));
    // The move names no button as its cause but reports the left one as still down, which makes it
    // a drag.
    QMouseEvent away(QEvent::MouseMove, QPointF(-50, -50), north->mapToGlobal(QPointF(-50, -50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(north, &away);
    QTest::mouseRelease(north, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{{1, 0, -1}, {1, 1, -1}}));

    // Without the right every button is greyed and nothing goes out.
    sent.clear();
    panel.SetPosition(4, false);
    EXPECT_FALSE(panel.IsEnabled());
    // One button of each kind: held, toggle, pattern and preset.
    for (int id : {1009, 1019, 1016, 1021})
        QTest::mouseClick(panel.Button(id), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(panel.Model().Position(), 4);
    panel.Enable(true);
    EXPECT_TRUE(panel.Button(1009)->isEnabled());
}

TEST_F(PanelTest, PresetOpensTheKeypadWhichSendsTheIndexOnMove)
{
    std::vector<std::array<int, 3>> sent;
    m_host.ptz = [&](int code, int argument, int last) { sent.push_back({code, argument, last}); };
    QWidget owner;
    owner.resize(1024, 768);
    // Moved away from the screen's corner so that a keypad placed without the owner's offset would
    // be noticed.
    owner.move(40, 30);
    CPtzPanel panel(&owner, m_host);
    owner.show();
    panel.show();
    CPresetPanel* keypad = panel.Keypad();
    EXPECT_FALSE(keypad->isVisible());

    QTest::mouseClick(panel.Button(1021), Qt::LeftButton);
    ASSERT_TRUE(keypad->isVisible());
    EXPECT_TRUE(keypad->isWindow());
    // At its skin item, shifted by the owner's client origin.
    win::RECT r{};
    ASSERT_TRUE(Vinchar_GetItemRect(98, &r, VINCHAR_SET_MAIN));
    const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(keypad->pos(), QPoint(r.left + origin.x(), r.top + origin.y()));
    keypad->MoveTo(100, 200);
    EXPECT_EQ(keypad->pos(), QPoint(r.left + 100, r.top + 200));

    // The keypad has its own numbering: 1019 is Move here but auto pan on the PTZ panel.
    CLiveSkinButton* move = keypad->Button(1019);
    ASSERT_NE(move, nullptr);
    QTest::mouseClick(move, Qt::LeftButton);
    EXPECT_TRUE(sent.empty()) << "nothing typed, nothing sent";
    for (int id : {1009, 1010, 1011}) // 1, 2, 3
        QTest::mouseClick(keypad->Button(id), Qt::LeftButton);
    EXPECT_EQ(keypad->Label(110)->Text(), "123");
    QTest::mouseClick(keypad->Button(1012), Qt::LeftButton); // 4
    EXPECT_EQ(keypad->Label(110)->Text(), "4");
    QTest::mouseClick(keypad->Button(1018), Qt::LeftButton); // 0
    EXPECT_EQ(keypad->Label(110)->Text(), "40");
    SaveScreenshot(keypad, "keypad");
    QTest::mouseClick(move, Qt::LeftButton);
    // Preset 40 goes out as index 39 in the third value, with the argument left at 0.
    EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{{18, 0, 39}}));
    EXPECT_EQ(keypad->Label(110)->Text(), "40");

    // Preset again closes it; hiding the panel releases Preset and closes it too.
    QTest::mouseClick(panel.Button(1021), Qt::LeftButton);
    EXPECT_FALSE(keypad->isVisible());
    QTest::mouseClick(panel.Button(1021), Qt::LeftButton);
    EXPECT_TRUE(keypad->isVisible());
    panel.HidePanel();
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_FALSE(panel.isVisible());
    // Preset must come up with the panel hidden, or it would look pressed with no keypad open.
    EXPECT_FALSE(panel.Button(1021)->IsPressed());
}
