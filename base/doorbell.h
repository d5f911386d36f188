#pragma once

// Doorbell: how other threads wake one waiting thread (the key lane's, a MIDI
// driver's delivery thread) without ever waiting themselves. Ring() costs an
// atomic add, and a futex wake only while the waiter sleeps: it never blocks,
// so even JACK's real-time cycle may ring. The waiter sleeps until a ring or a
// deadline (the key lane's next repeat tick).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tonvarra::base {

class Doorbell {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread, after making the change the waiter should see.
    void Ring() noexcept;

    // The waiter: Arm(), then look for work, then Sleep() with what Arm returned
    // when there was none. A ring after Arm() makes Sleep() return at once, so
    // no change made between the look and the sleep is missed.
    [[nodiscard]] std::uint32_t Arm() noexcept;
    // The waiter found work instead: rings need not wake it.
    void Disarm() noexcept { sleeping_.store(false, std::memory_order_relaxed); }
    void Sleep(std::uint32_t armed, std::optional<Clock::time_point> deadline) noexcept;

private:
    std::atomic<std::uint32_t> rings_{0};
    std::atomic<bool> sleeping_{false};
};

} // namespace tonvarra::base
