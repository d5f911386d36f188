#include "keys/key_sender.h"

namespace tonvarra::keys {
namespace {

// Modifiers go down in this order and up in the same order.
constexpr struct {
    bool Modifiers::*flag;
    Key key;
} kModifierKeys[] = {
    {&Modifiers::shift, Key::Shift},
    {&Modifiers::control, Key::Control},
    {&Modifiers::alt, Key::Alt},
    {&Modifiers::altGr, Key::AltGr},
};

} // namespace

bool KeySender::Run(const KeyAction& action) {
    struct Visitor {
        KeySender& s;
        bool operator()(const OpenGroup&) const {
            s.inGroup_ = true; // groups do not nest: a second "(" changes nothing
            return true;
        }
        bool operator()(const CloseGroup&) const {
            s.inGroup_ = false;
            s.ReleaseHeldModifiers();
            return true;
        }
        bool operator()(const HoldModifier& m) const {
            if (s.StopNow()) {
                return true;
            }
            // Marked before it goes down, so a port that fails in the middle still lets it up.
            for (const auto& modifier : kModifierKeys) {
                if (modifier.key == m.key) {
                    s.held_.*modifier.flag = true;
                }
            }
            s.Press(m.key);
            return true;
        }
        bool operator()(const TypeKey& k) const {
            s.Type(k.stroke, k.count);
            s.ReleaseHeldModifiers();
            return true;
        }
        bool operator()(const ShowMessage& m) const {
            s.messages_.emplace_back(m.text);
            return true;
        }
        bool operator()(const UnclosedGroup&) const {
            s.messages_.emplace_back(kNoCloseMessage);
            return false;
        }
        bool operator()(const BadRepeatCount& b) const {
            s.messages_.push_back(RepeatCountMessage(b.countText));
            return false;
        }
    };
    return std::visit(Visitor{*this}, action) && !StopNow();
}

bool KeySender::StopNow() {
    stopped_ = stopped_ || stop_.StopRequested();
    return stopped_;
}

bool KeySender::Press(Key key) {
    if (StopNow()) {
        return false;
    }
    // Sent at once, but not waited for: the release that follows is, and the
    // system takes the two in order. A wait here would only have this thread
    // wake for the answer while the focused window needs the core to read the
    // key; one wait per key still keeps a stop within one key of the request.
    port_.Press(key);
    return true;
}

void KeySender::Release(Key key) {
    port_.Release(key);
    if (wait_) {
        port_.Flush();
    }
}

void KeySender::Type(const KeyStroke& stroke, std::uint32_t count) {
    // These belong to this key alone, apart from the held modifiers.
    for (const auto& modifier : kModifierKeys) {
        if (stroke.modifiers.*modifier.flag && !StopNow()) {
            own_.*modifier.flag = true;
            Press(modifier.key);
        }
    }
    if (stroke.key == Key::NumLock) {
        if (!StopNow()) {
            port_.ToggleNumLock();
        }
    } else {
        for (std::uint32_t i = 0; i < count && Press(stroke.key); ++i) {
            Release(stroke.key);
        }
    }
    ReleaseOwn();
}

void KeySender::ReleaseOwn() {
    for (const auto& modifier : kModifierKeys) {
        if (own_.*modifier.flag) {
            own_.*modifier.flag = false;
            Release(modifier.key);
        }
    }
}

void KeySender::ReleaseHeldModifiers() {
    if (!inGroup_) {
        ReleaseAllHeld();
    }
}

void KeySender::ReleaseAllHeld() {
    ReleaseOwn(); // left down only when the port failed while the key was typed
    for (const auto& modifier : kModifierKeys) {
        if (held_.*modifier.flag) {
            held_.*modifier.flag = false;
            Release(modifier.key);
        }
    }
}

} // namespace tonvarra::keys
