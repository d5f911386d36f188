#pragma once

// FakeLaneSender: a LaneSender for the lane's tests. Every character of a
// sequence is one key, typed with an optional delay and recorded with its time.
// "+" holds Shift down for the rest of its sequence; a sequence that starts
// with "!" throws, one with "?" fails with "Invalid Key Name", and "=" waits
// until the test opens the gate.

#include "engine/lane_sender.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::test {

class FakeLaneSender final : public engine::LaneSender {
public:
    using Clock = std::chrono::steady_clock;
    struct Key {
        char key;
        bool shifted;
        Clock::time_point at;
    };

    explicit FakeLaneSender(std::chrono::microseconds perKey = {})
        : perKey_(perKey) {}

    std::vector<std::string> Send(std::string_view sequence, const keys::StopToken& stop) override;
    void ReleaseAll() override;

    void OpenGate();

    // Everything that happened, in order: a key as itself ("S" for Shift going
    // down, "s" for it going up), "<" and ">" around each sequence, "*" for a
    // release of all keys.
    [[nodiscard]] std::string Trace() const;
    [[nodiscard]] std::vector<Key> Keys() const;
    [[nodiscard]] std::size_t Count(char key) const;
    [[nodiscard]] bool GateReached() const;
    // When the sequence "=" went on through the opened gate, on the sending thread.
    [[nodiscard]] Clock::time_point GatePassed() const;
    // Sends that ran at the same time as another, and the threads that sent.
    [[nodiscard]] int Overlaps() const;
    [[nodiscard]] std::size_t Threads() const;

private:
    void Note(char c, bool shifted);

    const std::chrono::microseconds perKey_;
    mutable std::mutex lock_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    bool gateReached_ = false;
    Clock::time_point gatePassed_;
    bool inSend_ = false;
    int overlaps_ = 0;
    std::set<std::thread::id> threads_;
    std::string trace_;
    std::vector<Key> keys_;
};

// Polls until done() or five seconds have passed; returns done().
template <typename Predicate> bool WaitUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace tonvarra::test
