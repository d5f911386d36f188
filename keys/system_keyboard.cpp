#include "keys/system_keyboard.h"

#include "keys/uinput_keyboard.h"
#include "keys/us_layout.h"
#include "keys/xtest_keyboard.h"

namespace tonvarra::keys {

std::optional<KeyStroke> NoKeyboardPort::KeyFor(char c) {
    return UsLayoutKeyFor(c);
}

std::unique_ptr<KeyboardPort> MakeSystemKeyboardPort(NoticeSink notices) {
    return MakeKeyboardPort(std::move(notices), nullptr, "/dev/uinput");
}

std::unique_ptr<KeyboardPort> MakeKeyboardPort(NoticeSink notices, const char* displayName,
                                               const char* uinputPath) {
    std::string whyNotX;
    if (auto port = XTestKeyboard::Open(notices, whyNotX, displayName)) {
        return port;
    }
    std::string whyNotUinput;
    if (auto port = UinputKeyboard::Open(whyNotUinput, uinputPath)) {
        return port;
    }
    // Said once, here; the port itself stays silent about it.
    if (notices) {
        notices("Keystrokes cannot be sent: " + whyNotX + ", and " + whyNotUinput +
                ". MIDI is received and matched, but hotkeys type nothing. The README "
                "explains how to allow /dev/uinput.");
    }
    return std::make_unique<NoKeyboardPort>();
}

} // namespace tonvarra::keys
