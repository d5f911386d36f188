#include "keys/wayland_keyboard.h"

#include "base/error.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace tonvarra::keys {
namespace {

constexpr std::uint32_t kEvdevOffset = 8; // xkbcommon's key numbers are evdev codes plus 8

// A memory file holding text and its closing NUL, as the keymap request wants.
int MemoryFileOf(std::string_view text) {
    const int fd = memfd_create("tonvarra-keymap", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const std::string withNul = std::string(text) + '\0';
    std::size_t done = 0;
    while (done < withNul.size()) {
        const ssize_t n = write(fd, withNul.data() + done, withNul.size() - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

} // namespace

struct WaylandKeyboard::Impl {
    Report report;
    mutable std::mutex mutex;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seatVersion = 0;
    std::uint32_t seatCapabilities = 0;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::optional<std::string> seatKeymap;
    std::optional<XkbLayout> layout;
    std::string source;
    xkb_state* state = nullptr;
    std::bitset<KEY_CNT> down;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool lost = false;

    ~Impl() {
        if (keyboard != nullptr) {
            if (!lost) {
                ReleaseAllLocked();
            }
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (manager != nullptr) {
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        }
        if (seat != nullptr) {
            if (seatVersion >= WL_SEAT_RELEASE_SINCE_VERSION) {
                wl_seat_release(seat);
            } else {
                wl_seat_destroy(seat);
            }
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (display != nullptr) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
        if (state != nullptr) {
            xkb_state_unref(state);
        }
    }

    [[nodiscard]] std::uint32_t Now() const {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }

    void Lose() {
        if (!lost) {
            lost = true;
            if (report) {
                report("The connection to the Wayland compositor was lost. Keystrokes are no longer sent.");
            }
        }
    }

    // Sends what is queued and handles what the compositor sent, without
    // waiting: a client that never reads is cut off once its socket fills.
    void Pump() {
        if (lost) {
            return;
        }
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                Lose();
                return;
            }
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            Lose();
            return;
        }
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&readable, 1, 0) > 0) {
            if (wl_display_read_events(display) < 0) {
                Lose();
                return;
            }
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) {
            Lose();
        }
    }

    // The compositor does not read modifiers from the keys of a virtual
    // keyboard: they are sent with every change.
    void SendModifiers() {
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    void KeyLocked(std::uint32_t key, bool press) {
        if (lost || key >= down.size()) {
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard, Now(), key,
                                    press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state, key + kEvdevOffset, press ? XKB_KEY_DOWN : XKB_KEY_UP);
        down.set(key, press);
        SendModifiers();
        Pump();
    }

    // Other keys go up before the modifiers, so each goes up as it went down.
    void ReleaseAllLocked() {
        for (const bool modifiers : {false, true}) {
            for (std::uint32_t key = 0; key < down.size(); ++key) {
                if (down[key] && layout->IsModifier(key) == modifiers) {
                    KeyLocked(key, false);
                }
            }
        }
    }
};

namespace {

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* impl = static_cast<WaylandKeyboard::Impl*>(data);
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && impl->seat == nullptr) {
        impl->seatVersion = std::min<std::uint32_t>(version, 5);
        impl->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, impl->seatVersion));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name && impl->manager == nullptr) {
        impl->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandKeyboard::Impl*>(data)->seatCapabilities = capabilities;
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    auto* impl = static_cast<WaylandKeyboard::Impl*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            const auto* text = static_cast<const char*>(mapped);
            impl->seatKeymap = std::string(text, strnlen(text, size));
            munmap(mapped, size);
        }
    }
    close(fd);
}

void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeatInfo};

