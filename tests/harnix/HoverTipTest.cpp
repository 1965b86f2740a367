/*
 * Drives a hover tip laid over a 400 by 300 window, handing pointer positions straight to
 * TrackMouse instead of sending mouse events. The fixture creates the tip on its window with a 30
 * ms delay; a test then registers rectangles with their texts through Add and moves the pointer.
 * TrackMouse picks the current item and starts or stops the delay, and the tip appears when that
 * delay runs out, so a test that looks at the visible tip first waits with WaitShown. Position,
 * size, frame and fill are checked on the shown widget and on a grabbed picture of it.
 */
#include "HoverTip.h"

#include "HarnixTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QWidget>

namespace {

class HoverTip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(400, 300);
        m_tip.Create(&m_window);
        m_tip.SetDelay(30);
        m_window.show();
    }

    void Add(win::RECT rect, const char* text)
    {
        CHoverTipItem item;
        item.m_rect = rect;
        item.m_strText = text;
        m_tip.AddItem(item);
    }

    // The 5000 ms is a ceiling for a slow machine, not a pause: the wait ends as soon as the tip
    // is up.
    bool WaitShown() { return harnixtest::WaitUntil([this] { return m_tip.IsShown(); }, 5000); }

    // Declared before m_tip so that it is destroyed after it. The tip is a child of this window,
    // and a Qt parent deletes the children it still has, which must not happen to a plain member.
    QWidget m_window;
    CHoverTip m_tip;
};

TEST_F(HoverTip, ConstructedHiddenWithTheDocumentedDefaults)
{
    CHoverTip fresh;
    EXPECT_EQ(fresh.GetDelay(), 1000);
    EXPECT_EQ(fresh.GetCurrentItem(), -1);
    EXPECT_EQ(fresh.GetBkColor(), 0xFFFFFFu);
    EXPECT_EQ(fresh.GetFontHeight(), 20);
    EXPECT_FALSE(fresh.IsShown());
    EXPECT_EQ(fresh.windowTitle(), "ITS ME");
    fresh.TrackMouse(5, 5);  // not created: nothing happens
    EXPECT_FALSE(fresh.IsDelayRunning());

    EXPECT_TRUE(m_tip.isHidden());
    EXPECT_EQ(m_tip.parentWidget(), &m_window);
}

TEST_F(HoverTip, OnlyPointsStrictlyInsideStartTheDelay)
{
    // The edges belong to the outside: x runs from 11 to 109 and y from 21 to 59. The outside
    // points come after inside ones, so (10, 40) also shows that leaving the item stops a delay
    // already running.
    Add({10, 20, 110, 60}, "tip");
    struct {
        int x, y;
        bool starts;
    } cases[] = {
        {50, 40, true}, {11, 21, true}, {109, 59, true},
        {10, 40, false}, {110, 40, false}, {50, 20, false}, {50, 60, false}, {200, 200, false},
    };
    for (const auto& c : cases) {
        m_tip.TrackMouse(c.x, c.y);
        EXPECT_EQ(m_tip.IsDelayRunning(), c.starts) << c.x << "," << c.y;
    }
}

TEST_F(HoverTip, FirstItemAddedWinsWhereItemsOverlap)
{
    // The two share the square from 50 to 100. (75, 75) lies in both and gives index 0; (120, 120)
    // lies in the second alone and gives 1.
    Add({0, 0, 100, 100}, "first");
    Add({50, 50, 150, 150}, "second");
    m_tip.TrackMouse(75, 75);
    EXPECT_EQ(m_tip.GetCurrentItem(), 0);
    m_tip.TrackMouse(120, 120);
    EXPECT_EQ(m_tip.GetCurrentItem(), 1);
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(m_tip.CurrentText(), "second");
}

TEST_F(HoverTip, ShownOnlyAfterAWholeRestAndHiddenByTheNextMove)
{
    Add({0, 0, 300, 200}, "rest here");
    m_tip.SetDelay(600);
    QElapsedTimer sinceLastMove;
    // Moving within the item keeps restarting the delay.
    for (int i = 0; i < 5; ++i) {
        m_tip.TrackMouse(50 + i, 50);
        // Started after the move, so the measured rest is slightly shorter than the real one. That
        // and timer granularity are why the checks ask for 590 ms and not the full 600.
        sinceLastMove.start();
        harnixtest::WatchFor(50);  // the user's pause between two moves
        // A busy machine may stretch the pause past the delay; only then may
        // the tip show.
        EXPECT_TRUE(!m_tip.IsShown() || sinceLastMove.elapsed() >= 590) << "moved again before the delay was over";
    }
    ASSERT_TRUE(WaitShown());
    EXPECT_GE(sinceLastMove.elapsed(), 590);
    EXPECT_TRUE(m_tip.isVisible());
    EXPECT_FALSE(m_tip.IsDelayRunning()) << "one showing per rest";

    m_tip.TrackMouse(60, 50);
    EXPECT_FALSE(m_tip.IsShown());
    EXPECT_TRUE(m_tip.isHidden());
    EXPECT_EQ(m_tip.CurrentText(), " ");
    EXPECT_TRUE(m_tip.IsDelayRunning()) << "a move inside an item starts the next delay";
}

TEST_F(HoverTip, SizedToTheLongestLineOneLineHighPerCarriageReturn)
{
    Add({0, 0, 400, 300}, "short\rthe longer line");
    m_tip.TrackMouse(40, 30);
    ASSERT_TRUE(WaitShown());
    const QFontMetrics metrics(m_tip.TipFont());
    // The pointer rests at (40, 30), hence (39, 29). The 2 added to the width and to the height is
    // the frame, one pixel on each side.
    EXPECT_EQ(m_tip.geometry(),
              QRect(39, 29, metrics.horizontalAdvance("the longer line") + 2, 2 * metrics.height() + 2))
        << "top-left one pixel above and left of the pointer";

    QImage shot = m_tip.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black)) << "black frame";
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(Qt::black));
}

TEST_F(HoverTip, BackgroundColourFillsTheTip)
{
    Add({0, 0, 400, 300}, "  Go to 'General' section and then 'close'");
    m_tip.SetBkColor(win::RGB(255, 255, 231));
    m_tip.SetFontHeight(20);
    m_tip.TrackMouse(20, 20);
    ASSERT_TRUE(WaitShown());
    QImage shot = m_tip.grab().toImage();
    // (2, 2) is just inside the one-pixel frame, and the text begins with blanks, so the pixel
    // shows the fill and no glyph.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 255, 231));
    EXPECT_EQ(m_tip.height(), QFontMetrics(m_tip.TipFont()).height() + 2);
}

} // namespace
