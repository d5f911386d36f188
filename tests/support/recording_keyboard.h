#pragma once

// RecordingKeyboard: a KeyboardPort for tests. It records every key event
// instead of sending it, answers which key types a character like a US layout
// (or a mapping the test gives it), and keeps a Num Lock toggle.

#include "keys/keyboard_port.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tonvarra::test {

class RecordingKeyboard : public keys::KeyboardPort {
public:
    struct Event {
        keys::Key key;
        bool down;
        friend bool operator==(const Event&, const Event&) = default;
    };

    RecordingKeyboard();

    [[nodiscard]] std::optional<keys::KeyStroke> KeyFor(char c) override;
    void Press(keys::Key key) override;
    void Release(keys::Key key) override;
    [[nodiscard]] bool NumLockOn() override;
    void ToggleNumLock() override;
    void Flush() override;
    void ReleaseAll() override;

    // Replaces the US mapping, for layouts where a character sits elsewhere.
    void SetCharMapping(std::function<std::optional<keys::KeyStroke>(char)> mapping);

    [[nodiscard]] std::vector<Event> Events() const;
    // The events in the order they came: "+SHIFT +A -A -SHIFT".
    [[nodiscard]] std::string Trace() const;
    [[nodiscard]] int Flushes() const;
    [[nodiscard]] int ReleaseAllCalls() const;
    // The keys that are down now.
    [[nodiscard]] std::vector<keys::Key> KeysDown() const;
    void Clear();

private:
    void Record(keys::Key key, bool down);

    mutable std::mutex mutex_;
    std::function<std::optional<keys::KeyStroke>(char)> mapping_;
    std::vector<Event> events_;
    std::vector<keys::Key> down_;
    bool numLock_ = false;
    int flushes_ = 0;
    int releaseAllCalls_ = 0;
};

// A short name for a key: "A", "7", "SHIFT", "TAB", "LEFT", "[", else its
// keysym in hex ("0xFF95").
[[nodiscard]] std::string KeyName(keys::Key key);

} // namespace tonvarra::test
