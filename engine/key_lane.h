#pragma once

// KeyLane: the one thread that sends key sequences, the pads' single sequences
// and the key repeat's ticks alike, each whole and never interleaved with
// another. Delivery threads hand it sequences through a bounded queue and never
// wait: when the queue is full the sequence is dropped and counted. The repeat's
// ticks are not queued: the lane sends the held sequence on a grid of periods,
// and ticks that fall due while a sequence goes out become one tick after it.

#include "base/doorbell.h"
#include "engine/bounded_queue.h"
#include "engine/lane_sender.h"
#include "keys/stop_token.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace tonvarra::engine {

class KeyLane {
public:
    using Sequence = std::shared_ptr<const std::string>; // Windows-1252
    // Called on the lane's thread with a message for the user, once per
    // sequence and message. It must not block: the program posts it on.
    using Reporter = std::function<void(std::string message)>;
    // The same, with the sequence (Windows-1252) that the message is about.
    using SequenceReporter = std::function<void(std::string message, std::string_view keys)>;
    // Called on the thread that dropped a sequence when no earlier notice is
    // still pending; TakeDropped() re-arms it. It must not block.
    using DropNotifier = std::function<void()>;

    static constexpr std::chrono::nanoseconds kRepeatPeriod = std::chrono::milliseconds(10);
    static constexpr std::chrono::nanoseconds kMinimumPeriod = std::chrono::milliseconds(1);

    struct Options {
        std::size_t capacity = 256; // sequences waiting, rounded up to a power of two
        std::chrono::nanoseconds repeatPeriod = kRepeatPeriod;
        DropNotifier dropped = nullptr;
        // Where a sender that threw (a keyboard that failed) is reported, once
        // per message; empty: to the reporter with the sender's messages.
        Reporter failed = nullptr;
        // Where the sender's messages go with the sequence they came from, so the
        // window can name it; empty: to the reporter.
        SequenceReporter withKeys = nullptr;
    };

    KeyLane(LaneSender& sender, Reporter report);
    KeyLane(LaneSender& sender, Reporter report, Options options);
    // Quits: stops as Stop() does, releasing every key, then ends the thread.
    ~KeyLane();
    KeyLane(const KeyLane&) = delete;
    KeyLane& operator=(const KeyLane&) = delete;

    // Any thread, never waits: queues one sequence. False when it was empty, or
    // dropped because the queue is full.
    bool Send(Sequence keys) noexcept;
    // Any thread, never waits: the repeat sends keys every period from now on;
    // a repeat that runs keeps its rhythm. False while holds are not allowed,
    // or when the queue is full.
    bool Hold(Sequence keys) noexcept;
    // Any thread: no tick after the one under way; a hold handed over before
    // this call never starts.
    void StopHold() noexcept;
    // While false, Hold is refused; a repeat that runs goes on.
    void SetHoldsAllowed(bool allowed) noexcept { holdsAllowed_.store(allowed); }

    // Any thread, never waits: ends the sequence under way at its next key,
    // empties the queue, ends the repeat and releases every key the program
    // holds. Sequences handed over after it returns go out as usual. Returns
    // the stop's number for WaitStopped.
    std::uint64_t Stop() noexcept;
    // Waits until that stop is done (its keys are up); false after timeout.
    bool WaitStopped(std::uint64_t stop, std::chrono::milliseconds timeout = std::chrono::seconds(1));
    // Stop, then WaitStopped: "Stop all", disabling, quitting.
    bool StopAndWait(std::chrono::milliseconds timeout = std::chrono::seconds(1)) {
        return WaitStopped(Stop(), timeout);
    }

    // Waits until everything handed over before the call has gone out (or a
    // stop has emptied it out of the queue); false after timeout.
    bool WaitSent(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    [[nodiscard]] bool Repeating() const noexcept { return repeating_.load(); }
    // The sequence of the last hold that started, running or not; empty before the first.
    [[nodiscard]] std::string LastHeld() const;
    // Sequences dropped since the start.
    [[nodiscard]] std::uint64_t Dropped() const noexcept { return dropped_.load(); }
    // The same, and the next drop notifies again.
    [[nodiscard]] std::uint64_t TakeDropped() noexcept;
    // A new hotkey table: failures may be reported again.
    void ForgetReported() noexcept { forgetReported_.store(true); }

private:
    using Clock = std::chrono::steady_clock;
    enum class Kind : std::uint8_t { Once, Hold };
    struct Item {
        Kind kind = Kind::Once;
        Sequence keys;
        std::uint64_t stops = 0; // the stops asked for when it was handed over
        std::uint64_t holds = 0; // the hold ends asked for when it was handed over
    };

    void Run();
    // One pass of the lane: false once it has quit.
    bool Step();
    void HandleStop(std::uint64_t stops);
    void Process(Item& item);
    void Tick(Clock::time_point now);
    void SendOne(const std::string& keys, bool isTick);
    void ReleaseAll() noexcept;
    void ReportOnce(std::string_view keys, const std::string& message, bool failure) noexcept;
    // The lane thread took an item out of the queue.
    void Took() noexcept;
    void WakeWaiters();
    void NoteDrop() noexcept;

    LaneSender& sender_;
    Reporter report_;
    Reporter failed_;
    SequenceReporter withKeys_;
    DropNotifier dropNotifier_;
    const Clock::duration period_;

    BoundedQueue<Item> queue_;
    base::Doorbell bell_;
    std::atomic<std::uint64_t> stops_{0};
    std::atomic<std::uint64_t> holds_{0};
    std::atomic<bool> holdsAllowed_{true};
    std::atomic<bool> repeating_{false};
    std::atomic<bool> quit_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> dropNoticePending_{false};
    std::atomic<bool> forgetReported_{false};

    // Counts for the waits. The lane thread takes doneLock_ only to wake a waiter.
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<std::uint64_t> taken_{0}; // out of the queue, sent or emptied
    std::atomic<int> waiters_{0};
    std::mutex doneLock_;
    std::condition_variable doneChanged_;
    std::uint64_t stopsDone_ = 0; // under doneLock_
    mutable std::mutex lastHeldLock_;
    Sequence lastHeld_; // under lastHeldLock_

    // The lane thread's own state.
    std::uint64_t stopsSeen_ = 0;
    std::uint64_t holdsSeen_ = 0;
    std::optional<Item> next_;
    Sequence held_;
    Clock::time_point nextTick_;
    bool lastWasTick_ = false;
    std::set<std::string, std::less<>> reported_;

    std::thread thread_;
};

} // namespace tonvarra::engine
