#pragma once
// How a benchmark row states the figure it is judged by: the figure, its
// target and whether this run met it, in the row's label (printed at the end
// of the row), with the figure also among the counters.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

enum class ETarget { AtMost, AtLeast, Below };

inline std::string TargetText(const char* figure, double value, ETarget kind, double target)
{
    const bool met = kind == ETarget::AtMost ? value <= target : kind == ETarget::AtLeast ? value >= target
                                                                                           : value < target;
    const char* op = kind == ETarget::AtMost ? "<=" : kind == ETarget::AtLeast ? ">=" : "<";
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3g, target %s %g: %s", figure, value, op, target, met ? "met" : "MISSED");
    return text;
}

// Sets the counter and the label; `prefix` (what the row is) goes first.
inline void ReportTarget(benchmark::State& state, const std::string& prefix, const char* figure, double value,
                         ETarget kind, double target)
{
    state.counters[figure] = value;
    state.SetLabel((prefix.empty() ? std::string() : prefix + "; ") + TargetText(figure, value, kind, target));
}

// A figure that must lie between two bounds, both included.
inline void ReportRange(benchmark::State& state, const std::string& prefix, const char* figure, double value,
                        double low, double high)
{
    const bool met = value >= low && value <= high;
    char text[160];
    std::snprintf(text, sizeof text, "%s %.3g, target %g to %g: %s", figure, value, low, high, met ? "met" : "MISSED");
    state.counters[figure] = value;
    state.SetLabel((prefix.empty() ? std::string() : prefix + "; ") + text);
}
