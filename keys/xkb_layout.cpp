#include "keys/xkb_layout.h"

#include "base/cp1252.h"
#include "base/error.h"

#include <linux/input-event-codes.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tonvarra::keys {
namespace {

// xkbcommon numbers keys as X does: the evdev code plus 8.
constexpr std::uint32_t kEvdevOffset = 8;
constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;

struct ContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
using ContextPtr = std::unique_ptr<xkb_context, ContextUnref>;

struct StateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateUnref>;

// Names are passed whole, so xkbcommon must not fill gaps from XKB_DEFAULT_*
// behind our back; its log stays quiet because failures come back as errors.
ContextPtr NewContext() {
    ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) {
        throw Error("the keyboard layout library could not start");
    }
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    return context;
}

// The character a keysym types, or 0 when it types none or is not the keysym
// that stands for its character: KP_Add also types "+", but a "+" in a key
// sequence should press the plus key, not the keypad's.
char32_t CharacterOf(xkb_keysym_t sym) {
    const char32_t ch = xkb_keysym_to_utf32(sym);
    if (ch == 0) {
        return 0;
    }
    return (sym == xkb_utf32_to_keysym(ch) || sym == kUnicodeKeysymBase + ch) ? ch : 0;
}

// Keys beyond a standard keyboard's blocks: media keys, the euro key, and the
// keys evdev keymaps bind to no keyboard's key (<LVL3>, <MDSW>).
bool IsExtraKey(xkb_keycode_t kc) {
    const std::uint32_t code = kc - kEvdevOffset;
    return code >= KEY_MUTE || code == 84;
}

std::string Unquote(std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

} // namespace

XkbNames ParseKeyboardDefaults(std::string_view text) {
    XkbNames names;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        const auto eq = line.find('=', start);
        if (eq == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(line).substr(start, eq - start);
        const std::string value = Unquote(std::string_view(line).substr(eq + 1));
        if (key == "XKBMODEL") {
            names.model = value;
        } else if (key == "XKBLAYOUT") {
            names.layout = value;
        } else if (key == "XKBVARIANT") {
            names.variant = value;
        } else if (key == "XKBOPTIONS") {
            names.options = value;
        }
    }
    return names;
}

