// The real window timers behind the controls: they tick until killed, a new
// interval restarts them, and they stop with their owner.

#include "WindowTimers.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>

#include <map>
#include <memory>

TEST(WindowTimers, TickUntilKilledAndStopWithTheirObject)
{
    QObject owner;
    std::map<win::UINT, int> ticks;
    auto timers = CWindowTimers::Create(&owner, [&](win::UINT id) { ++ticks[id]; });
    timers->SetTimer(1, 5);
    timers->SetTimer(2, 5);
    EXPECT_TRUE(timers->IsTimerSet(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks[1] >= 3 && ticks[2] >= 1; }, 5000));
    timers->KillTimer(1);
    EXPECT_FALSE(timers->IsTimerSet(1));
    const int stopped = ticks[1];
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks[2] >= 4; }, 5000));
    EXPECT_EQ(ticks[1], stopped);
    timers.reset();  // no tick after the timers are gone
    const int last = ticks[2];
    QTest::qWait(30);  // a short look: no tick may come
    EXPECT_EQ(ticks[2], last);
    EXPECT_FALSE(CWindowTimers::SetFactoryForTesting({}));  // no test factory was in place
}
