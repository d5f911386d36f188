// The keyboard port chosen at start over real places: a display that is not
// there, a uinput device that cannot be opened, a compositor without the
// virtual-keyboard protocol, a real X server; and the uinput device itself,
// on request, where /dev/uinput can be opened.

#include "keys/sendkeys.h"
#include "keys/system_keyboard.h"
#include "keys/uinput_keyboard.h"
#include "support/bare_compositor.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tonvarra::keys {
namespace {

KeyboardPlaces Nowhere(bool waylandSession) {
    KeyboardPlaces places;
    places.waylandSession = waylandSession;
    places.waylandDisplay = "/nonexistent/wayland-9";
    places.xDisplay = ":9999";
    places.uinputPath = "/nonexistent/uinput";
    places.names = {"", "", "us", "", ""};
    return places;
}

TEST(SystemKeyboard, WithoutAnyOutputSaysOnceWhyAndSendsNothing) {
    std::vector<std::string> notices;
    SystemKeyboard keyboard = MakeSystemKeyboard(Nowhere(true), std::nullopt,
                                                 [&](std::string m) { notices.push_back(std::move(m)); });
    ASSERT_NE(keyboard.port, nullptr);
    EXPECT_EQ(keyboard.choice.used, std::nullopt);
    EXPECT_EQ(KeyboardOutputLine(keyboard.choice), "Keyboard output: none");
    ASSERT_EQ(notices.size(), 1u);
    for (const char* part :
         {"Keystrokes cannot be sent", "/nonexistent/uinput", "/nonexistent/wayland-9", ":9999"}) {
        EXPECT_NE(notices[0].find(part), std::string::npos) << part << " in " << notices[0];
    }

    EXPECT_TRUE(SendKeys(*keyboard.port, "+(ab){TAB 3}{NUMLOCK}", true).finished);
    // Sequences are still read and checked; the reason is not repeated.
    EXPECT_EQ(SendKeys(*keyboard.port, "{NOSUCHKEY}", true).messages,
              std::vector<std::string>{"Invalid Key Name"});
    keyboard.port->ReleaseAll();
    EXPECT_EQ(notices.size(), 1u);
}

TEST(SystemKeyboard, UnderWaylandWithoutUinputOrTheProtocolXTestReachesX11WindowsAndSaysSo) {
    const test::XvfbServer xvfb;
    test::XKeyRecorder window(xvfb.DisplayName());
    const test::BareCompositor compositor;
    KeyboardPlaces places = Nowhere(true);
    places.waylandDisplay = compositor.Socket().c_str();
    places.xDisplay = xvfb.DisplayName().c_str();

    std::vector<std::string> notices;
    SystemKeyboard keyboard =
        MakeSystemKeyboard(places, std::nullopt, [&](std::string m) { notices.push_back(std::move(m)); });
    EXPECT_EQ(keyboard.choice.used, KeyboardOutput::XTest);
    EXPECT_EQ(KeyboardOutputLine(keyboard.choice), "Keyboard output: XTest (X11 windows only)");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("only X11 windows"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("does not offer the virtual-keyboard protocol"), std::string::npos)
        << notices[0];
    EXPECT_NE(notices[0].find("sudo udevadm trigger --sysname-match=uinput"), std::string::npos)
        << notices[0];

    (void)SendKeys(*keyboard.port, "ab", true);
    window.WaitFor(4);
    std::string typed;
    for (const auto& event : window.Events()) {
        typed += event.press ? event.text : "";
    }
    EXPECT_EQ(typed, "ab");
}

TEST(SystemKeyboard, KeysOnTheCommandLineComesFirstAndFallsBackWithTheReason) {
    const test::XvfbServer xvfb;
    test::XKeyRecorder window(xvfb.DisplayName());
    KeyboardPlaces places = Nowhere(false);
    places.xDisplay = xvfb.DisplayName().c_str();

    std::vector<std::string> notices;
    SystemKeyboard keyboard = MakeSystemKeyboard(places, KeyboardOutput::Uinput,
                                                 [&](std::string m) { notices.push_back(std::move(m)); });
    EXPECT_EQ(keyboard.choice.used, KeyboardOutput::XTest);
    EXPECT_EQ(notices, std::vector<std::string>{
                           "--keys=uinput cannot be used: /nonexistent/uinput could not be opened for "
                           "writing (No such file or directory). Keys go out through XTest instead."});

    notices.clear();
    keyboard =
        MakeSystemKeyboard(places, std::nullopt, [&](std::string m) { notices.push_back(std::move(m)); });
    EXPECT_EQ(keyboard.choice.used, KeyboardOutput::XTest);
    EXPECT_EQ(KeyboardOutputLine(keyboard.choice), "Keyboard output: XTest");
    EXPECT_TRUE(notices.empty()) << notices.front();
}

// Opt-in, and run by the kernel rig: the device's own event node shows every
// press, release and modifier. On a desktop its keys would reach the session
// of whoever runs the tests.
TEST(UinputKeyboard, TheDevicesEventNodeShowsEveryKeyInTheKeymapsOrder) {
    if (std::getenv("TONVARRA_TEST_UINPUT") == nullptr) {
        GTEST_SKIP() << "set TONVARRA_TEST_UINPUT=1 to type into this machine's session through uinput";
    }
    struct Case {
        const char* layout;
        const char* text;
        std::string trace;
    };
    const Case cases[] = {
        {"us", "abc", "+A -A +B -B +C -C"},
        {"us", "+(ab)c", "+LEFTSHIFT +A -A +B -B -LEFTSHIFT +C -C"},
        {"us", "{TAB 3}", "+TAB -TAB +TAB -TAB +TAB -TAB"},
        {"de", "z@\x80\xDC",
         "+Y -Y +RIGHTALT +Q -Q -RIGHTALT +RIGHTALT +E -E -RIGHTALT +LEFTSHIFT +LEFTBRACE "
         "-LEFTBRACE -LEFTSHIFT"},
    };
    for (const auto& c : cases) {
        std::string whyNot;
        bool failedAtStart = false;
        auto port = UinputKeyboard::Open(
            [&c] {
                return XkbLayout::FromNames({"", "", c.layout, "", ""});
            },
            whyNot, failedAtStart);
        if (port == nullptr) {
            GTEST_SKIP() << whyNot;
        }
        const int fd = open(port->DeviceNode().c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << port->DeviceNode();
        libevdev* reader = nullptr;
        ASSERT_EQ(libevdev_new_from_fd(fd, &reader), 0);

        (void)SendKeys(*port, c.text, true);
        std::string trace;
        std::size_t keys = 0;
        const std::size_t expected =
            static_cast<std::size_t>(std::count(c.trace.begin(), c.trace.end(), ' ')) + 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (keys < expected && std::chrono::steady_clock::now() < deadline) {
            input_event ev{};
            if (libevdev_next_event(reader, LIBEVDEV_READ_FLAG_NORMAL, &ev) != LIBEVDEV_READ_STATUS_SUCCESS) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ev.type == EV_KEY) {
                const std::string name = libevdev_event_code_get_name(EV_KEY, ev.code);
                trace += (trace.empty() ? "" : " ") + std::string(ev.value != 0 ? "+" : "-") +
                         name.substr(name.find('_') + 1);
                ++keys;
            }
        }
        EXPECT_EQ(trace, c.trace) << c.layout << ": " << c.text;
        libevdev_free(reader);
        close(fd);
    }
}

} // namespace
} // namespace tonvarra::keys
