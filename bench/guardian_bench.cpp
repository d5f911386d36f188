// The key guardian's cost on the program's side: one press and its release
// reported to a running guardian (two writes of a record to its pipe), the
// cost a key sequence pays per key. The guardian runs against an Xvfb of its
// own, as it does against the user's display.

#include "guardian/key_guardian.h"
#include "support/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace tonvarra;
using Clock = std::chrono::steady_clock;

void BM_GuardianPressAndRelease(benchmark::State& state) {
    test::XvfbServer xvfb;
    std::string why;
    auto guardian = guardian::KeyGuardian::Start(TONVARRA_GUARDIAN, {"--x11", xvfb.DisplayName()}, why);
    if (!guardian) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> pairs;
    pairs.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        guardian->Pressed(50);
        guardian->Released(50);
        pairs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(pairs.begin(), pairs.end());
    state.counters["p50_us"] = pairs[pairs.size() / 2];
    state.counters["p99_us"] = pairs[pairs.size() * 99 / 100];
    state.counters["max_us"] = pairs.back();
    state.counters["lost"] = static_cast<double>(guardian->Lost());
}
BENCHMARK(BM_GuardianPressAndRelease)->Iterations(200000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
