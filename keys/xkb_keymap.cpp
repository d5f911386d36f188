#include "keys/xkb_keymap.h"

#include <X11/keysym.h>

#include <bit>

namespace tonvarra::keys {
namespace {

// A binding stays this long after its last use: every keymap change makes each
// X client read the keymap again, which a 10 ms key repeat must not cause.
constexpr auto kBindingIdleTime = std::chrono::seconds(2);

} // namespace

XkbKeymap::XkbKeymap(Display* display, int xkbEventBase)
    : display_(display)
    , xkbEventBase_(xkbEventBase) {
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    group_ = state.group;
    Update();
}

XkbKeymap::~XkbKeymap() {
    if (xkb_ != nullptr) {
        XkbFreeKeyboard(xkb_, 0, True);
    }
}

void XkbKeymap::Update() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != xkbEventBase_) {
            continue;
        }
        const auto& xkbEvent = reinterpret_cast<const XkbEvent&>(event);
        if (xkbEvent.any.xkb_type == XkbStateNotify) {
            group_ = xkbEvent.state.group;
        } else {
            stale_ = true;
        }
    }
    if (stale_ || xkb_ == nullptr) {
        Load();
    }
}

void XkbKeymap::Load() {
    if (xkb_ != nullptr) {
        XkbFreeKeyboard(xkb_, 0, True);
    }
    xkb_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
    stale_ = false;
    if (xkb_ == nullptr) {
        return;
    }
    altMask_ = ModsOfKeysym(XK_Alt_L);
    if (altMask_ == 0) {
        altMask_ = Mod1Mask;
    }
    level3Mask_ = ModsOfKeysym(XK_ISO_Level3_Shift);
    numLockMask_ = ModsOfKeysym(XK_Num_Lock);
}

unsigned XkbKeymap::ModsOfKeysym(KeySym ks) const {
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        if (XkbKeyNumGroups(xkb_, kc) > 0 && XkbKeySymEntry(xkb_, kc, 0, 0) == ks &&
            xkb_->map->modmap[kc] != 0) {
            return xkb_->map->modmap[kc];
        }
    }
    return 0;
}

int XkbKeymap::GroupOf(int keycode) const {
    const int groups = XkbKeyNumGroups(xkb_, keycode);
    return groups > 0 ? group_ % groups : -1;
}

// The modifiers that select this level, read from the key type's map; only
// Shift, Control, Alt and the third-level shift are ones the port can press.
std::optional<unsigned> XkbKeymap::ModsForLevel(int keycode, int group, int level) const {
    if (level == 0) {
        return 0u;
    }
    const XkbKeyTypePtr type = XkbKeyKeyType(xkb_, keycode, group);
    const unsigned pressable = ShiftMask | ControlMask | altMask_ | level3Mask_;
    std::optional<unsigned> best;
    for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        const unsigned mask = entry.mods.mask;
        if (!entry.active || entry.level != level || (mask & ~pressable) != 0) {
            continue;
        }
        if (!best || std::popcount(mask) < std::popcount(*best)) {
            best = mask;
        }
    }
    return best;
}

std::optional<XkbKeymap::Place> XkbKeymap::Find(KeySym ks) const {
    if (xkb_ == nullptr || ks == NoSymbol) {
        return std::nullopt;
    }
    std::optional<Place> best;
    bool bestIsModifier = false;
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        const int g = GroupOf(kc);
        if (g < 0) {
            continue;
        }
        const int width = XkbKeyGroupWidth(xkb_, kc, g);
        for (int level = 0; level < width; ++level) {
            if (XkbKeySymEntry(xkb_, kc, level, g) != ks) {
                continue;
            }
            const auto mods = ModsForLevel(kc, g, level);
            if (!mods) {
                continue;
            }
            const bool isModifier = xkb_->map->modmap[kc] != 0;
            const int fewer = best ? std::popcount(best->mods) - std::popcount(*mods) : 1;
            if (fewer > 0 || (fewer == 0 && isModifier && !bestIsModifier)) {
                best = Place{static_cast<::KeyCode>(kc), *mods};
                bestIsModifier = isModifier;
            }
        }
    }
    return best;
}

KeySym XkbKeymap::BaseKeysym(::KeyCode keycode) const {
    if (xkb_ == nullptr) {
        return NoSymbol;
    }
    const int g = GroupOf(keycode);
    return g < 0 ? NoSymbol : XkbKeySymEntry(xkb_, keycode, 0, g);
}

Modifiers XkbKeymap::ModifiersOf(unsigned mods) const {
    return {.shift = (mods & ShiftMask) != 0,
            .control = (mods & ControlMask) != 0,
            .alt = (mods & altMask_) != 0,
            .altGr = (mods & level3Mask_) != 0};
}

::KeyCode XkbKeymap::BindSpareKeycode(KeySym ks, const std::bitset<256>& down) {
    if (xkb_ == nullptr) {
        return 0;
    }
    lastBindingUse_ = std::chrono::steady_clock::now();
    for (const auto& binding : bindings_) {
        if (binding.keysym == ks) {
            return binding.keycode;
        }
    }
    for (int kc = xkb_->max_key_code; kc >= xkb_->min_key_code; --kc) {
        bool taken = down[static_cast<std::size_t>(kc)] || XkbKeyNumSyms(xkb_, kc) != 0;
        for (const auto& binding : bindings_) {
            taken = taken || binding.keycode == kc;
        }
        if (taken) {
            continue;
        }
        KeySym sym = ks;
        XChangeKeyboardMapping(display_, kc, 1, &sym, 1);
        XSync(display_, False);
        bindings_.push_back({ks, static_cast<::KeyCode>(kc)});
        stale_ = true;
        Update();
        return static_cast<::KeyCode>(kc);
    }
    return 0;
}

// A client still reading a key's release needs its symbol, so a binding also
// stays while any key is down.
void XkbKeymap::RestoreBindingsIfIdle(bool anyKeyDown) {
    if (bindings_.empty() || anyKeyDown ||
        std::chrono::steady_clock::now() - lastBindingUse_ < kBindingIdleTime) {
        return;
    }
    RestoreBindings();
}

void XkbKeymap::RestoreBindings() {
    if (bindings_.empty()) {
        return;
    }
    XSync(display_, False); // the releases first, then the keymap change
    for (const auto& binding : bindings_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, binding.keycode, 1, &none, 1);
    }
    bindings_.clear();
    XSync(display_, False);
    stale_ = true;
}

} // namespace tonvarra::keys
