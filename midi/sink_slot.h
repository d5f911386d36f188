#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tonvarra::midi {

// SinkSlot: a sink (object and method) that one thread replaces while
// delivery threads read it, always seeing both halves of the same sink.
//
// Each distinct sink is stored once in a node that lives as long as the slot,
// and the slot publishes a pointer to it. A reader loads the pointer and
// copies the node: no lock, no allocation, and no node is freed under it. The
// nodes are bounded by the number of distinct sinks the program installs.
template <class SinkType> class SinkSlot {
public:
    SinkSlot() = default;
    SinkSlot(const SinkSlot&) = delete;
    SinkSlot& operator=(const SinkSlot&) = delete;

    void Set(const SinkType& sink) {
        if (!sink) {
            current_.store(nullptr, std::memory_order_release);
            return;
        }
        const std::lock_guard lock(writers_);
        for (const auto& node : nodes_) {
            if (*node == sink) {
                current_.store(node.get(), std::memory_order_release);
                return;
            }
        }
        nodes_.push_back(std::make_unique<const SinkType>(sink));
        current_.store(nodes_.back().get(), std::memory_order_release);
    }

    [[nodiscard]] SinkType Get() const {
        const SinkType* node = current_.load(std::memory_order_acquire);
        return node != nullptr ? *node : SinkType{};
    }

private:
    std::atomic<const SinkType*> current_{nullptr};
    std::mutex writers_;
    std::vector<std::unique_ptr<const SinkType>> nodes_;
};

} // namespace tonvarra::midi
