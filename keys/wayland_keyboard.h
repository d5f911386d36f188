#pragma once

// WaylandKeyboard: the KeyboardPort over a compositor's virtual-keyboard
// protocol (zwp_virtual_keyboard_manager_v1, offered by wlroots compositors:
// sway, Hyprland, river, labwc, Wayfire). It needs no permission. The seat's
// keymap is read once and uploaded once, and one virtual keyboard lives for
// the whole run: a keyboard made per sequence would make the compositor switch
// keymaps each time and lose the first key.

#include "keys/keyboard_port.h"
#include "keys/xkb_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonvarra::keys {

class WaylandKeyboard : public KeyboardPort {
public:
    using Report = std::function<void(std::string)>;

    // A virtual keyboard on the first seat of the display (nullptr:
    // $WAYLAND_DISPLAY), or nullptr with the reason in whyNot; failedAtStart
    // tells a compositor that offers the protocol but refused. The keymap is
    // the seat's; a seat without a keyboard has none, and then fallbackNames
    // are compiled. report hears, once, that the connection was lost.
    [[nodiscard]] static std::unique_ptr<WaylandKeyboard> Open(const char* displayName,
                                                               const XkbNames& fallbackNames, Report report,
                                                               std::string& whyNot, bool& failedAtStart);
    ~WaylandKeyboard() override; // lets go of every key it holds down

    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // Any group of the keymap types: the virtual keyboard selects its own.
    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) override;
    void Press(Key key) override;
    void Release(Key key) override;
    [[nodiscard]] bool NumLockOn() override;
    void ToggleNumLock() override;
    // Returns once the compositor has handled every request sent so far.
    void Flush() override;
    void ReleaseAll() override;

    // The map the keys are typed with: the uploaded keymap.
    [[nodiscard]] const XkbLayout& Layout() const;
    // Where the keymap came from: "the seat's keymap" or the XKB names used.
    [[nodiscard]] const std::string& KeymapSource() const;

    struct Impl;

private:
    explicit WaylandKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The keymap of the first seat's keyboard (nullptr: $WAYLAND_DISPLAY), as
// text; nothing when the display does not open or the seat has no keyboard.
[[nodiscard]] std::optional<std::string> ReadSeatKeymap(const char* displayName);

} // namespace tonvarra::keys
