#include "keys/uinput_keyboard.h"

#include "keys/us_layout.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace tonvarra::keys {
namespace {

constexpr Key Char(char c) {
    return Key{static_cast<unsigned char>(c)};
}

// Every key a sequence can name or hold, and every key of the US layout.
constexpr std::array<std::pair<Key, unsigned short>, 93> kEvdevCodes{{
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
    {Char(' '), KEY_SPACE},
    {Char('`'), KEY_GRAVE},
    {Char('-'), KEY_MINUS},
    {Char('='), KEY_EQUAL},
    {Char('['), KEY_LEFTBRACE},
    {Char(']'), KEY_RIGHTBRACE},
    {Char('\\'), KEY_BACKSLASH},
    {Char(';'), KEY_SEMICOLON},
    {Char('\''), KEY_APOSTROPHE},
    {Char(','), KEY_COMMA},
    {Char('.'), KEY_DOT},
    {Char('/'), KEY_SLASH},
    {Char('0'), KEY_0},
    {Char('1'), KEY_1},
    {Char('2'), KEY_2},
    {Char('3'), KEY_3},
    {Char('4'), KEY_4},
    {Char('5'), KEY_5},
    {Char('6'), KEY_6},
    {Char('7'), KEY_7},
    {Char('8'), KEY_8},
    {Char('9'), KEY_9},
    {Char('a'), KEY_A},
    {Char('b'), KEY_B},
    {Char('c'), KEY_C},
    {Char('d'), KEY_D},
    {Char('e'), KEY_E},
    {Char('f'), KEY_F},
    {Char('g'), KEY_G},
    {Char('h'), KEY_H},
    {Char('i'), KEY_I},
    {Char('j'), KEY_J},
    {Char('k'), KEY_K},
    {Char('l'), KEY_L},
    {Char('m'), KEY_M},
    {Char('n'), KEY_N},
    {Char('o'), KEY_O},
    {Char('p'), KEY_P},
    {Char('q'), KEY_Q},
    {Char('r'), KEY_R},
    {Char('s'), KEY_S},
    {Char('t'), KEY_T},
    {Char('u'), KEY_U},
    {Char('v'), KEY_V},
    {Char('w'), KEY_W},
    {Char('x'), KEY_X},
    {Char('y'), KEY_Y},
    {Char('z'), KEY_Z},
}};

} // namespace

unsigned EvdevKeyCode(Key key) {
    for (const auto& [k, code] : kEvdevCodes) {
        if (k == key) {
            return code;
        }
    }
    return 0;
}

struct UinputKeyboard::Impl {
    std::mutex mutex;
    libevdev* device = nullptr;
    libevdev_uinput* uinput = nullptr;
    int fd = -1;
    std::bitset<KEY_CNT> down;
    bool numLock = false; // as the kernel last told us through the LED

    ~Impl() {
        if (uinput != nullptr) {
            ReleaseAllLocked();
            libevdev_uinput_destroy(uinput);
        }
        if (device != nullptr) {
            libevdev_free(device);
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    void Write(unsigned code, bool press) {
        libevdev_uinput_write_event(uinput, EV_KEY, code, press ? 1 : 0);
        libevdev_uinput_write_event(uinput, EV_SYN, SYN_REPORT, 0);
        down.set(code, press);
    }

    // The kernel hands the keyboards' LED state to the device; the last
    // NUM LOCK LED it set is the lock state.
    void ReadLeds() {
        input_event event{};
        while (read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_LED && event.code == LED_NUML) {
                numLock = event.value != 0;
            }
        }
    }

    void ReleaseAllLocked() {
        for (unsigned code = 0; code < down.size(); ++code) {
            if (down[code]) {
                Write(code, false);
            }
        }
    }
};

std::unique_ptr<UinputKeyboard> UinputKeyboard::Open(std::string& whyNot, const char* path) {
    auto impl = std::make_unique<Impl>();
    impl->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (impl->fd < 0) {
        whyNot = std::string(path) + " could not be opened (" + std::strerror(errno) + ")";
        return nullptr;
    }
    impl->device = libevdev_new();
    libevdev_set_name(impl->device, "Tonvarra virtual keyboard");
    libevdev_set_id_bustype(impl->device, BUS_VIRTUAL);
    libevdev_enable_event_type(impl->device, EV_KEY);
    for (const auto& [key, code] : kEvdevCodes) {
        libevdev_enable_event_code(impl->device, EV_KEY, code, nullptr);
    }
    // No EV_REP: a held key repeats by SendKeys being called again, never by the kernel.
    libevdev_enable_event_type(impl->device, EV_LED);
    for (const unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
        libevdev_enable_event_code(impl->device, EV_LED, led, nullptr);
    }
    if (const int err = libevdev_uinput_create_from_device(impl->device, impl->fd, &impl->uinput); err != 0) {
        whyNot = "the virtual keyboard could not be created on " + std::string(path) + " (" +
                 std::strerror(-err) + ")";
        impl->uinput = nullptr;
        return nullptr;
    }
    return std::unique_ptr<UinputKeyboard>(new UinputKeyboard(std::move(impl)));
}

UinputKeyboard::UinputKeyboard(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

UinputKeyboard::~UinputKeyboard() = default;

std::optional<KeyStroke> UinputKeyboard::KeyFor(char c) {
    return UsLayoutKeyFor(c);
}

void UinputKeyboard::Press(Key key) {
    if (const unsigned code = EvdevKeyCode(key); code != 0) {
        std::lock_guard lock(impl_->mutex);
        impl_->Write(code, true);
    }
}

void UinputKeyboard::Release(Key key) {
    if (const unsigned code = EvdevKeyCode(key); code != 0) {
        std::lock_guard lock(impl_->mutex);
        impl_->Write(code, false);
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

void UinputKeyboard::Flush() {} // each event is written with its SYN report at once

void UinputKeyboard::ReleaseAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->ReleaseAllLocked();
}

std::string UinputKeyboard::DeviceNode() const {
    const char* node = libevdev_uinput_get_devnode(impl_->uinput);
    return node != nullptr ? node : "";
}

} // namespace tonvarra::keys