std::string DisplayShown(const char* displayName) {
    if (displayName != nullptr) {
        return displayName;
    }
    const char* env = std::getenv("WAYLAND_DISPLAY");
    return env != nullptr && *env != '\0' ? env : "wayland-0";
}

} // namespace

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::Open(const char* displayName, const XkbNames& fallbackNames,
                                                       Report report, std::string& whyNot) {
    auto impl = std::make_unique<Impl>();
    impl->report = std::move(report);
    impl->display = wl_display_connect(displayName);
    if (impl->display == nullptr) {
        whyNot = "the Wayland display \"" + DisplayShown(displayName) + "\" could not be opened";
        return nullptr;
    }
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &kRegistryListener, impl.get());
    // The globals, then the seat's capabilities.
    if (wl_display_roundtrip(impl->display) < 0 ||
        (impl->seat != nullptr && wl_seat_add_listener(impl->seat, &kSeatListener, impl.get()) == 0 &&
         wl_display_roundtrip(impl->display) < 0)) {
        whyNot = "the Wayland compositor closed the connection";
        return nullptr;
    }
    if (impl->manager == nullptr) {
        whyNot = "the Wayland compositor does not offer the virtual-keyboard protocol";
        return nullptr;
    }
    if (impl->seat == nullptr) {
        whyNot = "the Wayland compositor has no seat";
        return nullptr;
    }
    // The user's keymap comes with a keyboard of the seat; it is read once.
    if ((impl->seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        wl_keyboard* seatKeyboard = wl_seat_get_keyboard(impl->seat);
        wl_keyboard_add_listener(seatKeyboard, &kKeyboardListener, impl.get());
        wl_display_roundtrip(impl->display);
        if (impl->seatVersion >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(seatKeyboard);
        } else {
            wl_keyboard_destroy(seatKeyboard);
        }
    }
    try {
        if (impl->seatKeymap) {
            impl->layout.emplace(XkbLayout::FromKeymapText(*impl->seatKeymap));
            impl->source = "the seat's keymap";
        }
    } catch (const Error&) {
        // A keymap we cannot read is no reason to type nothing: the names do.
    }
    if (!impl->layout) {
        try {
            impl->layout.emplace(XkbLayout::FromNames(fallbackNames));
        } catch (const Error& e) {
            whyNot = e.what();
            return nullptr;
        }
        impl->source = "the layout \"" + fallbackNames.layout + "\"" +
                       (fallbackNames.variant.empty() ? "" : " (" + fallbackNames.variant + ")");
    }

    const std::string text = impl->layout->KeymapText();
    const int fd = MemoryFileOf(text);
    if (fd < 0) {
        whyNot =
            std::string("the keymap could not be handed to the compositor (") + std::strerror(errno) + ")";
        return nullptr;
    }
    impl->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(impl->manager, impl->seat);
    // The request carries a duplicate of the descriptor; ours can go at once.
    zwp_virtual_keyboard_v1_keymap(impl->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    close(fd);
    impl->state = xkb_state_new(impl->layout->Keymap());
    if (wl_display_roundtrip(impl->display) < 0 || impl->state == nullptr) {
        const int error = wl_display_get_error(impl->display);
        whyNot = error == EPROTO ? "the Wayland compositor refused a virtual keyboard"
                                 : "the Wayland compositor closed the connection";
        return nullptr;
    }
    // Nothing held, the first group: the compositor keeps this state per keyboard.
    impl->SendModifiers();
    impl->Pump();
    return std::unique_ptr<WaylandKeyboard>(new WaylandKeyboard(std::move(impl)));
}

WaylandKeyboard::WaylandKeyboard(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

WaylandKeyboard::~WaylandKeyboard() = default;

const XkbLayout& WaylandKeyboard::Layout() const {
    return *impl_->layout;
}

const std::string& WaylandKeyboard::KeymapSource() const {
    return impl_->source;
}

void WaylandKeyboard::Key(std::uint32_t key, bool press) {
    std::lock_guard lock(impl_->mutex);
    impl_->KeyLocked(key, press);
}

void WaylandKeyboard::SelectGroup(std::uint32_t group) {
    std::lock_guard lock(impl_->mutex);
    xkb_state* state = impl_->state;
    if (impl_->lost || xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) == group) {
        return;
    }
    xkb_state_update_mask(state, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED), 0, 0, group);
    impl_->SendModifiers();
    impl_->Pump();
}

bool WaylandKeyboard::NumLockOn() const {
    std::lock_guard lock(impl_->mutex);
    return xkb_state_mod_name_is_active(impl_->state, XKB_MOD_NAME_NUM, XKB_STATE_MODS_LOCKED) > 0;
}

void WaylandKeyboard::Flush() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost && wl_display_roundtrip(impl_->display) < 0) {
        impl_->Lose();
    }
}

void WaylandKeyboard::ReleaseAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->ReleaseAllLocked();
}

} // namespace tonvarra::keys
