#pragma once

// The helpers the program's benchmark measures with: a bare JACK input (the
// transport alone), the reference client's process, a reader that times the
// KeyPresses as they come, and busy loops for the load.

#include "support/x_key_recorder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace tonvarra::bench {

// BusyLoops: threads that keep the cores busy at normal priority while they
// live, as other programs on a musician's machine would.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count);
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

// BareInput: a JACK MIDI input port that only notes when each event arrived,
// in its process cycle: the transport alone.
class BareInput {
public:
    // Throws std::runtime_error when it cannot register and connect its port.
    explicit BareInput(const std::string& sourcePort);
    ~BareInput();
    BareInput(const BareInput&) = delete;
    BareInput& operator=(const BareInput&) = delete;

    [[nodiscard]] std::size_t Count() const { return count_.load(); }
    [[nodiscard]] std::chrono::steady_clock::time_point At(std::size_t i) const { return at_[i]; }
    // The key (data 1) of each event, to tell a note that came out of order or changed.
    [[nodiscard]] std::uint8_t Key(std::size_t i) const { return key_[i]; }
    void Clear() { count_.store(0); }

private:
    static int Process(std::uint32_t frames, void* self);

    _jack_client* client_ = nullptr;
    _jack_port* port_ = nullptr;
    std::vector<std::chrono::steady_clock::time_point> at_ =
        std::vector<std::chrono::steady_clock::time_point>(1 << 16);
    std::vector<std::uint8_t> key_ = std::vector<std::uint8_t>(1 << 16);
    std::atomic<std::size_t> count_{0};
};

// KeyReader: reads the X client's key events on a thread of its own while the
// notes are played, so that each KeyPress is timed when it arrives.
class KeyReader {
public:
    explicit KeyReader(test::XKeyRecorder& recorder);
    ~KeyReader();
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    // Stops once no key event has come for quiet (a backlog may still be
    // typing) and hands over the presses, which the recorder forgets.
    std::vector<test::XKeyRecorder::Received> Finish(std::chrono::milliseconds quiet);

private:
    void Stop();

    test::XKeyRecorder& recorder_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> count_{0};
    std::thread thread_; // last: it starts at once
};

// ReferenceClient: the benchmark's own minimal client (latency_reference_client)
// as a process, connected to the source while the object lives.
class ReferenceClient {
public:
    // Throws std::runtime_error when the executable cannot be started.
    ReferenceClient(const std::string& executable, const std::string& sourcePort, const std::string& display);
    ~ReferenceClient();
    ReferenceClient(const ReferenceClient&) = delete;
    ReferenceClient& operator=(const ReferenceClient&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace tonvarra::bench
