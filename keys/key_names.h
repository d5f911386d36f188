#pragma once

// KeyNames: the names that a brace group may hold ("{TAB}", "{PGUP}") and the
// keys they stand for.

#include "keys/keyboard_port.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tonvarra::keys {

struct KeyName {
    std::string_view name;
    Key key;
};

// Sorted by the bytes of the names so that FindKeyName can search by halving.
inline constexpr std::array<KeyName, 41> KeyNames{{
    {"BACKSPACE", Key::Backspace},
    {"BKSP", Key::Backspace},
    {"BREAK", Key::Break},
    {"BS", Key::Backspace},
    {"CAPSLOCK", Key::CapsLock},
    {"CLEAR", Key::Clear},
    {"DEL", Key::Delete},
    {"DELETE", Key::Delete},
    {"DOWN", Key::Down},
    {"END", Key::End},
    {"ENTER", Key::Enter},
    {"ESC", Key::Escape},
    {"ESCAPE", Key::Escape},
    {"F1", Key::F1},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"F13", Key::F13},
    {"F14", Key::F14},
    {"F15", Key::F15},
    {"F16", Key::F16},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"HELP", Key::Help},
    {"HOME", Key::Home},
    {"INS", Key::Insert},
    {"LEFT", Key::Left},
    {"NUMLOCK", Key::NumLock},
    {"PGDN", Key::PageDown},
    {"PGUP", Key::PageUp},
    {"PRTSC", Key::PrintScreen},
    {"RIGHT", Key::Right},
    {"SCROLLLOCK", Key::ScrollLock},
    {"TAB", Key::Tab},
    {"UP", Key::Up},
}};

// The halving search depends on it; a row added out of order fails the build.
static_assert(std::ranges::is_sorted(KeyNames, {}, &KeyName::name));

// The key named exactly (case-sensitive) by name, or nothing. Allocates nothing.
[[nodiscard]] constexpr std::optional<Key> FindKeyName(std::string_view name) {
    const auto row = std::ranges::lower_bound(KeyNames, name, {}, &KeyName::name);
    if (row != KeyNames.end() && row->name == name) {
        return row->key;
    }
    return std::nullopt;
}

} // namespace tonvarra::keys
