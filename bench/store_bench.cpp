// Load and save of a hotkey file with 10,000 hotkeys, through Load and
// Save over a temporary settings folder. Goal: each under 20 ms.

#include "midi/midi_driver.h"
#include "midi/midi_inputs.h"
#include "store/hotkey_store.h"
#include "store/settings_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace tonvarra;

// A system without MIDI input devices: the store's file work alone is measured.
class NoDevices final : public midi::MidiDriver {
public:
    std::vector<std::string> inputs() override { return {}; }
    void open(std::string_view, midi::MessageSink) override {}
    void close(std::string_view) override {}
    void setDeviceEventSink(midi::DeviceEventSink) override {}
    std::uint64_t lostMessages() const override { return 0; }
};

constexpr int kHotkeys = 10000;

// A settings folder with one hotkey file of kHotkeys typical lines.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonvarra-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
        store::HotkeyTable::Rows rows;
        for (int i = 0; i < kHotkeys; ++i) {
            char event[16];
            std::snprintf(event, sizeof event, "90, %.2X, %s", i % 128, i % 3 == 0 ? " *" : "7F");
            rows.push_back({"Hotkey " + std::to_string(i), event, "^+{F" + std::to_string(i % 12 + 1) + "}",
                            i % 2 == 0 ? "keyn" : "keystroke", i % 5 == 0 ? "0" : "-1"});
        }
        write("A.tvr", store::FormatHotkeyFile(rows));
        write("files.cfg", "A\r\n");
        write("devices.cfg", "");
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::filesystem::path path_;
};

void BM_Load10000(benchmark::State& state) {
    Folder folder;
    midi::MidiInputs input(std::make_unique<NoDevices>());
    store::HotkeyStore store(folder.path(), input);
    for (auto _ : state) {
        store.Load();
        benchmark::DoNotOptimize(store.table().size());
    }
    if (store.table().size() != kHotkeys) {
        state.SkipWithError("the hotkey file did not load");
    }
}
BENCHMARK(BM_Load10000)->Unit(benchmark::kMillisecond);

void BM_Save10000(benchmark::State& state) {
    Folder folder;
    midi::MidiInputs input(std::make_unique<NoDevices>());
    store::HotkeyStore store(folder.path(), input);
    store.Load();
    if (store.table().size() != kHotkeys) {
        state.SkipWithError("the hotkey file did not load");
        return;
    }
    for (auto _ : state) {
        store.Save(); // includes the flush to disk of the atomic replace
    }
}
BENCHMARK(BM_Save10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
