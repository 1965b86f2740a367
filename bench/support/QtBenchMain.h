#pragma once
// The main() of a benchmark that needs a Qt application: windows are made
// and painted offscreen, and cleanUp runs after the last benchmark.

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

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
