// SendKeys into a port that sends nothing: sequences per second, and the heap
// allocations per call once the first call is done (the goal is none).

#include "counting_allocator.h"
#include "keys/keyboard_port.h"
#include "keys/sendkeys.h"
#include "keys/us_layout.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

namespace {

class NullPort : public tonvarra::keys::KeyboardPort {
public:
    std::optional<tonvarra::keys::KeyStroke> KeyFor(char c) override {
        return tonvarra::keys::UsLayoutKeyFor(c);
    }
    void Press(tonvarra::keys::Key key) override { benchmark::DoNotOptimize(key); }
    void Release(tonvarra::keys::Key key) override { benchmark::DoNotOptimize(key); }
    bool NumLockOn() override { return false; }
    void ToggleNumLock() override {}
    void Flush() override {}
    void ReleaseAll() override {}
};

constexpr std::string_view kForty = "Dear user,{ENTER}+(hello) ^s{TAB 2}~ok!!";
static_assert(kForty.size() == 40);

void Run(benchmark::State& state, std::string_view text) {
    NullPort port;
    (void)tonvarra::keys::SendKeys(port, text, true); // the first call may set things up
    // Counted apart from the timing loop, whose own bookkeeping may allocate.
    constexpr int kCounted = 1000;
    const std::uint64_t before = tonvarra::bench::Allocations();
    for (int i = 0; i < kCounted; ++i) {
        benchmark::DoNotOptimize(tonvarra::keys::SendKeys(port, text, true).finished);
    }
    const std::uint64_t allocated = tonvarra::bench::Allocations() - before;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tonvarra::keys::SendKeys(port, text, true).finished);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(allocated) / kCounted;
}

void BM_SendKeys_Tab3(benchmark::State& state) {
    Run(state, "{TAB 3}");
}
void BM_SendKeys_Text40(benchmark::State& state) {
    Run(state, kForty);
}

BENCHMARK(BM_SendKeys_Tab3);
BENCHMARK(BM_SendKeys_Text40);

} // namespace

BENCHMARK_MAIN();
