#pragma once

// Matcher: the hand-off of each MIDI short message, its matching against the
// hotkeys of the current file, and the firing of their actions (once, or held by
// the 10 ms key repeat). Plain C++; this header is the contract that the main
// window uses, and the matcher's owner may add to it.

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
    // Called on a delivery or key-repeat thread with a message for the user
    // (a SendKeys message, a failed key sequence) and the key sequence it came
    // from (UTF-8, as the hotkey stores it; empty where there is none to send).
    // It must not block: the program posts it to the GUI thread.
    using Reporter = std::function<void(std::string message, std::string keys)>;
    // Called, on a delivery thread, when a new "Incoming:" text is waiting and
    // no earlier notification is still pending; the GUI then calls TakeIncomingText.
    using IncomingNotifier = std::function<void()>;

    struct Options {
        // The key repeat's period; tests that must see no tick choose a long one.
        std::chrono::nanoseconds keyRepeatPeriod = std::chrono::milliseconds(10);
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

    // After SetFiringEnabled(false) returns, no hotkey starts a hold any more.
    void SetFiringEnabled(bool enabled);
    [[nodiscard]] bool FiringEnabled() const;
    [[nodiscard]] bool ReleaseStopArmed() const;
    [[nodiscard]] bool Repeating() const;
    // The held key sequence (UTF-8), empty before the first hold.
    [[nodiscard]] std::string HeldSequence() const;
    // Switches the key repeat off and releases every key the program holds down.
    // GUI thread; returns after a tick under way has ended.
    void StopAll();

    // GUI thread: the newest "Incoming: 90, 3C, 64" text; clears the pending notification.
    // "Incoming:" before the first message.
    [[nodiscard]] std::string TakeIncomingText();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::engine
