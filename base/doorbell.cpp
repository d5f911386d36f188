#include "base/doorbell.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tonvarra::base {
namespace {

// std::atomic's wait() has no deadline, so the waiter uses the futex that it is built on directly.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* Word(std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(&word);
}

} // namespace

void Doorbell::Ring() noexcept {
    rings_.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) {
        syscall(SYS_futex, Word(rings_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

std::uint32_t Doorbell::Arm() noexcept {
    sleeping_.store(true, std::memory_order_seq_cst);
    return rings_.load(std::memory_order_seq_cst);
}

void Doorbell::Sleep(std::uint32_t armed, std::optional<Clock::time_point> deadline) noexcept {
    timespec at{};
    if (deadline) {
        // steady_clock is CLOCK_MONOTONIC, the clock FUTEX_WAIT_BITSET measures absolute deadlines on.
        const auto since = deadline->time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        at.tv_sec = static_cast<time_t>(seconds.count());
        at.tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        if (since.count() < 0) {
            at = {};
        }
    }
    // Returns at once when a ring came after Arm() (the word differs), on a
    // wake, a signal or the deadline; the waiter looks at everything again anyway.
    syscall(SYS_futex, Word(rings_), FUTEX_WAIT_BITSET_PRIVATE, armed, deadline ? &at : nullptr, nullptr,
            FUTEX_BITSET_MATCH_ANY);
    sleeping_.store(false, std::memory_order_relaxed);
}

} // namespace tonvarra::base
