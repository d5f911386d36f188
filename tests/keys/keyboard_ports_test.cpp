// The keyboard port chosen at start over real places: a display that is not
// there, a uinput device that cannot be opened, a compositor without the
// virtual-keyboard protocol, a real X server. The uinput device itself runs in
// the kernel rig (tests/kernel).

#include "keys/sendkeys.h"
#include "keys/system_keyboard.h"
#include "support/bare_compositor.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
} // namespace tonvarra::keys
