// The virtual-keyboard port on a real compositor: headless sway, with the
// native client wev focused, reporting every key it receives.

#include "keys/wayland_keyboard.h"
#include "support/sway_session.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <wayland-server-core.h>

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

// Types Windows-1252 text key by key as the layout says; false at the first
// character it has no key for.
bool Type(WaylandKeyboard& keyboard, std::string_view text) {
    for (const char c : text) {
        const auto stroke = keyboard.Layout().KeyForCp1252(c);
        if (!stroke) {
            return false;
        }
        keyboard.SelectGroup(stroke->group);
        if (stroke->shift) {
            keyboard.Key(keyboard.Layout().ShiftKey(), true);
        }
        if (stroke->level3) {
            keyboard.Key(keyboard.Layout().Level3Key(), true);
        }
        keyboard.Key(stroke->key, true);
        keyboard.Key(stroke->key, false);
        if (stroke->level3) {
            keyboard.Key(keyboard.Layout().Level3Key(), false);
        }
        if (stroke->shift) {
            keyboard.Key(keyboard.Layout().ShiftKey(), false);
        }
    }
    keyboard.Flush();
    return true;
}

class WaylandKeyboardE2e : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<test::SwaySession>();
        wev_ = std::make_unique<test::WevClient>(*session_);
    }

    std::unique_ptr<WaylandKeyboard> Open(const std::string& layout) {
        std::string whyNot;
        auto keyboard = WaylandKeyboard::Open(session_->WaylandDisplay().c_str(),
                                              XkbNames{"", "", layout, "", ""}, {}, whyNot);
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

    ASSERT_TRUE(Type(*keyboard, "abc"));
    wev_->WaitFor(6);
    EXPECT_EQ(wev_->Typed(), "abc") << wev_->Output();
    EXPECT_EQ(wev_->Trace(), "+a -a +b -b +c -c");

    // A second sequence, later, through the same keyboard loses no key.
    std::this_thread::sleep_for(300ms);
    wev_->Clear();
    ASSERT_TRUE(Type(*keyboard, "AB\tc"));
    wev_->WaitFor(14);
    EXPECT_EQ(wev_->Typed(), "AB\tc") << wev_->Output();
    EXPECT_EQ(wev_->Trace(), "+Shift_L +A -A -Shift_L +Shift_L +B -B -Shift_L +Tab -Tab +c -c");
    EXPECT_EQ(wev_->Depressed(), "");
}

TEST_F(WaylandKeyboardE2e, TypesTheCharactersOfAGermanKeymap) {
    auto keyboard = Open("de");
    ASSERT_NE(keyboard, nullptr);
    const std::string text = "zy\xE4\xF6\xFC\xDF\xC4@\x80{";              // zyäöüßÄ@€{ in Windows-1252
    const std::string typed = "zy\u00E4\u00F6\u00FC\u00DF\u00C4@\u20AC{"; // as wev prints it
    ASSERT_TRUE(Type(*keyboard, text));
    wev_->WaitFor(28);
    EXPECT_EQ(wev_->Typed(), typed) << wev_->Output();
    wev_->Clear();
    ASSERT_TRUE(Type(*keyboard, "@"));
    wev_->WaitFor(4);
    EXPECT_EQ(wev_->Trace(), "+ISO_Level3_Shift +at -at -ISO_Level3_Shift");
}

TEST_F(WaylandKeyboardE2e, ReleaseAllLeavesNoModifierDown) {
    auto keyboard = Open("us");
    ASSERT_NE(keyboard, nullptr);
    keyboard->Key(KEY_LEFTSHIFT, true);
    keyboard->Key(KEY_LEFTCTRL, true);
    keyboard->Key(KEY_A, true);
    keyboard->Flush();
    wev_->WaitFor(3);
    EXPECT_NE(wev_->Depressed(), "") << wev_->Output();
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
    ASSERT_TRUE(Type(*users, "z"));
    wev_->WaitFor(2);

    std::string whyNot;
    auto keyboard =
        WaylandKeyboard::Open(session_->WaylandDisplay().c_str(), XkbNames{"", "", "us", "", ""}, {}, whyNot);
    ASSERT_NE(keyboard, nullptr) << whyNot;
    EXPECT_EQ(keyboard->KeymapSource(), "the seat's keymap");
    EXPECT_EQ(keyboard->Layout().GroupName(0), "German");
    wev_->Clear();
    ASSERT_TRUE(Type(*keyboard, "yz@"));
    wev_->WaitFor(8);
    EXPECT_EQ(wev_->Typed(), "yz@") << wev_->Output();
}

TEST_F(WaylandKeyboardE2e, ACompositorThatGoesAwayIsReportedOnce) {
    std::vector<std::string> reports;
    std::string whyNot;
    auto keyboard = WaylandKeyboard::Open(
        session_->WaylandDisplay().c_str(), XkbNames{"", "", "us", "", ""},
        [&reports](std::string r) { reports.push_back(std::move(r)); }, whyNot);
    ASSERT_NE(keyboard, nullptr) << whyNot;
    keyboard->Key(KEY_LEFTSHIFT, true);
    wev_.reset();
    session_.reset();
    for (int i = 0; i < 3; ++i) {
        keyboard->Key(KEY_A, true);
        keyboard->Key(KEY_A, false);
        keyboard->Flush();
    }
    keyboard->ReleaseAll();
    EXPECT_EQ(reports,
              std::vector<std::string>{
                  "The connection to the Wayland compositor was lost. Keystrokes are no longer sent."});
}

// A compositor of the test's own that offers no globals at all.
class BareCompositor {
public:
    BareCompositor() {
        display_ = wl_display_create();
        socket_ = folder_ + "/wayland-bare";
        if (wl_display_add_socket(display_, socket_.c_str()) != 0) {
            throw std::runtime_error("no socket for the bare compositor");
        }
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~BareCompositor() {
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        std::filesystem::remove_all(folder_);
    }
    [[nodiscard]] const std::string& Socket() const { return socket_; }

private:
    std::string folder_ = [] {
        char pattern[] = "/tmp/tonvarra-bare-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    std::string socket_;
    wl_display* display_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

TEST(WaylandKeyboard, SaysWhyItCannotOpen) {
    std::string whyNot;
    EXPECT_EQ(WaylandKeyboard::Open("/nonexistent/wayland-9", XkbNames{}, {}, whyNot), nullptr);
    EXPECT_EQ(whyNot, "the Wayland display \"/nonexistent/wayland-9\" could not be opened");

    const BareCompositor bare;
    EXPECT_EQ(WaylandKeyboard::Open(bare.Socket().c_str(), XkbNames{}, {}, whyNot), nullptr);
    EXPECT_EQ(whyNot, "the Wayland compositor does not offer the virtual-keyboard protocol");
}

} // namespace
} // namespace tonvarra::keys
