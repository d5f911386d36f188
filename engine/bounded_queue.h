#pragma once

// BoundedQueue: a fixed ring that many threads push to and one thread pops
// from, without locks: a push never waits, it fails when the ring is full.
// Each cell carries a turn number that says whose turn it is to use it (the
// bounded queue of D. Vyukov).

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>

namespace tonvarra::engine {

template <typename T> class BoundedQueue {
public:
    // capacity is rounded up to a power of two.
    explicit BoundedQueue(std::size_t capacity)
        : mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1)
        , cells_(std::make_unique<Cell[]>(mask_ + 1)) {
        for (std::size_t i = 0; i <= mask_; ++i) {
            cells_[i].turn.store(i, std::memory_order_relaxed);
        }
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    [[nodiscard]] std::size_t capacity() const { return mask_ + 1; }

    // Any thread. False when the ring is full; value is then left as it was.
    [[nodiscard]] bool TryPush(T& value) noexcept {
        std::size_t at = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[at & mask_];
            const std::size_t turn = cell.turn.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(turn) - static_cast<std::ptrdiff_t>(at);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                    cell.value = std::move(value);
                    cell.turn.store(at + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false; // the cell still holds a value from one lap ago
            } else {
                at = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // The one consumer thread.
    [[nodiscard]] std::optional<T> TryPop() noexcept {
        const std::size_t at = head_;
        Cell& cell = cells_[at & mask_];
        if (cell.turn.load(std::memory_order_acquire) != at + 1) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(cell.value));
        cell.value = T{};
        head_ = at + 1;
        cell.turn.store(at + mask_ + 1, std::memory_order_release);
        return value;
    }

private:
    struct Cell {
        std::atomic<std::size_t> turn{0};
        T value{};
    };

    const std::size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    // Apart, so that pushing threads and the popping thread do not share a cache line.
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;
};

} // namespace tonvarra::engine
