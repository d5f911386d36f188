// The key repeat's period: the time between the ticks' first key events over
// 10 s of holding, while another thread keeps a core busy.

#include "engine/matcher.h"
#include "repeat_rhythm.h"
#include "support/recording_keyboard.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace tonvarra;
using Clock = std::chrono::steady_clock;

// Notes the time of every key-down; records nothing else, so its own cost stays flat.
class TickPort final : public test::RecordingKeyboard {
public:
    TickPort() { ticks_.reserve(4096); }
    void Press(keys::Key) override {
        std::lock_guard lock(lock_);
        ticks_.push_back(Clock::now());
    }
    void Release(keys::Key) override {}
    std::vector<Clock::time_point> Ticks() {
        std::lock_guard lock(lock_);
        return ticks_;
    }

private:
    std::mutex lock_;
    std::vector<Clock::time_point> ticks_;
};

void BM_KeyRepeatPeriod(benchmark::State& state) {
    TickPort port;
    std::atomic<bool> busy{true};
    std::thread spinner([&] {
        volatile std::uint64_t n = 0;
        while (busy.load(std::memory_order_relaxed)) {
            n = n + 1;
        }
    });
    for (auto _ : state) {
        engine::Matcher matcher(
            port, [](std::string, std::string) {}, [] {});
        store::HotkeyEntry entry;
        entry.event = std::string("90, 3C, 64");
        entry.keys = std::string("a");
        entry.action = std::string("keystroke");
        entry.enabled = true;
        matcher.Publish(std::make_shared<const store::HotkeyTable::Rows>(store::HotkeyTable::Rows{entry}));
        const std::uint8_t noteOn[] = {0x90, 0x3C, 0x64};
        matcher.OnMessage("Pads", noteOn);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        matcher.StopAll();
    }
    busy = false;
    spinner.join();

    bench::CountRhythm(state, port.Ticks());
}
BENCHMARK(BM_KeyRepeatPeriod)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
