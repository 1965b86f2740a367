// The speed and display panels: their rules, and their windows with real
// clicks and press-and-hold on fake timers.

#include "window/Panels.h"

#include "FakeWindowTimers.h"
#include "Vinchar.h"

#include <QTest>

#include <array>

#include <gtest/gtest.h>

namespace {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(Vinchar_LoadSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", OSTREL_BIN_DIR "/skin/Dovrane.bmp",
                                   VINCHAR_SET_MAIN),
                  1);
        ASSERT_TRUE(Vinchar_InitSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", VINCHAR_SET_MAIN));
        m_host.speed = [this](int rate, int size) { m_sent.emplace_back(rate, size); };
        m_host.captions = [this](int bits) { m_captions.push_back(bits); };
        m_host.switching = [this](int ms) { m_switching.push_back(ms); };
        m_host.mute = [this](bool on) { m_mute.push_back(on); };
    }
    void TearDown() override { Vinchar_UnloadSkin(); }

    CFakeTimerHub m_timers;
    tagPANELHOST m_host;
    std::vector<std::pair<int, int>> m_sent;
    std::vector<int> m_captions;
    std::vector<int> m_switching;
    std::vector<bool> m_mute;
};

} // namespace

TEST(SpeedModelTest, RateWrapsAndSizeClamps)
{
    CSpeedModel m;
    EXPECT_EQ(m.RateText(), "*");
    m.StepRate(-1);
    EXPECT_EQ(m.RateText(), "90");
    m.StepRate(1);
    EXPECT_EQ(m.RateText(), "*");
    const char* const sizes[] = {"1/2", "1/4", "1/8", "1/8"};
    for (const char* text : sizes) {
        m.StepSize(1);
        EXPECT_EQ(m.SizeText(), text);
    }
    m.StepSize(-5);
    EXPECT_EQ(m.SizeText(), "*");
}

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
    QTest::mousePress(plus, Qt::LeftButton);
    EXPECT_EQ(panel.Model().Rate(), 1);
    EXPECT_TRUE(m_timers.IsSet(1005));
    m_timers.Advance(600); // three ticks of 200 ms
    EXPECT_EQ(panel.Model().Rate(), 4);
    EXPECT_TRUE(m_sent.empty()) << "nothing reaches the camera while held";
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_FALSE(m_timers.IsSet(1005));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0], std::make_pair(4, 0));
    EXPECT_EQ(panel.Label(125)->Text(), "40");

    // R- down to 3 and once more: the second release sends nothing new.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(panel.Button(1007), Qt::LeftButton);
    EXPECT_EQ(panel.Label(128)->Text(), "1/8");
    const std::size_t sent = m_sent.size();
    QTest::mouseClick(panel.Button(1007), Qt::LeftButton);
    EXPECT_EQ(m_sent.size(), sent);
}

TEST_F(PanelTest, DisplayPanelCaptionBitsIntervalAndMute)
{
    CDisplayPanel panel(nullptr, m_host);
    panel.show();
    panel.SetCaptionBits(0x01 | 0x10);
    EXPECT_TRUE(panel.Button(1028)->IsPressed());
    EXPECT_TRUE(panel.Button(1031)->IsPressed());
    EXPECT_FALSE(panel.Button(1032)->IsPressed());
    QTest::mouseClick(panel.Button(1036), Qt::LeftButton); // camera name on
    QTest::mouseClick(panel.Button(1028), Qt::LeftButton); // position number off
    EXPECT_EQ(m_captions, (std::vector<int>{0x15, 0x14}));

    panel.SetSwitching(1000);
    QTest::mouseClick(panel.Button(1033), Qt::LeftButton); // at the lower bound: nothing
    QTest::mouseClick(panel.Button(1034), Qt::LeftButton);
    EXPECT_EQ(m_switching, (std::vector<int>{2000}));

    QTest::mouseClick(panel.Button(1035), Qt::LeftButton);
    QTest::mouseClick(panel.Button(1035), Qt::LeftButton);
    EXPECT_EQ(m_mute, (std::vector<bool>{true, false}));
}

TEST(ColorModelTest, PendingUntilValuesArriveAndClampedSteps)
{
    CColorModel m;
    EXPECT_EQ(m.Text(0), "*");
    EXPECT_FALSE(m.Step(0, 1));
    m.ShowValues(255, 0, 300, -4);
    EXPECT_EQ(m.Text(0), "255");
    EXPECT_EQ(m.Value(2), 255);
    EXPECT_EQ(m.Value(3), 0);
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
    m.SetPosition(99);
    EXPECT_EQ(m.Position(), 0);
}

TEST_F(PanelTest, HoldingBPlusStepsAtThePressAndEachTickAndSendsOnceAtTheRelease)
{
    std::vector<std::array<int, 4>> sent;
    int queries = 0;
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
    EXPECT_EQ(panel.Model().Value(0), 103);
    EXPECT_TRUE(sent.empty());
    QTest::mouseRelease(panel.Button(1008), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::array<int, 4>{103, 50, 60, 70}));
    EXPECT_EQ(panel.Label(113)->Text(), "103");

    // A new selection: every value "*" until the camera's values come.
    panel.SetPosition(3, true);
    for (int item : {113, 116, 119, 122})
        EXPECT_EQ(panel.Label(item)->Text(), "*") << item;
    QTest::mouseClick(panel.Button(1010), Qt::LeftButton);
    EXPECT_EQ(sent.size(), 1u) << "nothing is sent while pending";
}
