#include "keys/uinput_keyboard.h"

#include "keys/evdev_key_map.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tonvarra::keys {
namespace {

constexpr std::uint32_t kEvdevOffset = 8; // xkbcommon's key numbers are evdev codes plus 8

// Writing to uinput never waits, so a long sequence would run without a pause:
// the compositor reading the device falls behind, and a real-time thread that
// runs that long without sleeping is stopped by the kernel (rtkit sets such a
// limit, RLIMIT_RTTIME). After every so much typing the port sleeps a little.
constexpr auto kTypingBetweenPauses = std::chrono::milliseconds(10);
constexpr auto kPause = std::chrono::microseconds(100);

// Key codes, not buttons: a device with button codes is taken for a mouse or
// a joystick.
bool IsKeyCode(std::uint32_t code) {
    return (code > 0 && code < BTN_MISC) || (code >= KEY_OK && code < BTN_DPAD_UP) ||
           (code > BTN_DPAD_RIGHT && code < BTN_TRIGGER_HAPPY);
}

} // namespace

struct UinputKeyboard::Impl {
    explicit Impl(XkbLayout layout)
        : map(std::move(layout), false) {}

    EvdevKeyMap map;
    EventSink sink;
    std::mutex mutex;
    libevdev* device = nullptr;
    libevdev_uinput* uinput = nullptr;
    int fd = -1;
    std::bitset<KEY_CNT> down;
    bool numLock = false; // as the kernel last told us through the LED
    // Typing without a pause since burstStart; the last key's flush at lastFlush.
    std::chrono::steady_clock::time_point burstStart;
    std::chrono::steady_clock::time_point lastFlush;

    ~Impl() {
        ReleaseAllLocked();
        if (uinput != nullptr) {
            libevdev_uinput_destroy(uinput);
        }
        if (device != nullptr) {
            libevdev_free(device);
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    void Write(std::uint32_t code, bool press) {
        if (code >= down.size()) {
            return;
        }
        const std::array<input_event, 2> events = {
            input_event{{}, EV_KEY, static_cast<std::uint16_t>(code), press ? 1 : 0},
            input_event{{}, EV_SYN, SYN_REPORT, 0},
        };
        if (sink) {
            sink(events);
        } else {
            for (const input_event& e : events) {
                libevdev_uinput_write_event(uinput, e.type, e.code, e.value);
            }
        }
        down.set(code, press);
    }

    // The kernel hands the keyboards' LED state to the device; the last
    // NUM LOCK LED it set is the lock state.
    void ReadLeds() {
        if (fd < 0) {
            return;
        }
        input_event event{};
        while (read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_LED && event.code == LED_NUML) {
                numLock = event.value != 0;
            }
        }
    }

    // Other keys go up before the modifiers, so each goes up as it went down.
    void ReleaseAllLocked() {
        if (!sink && uinput == nullptr) {
            return;
        }
        for (const bool modifiers : {false, true}) {
            for (std::uint32_t code = 0; code < down.size(); ++code) {
                if (down[code] && map.Layout().IsModifier(code) == modifiers) {
                    Write(code, false);
                }
            }
        }
    }
};

std::unique_ptr<UinputKeyboard> UinputKeyboard::Open(const std::function<XkbLayout()>& layout,
                                                     std::string& whyNot, bool& failedAtStart,
                                                     const char* path) {
    failedAtStart = false;
    const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        whyNot = std::string(path) + " could not be opened for writing (" + std::strerror(errno) + ")";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(layout());
    impl->fd = fd;
    impl->device = libevdev_new();
    libevdev_set_name(impl->device, "Tonvarra virtual keyboard");
    libevdev_set_id_bustype(impl->device, BUS_VIRTUAL);
    libevdev_enable_event_type(impl->device, EV_KEY);
    // Every key of a PC keyboard, and any other key the keymap types with.
    for (std::uint32_t code = 1; code < BTN_MISC; ++code) {
        libevdev_enable_event_code(impl->device, EV_KEY, code, nullptr);
    }
    xkb_keymap* keymap = impl->map.Layout().Keymap();
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap); kc <= xkb_keymap_max_keycode(keymap); ++kc) {
        if (kc >= kEvdevOffset && kc - kEvdevOffset < KEY_CNT && IsKeyCode(kc - kEvdevOffset) &&
            xkb_keymap_num_layouts_for_key(keymap, kc) > 0) {
            libevdev_enable_event_code(impl->device, EV_KEY, kc - kEvdevOffset, nullptr);
        }
    }
    // No EV_REP: a held key repeats by SendKeys being called again, never by the kernel.
    libevdev_enable_event_type(impl->device, EV_LED);
    for (const unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
        libevdev_enable_event_code(impl->device, EV_LED, led, nullptr);
    }
    if (const int err = libevdev_uinput_create_from_device(impl->device, impl->fd, &impl->uinput); err != 0) {
        whyNot = "the virtual keyboard could not be created on " + std::string(path) + " (" +
                 std::strerror(-err) + ")";
        failedAtStart = true;
        impl->uinput = nullptr;
        return nullptr;
    }
    return std::unique_ptr<UinputKeyboard>(new UinputKeyboard(std::move(impl)));
}

