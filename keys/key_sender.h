#pragma once

// KeySender: runs parsed key actions on a KeyboardPort, with the state of one
// SendKeys call: the group flag, the modifiers held for the next key, and the
// messages collected for the user.

#include "keys/key_sequence.h"
#include "keys/keyboard_port.h"
#include "keys/stop_token.h"

#include <string>
#include <vector>

namespace tonvarra::keys {

class KeySender {
public:
    KeySender(KeyboardPort& port, bool wait, StopToken stop, std::vector<std::string>& messages)
        : port_(port)
        , wait_(wait)
        , stop_(stop)
        , messages_(messages) {}

    // Runs one action; false when it ends the call ("No Close", a repeat count
    // that is not an integer, a stop). Held modifiers stay down for the next action.
    bool Run(const KeyAction& action);
    // A stop was seen: no key went down since.
    [[nodiscard]] bool Stopped() const { return stopped_; }

    // Lets every modifier this call holds up, open group or not, so that no
    // way out of a call leaves a key down, a port that failed included.
    void ReleaseAllHeld();

private:
    // The cancellation point before each key that goes down.
    [[nodiscard]] bool StopNow();
    // One key event; a release is followed by the flush when the call waits.
    // After a stop, only releases go out: Press is false then, and the key stays up.
    bool Press(Key key);
    void Release(Key key);
    // The key with its own modifiers around it, count times. NUM LOCK flips
    // its toggle once instead, whatever the count.
    void Type(const KeyStroke& stroke, std::uint32_t count);
    // Lets the modifiers of the key being typed up.
    void ReleaseOwn();
    // Lets the held modifiers up unless a group is open.
    void ReleaseHeldModifiers();

    KeyboardPort& port_;
    bool wait_;
    StopToken stop_;
    bool stopped_ = false;
    std::vector<std::string>& messages_;
    bool inGroup_ = false;
    Modifiers held_; // by "+", "^" and "%", for the next key or group
    Modifiers own_;  // by the key being typed, for itself
};

} // namespace tonvarra::keys
