// How long a stage replug takes: a JACK MIDI source that tonvarra has open goes
// away and comes back under the same name; the figure is the time from its
// return to the first key that tonvarra types for it, with the time until
// tonvarra has connected to it again. Servers of its own: JACK with the dummy
// back end and Xvfb. Not a pass/fail test: it prints what it measured.
//
// bench_replug [--rounds N] [--period FRAMES]

#include "e2e/program_windows.h"
#include "e2e/tonvarra_process.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <algorithm>
#include <chrono>
#include <csignal>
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

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %-44s p50 %7.1f ms, max %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

int Run(unsigned rounds, unsigned period) {
    XvfbServer xvfb;
    JackServer jack(JackServer::Options{.periodFrames = period, .synchronous = true});
    std::optional<JackMidiSource> source(std::in_place, "tonvarra-bench", "pads");
    const std::string name = source->FullPortName();
    std::printf(
        "bench_replug: jackd --no-realtime --sync, dummy back end 48000 Hz, period %u frames (%.2f ms)\n",
        period, 1000.0 * period / 48000);

    XKeyRecorder recorder(xvfb.DisplayName());
    ProgramWindows windows(xvfb.DisplayName());
    TonvarraProcess program(
        TonvarraProcess::Setup{TONVARRA_EXECUTABLE,
                               {{"files.cfg", "Bench\r\n"},
                                {"devices.cfg", name + "\r\n"},
                                {"Bench.tvr", HotkeyFileLine("A", "90, 3C, 64", "a", "keyn")}},
                               xvfb.DisplayName(),
                               jack.Name()});
    if (!source->WaitForConnection(30s) || !windows.WaitUntilSplashClosed("Tonvarra v.1.3", "startup", 30s)) {
        throw std::runtime_error("the program did not come up:\n" + program.Output());
    }
    for (int i = 0; i < 20 && !recorder.HasFocus(); ++i) {
        recorder.TakeFocus();
        std::this_thread::sleep_for(50ms);
    }

    std::vector<double> toConnection;
    std::vector<double> toKey;
    for (unsigned round = 0; round < rounds; ++round) {
        source.reset();
        // Long enough for the program to have heard that the source went.
        std::this_thread::sleep_for(500ms);
        recorder.Clear();
        source.emplace("tonvarra-bench", "pads");
        const Clock::time_point back = Clock::now();
        // A player strikes the pad again and again until it answers.
        std::optional<Clock::time_point> connected;
        const auto noteConnection = [&] {
            if (!connected && source->Connections() > 0) {
                connected = Clock::now();
            }
        };
        while (recorder.Events().empty() && Clock::now() - back < 10s) {
            noteConnection();
            source->Post({0x90, 0x3C, 0x64});
            recorder.Collect(SIZE_MAX, 2ms);
            // The program may connect and type within one strike: it is connected by now.
            noteConnection();
        }
        if (recorder.Events().empty() || !connected) {
            throw std::runtime_error("no key within 10 s of the replug:\n" + program.Output());
        }
        toConnection.push_back(Ms(*connected - back));
        toKey.push_back(Ms(recorder.Events().front().at - back));
        source->WaitUntilTaken(1s);
        recorder.Collect(SIZE_MAX, 200ms);
    }
    std::printf("\nreplug, %u rounds: the source registers again under its name\n", rounds);
    Print("until tonvarra has connected to it", toConnection);
    Print("until the first key tonvarra types for it", toKey);
    std::printf("  goal: opened again within 1 s\n");
    program.Stop(SIGTERM);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    unsigned rounds = 10;
    unsigned period = 128;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const auto value = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        if (option == "--rounds" && value > 0) {
            rounds = value;
        } else if (option == "--period" && value > 0) {
            period = value;
        } else {
            std::fprintf(stderr, "bench_replug: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    try {
        return Run(rounds, period);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_replug: %s\n", e.what());
        return 1;
    }
}
