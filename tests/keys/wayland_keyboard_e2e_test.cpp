// The virtual-keyboard port on a real compositor: headless sway, with the
// native client wev focused, reporting every key it receives.

#include "keys/sendkeys.h"
#include "keys/system_keyboard.h"
#include "keys/wayland_keyboard.h"
#include "support/bare_compositor.h"
#include "support/sway_session.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::keys {
namespace {

using namespace std::chrono_literals;

// Types a key sequence and waits until the compositor has it.
void Type(WaylandKeyboard& keyboard, std::string_view text) {
    const SendKeysResult result = SendKeys(keyboard, text, true);
    EXPECT_TRUE(result.messages.empty()) << text << ": " << result.messages.front();
    keyboard.Flush();
}

class WaylandKeyboardE2e : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<test::SwaySession>();
        wev_ = std::make_unique<test::WevClient>(*session_);
    }

    std::unique_ptr<WaylandKeyboard> Open(const std::string& layout, WaylandKeyboard::Report report = {}) {
        std::string whyNot;
        bool failedAtStart = false;
        auto keyboard =
            WaylandKeyboard::Open(session_->WaylandDisplay().c_str(), XkbNames{"", "", layout, "", ""},
                                  std::move(report), whyNot, failedAtStart);
        EXPECT_NE(keyboard, nullptr) << whyNot << "\n" << session_->Log();
        if (keyboard != nullptr) {
            EXPECT_TRUE(wev_->WaitForKeyboard()) << wev_->Output();
        }
        return keyboard;
    }

    std::unique_ptr<test::SwaySession> session_;
    std::unique_ptr<test::WevClient> wev_;
};

TEST_F(WaylandKeyboardE2e, TheNativeWindowGetsExactlyTheKeys) {
    auto keyboard = Open("us");
    ASSERT_NE(keyboard, nullptr);
    // The seat has no keyboard of its own here, so the names give the keymap.
    EXPECT_EQ(keyboard->KeymapSource(), "the layout \"us\"");

    struct Case {
        const char* sequence;
        std::size_t keys;
        std::string typed;
        std::string trace;
    };
    const Case cases[] = {
        {"abc", 6, "abc", "+a -a +b -b +c -c"},
        {"+(ab)c", 8, "ABc", "+Shift_L +A -A +B -B -Shift_L +c -c"},
        {"{TAB}", 2, "\t", "+Tab -Tab"},
    };
    for (const auto& c : cases) {
        wev_->Clear();
        Type(*keyboard, c.sequence);
        wev_->WaitFor(c.keys);
        EXPECT_EQ(wev_->Typed(), c.typed) << c.sequence << "\n" << wev_->Output();
        EXPECT_EQ(wev_->Trace(), c.trace) << c.sequence;
        EXPECT_EQ(wev_->Depressed(), "") << c.sequence;
        // The next sequence comes later, through the same keyboard, and loses no key.
        std::this_thread::sleep_for(200ms);
    }
}

TEST_F(WaylandKeyboardE2e, TypesTheCharactersOfAGermanKeymap) {
    auto keyboard = Open("de");
    ASSERT_NE(keyboard, nullptr);
    Type(*keyboard, "zy\xE4\xF6\xFC\xDF\xC4@\x80{{}"); // zyäöüßÄ@€{ in Windows-1252
    wev_->WaitFor(28);
    EXPECT_EQ(wev_->Typed(), "zy\u00E4\u00F6\u00FC\u00DF\u00C4@\u20AC{") << wev_->Output();
    wev_->Clear();
    Type(*keyboard, "@");
    wev_->WaitFor(4);
    EXPECT_EQ(wev_->Trace(), "+ISO_Level3_Shift +at -at -ISO_Level3_Shift");
}

TEST_F(WaylandKeyboardE2e, TypesACharacterOfAnotherGroupThroughThatGroup) {
    auto keyboard = Open("us,ru");
    ASSERT_NE(keyboard, nullptr);
    // The Cyrillic letters are not in Windows-1252; the group switch shows
    // with "a" after a key of the second group, typed in the first again.
    Type(*keyboard, "a");
    keyboard->Press(Key{0x6C6}); // Cyrillic_ef, on the A key of the second group
    keyboard->Release(Key{0x6C6});
    Type(*keyboard, "a");
    wev_->WaitFor(6);
    EXPECT_EQ(wev_->Typed(), "a\u0444a") << wev_->Output();
}

