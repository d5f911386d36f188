// The real program's latency, loss and resource use, side by side with the
// floor it is measured against. A JACK MIDI source of the benchmark plays
// note-ons; the time of each runs from the JACK cycle that took it to the
// KeyPress that a test X client with the focus reads. One run, one JACK server
// (dummy back end) and one Xvfb, measured in turn, idle and with two busy loops:
// - the JACK transport alone: a bare input port that only notes the arrival;
// - XTest alone: another X client pressing the keys straight away;
// - the reference client: JACK MIDI in, XTest out, on one thread, nothing else;
// - tonvarra, with 26 single-keystroke hotkeys, one letter each.
// Not a pass/fail test: it prints what it measured, and fails only when the
// servers or the program cannot be run or the program does not end cleanly.
//
// bench_program [--period FRAMES] [--sync 1|0] [--rate HZ] [--notes N] [--burst N] [--burst-rate HZ]
//               [--idle SECONDS] [--busy LOOPS]
// The server runs synchronously by default: in JACK's asynchronous mode a
// cycle that overruns on a busy machine lets a reader take a buffer its
// writer is still filling, which loses and mixes up notes before any program
// sees them. BENCH_PROGRAM_TRACE=1 prints the letters a burst typed.

#include "bench/latency_clients.h"
#include "bench/stage_breakdown.h"
#include "e2e/program_windows.h"
#include "e2e/tonvarra_process.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tonvarra::test;
using namespace tonvarra::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLetters = 26; // one hotkey per letter, so a lost or doubled key shows
constexpr std::uint8_t kFirstNote = 0x30;

struct Options {
    unsigned period = 64;
    unsigned sampleRate = 48000;
    unsigned rate = 200;
    unsigned notes = 2000;
    unsigned burst = 1000;
    unsigned burstRate = 1000;
    unsigned idleSeconds = 30;
    unsigned busyLoops = 2;
    bool synchronous = true;
};

Options Parse(int argc, char** argv) {
    Options o;
    const std::pair<const char*, unsigned Options::*> numbers[] = {
        {"--period", &Options::period},        {"--rate", &Options::rate},
        {"--notes", &Options::notes},          {"--burst", &Options::burst},
        {"--burst-rate", &Options::burstRate}, {"--idle", &Options::idleSeconds},
        {"--busy", &Options::busyLoops}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const auto value = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        const auto* number = std::find_if(std::begin(numbers), std::end(numbers),
                                          [&](const auto& n) { return name == n.first; });
        if (number != std::end(numbers)) {
            o.*(number->second) = value;
        } else if (name == "--sync") {
            o.synchronous = value != 0;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    if (o.rate == 0 || o.burstRate == 0 || o.notes == 0) {
        throw std::runtime_error("rates and counts must be positive");
    }
    return o;
}

std::vector<std::uint8_t> NoteOn(unsigned i) {
    return {0x90, static_cast<std::uint8_t>(kFirstNote + i % kLetters), 0x64};
}

char Letter(unsigned i) {
    return static_cast<char>('a' + i % kLetters);
}

// What one timed note went through: when it was sent, when JACK's cycle took
// it, and when it arrived (empty when it did not).
struct Note {
    Clock::time_point called;
    Clock::time_point taken;
    std::optional<Clock::time_point> arrived;
};

// Sends count note-ons, one every 1/rate s. Timed: waits for each to be taken
// and records when; otherwise only queues them, as a player's burst would.
std::vector<Note> Play(JackMidiSource& source, unsigned count, unsigned rate, bool timed) {
    std::vector<Note> notes(count);
    const auto step = std::chrono::nanoseconds(1'000'000'000LL / rate);
    const auto start = Clock::now() + 20ms;
    for (unsigned i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + step * i);
        notes[i].called = Clock::now();
        while (!source.Post(NoteOn(i))) {
            std::this_thread::sleep_for(100us);
        }
        if (timed) {
            source.WaitUntilTaken(5s);
            notes[i].taken = source.LastTakenAt();
        }
    }
    source.WaitUntilTaken(10s);
    return notes;
}

// The X leg alone: another client presses and releases the letters through
// XTest, timed from the call, as a keyboard port would.
std::vector<Note> PressAlone(const std::string& displayName, unsigned count, unsigned rate) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        throw std::runtime_error("cannot open " + displayName);
    }
    std::vector<KeyCode> keycodes;
    for (unsigned i = 0; i < kLetters; ++i) {
        const char name[] = {Letter(i), '\0'};
        keycodes.push_back(XKeysymToKeycode(display, XStringToKeysym(name)));
    }
    std::vector<Note> notes(count);
    const auto step = std::chrono::nanoseconds(1'000'000'000LL / rate);
    const auto start = Clock::now() + 20ms;
    for (unsigned i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + step * i);
        notes[i].called = notes[i].taken = Clock::now();
        XTestFakeKeyEvent(display, keycodes[i % kLetters], True, CurrentTime);
        XTestFakeKeyEvent(display, keycodes[i % kLetters], False, CurrentTime);
        XFlush(display);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return notes;
}

// What a burst delivered, compared with the notes sent, by letter (index i
// of a burst is note i, letter i % 26).
struct Burst {
    std::size_t arrived = 0;
    std::size_t lost = 0;  // notes without their key
    std::size_t wrong = 0; // keys that no note asked for
    bool inOrder = false;  // every key at its note's place
    double lagMs = 0;      // from the last note sent to the last arrival
};

Burst Compare(unsigned notes, const std::string& letters) {
    Burst b;
    b.arrived = letters.size();
    int balance[kLetters] = {};
    for (unsigned i = 0; i < notes; ++i) {
        ++balance[i % kLetters];
    }
    b.inOrder = letters.size() == notes;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const int letter = letters[i] - 'a';
        if (letter < 0 || letter >= kLetters) {
            ++b.wrong;
            b.inOrder = false;
            continue;
        }
        --balance[letter];
        b.inOrder = b.inOrder && letters[i] == Letter(static_cast<unsigned>(i));
    }
    for (const int left : balance) {
        (left > 0 ? b.lost : b.wrong) += static_cast<std::size_t>(left > 0 ? left : -left);
    }
    return b;
}

