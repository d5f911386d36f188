#include "keys/wayland_keyboard.h"

#include "base/error.h"
#include "keys/evdev_key_map.h"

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
#include <string_view>
#include <utility>
#include <vector>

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

std::string DisplayShown(const char* displayName) {
    if (displayName != nullptr) {
        return displayName;
    }
    const char* env = std::getenv("WAYLAND_DISPLAY");
    return env != nullptr && *env != '\0' ? env : "wayland-0";
}

// A connection to the compositor with its first seat and, when offered, the
// virtual-keyboard manager.
struct Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seatVersion = 0;
    std::uint32_t seatCapabilities = 0;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    std::optional<std::string> seatKeymap;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection() {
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
    }

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        const std::string_view which(interface);
        if (which == wl_seat_interface.name && self->seat == nullptr) {
            self->seatVersion = std::min<std::uint32_t>(version, 5);
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, self->seatVersion));
        } else if (which == zwp_virtual_keyboard_manager_v1_interface.name && self->manager == nullptr) {
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static void OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
        static_cast<Connection*>(data)->seatCapabilities = capabilities;
    }
    static void OnSeatName(void*, wl_seat*, const char*) {}
    static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                         std::uint32_t size) {
        auto* self = static_cast<Connection*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                const auto* text = static_cast<const char*>(mapped);
                self->seatKeymap = std::string(text, strnlen(text, size));
                munmap(mapped, size);
            }
        }
        close(fd);
    }
    static void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t) {}
    static void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    // Connects and learns the globals and the seat's capabilities.
    bool Connect(const char* displayName, std::string& whyNot) {
        static const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};
        static const wl_seat_listener seatListener = {OnCapabilities, OnSeatName};
        display = wl_display_connect(displayName);
        if (display == nullptr) {
            whyNot = "the Wayland display \"" + DisplayShown(displayName) + "\" could not be opened";
            return false;
        }
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, this);
        if (wl_display_roundtrip(display) < 0 ||
            (seat != nullptr && wl_seat_add_listener(seat, &seatListener, this) == 0 &&
             wl_display_roundtrip(display) < 0)) {
            whyNot = "the Wayland compositor closed the connection";
            return false;
        }
        return true;
    }

    // The keymap comes with a keyboard of the seat; it is read once and the
    // keyboard let go, so that no later keymap or key event piles up unread.
    void ReadSeatKeymap() {
        static const wl_keyboard_listener keyboardListener = {OnKeymap, OnEnter,     OnLeave,
                                                              OnKey,    OnModifiers, OnRepeatInfo};
        if (seat == nullptr || (seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0) {
            return;
        }
        wl_keyboard* keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &keyboardListener, this);
        wl_display_roundtrip(display);
        if (seatVersion >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
            wl_keyboard_release(keyboard);
        } else {
            wl_keyboard_destroy(keyboard);
        }
    }
};

} // namespace

std::optional<std::string> ReadSeatKeymap(const char* displayName) {
    Connection connection;
    std::string whyNot;
    if (!connection.Connect(displayName, whyNot)) {
        return std::nullopt;
    }
    connection.ReadSeatKeymap();
    return connection.seatKeymap;
}

struct WaylandKeyboard::Impl {
    Impl(std::unique_ptr<Connection> c, XkbLayout layout)
        : connection(std::move(c))
        , map(std::move(layout), true) {}

    std::unique_ptr<Connection> connection;
    EvdevKeyMap map;
    Report report;
    std::string source;
    std::mutex mutex;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_state* state = nullptr;
    std::bitset<KEY_CNT> down;
    std::vector<std::pair<Key, std::uint32_t>> pressedAs; // the code each held key went down as
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool lost = false;

