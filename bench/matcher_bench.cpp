// Matching cost by table size, and the in-process latency from the driver's
// callback to the first key event at the keyboard port, with the heap
// allocations made on the way (a counting allocator).

#include "counting_allocator.h"
#include "engine/hotkey_index.h"
#include "engine/matcher.h"
#include "midi/midi_inputs.h"
#include "support/recording_keyboard.h"
#include "support/scripted_midi_driver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tonvarra;
using Clock = std::chrono::steady_clock;

struct Message {
    std::uint8_t status, key, velocity;
};

// n hotkeys on distinct notes of all sixteen channels, with the velocity modes
// mixed. Every other action kind is one that fires nothing, so that the
// benchmark times the matching and not the key events.
store::HotkeyTable::Snapshot Table(int n) {
    static const char* const velocities[] = {"64", "00", " *", "$d", "7F"};
    store::HotkeyTable::Rows rows;
    for (int i = 0; i < n; ++i) {
        char data[16];
        std::snprintf(data, sizeof data, "%02X, %02X, %s", 0x90 | (i / 128 % 16), i % 128,
                      velocities[i / 2048 % 5]);
        store::HotkeyEntry entry;
        entry.event = std::string(data);
        entry.keys = std::string("a");
        entry.action = std::string("none");
        entry.enabled = true;
        rows.push_back(entry);
    }
    return std::make_shared<const store::HotkeyTable::Rows>(std::move(rows));
}

std::vector<Message> Messages() {
    std::mt19937 rng(7);
    std::vector<Message> messages(4096);
    for (auto& m : messages) {
        m = {static_cast<std::uint8_t>(0x90 | rng() % 16), static_cast<std::uint8_t>(rng() % 128),
             static_cast<std::uint8_t>(rng() % 2 ? 0x64 : 0x00)};
    }
    return messages;
}

// The whole hand-off on the calling thread: the lock, the display text, the scan.
void BM_OnMessage(benchmark::State& state) {
    test::RecordingKeyboard port;
    engine::Matcher matcher(
        port, [](std::string, std::string) {}, [] {});
    matcher.Publish(Table(static_cast<int>(state.range(0))));
    const auto messages = Messages();
    std::size_t i = 0;
    for (auto _ : state) {
        const Message& m = messages[i++ & (messages.size() - 1)];
        const std::uint8_t bytes[] = {m.status, m.key, m.velocity};
        matcher.OnMessage("Pads", bytes);
        if ((i & 1023) == 0) {
            (void)matcher.TakeIncomingText(); // the GUI reads now and then
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnMessage)->Arg(10)->Arg(1000)->Arg(10000);

// The scan alone.
void BM_Scan(benchmark::State& state) {
    const engine::HotkeyIndex index(*Table(static_cast<int>(state.range(0))));
    const auto messages = Messages();
    std::size_t i = 0;
    for (auto _ : state) {
        const Message& m = messages[i++ & (messages.size() - 1)];
        benchmark::DoNotOptimize(index.Scan(m.status, m.key, m.velocity, true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Scan)->Arg(10)->Arg(1000)->Arg(10000);

// Notes when the driver called back and when the first key event reached the port.
std::atomic<Clock::rep> callbackAt{0};
std::atomic<Clock::rep> firstKeyAt{0};

// Allocations made on the message's path are counted: in the matcher on the
// delivery thread, and anywhere on the key lane's thread from its first key on.

class TimingPort final : public test::RecordingKeyboard {
public:
    void Press(keys::Key key) override {
        bench::MarkThisThread(true);
        Clock::rep expected = 0;
        firstKeyAt.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
        RecordingKeyboard::Press(key);
    }
};

// The scripted driver with the sink that it calls wrapped, to note the moment.
class TimingDriver final : public midi::MidiDriver {
public:
    explicit TimingDriver(std::unique_ptr<test::ScriptedMidiDriver> inner)
        : inner_(std::move(inner)) {}

    std::vector<std::string> inputs() override { return inner_->inputs(); }
    void open(std::string_view name, midi::MessageSink sink) override {
        sink_ = sink;
        inner_->open(name, midi::MessageSink::bind<&TimingDriver::OnMessage>(this));
    }
    void close(std::string_view name) override { inner_->close(name); }
    void setDeviceEventSink(midi::DeviceEventSink sink) override { inner_->setDeviceEventSink(sink); }
    std::uint64_t lostMessages() const override { return inner_->lostMessages(); }

    test::ScriptedMidiDriver& inner() { return *inner_; }

private:
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message) {
        callbackAt.store(Clock::now().time_since_epoch().count());
        bench::MarkThisThread(true);
        sink_(input, message);
        bench::MarkThisThread(false);
    }

    std::unique_ptr<test::ScriptedMidiDriver> inner_;
    midi::MessageSink sink_;
};

// A "keyn" hotkey typing one letter, driven through the MIDI input manager.
void BM_CallbackToFirstKeyEvent(benchmark::State& state) {
    constexpr int kMessages = 100000;
    auto owned = std::make_unique<TimingDriver>(
        std::make_unique<test::ScriptedMidiDriver>(std::vector<std::string>{"Pads"}));
    TimingDriver& driver = *owned;
    midi::MidiInputs input(std::move(owned));
    TimingPort port;
    engine::Matcher matcher(
        port, [](std::string, std::string) {}, [] {});
    store::HotkeyEntry entry;
    entry.event = std::string("90, 3C, 64");
    entry.keys = std::string("a");
    entry.action = std::string("keyn");
    entry.enabled = true;
    matcher.Publish(std::make_shared<const store::HotkeyTable::Rows>(store::HotkeyTable::Rows{entry}));
    input.setSink(matcher.sink());
    input.open("Pads");

    std::vector<double> micros;
    micros.reserve(kMessages);
    constexpr int kWarmUp = 1000; // the first messages fill the recording's and the lane's buffers
    std::uint64_t pathBefore = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            if (i == kWarmUp) {
                pathBefore = bench::MarkedAllocations();
            }
            firstKeyAt.store(0);
            if (i % 256 == 0) {
                port.Clear(); // keep the recording small
                (void)matcher.TakeIncomingText();
            }
            driver.inner().Deliver("Pads", {0x90, 0x3C, 0x64});
            // The key lane types on its own thread: wait for its first key, then for the rest.
            while (firstKeyAt.load() == 0) {
            }
            micros.push_back(static_cast<double>(firstKeyAt.load() - callbackAt.load()) / 1000.0);
            (void)matcher.WaitSent();
        }
    }
    input.close("Pads");
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["allocations_per_message"] = static_cast<double>(bench::MarkedAllocations() - pathBefore) /
                                                static_cast<double>(kMessages - kWarmUp);
}
BENCHMARK(BM_CallbackToFirstKeyEvent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
