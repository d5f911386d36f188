#include "keys/system_keyboard.h"

#include "base/error.h"
#include "keys/uinput_keyboard.h"
#include "keys/us_layout.h"
#include "keys/wayland_keyboard.h"
#include "keys/xtest_keyboard.h"

#include <cstdlib>

namespace tonvarra::keys {
namespace {

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

// The keymap uinput's keys are read with: the seat's under Wayland, the X
// server's under X11, else the one the XKB names give.
XkbLayout UinputLayout(const KeyboardPlaces& places) {
    try {
        if (places.waylandSession) {
            if (const auto text = ReadSeatKeymap(places.waylandDisplay)) {
                return XkbLayout::FromKeymapText(*text);
            }
        }
        if (Set(places.xDisplay != nullptr ? places.xDisplay : std::getenv("DISPLAY"))) {
            return XkbLayout::FromXServer(places.xDisplay);
        }
    } catch (const Error&) {
        // The names below still give the user's layout.
    }
    try {
        return XkbLayout::FromNames(places.names);
    } catch (const Error&) {
        return XkbLayout::FromNames({"", "", "us", "", ""});
    }
}

} // namespace

std::optional<KeyStroke> NoKeyboardPort::KeyFor(char c) {
    return UsLayoutKeyFor(c);
}

KeyboardPlaces SessionKeyboardPlaces() {
    KeyboardPlaces places;
    places.waylandSession = IsWaylandSession([](const char* name) { return std::getenv(name); });
    places.names = SystemXkbNames();
    return places;
}

SystemKeyboard MakeSystemKeyboard(const KeyboardPlaces& places, std::optional<KeyboardOutput> requested,
                                  NoticeSink notices) {
    std::unique_ptr<KeyboardPort> port;
    const auto start = [&](KeyboardOutput output, std::string& whyNot, bool& failedAtStart) {
        switch (output) {
        case KeyboardOutput::Uinput:
            port = UinputKeyboard::Open([&places] { return UinputLayout(places); }, whyNot, failedAtStart,
                                        places.uinputPath);
            break;
        case KeyboardOutput::Wayland:
            port = WaylandKeyboard::Open(places.waylandDisplay, places.names, notices, whyNot, failedAtStart);
            break;
        case KeyboardOutput::XTest:
            port = XTestKeyboard::Open(notices, whyNot, places.xDisplay);
            // In an X11 session XTest is the port to expect; its failure is news.
            failedAtStart = Set(places.xDisplay != nullptr ? places.xDisplay : std::getenv("DISPLAY"));
            break;
        }
        return port != nullptr;
    };
    OutputChoice choice = ChooseOutput(places.waylandSession, requested, start);
    if (!port) {
        port = std::make_unique<NoKeyboardPort>();
    }
    // Said once, here; the ports themselves stay silent about it.
    if (const auto message = ChoiceMessage(choice); message && notices) {
        notices(*message);
    }
    return {std::move(port), std::move(choice)};
}

} // namespace tonvarra::keys
