// A stand-in for the program in the guardian's end-to-end test: it types
// "+{TAB}" through XTest over and over, telling its key guardian before each
// press and after each release as the program does, until it is killed.
//
//   tonvarra_test_key_holder DISPLAY GUARDIAN|- repeat|hold
//
// It prints "holding <guardian pid>" once Shift is down for the first time
// ("-": no guardian, pid 0). "hold" presses Shift once and then only waits.

#include "guardian/key_guardian.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace {

using tonvarra::guardian::KeyGuardian;
using namespace std::chrono_literals;

struct Keyboard {
    Display* display;
    KeyGuardian* guardian;

    void Press(KeyCode key) const {
        if (guardian != nullptr) {
            guardian->Pressed(key);
        }
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
    }
    void Release(KeyCode key) const {
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        if (guardian != nullptr) {
            guardian->Released(key);
        }
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DISPLAY GUARDIAN|- repeat|hold\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<KeyGuardian> guardian;
    if (std::string_view(argv[2]) != "-") {
        std::string why;
        guardian = KeyGuardian::Start(argv[2], {"--x11", argv[1]}, why);
        if (!guardian) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
    }
    const Keyboard keyboard{display, guardian.get()};
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode tab = XKeysymToKeycode(display, XK_Tab);

    keyboard.Press(shift);
    XSync(display, False);
    std::printf("holding %d\n", guardian ? static_cast<int>(guardian->Pid()) : 0);
    std::fflush(stdout);
    if (std::string_view(argv[3]) == "hold") {
        for (;;) {
            pause();
        }
    }
    for (;;) {
        for (int i = 0; i < 3; ++i) {
            keyboard.Press(tab);
            std::this_thread::sleep_for(500us);
            keyboard.Release(tab);
            std::this_thread::sleep_for(500us);
        }
        keyboard.Release(shift);
        std::this_thread::sleep_for(300us);
        keyboard.Press(shift);
    }
}
