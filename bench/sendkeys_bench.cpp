// SendKeys into a port that sends nothing: sequences per second, and the heap
// allocations per call once the first call is done (the goal is none).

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

std::atomic<long> allocations{0};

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
    const long before = allocations.load();
    for (int i = 0; i < kCounted; ++i) {
        benchmark::DoNotOptimize(tonvarra::keys::SendKeys(port, text, true).finished);
    }
    const long allocated = allocations.load() - before;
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

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
