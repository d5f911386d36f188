#pragma once

// KeyboardPort: the one interface through which key sequences reach the system.
// Keys are named by X keysyms, which every port understands the same way (XTest
// and libxkbcommon use them directly; uinput maps them to its key codes), so
// SendKeys reads the same over every implementation.

#include <cstdint>
#include <optional>

namespace tonvarra::keys {

// A key, named by the keysym it types with no modifier held: Key{'a'} is the A
// key, Key{'['} the left-bracket key (Latin-1 characters are their own
// keysyms). The enumerators are the keys that sequences name or hold themselves.
// Navigation keys are the main-block ones; their keypad twins have other keysyms.
enum class Key : std::uint32_t {
    Backspace = 0xFF08,
    Tab = 0xFF09,
    Clear = 0xFF0B,
    Enter = 0xFF0D,
    ScrollLock = 0xFF14,
    Escape = 0xFF1B,
    Home = 0xFF50,
    Left = 0xFF51,
    Up = 0xFF52,
    Right = 0xFF53,
    Down = 0xFF54,
    PageUp = 0xFF55,
    PageDown = 0xFF56,
    End = 0xFF57,
    PrintScreen = 0xFF61,
    Insert = 0xFF63,
    Help = 0xFF6A,
    Break = 0xFF6B,
    NumLock = 0xFF7F,
    F1 = 0xFFBE,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    Shift = 0xFFE1, // the left one, as for every modifier
    Control = 0xFFE3,
    CapsLock = 0xFFE5,
    Alt = 0xFFE9,
    AltGr = 0xFE03, // the third-level shift (ISO_Level3_Shift)
    Delete = 0xFFFF,
};

// The modifiers held down while a key types a character.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool altGr = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// What types a character: its key, with the modifiers held.
struct KeyStroke {
    Key key;
    Modifiers modifiers;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyboardPort {
public:
    virtual ~KeyboardPort() = default;

    // The key and modifiers that type this Windows-1252 character in the user's
    // current layout, or nothing when no key does.
    [[nodiscard]] virtual std::optional<KeyStroke> KeyFor(char c) = 0;
    // One key goes down. A key that is down already repeats; a key this
    // keyboard cannot type is passed over, and the sequence goes on.
    virtual void Press(Key key) = 0;
    // One key goes up.
    virtual void Release(Key key) = 0;
    [[nodiscard]] virtual bool NumLockOn() = 0;
    // Flips Num Lock in the system's lock state, so that its light follows.
    virtual void ToggleNumLock() = 0;
    // Waits until the events sent so far have been handed on to the system.
    virtual void Flush() = 0;
    // Lets up every key that this program holds down.
    virtual void ReleaseAll() = 0;
};

} // namespace tonvarra::keys