struct Latency {
    double p50 = 0, p90 = 0, p99 = 0, max = 0; // ms, from the cycle that took the note
    std::size_t lost = 0;
};

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

Latency Summarize(const std::vector<Note>& notes) {
    std::vector<double> taken;
    Latency l;
    for (const Note& n : notes) {
        if (!n.arrived) {
            ++l.lost;
            continue;
        }
        taken.push_back(std::chrono::duration<double, std::milli>(*n.arrived - n.taken).count());
    }
    std::sort(taken.begin(), taken.end());
    l.p50 = Percentile(taken, 0.50);
    l.p90 = Percentile(taken, 0.90);
    l.p99 = Percentile(taken, 0.99);
    l.max = Percentile(taken, 1.0);
    return l;
}

// Pairs the presses with the notes in order; a press of the wrong letter means
// the note before it was lost.
void Match(std::vector<Note>& notes, const std::vector<XKeyRecorder::Received>& presses) {
    std::size_t p = 0;
    for (unsigned i = 0; i < notes.size() && p < presses.size(); ++i) {
        if (presses[p].text == std::string(1, Letter(i))) {
            notes[i].arrived = presses[p++].at;
        }
    }
}

// One subject's figures: timed notes idle and under load, and a burst under load.
struct Figures {
    Latency idle;
    Latency busy;
    std::vector<Note> idleNotes;
    std::vector<Note> busyNotes;
    std::optional<Burst> burst;
};

// Runs measure (which plays the timed notes) once idle and once with the busy loops.
template <typename Measure> Figures IdleAndBusy(const Options& o, Measure measure) {
    Figures f;
    f.idleNotes = measure();
    f.idle = Summarize(f.idleNotes);
    BusyLoops busy(o.busyLoops);
    f.busyNotes = measure();
    f.busy = Summarize(f.busyNotes);
    return f;
}

Figures MeasureTransport(JackMidiSource& source, const Options& o) {
    BareInput bare(source.FullPortName());
    return IdleAndBusy(o, [&] {
        bare.Clear();
        std::vector<Note> notes = Play(source, o.notes, o.rate, true);
        std::this_thread::sleep_for(200ms);
        for (std::size_t i = 0; i < notes.size() && i < bare.Count(); ++i) {
            notes[i].arrived = bare.At(i);
        }
        return notes;
    });
}

