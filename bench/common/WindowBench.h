// What the benchmarks of the program's windows share: the search callback that keeps each group as
// a playlist entry, and a main that runs the benchmarks in an offscreen application.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "RecGroupEx.h"

namespace windowbench {

// AVPLAY_SearchFile's group callback; user is a std::vector<_tagRecGroupEx>.
inline void CollectGroup(void* record, void* user)
{
    _tagRecGroupEx e{};
    e.group = *static_cast<_tagRecGroup*>(record);
    static_cast<std::vector<_tagRecGroupEx>*>(user)->push_back(e);
}

// The spread of the per-iteration ratios as ratio_min, ratio_median and ratio_max (nothing when empty).
inline void ReportRatioSpread(benchmark::State& state, std::vector<double> ratios)
{
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["ratio_max"] = ratios.back();
}

// Runs the benchmarks named on the command line with an offscreen application that outlives its
// windows; `after` runs once they are done, while the application still exists.
template <typename After> int RunOffscreen(int argc, char** argv, After after)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    after();
    return 0;
}

inline int RunOffscreen(int argc, char** argv)
{
    return RunOffscreen(argc, argv, [] {});
}

}  // namespace windowbench
