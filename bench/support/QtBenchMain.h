#pragma once
// The main() of a benchmark that needs a Qt application: windows are made
// and painted offscreen, and cleanUp runs after the last benchmark.

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>

// Runs the event loop as a program's own would, asleep while nothing
// happens, until the predicate holds or the time is up; the predicate is
// checked after events and at least every `step`. (A loop of
// processEvents() calls never sleeps: it would take a core of the two the
// benchmarks are judged on.)
inline bool PumpEvents(const std::function<bool()>& predicate, std::chrono::milliseconds limit,
                       std::chrono::milliseconds step = std::chrono::milliseconds(5))
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    QTimer tick;
    tick.start(step);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (predicate && predicate())
            return true;
    }
    return false;
}

inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& cleanUp = {})
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanUp)
        cleanUp();
    return 0;
}