// A subject that types keys into the recorder's window: timed notes idle and
// under load, then a burst under load.
Figures MeasureKeys(JackMidiSource& source, XKeyRecorder& recorder, const Options& o, const char* name) {
    Figures f = IdleAndBusy(o, [&] {
        KeyReader reader(recorder);
        std::vector<Note> notes = Play(source, o.notes, o.rate, true);
        Match(notes, reader.Finish(500ms));
        return notes;
    });
    if (o.burst == 0) {
        return f;
    }
    BusyLoops busy(o.busyLoops);
    KeyReader reader(recorder);
    const std::vector<Note> notes = Play(source, o.burst, o.burstRate, false);
    const auto presses = reader.Finish(1s);
    std::string letters;
    for (const auto& press : presses) {
        letters += press.text.size() == 1 ? press.text : std::string("?");
    }
    f.burst = Compare(o.burst, letters);
    if (!presses.empty()) {
        f.burst->lagMs =
            std::chrono::duration<double, std::milli>(presses.back().at - notes.back().called).count();
    }
    if (std::getenv("BENCH_PROGRAM_TRACE") != nullptr) {
        std::printf("%s, burst typed: %s\n", name, letters.c_str());
    }
    return f;
}

long StatusKb(pid_t pid, const char* field, const char* file = "status") {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// utime + stime, in clock ticks, of a process (all its threads) or of one
// thread: proc is "/proc/PID" or "/proc/PID/task/TID".
long long CpuTicks(const std::string& proc) {
    std::ifstream in(proc + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stoll(field);
        }
    }
    return ticks;
}

// What each thread of a process did so far: its CPU time and how often it went
// to sleep of its own accord (each such sleep ends in a wake-up).
struct ThreadUse {
    std::string name;
    long long ticks = 0;
    long long sleeps = 0;
};

std::map<std::string, ThreadUse> Threads(pid_t pid) {
    std::map<std::string, ThreadUse> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string proc = task.path().string();
        ThreadUse use;
        std::ifstream comm(proc + "/comm");
        std::getline(comm, use.name);
        use.ticks = CpuTicks(proc);
        std::ifstream status(proc + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                use.sleeps = std::stoll(line.substr(line.find(':') + 1));
            }
        }
        threads[task.path().filename().string()] = use;
    }
    return threads;
}

// The CPU a process takes over a wait, in percent of one core.
double IdleCpuPercent(pid_t pid, std::chrono::seconds wait) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const long long before = CpuTicks(proc);
    const auto start = Clock::now();
    std::this_thread::sleep_for(wait);
    const long long after = CpuTicks(proc);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

std::string Hotkeys() {
    std::string lines;
    for (int i = 0; i < kLetters; ++i) {
        char event[16];
        std::snprintf(event, sizeof event, "90, %02X, $d", kFirstNote + i);
        lines += HotkeyFileLine(std::string(1, Letter(static_cast<unsigned>(i))), event,
                                std::string(1, Letter(static_cast<unsigned>(i))), "keyn");
    }
    return lines;
}

void PrintRow(const char* load, const char* what, const Latency& l, const Latency* floor) {
    std::printf("| %s | %s | %.3f | %.3f | %.3f | %.3f | %zu |", load, what, l.p50, l.p90, l.p99, l.max,
                l.lost);
    if (floor != nullptr) {
        std::printf(" +%.3f / +%.3f |\n", l.p50 - floor->p50, l.p99 - floor->p99);
    } else {
        std::printf(" |\n");
    }
}

void PrintBurst(const char* what, const Burst& b) {
    std::printf("| %s | %zu | %zu | %zu | %s | %.1f ms |\n", what, b.arrived, b.lost, b.wrong,
                b.inOrder ? "yes" : "NO", b.lagMs);
}

std::vector<TimedNote> Timed(const std::vector<Note>& notes) {
    const auto ns = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    };
    std::vector<TimedNote> timed;
    for (const Note& n : notes) {
        timed.push_back({ns(n.taken), n.arrived ? std::optional(ns(*n.arrived)) : std::nullopt});
    }
    return timed;
}

// The program's stage marks beside its timed notes, idle and under load.
void PrintBreakdown(const std::optional<StageMarks>& marks, const Figures& program) {
    if (!marks) {
        std::printf("\nno stage breakdown: the program was built without stage times (the bench preset has "
                    "them)\n");
        return;
    }
    constexpr Nanoseconds window = 100'000'000; // far beyond any p99
    const auto idle = Break(*marks, Timed(program.idleNotes), window);
    const auto busy = Break(*marks, Timed(program.busyNotes), window);
    std::printf("\ntonvarra's stages: each from the one before it that the note passed; the X answer and the "
                "KeyPress read from the port call (ms):\n\n"
                "| stage | idle p50 | idle p99 | busy p50 | busy p99 | notes idle / busy |\n"
                "|---|---|---|---|---|---|\n");
    for (const auto& step : idle) {
        const auto other =
            std::find_if(busy.begin(), busy.end(), [&](const auto& b) { return b.name == step.name; });
        const bool both = other != busy.end();
        std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %zu / %zu |\n", step.name.c_str(), step.p50Ms,
                    step.p99Ms, both ? other->p50Ms : 0.0, both ? other->p99Ms : 0.0, step.notes,
                    both ? other->notes : 0);
    }
}

