#pragma once

// WaylandKeyboard: keys through a compositor's virtual-keyboard protocol
// (zwp_virtual_keyboard_manager_v1, offered by wlroots compositors). It needs no
// permission. The seat's keymap is read once and uploaded once, and one virtual
// keyboard lives for the whole run: a keyboard made per sequence would make the
// compositor switch keymaps each time and lose the first key.

#include "keys/xkb_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tonvarra::keys {

class WaylandKeyboard {
public:
    using Report = std::function<void(std::string)>;

    // A virtual keyboard on the first seat of the display (nullptr:
    // $WAYLAND_DISPLAY), or nullptr with the reason in whyNot. The keymap is the
    // seat's; a seat without a keyboard has none, and then fallbackNames are
    // compiled. report hears, once, that the connection was lost.
    [[nodiscard]] static std::unique_ptr<WaylandKeyboard>
    Open(const char* displayName, const XkbNames& fallbackNames, Report report, std::string& whyNot);
    ~WaylandKeyboard(); // lets go of every key it holds down

    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // The map the keys are typed with: the uploaded keymap.
    [[nodiscard]] const XkbLayout& Layout() const;
    // Where the keymap came from: "the seat's keymap" or the XKB names used.
    [[nodiscard]] const std::string& KeymapSource() const;

    // One key (an evdev KEY_* code) down or up; the modifier state the keymap
    // gives follows it to the compositor.
    void Key(std::uint32_t key, bool press);
    // Makes group the active layout group of the virtual keyboard.
    void SelectGroup(std::uint32_t group);
    [[nodiscard]] bool NumLockOn() const;
    // Returns once the compositor has handled every request sent so far.
    void Flush();
    // Lets go of every key this keyboard holds down.
    void ReleaseAll();

    struct Impl;

private:
    explicit WaylandKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::keys