XkbNames SystemXkbNames(const std::function<const char*(const char*)>& getenv,
                        std::string_view keyboardDefaults) {
    const auto env = [&](const char* name) {
        const char* value = getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    if (!env("XKB_DEFAULT_LAYOUT").empty()) {
        return XkbNames{env("XKB_DEFAULT_RULES"), env("XKB_DEFAULT_MODEL"), env("XKB_DEFAULT_LAYOUT"),
                        env("XKB_DEFAULT_VARIANT"), env("XKB_DEFAULT_OPTIONS")};
    }
    if (XkbNames names = ParseKeyboardDefaults(keyboardDefaults); !names.layout.empty()) {
        return names;
    }
    return XkbNames{"", "", "us", "", ""};
}

XkbNames SystemXkbNames() {
    std::ifstream file("/etc/default/keyboard");
    std::ostringstream text;
    text << file.rdbuf();
    return SystemXkbNames([](const char* name) { return std::getenv(name); }, text.str());
}

void XkbLayout::KeymapFree::operator()(xkb_keymap* keymap) const {
    xkb_keymap_unref(keymap);
}

XkbLayout XkbLayout::FromKeymapText(std::string_view text) {
    const ContextPtr context = NewContext();
    KeymapPtr keymap(xkb_keymap_new_from_buffer(context.get(), text.data(), text.size(),
                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        throw Error("the keymap could not be read");
    }
    return XkbLayout(std::move(keymap));
}

XkbLayout XkbLayout::FromNames(const XkbNames& names) {
    const ContextPtr context = NewContext();
    const auto field = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const xkb_rule_names ruleNames{field(names.rules), field(names.model), field(names.layout),
                                   field(names.variant), field(names.options)};
    KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &ruleNames, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        throw Error("no keymap could be made for the layout \"" + names.layout + "\"" +
                    (names.variant.empty() ? "" : " (variant \"" + names.variant + "\")"));
    }
    return XkbLayout(std::move(keymap));
}

XkbLayout XkbLayout::FromXServer(const char* displayName) {
    const char* shown = displayName != nullptr ? displayName : std::getenv("DISPLAY");
    const std::string name = shown != nullptr ? shown : "";
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closer(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) {
        throw Error("the X display \"" + name + "\" could not be opened");
    }
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr) == 0) {
        throw Error("the X display \"" + name + "\" lacks the XKEYBOARD extension");
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    const ContextPtr context = NewContext();
    KeymapPtr keymap(device < 0 ? nullptr
                                : xkb_x11_keymap_new_from_device(context.get(), connection, device,
                                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        throw Error("the keymap of the X display \"" + name + "\" could not be read");
    }
    const StatePtr state(xkb_x11_state_new_from_device(keymap.get(), connection, device));
    XkbLayout layout(std::move(keymap));
    if (state) {
        layout.SetActiveGroup(xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    }
    return layout;
}

XkbLayout::XkbLayout(KeymapPtr keymap)
    : keymap_(std::move(keymap)) {
    xkb_keymap* km = keymap_.get();
    // The modifier keys are those of the first group, found by their first
    // level. Evdev keymaps also bind them to keys no keyboard has (<LVL3>);
    // a key a real keyboard has is the one to press, Right Alt first.
    const auto keyOfSym = [km](xkb_keysym_t wanted) -> xkb_keycode_t {
        xkb_keycode_t found = 0;
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(km, kc, 0, 0, &syms) != 1 || syms[0] != wanted) {
                continue;
            }
            if (kc == KEY_RIGHTALT + kEvdevOffset) {
                return kc;
            }
            if (found == 0 || (IsExtraKey(found) && !IsExtraKey(kc))) {
                found = kc;
            }
        }
        return found;
    };
    // The real modifiers a key sets while down, as the keymap's actions say.
    const auto modsOfKey = [km](xkb_keycode_t kc) -> std::uint32_t {
        if (kc == 0) {
            return 0;
        }
        const StatePtr state(xkb_state_new(km));
        xkb_state_update_key(state.get(), kc, XKB_KEY_DOWN);
        return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    };
    xkb_keycode_t shift = keyOfSym(XKB_KEY_Shift_L);
    if (shift == 0) {
        shift = keyOfSym(XKB_KEY_Shift_R);
    }
    const xkb_keycode_t level3 = keyOfSym(XKB_KEY_ISO_Level3_Shift);
    shiftMask_ = modsOfKey(shift);
    level3Mask_ = modsOfKey(level3) & ~shiftMask_;
    shiftKey_ = shift != 0 ? shift - kEvdevOffset : 0;
    level3Key_ = level3Mask_ != 0 ? level3 - kEvdevOffset : 0;

    // One pass over every key and level per group finds the best key of every
    // Windows-1252 character, so a sequence never searches the keymap.
    cp1252Strokes_.resize(GroupCount());
    for (std::uint32_t group = 0; group < GroupCount(); ++group) {
        auto& strokes = cp1252Strokes_[group];
        strokes.resize(256);
        for (int byte = 1; byte < 256; ++byte) {
            const char32_t ch = Cp1252CodePoint(static_cast<char>(byte));
            strokes[static_cast<std::size_t>(byte)] =
                FindInGroup(group, [ch](std::uint32_t sym) { return CharacterOf(sym) == ch; });
        }
    }
}

XkbLayout::XkbLayout(XkbLayout&&) noexcept = default;
XkbLayout& XkbLayout::operator=(XkbLayout&&) noexcept = default;
XkbLayout::~XkbLayout() = default;