int Run(const Options& o) {
    XvfbServer xvfb;
    JackServer jack(JackServer::Options{
        .sampleRate = o.sampleRate, .periodFrames = o.period, .synchronous = o.synchronous});
    JackMidiSource source("tonvarra-bench", "out");
    std::printf(
        "bench_program: jackd --no-realtime%s, dummy back end %u Hz, period %u frames (%.2f ms); Xvfb %s\n",
        o.synchronous ? " --sync" : "", o.sampleRate, o.period, 1000.0 * o.period / o.sampleRate,
        xvfb.DisplayName().c_str());
    std::printf("program: %s\nreference client: %s\n", TONVARRA_EXECUTABLE, TONVARRA_REFERENCE_CLIENT);
    std::fflush(stdout);

    XKeyRecorder recorder(xvfb.DisplayName());
    const auto focus = [&] {
        for (int i = 0; i < 20 && !recorder.HasFocus(); ++i) {
            recorder.TakeFocus();
            std::this_thread::sleep_for(50ms);
        }
    };
    focus();

    const Figures transport = MeasureTransport(source, o);
    const Figures xtest = IdleAndBusy(o, [&] {
        KeyReader reader(recorder);
        std::vector<Note> notes = PressAlone(xvfb.DisplayName(), o.notes, o.rate);
        Match(notes, reader.Finish(500ms));
        return notes;
    });
    Figures reference;
    double referenceIdleCpu = 0;
    {
        ReferenceClient client(TONVARRA_REFERENCE_CLIENT, source.FullPortName(), xvfb.DisplayName());
        if (!source.WaitForConnection(30s)) {
            throw std::runtime_error("the reference client did not connect");
        }
        reference = MeasureKeys(source, recorder, o, "reference client");
        referenceIdleCpu = IdleCpuPercent(client.Pid(), std::chrono::seconds(std::min(o.idleSeconds, 10U)));
    }

    // The program: one single-keystroke hotkey per letter, the source enabled.
    // A build with stage times writes them to this file when it ends.
    const std::filesystem::path stageFile =
        std::filesystem::temp_directory_path() / ("tonvarra-stage-times-" + std::to_string(getpid()));
    setenv("TONVARRA_STAGE_TIMES_FILE", stageFile.c_str(), 1);
    ProgramWindows windows(xvfb.DisplayName());
    TonvarraProcess program(TonvarraProcess::Setup{TONVARRA_EXECUTABLE,
                                                   {{"files.cfg", "Bench\r\n"},
                                                    {"devices.cfg", source.FullPortName() + "\r\n"},
                                                    {"Bench.tvr", Hotkeys()}},
                                                   xvfb.DisplayName(),
                                                   jack.Name()});
    if (!source.WaitForConnection(30s) || !windows.WaitUntilSplashClosed("Tonvarra v.1.3", "startup", 30s)) {
        throw std::runtime_error("the program did not come up:\n" + program.Output());
    }
    focus();
    const Figures tonvarra = MeasureKeys(source, recorder, o, "tonvarra");

    const std::string programProc = "/proc/" + std::to_string(program.Pid());
    const auto threadsBefore = Threads(program.Pid());
    const long long before = CpuTicks(programProc);
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.idleSeconds));
    const long long after = CpuTicks(programProc);
    const auto threadsAfter = Threads(program.Pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
    const double idleCpuPercent =
        100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    const auto mb = [&](const char* field, const char* file = "status") {
        return static_cast<double>(StatusKb(program.Pid(), field, file)) / 1024.0;
    };
    // Every JACK client maps the server's shared segment; its pages count in
    // each client's RSS although the server owns them.
    const double peak = mb("VmHWM:");
    const double rss = mb("VmRSS:");
    const double shared = mb("RssShmem:");
    const double pss = mb("Pss:", "smaps_rollup");
    const TonvarraProcess::Exit exit = program.Stop(SIGTERM);

    std::printf("\n%u note-ons at %u/s each, from the JACK cycle that took the note to the KeyPress read "
                "(ms; the load is %u busy loops):\n\n",
                o.notes, o.rate, o.busyLoops);
    std::printf("| load | path | p50 | p90 | p99 | max | lost | over the floor, p50 / p99 |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const bool busy : {false, true}) {
        const char* load = busy ? "busy" : "idle";
        const auto pick = [busy](const Figures& f) -> const Latency& { return busy ? f.busy : f.idle; };
        PrintRow(load, "JACK transport alone (the floor)", pick(transport), nullptr);
        PrintRow(load, "XTest alone, from the call", pick(xtest), nullptr);
        PrintRow(load, "reference client", pick(reference), &pick(transport));
        PrintRow(load, "tonvarra", pick(tonvarra), &pick(transport));
    }
    const auto ratio = [&](double Latency::*p, bool busy) {
        const auto cost = [&](const Figures& f) {
            return (busy ? f.busy.*p : f.idle.*p) - (busy ? transport.busy.*p : transport.idle.*p);
        };
        return cost(reference) > 0 ? cost(tonvarra) / cost(reference) : 0.0;
    };
    std::printf("\ntonvarra's cost over the floor / the reference client's: p50 idle %.2f, p50 busy %.2f, "
                "p99 busy %.2f (goal: at most 2)\n",
                ratio(&Latency::p50, false), ratio(&Latency::p50, true), ratio(&Latency::p99, true));
    std::printf("tonvarra p50 idle minus XTest alone: %.3f ms (goal: at most 0.05 ms)\n",
                tonvarra.idle.p50 - xtest.idle.p50);
    if (reference.burst && tonvarra.burst) {
        std::printf(
            "\nburst of %u notes at %u/s under load:\n\n| path | arrived | lost | wrong keys | in order | "
            "last key after the last note |\n|---|---|---|---|---|---|\n",
            o.burst, o.burstRate);
        PrintBurst("reference client", *reference.burst);
        PrintBurst("tonvarra", *tonvarra.burst);
    }
    std::printf("\ntonvarra's resources, one device open:\n");
    std::printf(
        "  own memory (RSS less JACK's shared segment) %.1f MB (goal: under 40 MB); RSS %.1f MB, of it "
        "%.1f MB JACK's segment; peak RSS %.1f MB; PSS %.1f MB\n",
        rss - shared, rss, shared, peak, pss);
    // The program wrote its stage marks when it ended. A build with stage times
    // keeps every mark in memory: pages that a program built for use does not have.
    const std::optional<StageMarks> marks = ReadStageMarks(stageFile);
    if (marks) {
        double markPages = 0;
        for (const auto& stage : *marks) {
            markPages += std::ceil(static_cast<double>(stage.size() * sizeof(Nanoseconds)) / 4096.0);
        }
        const double marksMb = markPages * 4096.0 / (1024.0 * 1024.0);
        std::printf("  of the own memory, %.2f MB are this build's stage marks: %.1f MB without them\n",
                    marksMb, rss - shared - marksMb);
    }
    std::printf("  idle CPU over %.0f s: %.2f %% of one core (goal: under 0.5 %%)\n", seconds,
                idleCpuPercent);
    std::printf("  (the reference client, also a JACK client with one input: %.2f %% over %u s)\n",
                referenceIdleCpu, std::min(o.idleSeconds, 10U));
    std::printf(
        "  its threads while idle, those that woke at all (thread id: name, CPU, wake-ups per second):\n");
    for (const auto& [tid, use] : threadsAfter) {
        const auto was = threadsBefore.find(tid);
        const ThreadUse start = was != threadsBefore.end() ? was->second : ThreadUse{};
        if (use.sleeps > start.sleeps) {
            std::printf("    %s: %-16s %.2f %%, %.1f/s\n", tid.c_str(), use.name.c_str(),
                        100.0 * static_cast<double>(use.ticks - start.ticks) /
                            static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds,
                        static_cast<double>(use.sleeps - start.sleeps) / seconds);
        }
    }
    PrintBreakdown(marks, tonvarra);
    std::filesystem::remove(stageFile);
    if (!exit.exited || exit.code != 0) {
        std::printf("\nthe program did not end cleanly on SIGTERM (code %d, signal %d)\n", exit.code,
                    exit.signal);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(Parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_program: %s\n", e.what());
        return 1;
    }
}
