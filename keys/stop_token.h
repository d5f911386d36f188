#pragma once

// StopToken: tells a key sequence under way that a stop was asked for since it
// began. Stops are counted; the token remembers the count it began with, so a
// stop is never missed and an old one never stops a new sequence.

#include <atomic>
#include <cstdint>

namespace tonvarra::keys {

class StopToken {
public:
    // A token that never stops.
    StopToken() = default;
    StopToken(const std::atomic<std::uint64_t>& stops, std::uint64_t seen)
        : stops_(&stops)
        , seen_(seen) {}

    [[nodiscard]] bool StopRequested() const noexcept {
        return stops_ != nullptr && stops_->load(std::memory_order_relaxed) != seen_;
    }

private:
    const std::atomic<std::uint64_t>* stops_ = nullptr;
    std::uint64_t seen_ = 0;
};

} // namespace tonvarra::keys
