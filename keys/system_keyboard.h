#pragma once

// The keyboard port the program uses, chosen once at start (keyboard_output.h
// gives the order): XTest in an X11 session; under Wayland uinput, else the
// compositor's virtual keyboard, else XTest. When none starts, a port that
// sends nothing. What the user must hear about the choice is said once,
// through the notice sink.

#include "keys/keyboard_output.h"
#include "keys/keyboard_port.h"
#include "keys/xkb_layout.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonvarra::keys {

// Where a port hands what the user must know about the port itself (how it
// was chosen, that its display went away). The program posts it to the GUI
// thread, so calling it never waits for the user.
using NoticeSink = std::function<void(std::string)>;

struct SystemKeyboard {
    std::unique_ptr<KeyboardPort> port; // never null
    OutputChoice choice;
};

// Where the ports look: this process's environment and /dev/uinput, or a
// test's own servers.
struct KeyboardPlaces {
    bool waylandSession = false;
    const char* waylandDisplay = nullptr; // nullptr: $WAYLAND_DISPLAY
    const char* xDisplay = nullptr;       // nullptr: $DISPLAY
    const char* uinputPath = "/dev/uinput";
    XkbNames names; // the layout when the session has no keymap to ask
};

// The places of this process's session.
[[nodiscard]] KeyboardPlaces SessionKeyboardPlaces();

[[nodiscard]] SystemKeyboard MakeSystemKeyboard(const KeyboardPlaces& places,
                                                std::optional<KeyboardOutput> requested, NoticeSink notices);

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
