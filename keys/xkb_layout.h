#pragma once

// XkbLayout: which key, with which modifiers and in which layout group, types a
// character in the user's keymap. libxkbcommon compiles the keymap the session
// really uses (a Wayland seat's, an X server's), or one from XKB names when the
// session has none. Keys are evdev KEY_* codes: what uinput and the Wayland
// virtual keyboard send, and what the compositor or X server maps through the
// same keymap.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xkb_keymap;

namespace tonvarra::keys {

// The XKB rule names a keymap is compiled from; an empty field takes
// libxkbcommon's default (rules "evdev", model "pc105", layout "us").
struct XkbNames {
    std::string rules;
    std::string model;
    std::string layout;  // comma-separated, one per group: "us,ru"
    std::string variant; // comma-separated like layout
    std::string options;
    bool operator==(const XkbNames&) const = default;
};

// The names in a /etc/default/keyboard text (XKBMODEL, XKBLAYOUT, XKBVARIANT,
// XKBOPTIONS); fields it lacks stay empty.
[[nodiscard]] XkbNames ParseKeyboardDefaults(std::string_view text);

// The names for a session whose keymap cannot be asked: XKB_DEFAULT_* from the
// environment when XKB_DEFAULT_LAYOUT is set, else /etc/default/keyboard when it
// names a layout, else "us". A layout and its variants always come from one
// place, so a variant never lands on another source's layout.
[[nodiscard]] XkbNames SystemXkbNames(const std::function<const char*(const char*)>& getenv,
                                      std::string_view keyboardDefaults);
// The same over this process's environment and /etc/default/keyboard.
[[nodiscard]] XkbNames SystemXkbNames();

// A key press that types a character: the key, the modifiers held with it, and
// the layout group that must be active.
struct EvdevStroke {
    std::uint32_t key = 0; // evdev KEY_* code
    bool shift = false;
    bool level3 = false; // AltGr
    std::uint32_t group = 0;
    bool operator==(const EvdevStroke&) const = default;
};

class XkbLayout {
public:
    // Each throws tonvarra::Error saying why the keymap could not be had.
    [[nodiscard]] static XkbLayout FromKeymapText(std::string_view text);
    [[nodiscard]] static XkbLayout FromNames(const XkbNames& names);
    // The core keyboard's keymap and active group of an X server (nullptr: $DISPLAY).
    [[nodiscard]] static XkbLayout FromXServer(const char* displayName);

    XkbLayout(XkbLayout&&) noexcept;
    XkbLayout& operator=(XkbLayout&&) noexcept;
    ~XkbLayout();

    // The stroke that types ch in the active group with the fewest modifiers.
    // When the active group has no key for it, the stroke of the first other
    // group that has one; its group tells, and a port that cannot choose the
    // group refuses it. Nothing when no group of the keymap types ch. Only keys
    // whose level Shift and AltGr reach count: a dead key or a level behind Num
    // Lock does not type its character.
    [[nodiscard]] std::optional<EvdevStroke> KeyFor(char32_t ch) const;
    // The same for a Windows-1252 byte of a key sequence.
    [[nodiscard]] std::optional<EvdevStroke> KeyForCp1252(char byte) const;
    // The stroke of a keysym (Tab, F1, Num_Lock...), searched the same way.
    [[nodiscard]] std::optional<EvdevStroke> KeyForKeysym(std::uint32_t keysym) const;

    // The keysym an evdev key types with no modifier in a group, 0 for none.
    [[nodiscard]] std::uint32_t BaseKeysym(std::uint32_t key, std::uint32_t group) const;

    // The group the user has active; a layout switch of the session sets it.
    void SetActiveGroup(std::uint32_t group);
    [[nodiscard]] std::uint32_t ActiveGroup() const { return activeGroup_; }
    [[nodiscard]] std::uint32_t GroupCount() const;
    // The group's name as the keymap gives it ("English (US)", "German").
    [[nodiscard]] std::string GroupName(std::uint32_t group) const;

    // Whether an evdev key changes the modifiers or their locks (Shift, Num Lock).
    [[nodiscard]] bool IsModifier(std::uint32_t key) const;
    // The keys that hold Shift and AltGr (evdev codes; 0 when the keymap has none).
    [[nodiscard]] std::uint32_t ShiftKey() const { return shiftKey_; }
    [[nodiscard]] std::uint32_t Level3Key() const { return level3Key_; }

    // The keymap as text in the XKB text format, for a compositor to load.
    [[nodiscard]] std::string KeymapText() const;
    // The compiled keymap, for a port that keeps its own modifier state.
    [[nodiscard]] xkb_keymap* Keymap() const { return keymap_.get(); }

private:
    struct KeymapFree {
        void operator()(xkb_keymap* keymap) const;
    };
    using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapFree>;

    explicit XkbLayout(KeymapPtr keymap);
    [[nodiscard]] std::optional<EvdevStroke>
    FindInGroup(std::uint32_t group, const std::function<bool(std::uint32_t)>& wanted) const;
    [[nodiscard]] std::optional<EvdevStroke> Find(const std::function<bool(std::uint32_t)>& wanted) const;

    KeymapPtr keymap_;
    std::uint32_t activeGroup_ = 0;
    std::uint32_t shiftMask_ = 0;
    std::uint32_t level3Mask_ = 0;
    std::uint32_t shiftKey_ = 0;
    std::uint32_t level3Key_ = 0;
    // The Windows-1252 characters' strokes, per group, found once.
    std::vector<std::vector<std::optional<EvdevStroke>>> cp1252Strokes_;
};

} // namespace tonvarra::keys