TEST_F(WaylandKeyboardE2e, ReleaseAllLeavesNoModifierDown) {
    auto keyboard = Open("us");
    ASSERT_NE(keyboard, nullptr);
    keyboard->Press(Key::Shift);
    keyboard->Press(Key::Control);
    keyboard->Press(Key{'a'});
    keyboard->Flush();
    wev_->WaitFor(3);
    EXPECT_EQ(wev_->Depressed(), "Shift Control") << wev_->Output();
    keyboard->ReleaseAll();
    keyboard->Flush();
    wev_->WaitFor(6);
    EXPECT_EQ(wev_->Trace(), "+Shift_L +Control_L +A -A -Control_L -Shift_L") << wev_->Output();
    EXPECT_EQ(wev_->Depressed(), "") << wev_->Output();
}

TEST_F(WaylandKeyboardE2e, TakesTheKeymapOfTheSeat) {
    // The user's keyboard: another virtual one with a German keymap, which
    // becomes the seat's keyboard once it types.
    auto users = Open("de");
    ASSERT_NE(users, nullptr);
    Type(*users, "z");
    wev_->WaitFor(2);

    auto keyboard = Open("us");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->KeymapSource(), "the seat's keymap");
    EXPECT_EQ(keyboard->Layout().GroupName(0), "German");
    wev_->Clear();
    Type(*keyboard, "yz@");
    wev_->WaitFor(8);
    EXPECT_EQ(wev_->Typed(), "yz@") << wev_->Output();
}

TEST_F(WaylandKeyboardE2e, ACompositorThatGoesAwayIsReportedOnce) {
    std::vector<std::string> reports;
    auto keyboard = Open("us", [&reports](std::string r) { reports.push_back(std::move(r)); });
    ASSERT_NE(keyboard, nullptr);
    keyboard->Press(Key::Shift);
    wev_.reset();
    session_.reset();
    for (int i = 0; i < 3; ++i) {
        (void)SendKeys(*keyboard, "abc", true);
    }
    keyboard->ReleaseAll();
    EXPECT_EQ(reports,
              std::vector<std::string>{
                  "The connection to the Wayland compositor was lost. Keystrokes are no longer sent."});
}

TEST_F(WaylandKeyboardE2e, AWaylandSessionWithoutUinputTypesThroughTheVirtualKeyboard) {
    KeyboardPlaces places;
    places.waylandSession = true;
    places.waylandDisplay = session_->WaylandDisplay().c_str();
    places.xDisplay = ":9999";
    places.uinputPath = "/nonexistent/uinput";
    places.names = {"", "", "us", "", ""};
    std::vector<std::string> notices;
    SystemKeyboard keyboard =
        MakeSystemKeyboard(places, std::nullopt, [&](std::string m) { notices.push_back(std::move(m)); });
    EXPECT_EQ(keyboard.choice.used, KeyboardOutput::Wayland);
    EXPECT_EQ(KeyboardOutputLine(keyboard.choice), "Keyboard output: Wayland virtual keyboard");
    EXPECT_TRUE(notices.empty()) << notices.front();
    ASSERT_TRUE(wev_->WaitForKeyboard()) << wev_->Output();
    (void)SendKeys(*keyboard.port, "abc", true);
    keyboard.port->Flush();
    wev_->WaitFor(6);
    EXPECT_EQ(wev_->Typed(), "abc") << wev_->Output();
}

TEST(WaylandKeyboard, SaysWhyItCannotOpen) {
    std::string whyNot;
    bool failedAtStart = true;
    EXPECT_EQ(WaylandKeyboard::Open("/nonexistent/wayland-9", XkbNames{}, {}, whyNot, failedAtStart),
              nullptr);
    EXPECT_EQ(whyNot, "the Wayland display \"/nonexistent/wayland-9\" could not be opened");
    EXPECT_FALSE(failedAtStart);

    const test::BareCompositor bare;
    EXPECT_EQ(WaylandKeyboard::Open(bare.Socket().c_str(), XkbNames{}, {}, whyNot, failedAtStart), nullptr);
    EXPECT_EQ(whyNot, "the Wayland compositor does not offer the virtual-keyboard protocol");
    EXPECT_FALSE(failedAtStart);
}

} // namespace
} // namespace tonvarra::keys