    ~Impl() {
        if (keyboard != nullptr) {
            ReleaseAllLocked();
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (state != nullptr) {
            xkb_state_unref(state);
        }
    }

    [[nodiscard]] wl_display* Display() const { return connection->display; }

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
        wl_display* display = Display();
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

    void SelectGroup(std::uint32_t group) {
        if (xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) == group) {
            return;
        }
        xkb_state_update_mask(state, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED), 0, 0, group);
        SendModifiers();
    }

    void Send(std::uint32_t code, bool press) {
        if (lost || code >= down.size()) {
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code,
                                    press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state, code + kEvdevOffset, press ? XKB_KEY_DOWN : XKB_KEY_UP);
        down.set(code, press);
        SendModifiers();
        Pump();
    }

    // Other keys go up before the modifiers, so each goes up as it went down.
    void ReleaseAllLocked() {
        for (const bool modifiers : {false, true}) {
            for (std::uint32_t code = 0; code < down.size(); ++code) {
                if (down[code] && map.Layout().IsModifier(code) == modifiers) {
                    Send(code, false);
                }
            }
        }
        pressedAs.clear();
    }
};

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::Open(const char* displayName, const XkbNames& fallbackNames,
                                                       Report report, std::string& whyNot,
                                                       bool& failedAtStart) {
    failedAtStart = false;
    auto connection = std::make_unique<Connection>();
    if (!connection->Connect(displayName, whyNot)) {
        return nullptr;
    }
    if (connection->manager == nullptr) {
        whyNot = "the Wayland compositor does not offer the virtual-keyboard protocol";
        return nullptr;
    }
    if (connection->seat == nullptr) {
        whyNot = "the Wayland compositor has no seat";
        return nullptr;
    }
    failedAtStart = true; // from here on, the compositor offered what is needed
    connection->ReadSeatKeymap();
    std::optional<XkbLayout> layout;
    std::string source;
    try {
        if (connection->seatKeymap) {
            layout.emplace(XkbLayout::FromKeymapText(*connection->seatKeymap));
            source = "the seat's keymap";
        }
    } catch (const Error&) {
        // A keymap we cannot read is no reason to type nothing: the names do.
    }
    if (!layout) {
        try {
            layout.emplace(XkbLayout::FromNames(fallbackNames));
        } catch (const Error& e) {
            whyNot = e.what();
            return nullptr;
        }
        source = "the layout \"" + fallbackNames.layout + "\"" +
                 (fallbackNames.variant.empty() ? "" : " (" + fallbackNames.variant + ")");
    }

    const std::string text = layout->KeymapText();
    const int fd = MemoryFileOf(text);
    if (fd < 0) {
        whyNot =
            std::string("the keymap could not be handed to the compositor (") + std::strerror(errno) + ")";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(std::move(connection), std::move(*layout));
    impl->report = std::move(report);
    impl->source = std::move(source);
    impl->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(impl->connection->manager,
                                                                             impl->connection->seat);
    // The request carries a duplicate of the descriptor; ours can go at once.
    zwp_virtual_keyboard_v1_keymap(impl->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    close(fd);
    impl->state = xkb_state_new(impl->map.Layout().Keymap());
    if (wl_display_roundtrip(impl->Display()) < 0 || impl->state == nullptr) {
        const int error = wl_display_get_error(impl->Display());
        whyNot = error == EPROTO ? "the Wayland compositor refused a virtual keyboard"
                                 : "the Wayland compositor closed the connection";
        impl->lost = true;
        return nullptr;
    }
    // Nothing held, the first group: the compositor keeps this state per keyboard.
    impl->SendModifiers();
    impl->Pump();
    failedAtStart = false;
    return std::unique_ptr<WaylandKeyboard>(new WaylandKeyboard(std::move(impl)));
}

WaylandKeyboard::WaylandKeyboard(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

WaylandKeyboard::~WaylandKeyboard() = default;

std::optional<KeyStroke> WaylandKeyboard::KeyFor(char c) {
    std::lock_guard lock(impl_->mutex);
    return impl_->map.KeyFor(c);
}

void WaylandKeyboard::Press(Key key) {
    std::lock_guard lock(impl_->mutex);
    const auto evdev = impl_->map.Resolve(key);
    if (!evdev || impl_->lost) {
        return;
    }
    impl_->SelectGroup(evdev->group);
    impl_->Send(evdev->code, true);
    impl_->pressedAs.emplace_back(key, evdev->code);
}

void WaylandKeyboard::Release(Key key) {
    std::lock_guard lock(impl_->mutex);
    auto& pressed = impl_->pressedAs;
    // A key goes up as the code it went down as, whatever group is active now.
    const auto it =
        std::find_if(pressed.begin(), pressed.end(), [key](const auto& p) { return p.first == key; });
    if (it != pressed.end()) {
        const std::uint32_t code = it->second;
        pressed.erase(it);
        impl_->Send(code, false);
    } else if (const auto evdev = impl_->map.Resolve(key)) {
        impl_->Send(evdev->code, false);
    }
}

bool WaylandKeyboard::NumLockOn() {
    std::lock_guard lock(impl_->mutex);
    return xkb_state_mod_name_is_active(impl_->state, XKB_MOD_NAME_NUM, XKB_STATE_MODS_LOCKED) > 0;
}

void WaylandKeyboard::ToggleNumLock() {
    std::lock_guard lock(impl_->mutex);
    if (const auto evdev = impl_->map.Resolve(Key::NumLock)) {
        impl_->Send(evdev->code, true);
        impl_->Send(evdev->code, false);
    }
}

void WaylandKeyboard::Flush() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost && wl_display_roundtrip(impl_->Display()) < 0) {
        impl_->Lose();
    }
}

void WaylandKeyboard::ReleaseAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->ReleaseAllLocked();
}

const XkbLayout& WaylandKeyboard::Layout() const {
    return impl_->map.Layout();
}

const std::string& WaylandKeyboard::KeymapSource() const {
    return impl_->source;
}

} // namespace tonvarra::keys
