#include "guardian/x_key_releaser.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace tonvarra::guardian {
namespace {

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool IsKeycode(std::uint16_t key) {
    return key >= 8 && key <= 255;
}

bool IsDown(const char (&keymap)[32], std::uint16_t keycode) {
    return (static_cast<unsigned char>(keymap[keycode / 8]) >> (keycode % 8)) & 1U;
}

} // namespace

struct XKeyReleaser::Impl {
    Display* display = nullptr;
};

XKeyReleaser::XKeyReleaser(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

XKeyReleaser::~XKeyReleaser() {
    XCloseDisplay(impl_->display);
}

std::unique_ptr<XKeyReleaser> XKeyReleaser::Open(const char* displayName, std::string& whyNot) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) {
        whyNot = std::string("The key guardian cannot open the X display ") +
                 (displayName != nullptr ? displayName : "of $DISPLAY") + ".";
        return nullptr;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        whyNot = "The key guardian finds no XTest extension on the X display.";
        return nullptr;
    }
    // A key the server no longer knows must not end the guardian before the others are up.
    XSetErrorHandler(IgnoreXError);
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    return std::unique_ptr<XKeyReleaser>(new XKeyReleaser(std::move(impl)));
}

void XKeyReleaser::Release(std::span<const std::uint16_t> held, std::span<const std::uint16_t> touched) {
    Display* display = impl_->display;
    for (const std::uint16_t keycode : held) {
        if (IsKeycode(keycode)) {
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        }
    }
    XSync(display, False);
    // The server serves a dead client's last requests, or drops them, in its own
    // time: a release among them may be lost, a press may come after ours. So
    // watch the key map for a while and let any key the program pressed go up
    // again. The server drops a release for a key that XTest's own device does
    // not hold, so a key the user holds on a real keyboard is left alone.
    using namespace std::chrono_literals;
    int quietRounds = 0;
    for (int round = 0; round < 50 && quietRounds < 5; ++round) {
        char keymap[32] = {};
        XQueryKeymap(display, keymap);
        bool released = false;
        for (const std::uint16_t keycode : touched) {
            if (IsKeycode(keycode) && IsDown(keymap, keycode)) {
                XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                released = true;
            }
        }
        XSync(display, False);
        quietRounds = released ? 0 : quietRounds + 1;
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace tonvarra::guardian
