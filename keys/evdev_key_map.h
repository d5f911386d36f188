#pragma once

// EvdevKeyMap: the evdev keys behind the port's keys and characters, in the
// user's keymap. The ports whose events carry evdev codes (uinput, the Wayland
// virtual keyboard) share it: the compositor reads those codes through the
// same keymap, so a character typed here is the character the window gets.

#include "keys/keyboard_port.h"
#include "keys/xkb_layout.h"

#include <cstdint>
#include <optional>

namespace tonvarra::keys {

// An evdev key, and the layout group that must be active when it is pressed.
struct EvdevKey {
    std::uint32_t code = 0;
    std::uint32_t group = 0;
    bool operator==(const EvdevKey&) const = default;
};

class EvdevKeyMap {
public:
    // mayChooseGroup: the port can make any group active for a key (the
    // virtual keyboard keeps its own group). Without it (uinput, whose keys
    // the compositor reads in the group the user has active) only the active
    // group's keys count.
    EvdevKeyMap(XkbLayout layout, bool mayChooseGroup);

    // The key and modifiers that type a Windows-1252 character, the key named
    // by what it types alone; control characters as on every keyboard.
    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) const;
    // The evdev key that a port key presses: the key that types its keysym
    // alone in the keymap, else the US keyboard's key of that name (F13 and
    // the like, which evdev keymaps give other symbols), else nothing.
    [[nodiscard]] std::optional<EvdevKey> Resolve(Key key) const;

    [[nodiscard]] const XkbLayout& Layout() const { return layout_; }
    void SetActiveGroup(std::uint32_t group) { layout_.SetActiveGroup(group); }

private:
    XkbLayout layout_;
    bool mayChooseGroup_;
};

// The evdev code of a key on a US keyboard, 0 when it has none.
[[nodiscard]] std::uint32_t UsEvdevCode(Key key);

} // namespace tonvarra::keys
