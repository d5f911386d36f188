#include "midi/delivery_queue.h"

#include "base/stage_times.h"

#include <utility>
#include <vector>

namespace tonvarra::midi {

DeliveryQueue::DeliveryQueue(std::string input, MessageSink sink, std::atomic<std::uint64_t>& lost,
                             std::size_t ringBytes)
    : input_(std::move(input))
    , sink_(sink)
    , lost_(lost)
    , ring_(ringBytes)
    , delivery_([this] { DeliveryLoop(); }) {}

DeliveryQueue::~DeliveryQueue() {
    Shutdown();
}

void DeliveryQueue::Push(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return;
    }
    if (!ring_.Push(message)) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    base::MarkStage(base::Stage::Ring);
    Wake();
}

void DeliveryQueue::Shutdown() {
    if (delivery_.joinable()) {
        quit_.store(true, std::memory_order_release);
        Wake();
        delivery_.join();
    }
}

void DeliveryQueue::Wake() {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
}

void DeliveryQueue::DeliveryLoop() {
    // As large as the ring, so every record that fitted in fits here: a
    // system-exclusive message is handed on whole.
    std::vector<std::uint8_t> scratch(ring_.Capacity());
    for (;;) {
        // Read before looking for work, so that a Wake after the look ends the wait at once.
        const std::uint32_t seen = wake_.load(std::memory_order_acquire);
        if (quit_.load(std::memory_order_acquire)) {
            return;
        }
        const std::size_t length = ring_.Pop(scratch);
        if (length == 0) {
            wake_.wait(seen, std::memory_order_acquire);
        } else if (sink_) {
            base::MarkStage(base::Stage::DeliveryWake);
            sink_(input_, std::span<const std::uint8_t>(scratch.data(), length));
        }
    }
}

} // namespace tonvarra::midi
