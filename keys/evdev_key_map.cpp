#include "keys/evdev_key_map.h"

#include "keys/us_layout.h"

#include <linux/input-event-codes.h>

#include <array>
#include <string_view>
#include <utility>

namespace tonvarra::keys {
namespace {

// The named keys, and the US keyboard's character keys, by evdev code.
constexpr std::array<std::pair<Key, std::uint16_t>, 41> kNamedKeys{{
    {Key::Backspace, KEY_BACKSPACE},
    {Key::Tab, KEY_TAB},
    {Key::Clear, KEY_CLEAR},
    {Key::Enter, KEY_ENTER},
    {Key::ScrollLock, KEY_SCROLLLOCK},
    {Key::Escape, KEY_ESC},
    {Key::Home, KEY_HOME},
    {Key::Left, KEY_LEFT},
    {Key::Up, KEY_UP},
    {Key::Right, KEY_RIGHT},
    {Key::Down, KEY_DOWN},
    {Key::PageUp, KEY_PAGEUP},
    {Key::PageDown, KEY_PAGEDOWN},
    {Key::End, KEY_END},
    {Key::PrintScreen, KEY_SYSRQ},
    {Key::Insert, KEY_INSERT},
    {Key::Help, KEY_HELP},
    {Key::Break, KEY_PAUSE},
    {Key::NumLock, KEY_NUMLOCK},
    {Key::F1, KEY_F1},
    {Key::F2, KEY_F2},
    {Key::F3, KEY_F3},
    {Key::F4, KEY_F4},
    {Key::F5, KEY_F5},
    {Key::F6, KEY_F6},
    {Key::F7, KEY_F7},
    {Key::F8, KEY_F8},
    {Key::F9, KEY_F9},
    {Key::F10, KEY_F10},
    {Key::F11, KEY_F11},
    {Key::F12, KEY_F12},
    {Key::F13, KEY_F13},
    {Key::F14, KEY_F14},
    {Key::F15, KEY_F15},
    {Key::F16, KEY_F16},
    {Key::Shift, KEY_LEFTSHIFT},
    {Key::Control, KEY_LEFTCTRL},
    {Key::CapsLock, KEY_CAPSLOCK},
    {Key::Alt, KEY_LEFTALT},
    {Key::AltGr, KEY_RIGHTALT},
    {Key::Delete, KEY_DELETE},
}};

// The US main block, row by row, as the characters its keys type alone.
constexpr std::array<std::pair<char, std::uint16_t>, 48> kUsCharacterKeys{{
    {'`', KEY_GRAVE},       {'1', KEY_1},          {'2', KEY_2},     {'3', KEY_3},
    {'4', KEY_4},           {'5', KEY_5},          {'6', KEY_6},     {'7', KEY_7},
    {'8', KEY_8},           {'9', KEY_9},          {'0', KEY_0},     {'-', KEY_MINUS},
    {'=', KEY_EQUAL},       {'q', KEY_Q},          {'w', KEY_W},     {'e', KEY_E},
    {'r', KEY_R},           {'t', KEY_T},          {'y', KEY_Y},     {'u', KEY_U},
    {'i', KEY_I},           {'o', KEY_O},          {'p', KEY_P},     {'[', KEY_LEFTBRACE},
    {']', KEY_RIGHTBRACE},  {'\\', KEY_BACKSLASH}, {'a', KEY_A},     {'s', KEY_S},
    {'d', KEY_D},           {'f', KEY_F},          {'g', KEY_G},     {'h', KEY_H},
    {'j', KEY_J},           {'k', KEY_K},          {'l', KEY_L},     {';', KEY_SEMICOLON},
    {'\'', KEY_APOSTROPHE}, {'z', KEY_Z},          {'x', KEY_X},     {'c', KEY_C},
    {'v', KEY_V},           {'b', KEY_B},          {'n', KEY_N},     {'m', KEY_M},
    {',', KEY_COMMA},       {'.', KEY_DOT},        {'/', KEY_SLASH}, {' ', KEY_SPACE},
}};

} // namespace

std::uint32_t UsEvdevCode(Key key) {
    for (const auto& [named, code] : kNamedKeys) {
        if (named == key) {
            return code;
        }
    }
    for (const auto& [c, code] : kUsCharacterKeys) {
        if (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) == static_cast<std::uint32_t>(key)) {
            return code;
        }
    }
    return 0;
}

EvdevKeyMap::EvdevKeyMap(XkbLayout layout, bool mayChooseGroup)
    : layout_(std::move(layout))
    , mayChooseGroup_(mayChooseGroup) {}

std::optional<KeyStroke> EvdevKeyMap::KeyFor(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        return UsLayoutKeyFor(c); // Tab, Enter, Backspace: the same keys everywhere
    }
    const auto stroke = layout_.KeyForCp1252(c);
    if (!stroke || (!mayChooseGroup_ && stroke->group != layout_.ActiveGroup())) {
        return std::nullopt;
    }
    const std::uint32_t base = layout_.BaseKeysym(stroke->key, stroke->group);
    if (base == 0) {
        return std::nullopt;
    }
    return KeyStroke{Key{base}, Modifiers{.shift = stroke->shift, .altGr = stroke->level3}};
}

std::optional<EvdevKey> EvdevKeyMap::Resolve(Key key) const {
    const auto keysym = static_cast<std::uint32_t>(key);
    // Only a key that types the keysym alone will do: Break sits on the Pause
    // key behind Control, which would type Pause if pressed alone.
    if (const auto stroke = layout_.KeyForKeysym(keysym);
        stroke && !stroke->shift && !stroke->level3 &&
        (mayChooseGroup_ || stroke->group == layout_.ActiveGroup())) {
        return EvdevKey{stroke->key, stroke->group};
    }
    if (const std::uint32_t code = UsEvdevCode(key); code != 0) {
        return EvdevKey{code, layout_.ActiveGroup()};
    }
    return std::nullopt;
}

} // namespace tonvarra::keys
