#pragma once

// Matcher: the hand-off of each MIDI short message, its matching against the
// hotkeys of the current file, and the firing of their actions (once, or held by
// the 10 ms key repeat) through the key lane, which sends them on a thread of
// its own. Plain C++; this header is the contract that the main window uses,
// and the matcher's owner may add to it.

#include "keys/keyboard_port.h"
#include "midi/message_sink.h"
#include "store/hotkey_table.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tonvarra::engine {

class Matcher {
public:
    // Called on a delivery thread or the key lane's with a message for the user
    // (a SendKeys message, a failed key sequence) and the key sequence it came
    // from (UTF-8, as the hotkey stores it; empty where there is none to send).
    // It must not block: the program posts it to the GUI thread.
    using Reporter = std::function<void(std::string message, std::string keys)>;
    // A failure of the keyboard itself, which belongs to no key sequence.
    using FailureReporter = std::function<void(std::string message)>;
    // Called, on a delivery thread, when the lane's queue was full and a key
    // sequence was dropped, unless an earlier call is still pending; the GUI
    // then calls TakeDropped.
    using DropNotifier = std::function<void()>;
    // Called, on a delivery thread, when a new "Incoming:" text is waiting and
    // no earlier notification is still pending; the GUI then calls TakeIncomingText.
    using IncomingNotifier = std::function<void()>;

    struct Options {
        // The key repeat's period; tests that must see no tick choose a long one.
        std::chrono::nanoseconds keyRepeatPeriod = std::chrono::milliseconds(10);
        // Key sequences that may wait for the lane; more are dropped.
        std::size_t laneCapacity = 256;
        DropNotifier dropped = nullptr;
        // A keyboard that failed while the lane sent, once per message, on the
        // lane's thread; empty: to the reporter.
        FailureReporter laneFailed = nullptr;
    };

    Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming);
    Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming, Options options);
    ~Matcher(); // stops the key repeat and releases held keys
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // The message sink for the MIDI input manager. Any thread; messages of one
    // thread are matched in their order, each with its own bytes. A message of
    // any input may fire; system-exclusive messages are not hotkeys.
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message);
    [[nodiscard]] midi::MessageSink sink();

    // GUI thread: a new table to match against (compiled here, published atomically).
    // An empty pointer stands for an empty table.
    void Publish(const store::HotkeyTable::Snapshot& rows);

    // After SetFiringEnabled(false) returns, no hotkey fires any more; a
    // running repeat goes on until StopAll.
    void SetFiringEnabled(bool enabled);
    [[nodiscard]] bool FiringEnabled() const;
    [[nodiscard]] bool ReleaseStopArmed() const;
    [[nodiscard]] bool Repeating() const;
    // The held key sequence (UTF-8), empty before the first hold.
    [[nodiscard]] std::string HeldSequence() const;
    // Ends the key sequence under way at its next key, drops the sequences
    // waiting for the lane, switches the key repeat off and releases every key
    // the program holds down; returns once that is done.
    void StopAll();
    // Waits until the key sequences fired so far have gone out (tests, benchmarks).
    bool WaitSent(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Key sequences dropped since the start because the lane could not keep up;
    // the next drop notifies again.
    [[nodiscard]] std::uint64_t TakeDropped();

    // GUI thread: the newest "Incoming: 90, 3C, 64" text; clears the pending notification.
    // "Incoming:" before the first message.
    [[nodiscard]] std::string TakeIncomingText();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::engine
