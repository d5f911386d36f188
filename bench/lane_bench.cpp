// The key lane's own cost on the way from a MIDI message to its first key: the
// time from handing a sequence to the lane on one thread to its first key on the
// lane's thread, against the same sequence sent on the calling thread.

#include "engine/key_lane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tonvarra;
using Clock = std::chrono::steady_clock;

// Notes when the first key of each sequence would go down, and counts the sequences.
class FirstKeySender final : public engine::LaneSender {
public:
    std::vector<std::string> Send(std::string_view, const engine::StopToken&) override {
        firstKey.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        done.fetch_add(1, std::memory_order_release);
        return {};
    }
    void ReleaseAll() override {}

    std::atomic<Clock::rep> firstKey{0};
    std::atomic<std::uint64_t> done{0};
};

void Report(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// One sequence at a time, each after the last has gone out, with a pause
// between them as between notes, so the lane sleeps and is woken each time.
void BM_LaneHandOverToFirstKey(benchmark::State& state) {
    FirstKeySender sender;
    engine::KeyLane lane(sender, [](std::string) {});
    const auto keys = std::make_shared<const std::string>("a");
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const std::uint64_t before = sender.done.load();
        const auto start = Clock::now();
        lane.Send(keys);
        while (sender.done.load(std::memory_order_acquire) == before) {
        }
        const auto first = Clock::time_point(Clock::duration(sender.firstKey.load()));
        micros.push_back(std::chrono::duration<double, std::micro>(first - start).count());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.ResumeTiming();
    }
    state.counters["dropped"] = static_cast<double>(lane.Dropped());
    Report(state, micros);
}
BENCHMARK(BM_LaneHandOverToFirstKey)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The delivery thread's own share: handing a sequence over, without waiting for it.
void BM_LaneHandOverOnly(benchmark::State& state) {
    FirstKeySender sender;
    engine::KeyLane lane(sender, [](std::string) {},
                         {.capacity = 1 << 16, .repeatPeriod = {}, .dropped = {}});
    const auto keys = std::make_shared<const std::string>("a");
    std::uint64_t handed = 0;
    for (auto _ : state) {
        handed += lane.Send(keys) ? 1 : 0;
        if (handed % 30000 == 0) {
            state.PauseTiming();
            while (sender.done.load() < handed) {
            }
            state.ResumeTiming();
        }
    }
    state.counters["dropped"] = static_cast<double>(lane.Dropped());
}
BENCHMARK(BM_LaneHandOverOnly)->Iterations(300000);

} // namespace

BENCHMARK_MAIN();
