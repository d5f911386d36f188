#pragma once

// What the key lane sends through: one key sequence at a time, with a way to
// learn at every key that a stop was asked for.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::engine {

// Tells a sequence under way that a stop was asked for since it began. The
// sender looks at it before every key.
class StopToken {
public:
    StopToken(const std::atomic<std::uint64_t>& stops, std::uint64_t seen)
        : stops_(&stops)
        , seen_(seen) {}

    [[nodiscard]] bool StopRequested() const noexcept {
        return stops_->load(std::memory_order_relaxed) != seen_;
    }

private:
    const std::atomic<std::uint64_t>* stops_;
    std::uint64_t seen_;
};

class LaneSender {
public:
    virtual ~LaneSender() = default;

    // Types one Windows-1252 key sequence whole. Once stop.StopRequested(), no
    // key goes down any more and nothing waits; the keys it pressed go up.
    // Returns the messages for the user, empty when the sequence went through.
    [[nodiscard]] virtual std::vector<std::string> Send(std::string_view sequence, const StopToken& stop) = 0;

    // Lets go of every key the program holds down.
    virtual void ReleaseAll() = 0;
};

} // namespace tonvarra::engine
