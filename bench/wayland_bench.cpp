// Latency of the Wayland virtual-keyboard output against XTest, MIDI to key in
// the client: a note-on played by a JACK MIDI source, through the release
// tonvarra, to the key press that a focused client reads. The Wayland client is
// wev on a headless sway (its line read through a pipe); the X11 client is the
// tests' recorder window on Xvfb. One JACK server for both, so the difference
// is the output's. Not a pass/fail test: it prints what it measured.
//
// bench_wayland [--notes N] [--rate HZ] [--period FRAMES]
// Run as root, it starts over as "nobody": sway refuses root, and a JACK
// client finds only its own user's servers.

#include "e2e/program_windows.h"
#include "e2e/tonvarra_process.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/sway_session.h"
#include "support/unprivileged.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tonvarra::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLetters = 26;
constexpr std::uint8_t kFirstNote = 0x30;

struct Options {
    unsigned notes = 300;
    unsigned rate = 20;
    unsigned period = 128;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const auto value = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        if (name == "--notes") {
            o.notes = value;
        } else if (name == "--rate") {
            o.rate = value;
        } else if (name == "--period") {
            o.period = value;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (o.notes == 0 || o.rate == 0) {
        throw std::runtime_error("counts and rates must be positive");
    }
    return o;
}

std::string Hotkeys() {
    std::string lines;
    for (int i = 0; i < kLetters; ++i) {
        char event[16];
        std::snprintf(event, sizeof event, "90, %02X, 64", kFirstNote + i);
        lines += HotkeyFileLine(std::string("Letter") + char('a' + i), event, std::string(1, char('a' + i)),
                                "keyn");
    }
    return lines;
}

std::vector<SettingsFile> Settings(const JackMidiSource& source) {
    return {{"files.cfg", "Bench\r\n"},
            {"devices.cfg", source.FullPortName() + "\r\n"},
            {"Bench.tvr", Hotkeys()}};
}

struct Latency {
    std::vector<double> ms; // of the notes whose key arrived
    unsigned lost = 0;
};

// Plays the notes one by one, each after the last one's key arrived (or a
// second passed); arrivedAfter(i, taken) waits for note i's key press and
// gives its arrival time.
template <class Arrival> Latency Measure(JackMidiSource& source, const Options& o, Arrival arrivedAfter) {
    Latency latency;
    const auto step = std::chrono::nanoseconds(1'000'000'000LL / o.rate);
    for (unsigned i = 0; i < o.notes; ++i) {
        const auto next = Clock::now() + step;
        source.Post({0x90, static_cast<std::uint8_t>(kFirstNote + i % kLetters), 0x64});
        source.WaitUntilTaken(5s);
        const Clock::time_point taken = source.LastTakenAt();
        if (const std::optional<Clock::time_point> at = arrivedAfter(i, taken)) {
            latency.ms.push_back(std::chrono::duration<double, std::milli>(*at - taken).count());
        } else {
            ++latency.lost;
        }
        std::this_thread::sleep_until(next);
    }
    return latency;
}

void Print(const char* name, Latency latency) {
    std::sort(latency.ms.begin(), latency.ms.end());
    const auto at = [&](double q) {
        return latency.ms.empty() ? 0.0 : latency.ms[static_cast<std::size_t>(q * (latency.ms.size() - 1))];
    };
    std::printf("%-34s p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %6.2f ms  lost %u of %zu\n", name,
                at(0.5), at(0.9), at(0.99), at(1.0), latency.lost, latency.ms.size() + latency.lost);
}

Latency ThroughTheVirtualKeyboard(JackServer& jack, JackMidiSource& source, const Options& o) {
    SwaySession sway;
    WevClient wev(sway);
    std::vector<std::string> environment = sway.ClientEnvironment();
    environment.insert(environment.end(),
                       {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=", "XKB_DEFAULT_LAYOUT=us"});
    TonvarraProcess program(TonvarraProcess::Setup{std::getenv("BENCH_TONVARRA"), Settings(source), "",
                                                   jack.Name(), true, environment});
    const auto deadline = Clock::now() + 30s;
    while (true) {
        const auto titles = sway.WindowTitles();
        const bool up = std::find(titles.begin(), titles.end(), "Tonvarra v.1.3") != titles.end() &&
                        std::find(titles.begin(), titles.end(), "startup") == titles.end();
        if (up && source.WaitForConnection(0ms)) {
            break;
        }
        if (Clock::now() > deadline) {
            throw std::runtime_error("the program did not come up on sway:\n" + program.Output());
        }
        std::this_thread::sleep_for(100ms);
    }
    if (!sway.Command("[app_id=\"wev\"] focus") || !wev.WaitForKeyboard(10s)) {
        throw std::runtime_error("wev has no keyboard:\n" + wev.Output());
    }
    return Measure(source, o, [&](unsigned i, Clock::time_point) -> std::optional<Clock::time_point> {
        wev.Clear();
        const auto until = Clock::now() + 1s;
        while (Clock::now() < until) {
            wev.Collect(wev.Keys().size() + 1, 20ms);
            for (const auto& key : wev.Keys()) {
                if (key.press && key.utf8 == std::string(1, char('a' + i % kLetters))) {
                    return key.at;
                }
            }
        }
        return std::nullopt;
    });
}

Latency ThroughXTest(JackServer& jack, JackMidiSource& source, const Options& o) {
    XvfbServer xvfb;
    XKeyRecorder recorder(xvfb.DisplayName());
    ProgramWindows windows(xvfb.DisplayName());
    TonvarraProcess program(TonvarraProcess::Setup{
        std::getenv("BENCH_TONVARRA"), Settings(source), xvfb.DisplayName(), jack.Name(), true, {}});
    if (!source.WaitForConnection(30s) || !windows.WaitUntilSplashClosed("Tonvarra v.1.3", "startup", 30s)) {
        throw std::runtime_error("the program did not come up on Xvfb:\n" + program.Output());
    }
    for (int i = 0; i < 20 && !recorder.HasFocus(); ++i) {
        recorder.TakeFocus();
        std::this_thread::sleep_for(50ms);
    }
    return Measure(source, o, [&](unsigned i, Clock::time_point) -> std::optional<Clock::time_point> {
        // The program's window may take the focus back; the key would go there.
        if (!recorder.HasFocus()) {
            recorder.TakeFocus();
        }
        recorder.Clear();
        const auto until = Clock::now() + 1s;
        while (Clock::now() < until) {
            recorder.Collect(recorder.Events().size() + 1, 20ms);
            for (const auto& event : recorder.Events()) {
                if (event.press && event.text == std::string(1, char('a' + i % kLetters))) {
                    return event.at;
                }
            }
        }
        return std::nullopt;
    });
}

} // namespace

int main(int argc, char** argv) {
    try {
        RunAsUnprivilegedUser(argc, argv, {{"BENCH_TONVARRA", TONVARRA_EXECUTABLE}});
        const Options o = Parse(argc, argv);
        JackServer jack(JackServer::Options{.periodFrames = o.period, .synchronous = true});
        JackMidiSource source("tonvarra-bench", "pads");
        std::printf("JACK dummy, synchronous, period %u frames at 48 kHz; %u notes, one every %u ms\n",
                    o.period, o.notes, 1000 / o.rate);
        Print("XTest into an Xvfb window", ThroughXTest(jack, source, o));
        Print("virtual keyboard into wev on sway", ThroughTheVirtualKeyboard(jack, source, o));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wayland: %s\n", e.what());
        return 1;
    }
}
