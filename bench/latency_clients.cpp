#include "bench/latency_clients.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <csignal>
#include <cstdint>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace tonvarra::bench {

BusyLoops::BusyLoops(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        threads_.emplace_back([this] {
            std::uint64_t spins = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                ++spins;
            }
            sink_.fetch_add(spins);
        });
    }
}

BusyLoops::~BusyLoops() {
    stop_.store(true);
    for (auto& t : threads_) {
        t.join();
    }
}

BareInput::BareInput(const std::string& sourcePort) {
    jack_status_t status{};
    client_ = jack_client_open("tonvarra-bench-bare", JackNoStartServer, &status);
    if (client_ == nullptr) {
        throw std::runtime_error("cannot open a JACK client");
    }
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port_ == nullptr || jack_set_process_callback(client_, &BareInput::Process, this) != 0 ||
        jack_activate(client_) != 0 ||
        jack_connect(client_, sourcePort.c_str(), jack_port_name(port_)) != 0) {
        jack_client_close(client_);
        throw std::runtime_error("cannot register, activate and connect the bare input");
    }
}

BareInput::~BareInput() {
    jack_client_close(client_);
}

int BareInput::Process(std::uint32_t frames, void* self) {
    auto& input = *static_cast<BareInput*>(self);
    void* buffer = jack_port_get_buffer(input.port_, frames);
    const auto now = std::chrono::steady_clock::now();
    const jack_nframes_t events = jack_midi_get_event_count(buffer);
    for (jack_nframes_t e = 0; e < events; ++e) {
        const std::size_t n = input.count_.load(std::memory_order_relaxed);
        jack_midi_event_t event{};
        if (n < input.at_.size() && jack_midi_event_get(&event, buffer, e) == 0) {
            input.at_[n] = now;
            input.key_[n] = event.size > 1 ? event.buffer[1] : 0;
            input.count_.store(n + 1);
        }
    }
    return 0;
}

KeyReader::KeyReader(test::XKeyRecorder& recorder)
    : recorder_(recorder)
    , thread_([this] {
        while (!stop_.load()) {
            count_.store(recorder_.Collect(SIZE_MAX, std::chrono::milliseconds(5)));
        }
    }) {}

KeyReader::~KeyReader() {
    Stop();
}

void KeyReader::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<test::XKeyRecorder::Received> KeyReader::Finish(std::chrono::milliseconds quiet) {
    std::size_t seen = count_.load();
    do {
        seen = count_.load();
        std::this_thread::sleep_for(quiet);
    } while (count_.load() != seen);
    Stop();
    std::vector<test::XKeyRecorder::Received> presses;
    for (const auto& e : recorder_.Events()) {
        if (e.press) {
            presses.push_back(e);
        }
    }
    recorder_.Clear();
    return presses;
}

ReferenceClient::ReferenceClient(const std::string& executable, const std::string& sourcePort,
                                 const std::string& display) {
    const char* argv[] = {executable.c_str(), sourcePort.c_str(), display.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        throw std::runtime_error("cannot start " + executable);
    }
}

ReferenceClient::~ReferenceClient() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

} // namespace tonvarra::bench
