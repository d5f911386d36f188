#pragma once

// XkbKeymap: the live keymap of one X display connection, as the XTest port
// reads and changes it: where a keysym sits and which modifiers reach its
// level, and spare keycodes bound for the moment to keysyms the keymap lacks.
// Not thread-safe; the port calls it under its lock.

#include "keys/keyboard_port.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <bitset>
#include <chrono>
#include <optional>
#include <vector>

namespace tonvarra::keys {

class XkbKeymap {
public:
    struct Place {
        ::KeyCode keycode;
        unsigned mods; // the X modifier mask that selects the keysym's level
    };

    // Follows the keymap and the layout group of display from now on.
    XkbKeymap(Display* display, int xkbEventBase);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // Reads the keymap and group events that came, and the keymap again when it
    // changed. Call before asking anything.
    void Update();

    // The key that types ks in the current group with the fewest modifiers;
    // among keys that type it alone, one that acts as a modifier (Shift_L on
    // the real Shift key rather than on a spare one).
    [[nodiscard]] std::optional<Place> Find(KeySym ks) const;
    // What the key types alone in the current group, NoSymbol when nothing.
    [[nodiscard]] KeySym BaseKeysym(::KeyCode keycode) const;
    // The port's modifiers for an X modifier mask that Find returned.
    [[nodiscard]] Modifiers ModifiersOf(unsigned mods) const;
    [[nodiscard]] unsigned NumLockMask() const { return numLockMask_; }

    // Binds ks to a keycode that has no symbols and is not down, for keys the
    // keymap lacks (F13-F16, Clear); 0 when none is free. The binding is made
    // before the key goes down.
    [[nodiscard]] ::KeyCode BindSpareKeycode(KeySym ks, const std::bitset<256>& down);
    // Undoes the bindings when no key is down and they went unused for a while.
    void RestoreBindingsIfIdle(bool anyKeyDown);
    // Undoes the bindings at once; no key may be down.
    void RestoreBindings();

private:
    struct Binding {
        KeySym keysym;
        ::KeyCode keycode;
    };

    void Load();
    [[nodiscard]] unsigned ModsOfKeysym(KeySym ks) const;
    [[nodiscard]] int GroupOf(int keycode) const;
    [[nodiscard]] std::optional<unsigned> ModsForLevel(int keycode, int group, int level) const;

    Display* display_;
    int xkbEventBase_;
    XkbDescPtr xkb_ = nullptr;
    bool stale_ = true;
    int group_ = 0;
    unsigned altMask_ = Mod1Mask;
    unsigned level3Mask_ = 0;
    unsigned numLockMask_ = 0;
    std::vector<Binding> bindings_;
    std::chrono::steady_clock::time_point lastBindingUse_;
};

} // namespace tonvarra::keys
