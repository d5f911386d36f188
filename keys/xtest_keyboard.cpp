#include "keys/xtest_keyboard.h"

#include "keys/cp1252_keysyms.h"
#include "keys/us_layout.h"
#include "keys/xkb_keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace tonvarra::keys {
namespace {

// A protocol error must not end the program (Xlib's default handler exits);
// a failed request just has no effect.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

struct XTestKeyboard::Impl {
    struct Pressed {
        Key key;
        ::KeyCode keycode;
    };

    std::function<void(std::string)> connectionLost;
    std::mutex mutex;
    Display* display = nullptr;
    std::optional<XkbKeymap> keymap;
    bool lost = false;
    std::bitset<256> down;        // keycodes this port holds down
    std::vector<Pressed> pressed; // the keycode each key went down as

    ~Impl() {
        if (display != nullptr && !lost) {
            ReleaseAllLocked();
            keymap.reset();
            XCloseDisplay(display);
        }
    }

    void Fake(::KeyCode kc, bool press) {
        XTestFakeKeyEvent(display, kc, press ? True : False, CurrentTime);
        down.set(kc, press);
    }

    [[nodiscard]] std::optional<KeyStroke> KeyFor(unsigned char c) {
        keymap->Update();
        for (const auto ks : Cp1252Keysyms(c)) {
            const auto place = keymap->Find(ks);
            if (!place) {
                continue;
            }
            // The key is named by what it types alone, which is how Press finds it again.
            const KeySym base = keymap->BaseKeysym(place->keycode);
            if (base == NoSymbol) {
                continue;
            }
            return KeyStroke{Key{static_cast<std::uint32_t>(base)}, keymap->ModifiersOf(place->mods)};
        }
        return std::nullopt;
    }

    // The keycode whose first level is the key's keysym: Break sits on the Pause
    // key behind Control, which would type Pause if pressed alone. A key the
    // keymap lacks is bound to a spare keycode for the moment.
    [[nodiscard]] ::KeyCode KeycodeFor(Key key) {
        const auto ks = static_cast<KeySym>(key);
        if (const auto place = keymap->Find(ks); place && place->mods == 0) {
            return place->keycode;
        }
        return keymap->BindSpareKeycode(ks, down);
    }

    void Press(Key key) {
        keymap->Update();
        keymap->RestoreBindingsIfIdle(down.any());
        const ::KeyCode kc = KeycodeFor(key);
        if (kc == 0) {
            return; // a key this keyboard cannot type; the sequence goes on
        }
        Fake(kc, true);
        std::erase_if(pressed, [key](const Pressed& p) { return p.key == key; });
        pressed.push_back({key, kc});
        XFlush(display);
    }

    void Release(Key key) {
        keymap->Update();
        keymap->RestoreBindingsIfIdle(down.any());
        // The keycode it went down as, even when the keymap changed since.
        const auto it = std::ranges::find(pressed, key, &Pressed::key);
        if (it != pressed.end()) {
            Fake(it->keycode, false);
            pressed.erase(it);
        } else if (const auto place = keymap->Find(static_cast<KeySym>(key)); place && place->mods == 0) {
            Fake(place->keycode, false);
        }
        XFlush(display);
    }

    [[nodiscard]] bool NumLockOn() {
        keymap->Update();
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return (state.locked_mods & keymap->NumLockMask()) != 0;
    }

    void ToggleNumLock() {
        keymap->Update();
        const auto place = keymap->Find(XK_Num_Lock);
        if (!place) {
            return;
        }
        Fake(place->keycode, true);
        Fake(place->keycode, false);
        XSync(display, False);
    }

    void ReleaseAllLocked() {
        for (std::size_t kc = 0; kc < down.size(); ++kc) {
            if (down[kc]) {
                Fake(static_cast<::KeyCode>(kc), false);
            }
        }
        pressed.clear();
        XSync(display, False);
        keymap->RestoreBindings();
    }
};

namespace {

void ConnectionLost(Display*, void* data) {
    auto* impl = static_cast<XTestKeyboard::Impl*>(data);
    if (!impl->lost) {
        impl->lost = true;
        if (impl->connectionLost) {
            impl->connectionLost("The connection to the X display was lost. Keystrokes are no longer sent.");
        }
    }
}

} // namespace

std::unique_ptr<XTestKeyboard> XTestKeyboard::Open(std::function<void(std::string)> connectionLost,
                                                   std::string& whyNot, const char* displayName) {
    const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        whyNot = "no X display is set (DISPLAY is empty)";
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        whyNot = "the X display \"" + std::string(name) + "\" could not be opened";
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        whyNot = "the X display \"" + std::string(name) + "\" lacks the XTest extension";
        return nullptr;
    }
    int opcode = 0;
    int xkbEventBase = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &xkbEventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        whyNot = "the X display \"" + std::string(name) + "\" lacks the XKEYBOARD extension";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);

    auto impl = std::make_unique<Impl>();
    impl->connectionLost = std::move(connectionLost);
    impl->display = display;
    XSetIOErrorExitHandler(display, ConnectionLost, impl.get());
    // Our events go through even while another client grabs the server.
    XTestGrabControl(display, True);
    impl->keymap.emplace(display, xkbEventBase);
    return std::unique_ptr<XTestKeyboard>(new XTestKeyboard(std::move(impl)));
}

XTestKeyboard::XTestKeyboard(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

XTestKeyboard::~XTestKeyboard() = default;

std::optional<KeyStroke> XTestKeyboard::KeyFor(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        return UsLayoutKeyFor(c); // Tab, Enter, Backspace: the same keys everywhere
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->lost) {
        return UsLayoutKeyFor(c);
    }
    return impl_->KeyFor(byte);
}

void XTestKeyboard::Press(Key key) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost) {
        impl_->Press(key);
    }
}

void XTestKeyboard::Release(Key key) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost) {
        impl_->Release(key);
    }
}

bool XTestKeyboard::NumLockOn() {
    std::lock_guard lock(impl_->mutex);
    return !impl_->lost && impl_->NumLockOn();
}

void XTestKeyboard::ToggleNumLock() {
    // A real Num_Lock press, so that it reaches the keyboard's lock state and light.
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost) {
        impl_->ToggleNumLock();
    }
}

void XTestKeyboard::Flush() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost) {
        XSync(impl_->display, False);
    }
}

void XTestKeyboard::ReleaseAll() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->lost) {
        impl_->ReleaseAllLocked();
    }
}

} // namespace tonvarra::keys
