// The key lane: its own cost on the way from a MIDI message to its first key
// (from handing a sequence over on one thread to its first key on the lane's),
// how soon a stop ends "{TAB 500}" going out through XTest, and the repeat's
// rhythm while a flood of pads keeps the lane busy.

#include "engine/key_lane.h"
#include "engine/matcher.h"
#include "engine/port_sender.h"
#include "keys/xtest_keyboard.h"
#include "repeat_rhythm.h"
#include "support/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace tonvarra;
using Clock = std::chrono::steady_clock;

// Notes when the first key of each sequence would go down, and counts the sequences.
class FirstKeySender final : public engine::LaneSender {
public:
    std::vector<std::string> Send(std::string_view, const keys::StopToken&) override {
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

// Counts the Tabs that go down through the XTest port, for the stop below.
class CountingPort final : public keys::KeyboardPort {
public:
    explicit CountingPort(keys::KeyboardPort& inner)
        : inner_(inner) {}
    std::optional<keys::KeyStroke> KeyFor(char c) override { return inner_.KeyFor(c); }
    void Press(keys::Key key) override {
        inner_.Press(key);
        presses.fetch_add(1);
    }
    void Release(keys::Key key) override { inner_.Release(key); }
    bool NumLockOn() override { return inner_.NumLockOn(); }
    void ToggleNumLock() override { inner_.ToggleNumLock(); }
    void Flush() override { inner_.Flush(); }
    void ReleaseAll() override {
        inner_.ReleaseAll();
        releasedAt.store(Clock::now().time_since_epoch().count());
    }
    std::atomic<int> presses{0};
    std::atomic<Clock::rep> releasedAt{0};

private:
    keys::KeyboardPort& inner_;
};

// "{TAB 500}" goes out through XTest to an Xvfb of its own; 50 Tabs or more
// into it, "Stop all" is asked for. The time from the request until every key
// is up, and until StopAndWait returns on the asking thread.
void BM_StopMidTab500(benchmark::State& state) {
    test::XvfbServer xvfb;
    std::string why;
    auto xtest = keys::XTestKeyboard::Open({}, why, xvfb.DisplayName().c_str());
    if (!xtest) {
        state.SkipWithError(why.c_str());
        return;
    }
    CountingPort port(*xtest);
    engine::PortSender sender(port);
    engine::KeyLane lane(sender, [](std::string) {});
    const auto tabs = std::make_shared<const std::string>("{TAB 500}");
    std::vector<double> released;
    std::vector<double> returned;
    int tabsAfterStop = 0;
    for (auto _ : state) {
        port.presses = 0;
        lane.Send(tabs);
        while (port.presses.load() < 50) {
        }
        const int pressedBefore = port.presses.load();
        const auto asked = Clock::now();
        lane.StopAndWait();
        const auto back = Clock::now();
        released.push_back(std::chrono::duration<double, std::milli>(
                               Clock::time_point(Clock::duration(port.releasedAt.load())) - asked)
                               .count());
        returned.push_back(std::chrono::duration<double, std::milli>(back - asked).count());
        // Tabs that went down after the request: at most the one whose press had begun.
        tabsAfterStop = std::max(tabsAfterStop, port.presses.load() - pressedBefore);
    }
    std::sort(released.begin(), released.end());
    std::sort(returned.begin(), returned.end());
    state.counters["released_p50_ms"] = released[released.size() / 2];
    state.counters["released_max_ms"] = released.back();
    state.counters["returned_max_ms"] = returned.back();
    state.counters["most_tabs_after_stop"] = tabsAfterStop;
}
BENCHMARK(BM_StopMidTab500)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// A port that takes 20 us per key event, about what XTest to a busy local
// server takes, and notes when each tick's "a" goes down.
class SlowPort final : public keys::KeyboardPort {
public:
    std::optional<keys::KeyStroke> KeyFor(char c) override {
        return keys::KeyStroke{keys::Key{static_cast<std::uint32_t>(c)}, {}};
    }
    void Press(keys::Key key) override {
        Spend();
        if (key == keys::Key{'a'}) {
            std::lock_guard lock(lock_);
            ticks_.push_back(Clock::now());
        } else {
            pads.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void Release(keys::Key) override { Spend(); }
    bool NumLockOn() override { return false; }
    void ToggleNumLock() override {}
    void Flush() override {}
    void ReleaseAll() override {}

    std::vector<Clock::time_point> Ticks() {
        std::lock_guard lock(lock_);
        return ticks_;
    }
    std::atomic<std::uint64_t> pads{0};

private:
    static void Spend() {
        const auto until = Clock::now() + std::chrono::microseconds(20);
        while (Clock::now() < until) {
        }
    }
    std::mutex lock_;
    std::vector<Clock::time_point> ticks_;
};

// A held "a" repeats every 10 ms for 5 s while another thread plays a pad that
// types "{TAB 4}" 2,000 times a second: the pads keep the lane about a third busy.
void BM_RepeatRhythmUnderPadFlood(benchmark::State& state) {
    SlowPort port;
    engine::Matcher matcher(
        port, [](std::string, std::string) {}, [] {});
    store::HotkeyEntry hold;
    hold.event = std::string("90, 3C, 64");
    hold.keys = std::string("a");
    hold.action = std::string("keystroke");
    hold.enabled = true;
    store::HotkeyEntry pad = hold;
    pad.event = std::string("90, 3D, 64");
    pad.keys = std::string("{TAB 4}");
    pad.action = std::string("keyn");
    matcher.Publish(std::make_shared<const store::HotkeyTable::Rows>(store::HotkeyTable::Rows{hold, pad}));
    std::uint64_t played = 0;
    for (auto _ : state) {
        const std::uint8_t note[] = {0x90, 0x3C, 0x64};
        matcher.OnMessage("Pads", note);
        const auto end = Clock::now() + std::chrono::seconds(5);
        auto next = Clock::now();
        while (Clock::now() < end) {
            const std::uint8_t message[] = {0x90, 0x3D, 0x64};
            matcher.OnMessage("Pads", message);
            ++played;
            next += std::chrono::microseconds(500);
            std::this_thread::sleep_until(next);
        }
        matcher.StopAll();
    }
    bench::CountRhythm(state, port.Ticks());
    state.counters["pads_played"] = static_cast<double>(played);
    state.counters["pads_typed"] = static_cast<double>(port.pads.load() / 4);
    state.counters["pads_dropped"] = static_cast<double>(matcher.TakeDropped());
}
BENCHMARK(BM_RepeatRhythmUnderPadFlood)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
