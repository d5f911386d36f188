#pragma once

// The key repeat's rhythm as the benchmarks report it: the periods between
// the ticks a port saw, their mean and their deviation from the period.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

namespace tonvarra::bench {

inline void CountRhythm(benchmark::State& state,
                        const std::vector<std::chrono::steady_clock::time_point>& ticks,
                        double periodMs = 10.0) {
    std::vector<double> periods;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        periods.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    }
    std::vector<double> deviations;
    for (const double p : periods) {
        deviations.push_back(std::abs(p - periodMs));
    }
    std::sort(deviations.begin(), deviations.end());
    state.counters["ticks"] = static_cast<double>(ticks.size());
    if (deviations.empty()) {
        return;
    }
    state.counters["mean_ms"] =
        std::accumulate(periods.begin(), periods.end(), 0.0) / static_cast<double>(periods.size());
    state.counters["p99_dev_ms"] = deviations[deviations.size() * 99 / 100];
    state.counters["max_dev_ms"] = deviations.back();
}

} // namespace tonvarra::bench
