// The remote-setup status window, and the application's waits.

#include "StatusWnd.h"

#include "FakeClock.h"
#include "GeneralPage.h"
#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <functional>

#include <QThread>

#include <atomic>

namespace {

TEST(StatusWnd, CentredInTheMainWindowsAreaWithItsTextRectangle)
{
    ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    win::RECT w{};
    win::RECT s{};
    Vinchar_GetItemRect(1101, &w, VINCHAR_SET_MAIN);
    Vinchar_GetItemRect(1102, &s, VINCHAR_SET_MAIN);
    // The four values are the text rectangle's left, top, right and bottom. Asserting the count
    // first keeps the reads of values 0 and 3 below meaningful.
    ASSERT_EQ(Vinchar_GetItemValueCount(1102, VINCHAR_SET_MAIN), 4);

    CStatusWnd status;
    status.OnInitDialog();
    // Both halves are cut to whole numbers before they are subtracted, and the expectation has to
    // do the same. For example, widths of 800 and 481 give 400 - 240 = 160, while half of the
    // difference would give 159.
    EXPECT_EQ(status.geometry(), QRect((w.right - w.left) / 2 - (s.right - s.left) / 2,
                                       (w.bottom - w.top) / 2 - (s.bottom - s.top) / 2, s.right - s.left,
                                       s.bottom - s.top));
    const win::RECT text = status.GetTextRect();
    EXPECT_EQ(text.left, Vinchar_GetItemValue(1102, 0, VINCHAR_SET_MAIN));
    EXPECT_EQ(text.bottom, Vinchar_GetItemValue(1102, 3, VINCHAR_SET_MAIN));
    EXPECT_TRUE(status.windowFlags() & Qt::WindowStaysOnTopHint);

    status.show();
    // Taken before any text is set, as the picture to compare with; the comparison is then cut to
    // the text rectangle, so a change elsewhere in the window cannot satisfy it.
    const QImage empty = status.grab().toImage();
    status.SetText("Connecting to the recorder...");
    EXPECT_EQ(status.GetText(), "Connecting to the recorder...");
    const QImage written = status.grab().toImage();
    const QRect area(text.left, text.top, text.right - text.left, text.bottom - text.top);
    EXPECT_NE(empty.copy(area), written.copy(area)) << "the text is drawn in its rectangle";
    Vinchar_UnloadSkin();
}

TEST(StatusWnd, ThreeValuesGiveAnEmptyTextRectangle)
{
    // The skin's INI text is edited before LoadSkin reads it, which leaves item 1102 one value
    // short of a rectangle.
    harnixtest::CProgramFolder folder({}, "standard", [](std::string& ini) {
        harnixtest::SetIniValue(ini, "S1.1102", "Values", "24,52,456");
    });
    ASSERT_EQ(theApp.LoadSkin(), 1);
    CStatusWnd status;
    status.OnInitDialog();
    // The three values that do exist are not used in part: left is 0 and not 24.
    const win::RECT text = status.GetTextRect();
    EXPECT_EQ(text.left, 0);
    EXPECT_EQ(text.top, 0);
    EXPECT_EQ(text.right, 0);
    EXPECT_EQ(text.bottom, 0);
    status.show();
    const QImage before = status.grab().toImage();
    status.SetText("invisible");
    // The whole window is compared here, not a part of it, so text drawn at any place would show
    // up.
    EXPECT_EQ(status.grab().toImage(), before) << "nothing visible";
}

TEST(PageShell, CloseButtonEndsThePageWithCancel)
{
    harnixtest::ResetApp();
    ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    CGeneralPage page;
    harnixtest::CModalDriver driver;
    // DoModal does not return until the page ends, so the click has to be arranged beforehand and
    // run from inside the modal loop.
    driver.Then<CGeneralPage>([&page](QWidget*) { harnixtest::QueueClick(page.GetCloseButton()); });
    EXPECT_EQ(page.DoModal(), win::IDCANCEL);
    EXPECT_FALSE(page.HasWindow());
    EXPECT_EQ(page.GetCloseButton(), nullptr) << "the controls go with the window";
    EXPECT_EQ(page.GetTitleLabel(), nullptr);
    harnixtest::ResetApp();
}

TEST(WaitForThread, EndedRunningAndNoThread)
{
    CSettingApp app;
    // No thread counts as one that has ended, even with no time to wait.
    EXPECT_EQ(app.WaitForThread(nullptr, 0), win::TRUE);

    std::atomic<bool> release{false};
    std::unique_ptr<QThread> worker(QThread::create([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    worker->start();
    {
        // The fake clock covers this one call. The block takes it away again before the second
        // wait, because the worker sleeps in real time and needs some of it to notice the flag.
        testsupport::CFakeClock clock;
        testsupport::CScopedClock scoped(clock);
        EXPECT_EQ(app.WaitForThread(worker.get(), 3000), win::FALSE) << "still running after the time";
    }
    release = true;
    EXPECT_EQ(app.WaitForThread(worker.get(), 10000), win::TRUE);
    worker->wait();
}

// A thread that ends while the wait looks at the clock for the last time
// counts as ended.
TEST(WaitForThread, TakesALastLookAtTheThreadWhenTheTimeIsUp)
{
    // At the second look at the time this clock first lets the worker finish and then jumps 10
    // seconds ahead, past the 3000 ms limit. The wait therefore finds its time used up and the
    // thread ended at the same moment.
    class CEndingClock : public testsupport::CFakeClock {
    public:
        std::function<void()> onLook;
        std::chrono::nanoseconds Monotonic() override
        {
            // The first look is left alone, since a wait needs it for its starting time; later
            // looks after the second behave like the plain fake clock.
            if (++m_nLooks == 2 && onLook) {
                onLook();
                Advance(std::chrono::seconds(10));
            }
            return CFakeClock::Monotonic();
        }

    private:
        int m_nLooks = 0;
    };
    CSettingApp app;
    std::atomic<bool> release{false};
    std::unique_ptr<QThread> worker(QThread::create([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    worker->start();
    CEndingClock clock;
    clock.onLook = [&] {
        release = true;
        // Joining the worker here makes sure it has really ended before the time moves on; setting
        // the flag alone would leave that to chance.
        worker->wait();
    };
    testsupport::CScopedClock scoped(clock);
    // A wait that went by the clock alone would answer FALSE here.
    EXPECT_EQ(app.WaitForThread(worker.get(), 3000), win::TRUE);
    EXPECT_TRUE(release);
}

TEST(PumpMessages, DispatchesForTheWholeTime)
{
    CSettingApp app;
    testsupport::CFakeClock clock;
    testsupport::CScopedClock scoped(clock);
    int dispatched = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&dispatched] { ++dispatched; });
    // An interval of 0 makes the timer fire whenever events are processed, so the counter shows
    // how often the pump came round.
    timer.start(0);
    app.PumpMessages(2500);
    win::DWORD slept = 0;
    for (win::DWORD s : clock.Sleeps())
        slept += s;
    // The recorded sleeps must add up to the time asked for, with less than 10 ms on top.
    EXPECT_GE(slept, 2500u);
    EXPECT_LT(slept, 2510u);
    // One single sleep of 2500 ms would pass the two checks above but fail this one: messages have
    // to be handled between many short sleeps.
    EXPECT_GT(dispatched, 100);
}

} // namespace
