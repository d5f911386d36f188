#include "engine/key_lane.h"

#include "base/stage_times.h"
#include "base/thread_priority.h"

#include <algorithm>
#include <exception>

namespace tonvarra::engine {
namespace {

constexpr const char* kUnknownFailure = "The key sequence could not be sent.";

} // namespace

KeyLane::KeyLane(LaneSender& sender, Reporter report)
    : KeyLane(sender, std::move(report), Options{}) {}

KeyLane::KeyLane(LaneSender& sender, Reporter report, Options options)
    : sender_(sender)
    , report_(std::move(report))
    , failed_(options.failed ? std::move(options.failed) : report_)
    , withKeys_(std::move(options.withKeys))
    , dropNotifier_(std::move(options.dropped))
    // A floor keeps a mistaken period from turning the raised thread into a busy loop.
    , period_(std::chrono::duration_cast<Clock::duration>(std::max(options.repeatPeriod, kMinimumPeriod)))
    , queue_(options.capacity)
    , thread_([this] { Run(); }) {}

KeyLane::~KeyLane() {
    quit_.store(true);
    Stop();
    thread_.join();
}

bool KeyLane::Send(Sequence keys) noexcept {
    if (!keys || keys->empty()) {
        return false;
    }
    Item item{Kind::Once, std::move(keys), stops_.load(), 0};
    if (!queue_.TryPush(item)) {
        NoteDrop();
        return false;
    }
    handed_.fetch_add(1);
    bell_.Ring();
    return true;
}

bool KeyLane::Hold(Sequence keys) noexcept {
    if (!keys || keys->empty()) {
        return false;
    }
    // The ends are read before the permission: a SetHoldsAllowed(false) that this
    // call does not see has not ended holds yet, so the lane drops this one.
    const std::uint64_t holds = holds_.load();
    const std::uint64_t stops = stops_.load();
    if (!holdsAllowed_.load()) {
        return false;
    }
    Item item{Kind::Hold, std::move(keys), stops, holds};
    if (!queue_.TryPush(item)) {
        NoteDrop();
        return false;
    }
    handed_.fetch_add(1);
    repeating_.store(true);
    bell_.Ring();
    return true;
}

void KeyLane::StopHold() noexcept {
    repeating_.store(false);
    holds_.fetch_add(1);
    bell_.Ring();
}

std::uint64_t KeyLane::Stop() noexcept {
    repeating_.store(false);
    const std::uint64_t stop = stops_.fetch_add(1) + 1;
    bell_.Ring();
    return stop;
}

bool KeyLane::WaitStopped(std::uint64_t stop, std::chrono::milliseconds timeout) {
    std::unique_lock lock(doneLock_);
    return doneChanged_.wait_for(lock, timeout, [&] { return stopsDone_ >= stop; });
}

bool KeyLane::WaitSent(std::chrono::milliseconds timeout) {
    const std::uint64_t target = handed_.load();
    waiters_.fetch_add(1);
    bool sent = false;
    {
        std::unique_lock lock(doneLock_);
        sent = doneChanged_.wait_for(lock, timeout, [&] { return taken_.load() >= target; });
    }
    waiters_.fetch_sub(1);
    return sent;
}

std::string KeyLane::LastHeld() const {
    std::lock_guard lock(lastHeldLock_);
    return lastHeld_ ? *lastHeld_ : std::string();
}

void KeyLane::Took() noexcept {
    taken_.fetch_add(1);
    if (waiters_.load() > 0) {
        WakeWaiters();
    }
}

void KeyLane::WakeWaiters() {
    // Taken and let go at once: a waiter is either before its check or asleep.
    { std::lock_guard lock(doneLock_); }
    doneChanged_.notify_all();
}

std::uint64_t KeyLane::TakeDropped() noexcept {
    // Cleared before reading, so a drop after the read notifies again.
    dropNoticePending_.store(false);
    return dropped_.load();
}

void KeyLane::NoteDrop() noexcept {
    dropped_.fetch_add(1);
    if (dropNoticePending_.exchange(true) || !dropNotifier_) {
        return;
    }
    try {
        dropNotifier_();
    } catch (...) {
        dropNoticePending_.store(false);
    }
}

void KeyLane::Run() {
    // Held keys must repeat evenly, and keys go out at once, on a busy machine too.
    (void)base::RaiseThisThread("key-lane", base::kKeyLanePriority);
    for (;;) {
        try {
            if (!Step()) {
                base::ForgetThisThread();
                return;
            }
        } catch (...) {
            // Step reports what it can; nothing may end the lane's thread.
        }
    }
}

bool KeyLane::Step() {
    const std::uint32_t armed = bell_.Arm();
    const std::uint64_t stops = stops_.load(std::memory_order_acquire);
    if (stops != stopsSeen_) {
        bell_.Disarm();
        HandleStop(stops);
        return !quit_.load();
    }
    const std::uint64_t holds = holds_.load(std::memory_order_acquire);
    if (holds != holdsSeen_) {
        holdsSeen_ = holds;
        held_.reset();
        repeating_.store(false);
    }
    if (forgetReported_.exchange(false)) {
        reported_.clear();
    }
    if (!next_) {
        next_ = queue_.TryPop();
    }
    // Handed over after a stop or a hold's end that this pass has not seen yet:
    // look at the state again first.
    if (next_ && (next_->stops > stopsSeen_ || (next_->kind == Kind::Hold && next_->holds > holdsSeen_))) {
        bell_.Disarm();
        return true;
    }
    const auto now = Clock::now();
    const bool tickDue = held_ && now >= nextTick_;
    // Ticks and queued sequences take turns when both wait, so that neither a
    // slow held sequence nor a flood of pads starves the other.
    if (tickDue && !(lastWasTick_ && next_)) {
        bell_.Disarm();
        Tick(now);
        lastWasTick_ = true;
        return true;
    }
    if (next_) {
        bell_.Disarm();
        base::MarkStage(base::Stage::LaneWake);
        Item item = std::move(*next_);
        next_.reset();
        lastWasTick_ = false;
        Process(item);
        Took();
        return true;
    }
    bell_.Sleep(armed, held_ ? std::optional(nextTick_) : std::nullopt);
    return true;
}

void KeyLane::HandleStop(std::uint64_t stops) {
    stopsSeen_ = stops;
    held_.reset();
    repeating_.store(false);
    // Empties the queue now, so that the places are free for what comes next.
    for (;;) {
        if (!next_) {
            next_ = queue_.TryPop();
        }
        if (!next_ || next_->stops >= stops) {
            break;
        }
        next_.reset();
        Took();
    }
    ReleaseAll();
    {
        std::lock_guard lock(doneLock_);
        stopsDone_ = stops;
    }
    doneChanged_.notify_all();
}

void KeyLane::Process(Item& item) {
    // Handed over before a stop that this lane has handled since.
    if (item.stops < stopsSeen_) {
        return;
    }
    if (item.kind == Kind::Once) {
        SendOne(*item.keys, false);
        return;
    }
    // A hold whose end was asked for after it was handed over.
    if (item.holds < holdsSeen_) {
        return;
    }
    if (!held_) {
        nextTick_ = Clock::now() + period_;
    }
    held_ = std::move(item.keys);
    repeating_.store(true);
    std::lock_guard lock(lastHeldLock_);
    lastHeld_ = held_;
}

void KeyLane::Tick(Clock::time_point now) {
    // Ticks keep to a grid of whole periods from the start of the hold, so the
    // time a tick takes does not stretch the period; ticks that fell due while
    // something else went out are merged into this one.
    nextTick_ += period_;
    if (nextTick_ <= now) {
        nextTick_ += ((now - nextTick_) / period_ + 1) * period_;
    }
    const Sequence keys = held_;
    SendOne(*keys, true);
}

void KeyLane::SendOne(const std::string& keys, bool isTick) {
    std::vector<std::string> messages;
    bool threw = false;
    try {
        messages = sender_.Send(keys, keys::StopToken(stops_, stopsSeen_));
    } catch (const std::exception& e) {
        messages.emplace_back(e.what());
        threw = true;
    } catch (...) {
        messages.emplace_back(kUnknownFailure);
        threw = true;
    }
    if (messages.empty()) {
        return;
    }
    if (threw) {
        // A sender that failed in the middle may have left keys down.
        ReleaseAll();
    }
    // A failing hold ends, or every tick would fail again. A hold that is
    // queued to replace it still starts.
    if (isTick) {
        held_.reset();
        repeating_.store(false);
    }
    for (const auto& message : messages) {
        ReportOnce(keys, message, threw);
    }
}

void KeyLane::ReleaseAll() noexcept {
    try {
        sender_.ReleaseAll();
    } catch (const std::exception& e) {
        ReportOnce({}, e.what(), true);
    } catch (...) {
        ReportOnce({}, kUnknownFailure, true);
    }
}

void KeyLane::ReportOnce(std::string_view keys, const std::string& message, bool failure) noexcept {
    try {
        std::string key(keys);
        key += '\0';
        key += message;
        if (!reported_.insert(std::move(key)).second) {
            return;
        }
        if (!failure && withKeys_) {
            withKeys_(message, keys);
            return;
        }
        if (const Reporter& report = failure ? failed_ : report_) {
            report(message);
        }
    } catch (...) {
        // The reporter belongs to the window; its failure must not end the lane.
    }
}

} // namespace tonvarra::engine