std::optional<EvdevStroke> XkbLayout::FindInGroup(std::uint32_t group,
                                                  const std::function<bool(std::uint32_t)>& wanted) const {
    xkb_keymap* km = keymap_.get();
    const std::uint32_t pressable = shiftMask_ | level3Mask_;
    std::optional<EvdevStroke> best;
    int bestCost = 0;
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(km); kc <= xkb_keymap_max_keycode(km); ++kc) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(km, kc);
        if (layouts == 0 || kc < kEvdevOffset) {
            continue;
        }
        // A key with fewer groups than the active one wraps, as XKB does by default.
        const xkb_layout_index_t layout = group < layouts ? group : group % layouts;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(km, kc, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(km, kc, layout, level, &syms) != 1 || !wanted(syms[0])) {
                continue;
            }
            std::array<xkb_mod_mask_t, 16> masks{};
            const std::size_t count =
                xkb_keymap_key_get_mods_for_level(km, kc, layout, level, masks.data(), masks.size());
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t mask = masks[i];
                if ((mask & ~pressable) != 0) {
                    continue; // a level behind Lock, Num Lock or Level 5
                }
                // Keys of the typing block before the extra keys (the euro key of
                // evdev keymaps), then the fewest modifiers.
                const int cost = (IsExtraKey(kc) ? 8 : 0) + std::popcount(mask);
                if (!best || cost < bestCost) {
                    best = EvdevStroke{kc - kEvdevOffset, (mask & shiftMask_) != 0, (mask & level3Mask_) != 0,
                                       group};
                    bestCost = cost;
                }
            }
        }
    }
    return best;
}

std::optional<EvdevStroke> XkbLayout::Find(const std::function<bool(std::uint32_t)>& wanted) const {
    if (auto stroke = FindInGroup(activeGroup_, wanted)) {
        return stroke;
    }
    for (std::uint32_t group = 0; group < GroupCount(); ++group) {
        if (group == activeGroup_) {
            continue;
        }
        if (auto stroke = FindInGroup(group, wanted)) {
            return stroke;
        }
    }
    return std::nullopt;
}

std::optional<EvdevStroke> XkbLayout::KeyFor(char32_t ch) const {
    if (ch == 0) {
        return std::nullopt;
    }
    return Find([ch](std::uint32_t sym) { return CharacterOf(sym) == ch; });
}

std::optional<EvdevStroke> XkbLayout::KeyForCp1252(char byte) const {
    const auto index = static_cast<unsigned char>(byte);
    if (index == 0) {
        return std::nullopt;
    }
    if (const auto& stroke = cp1252Strokes_[activeGroup_][index]) {
        return stroke;
    }
    for (std::uint32_t group = 0; group < GroupCount(); ++group) {
        if (const auto& stroke = cp1252Strokes_[group][index]; group != activeGroup_ && stroke) {
            return stroke;
        }
    }
    return std::nullopt;
}

std::optional<EvdevStroke> XkbLayout::KeyForKeysym(std::uint32_t keysym) const {
    return Find([keysym](std::uint32_t sym) { return sym == keysym; });
}

bool XkbLayout::IsModifier(std::uint32_t key) const {
    const StatePtr state(xkb_state_new(keymap_.get()));
    xkb_state_update_key(state.get(), key + kEvdevOffset, XKB_KEY_DOWN);
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE) != 0;
}

std::uint32_t XkbLayout::BaseKeysym(std::uint32_t key, std::uint32_t group) const {
    const xkb_keycode_t kc = key + kEvdevOffset;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), kc);
    if (layouts == 0) {
        return 0;
    }
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_.get(), kc,
                                                       group < layouts ? group : group % layouts, 0, &syms);
    return count == 1 ? syms[0] : 0;
}

void XkbLayout::SetActiveGroup(std::uint32_t group) {
    const std::uint32_t count = GroupCount();
    activeGroup_ = count == 0 ? 0 : group % count;
}

std::uint32_t XkbLayout::GroupCount() const {
    return xkb_keymap_num_layouts(keymap_.get());
}

std::string XkbLayout::GroupName(std::uint32_t group) const {
    const char* name = xkb_keymap_layout_get_name(keymap_.get(), group);
    return name != nullptr ? name : "";
}

std::string XkbLayout::KeymapText() const {
    char* text = xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string result = text != nullptr ? text : "";
    std::free(text);
    return result;
}

} // namespace tonvarra::keys