std::unique_ptr<UinputKeyboard> UinputKeyboard::WithSink(XkbLayout layout, EventSink sink) {
    auto impl = std::make_unique<Impl>(std::move(layout));
    impl->sink = std::move(sink);
    return std::unique_ptr<UinputKeyboard>(new UinputKeyboard(std::move(impl)));
}

UinputKeyboard::UinputKeyboard(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

UinputKeyboard::~UinputKeyboard() = default;

std::optional<KeyStroke> UinputKeyboard::KeyFor(char c) {
    std::lock_guard lock(impl_->mutex);
    return impl_->map.KeyFor(c);
}

void UinputKeyboard::Press(Key key) {
    std::lock_guard lock(impl_->mutex);
    if (const auto evdev = impl_->map.Resolve(key)) {
        impl_->Write(evdev->code, true);
    }
}

void UinputKeyboard::Release(Key key) {
    std::lock_guard lock(impl_->mutex);
    if (const auto evdev = impl_->map.Resolve(key)) {
        impl_->Write(evdev->code, false);
    }
}

bool UinputKeyboard::NumLockOn() {
    std::lock_guard lock(impl_->mutex);
    impl_->ReadLeds();
    return impl_->numLock;
}

void UinputKeyboard::ToggleNumLock() {
    // A real key press, so that it reaches the system's lock state.
    std::lock_guard lock(impl_->mutex);
    impl_->ReadLeds();
    impl_->Write(KEY_NUMLOCK, true);
    impl_->Write(KEY_NUMLOCK, false);
    impl_->numLock = !impl_->numLock; // until the LED says otherwise
}

// Each event is written with its SYN report at once; what is left is the pause
// in a long run of keys. A key after a quiet spell starts a new run unpaused.
void UinputKeyboard::Flush() {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(impl_->mutex);
        const bool sameRun = now - impl_->lastFlush < kTypingBetweenPauses;
        impl_->lastFlush = now;
        if (!sameRun) {
            impl_->burstStart = now;
            return;
        }
        if (now - impl_->burstStart < kTypingBetweenPauses) {
            return;
        }
        impl_->burstStart = now + kPause;
    }
    std::this_thread::sleep_for(kPause);
}

void UinputKeyboard::ReleaseAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->ReleaseAllLocked();
}

void UinputKeyboard::SetActiveGroup(std::uint32_t group) {
    std::lock_guard lock(impl_->mutex);
    impl_->map.SetActiveGroup(group);
}

std::string UinputKeyboard::DeviceNode() const {
    const char* node = impl_->uinput != nullptr ? libevdev_uinput_get_devnode(impl_->uinput) : nullptr;
    return node != nullptr ? node : "";
}

const XkbLayout& UinputKeyboard::Layout() const {
    return impl_->map.Layout();
}

} // namespace tonvarra::keys
