#pragma once

// The keyboard port the program uses: XTest where an X display opens, else
// uinput where /dev/uinput opens, else a port that sends nothing and says once,
// through the notice sink, why keystrokes cannot be sent.

#include "keys/keyboard_port.h"

#include <functional>
#include <memory>
#include <string>

namespace tonvarra::keys {

// Where a port hands what the user must know about the port itself (it cannot
// send, its display went away). The program posts it to the GUI thread, so
// calling it never waits for the user.
using NoticeSink = std::function<void(std::string)>;

[[nodiscard]] std::unique_ptr<KeyboardPort> MakeSystemKeyboardPort(NoticeSink notices);

// The same choice over a given display (nullptr: $DISPLAY) and uinput device.
[[nodiscard]] std::unique_ptr<KeyboardPort> MakeKeyboardPort(NoticeSink notices, const char* displayName,
                                                             const char* uinputPath);

// The port that sends nothing: characters map by a US layout so that sequences
// are still read and checked.
class NoKeyboardPort : public KeyboardPort {
public:
    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) override;
    void Press(Key) override {}
    void Release(Key) override {}
    [[nodiscard]] bool NumLockOn() override { return numLock_; }
    void ToggleNumLock() override { numLock_ = !numLock_; }
    void Flush() override {}
    void ReleaseAll() override {}

private:
    bool numLock_ = false;
};

} // namespace tonvarra::keys
