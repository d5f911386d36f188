// The real program killed with SIGKILL in the middle of a held "+{TAB 160}", at
// varied moments: its key guardian must leave no key down in the X server.

#include "e2e/tonvarra_process.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::test {
namespace {

using namespace std::chrono_literals;

class ProgramKill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(xvfb.emplace());
        ASSERT_NO_THROW(jack.emplace(JackServer::Options{.synchronous = true}));
        ASSERT_NO_THROW(source.emplace("tonvarra-e2e", "pads"));
        display = XOpenDisplay(xvfb->DisplayName().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    [[nodiscard]] std::vector<int> KeysDown() {
        char keymap[32] = {};
        XQueryKeymap(display, keymap);
        std::vector<int> down;
        for (int k = 0; k < 256; ++k) {
            if ((static_cast<unsigned char>(keymap[k / 8]) >> (k % 8)) & 1U) {
                down.push_back(k);
            }
        }
        return down;
    }

    // Starts the program with one held hotkey and plays its note; returns once
    // the hold has been seen holding a key down.
    void StartHolding(bool withGuardian) {
        // Long enough that Shift is down for most of each tick (one round trip
        // to the server per Tab), so that many kills land while it is.
        const std::string hotkeys = HotkeyFileLine("Hold", "90, 3E, 64", "+{TAB 160}", "keystroke");
        ASSERT_NO_THROW(
            program.emplace(TonvarraProcess::Setup{TONVARRA_EXECUTABLE,
                                                   {{"files.cfg", "Default\r\n"},
                                                    {"devices.cfg", source->FullPortName() + "\r\n"},
                                                    {"Default.tvr", hotkeys}},
                                                   xvfb->DisplayName(),
                                                   jack->Name(),
                                                   withGuardian}));
        ASSERT_TRUE(source->WaitForConnection(30s)) << program->Output();
        // The main window takes the messages only once it has first been shown:
        // the note is played again until the hold has begun.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (KeysDown().empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the hold never pressed a key\n"
                                                                  << program->Output();
            source->Send({{0x90, 0x3E, 0x64}});
            for (int i = 0; i < 100 && KeysDown().empty(); ++i) {
                std::this_thread::sleep_for(2ms);
            }
        }
    }

    // Kills the program and waits until JACK has let go of its connection.
    void Kill() {
        (void)program->Stop(SIGKILL);
        program.reset();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (source->Connections() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }

    // The keys still down once the guardian has had its time.
    std::vector<int> KeysLeftDown() {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!KeysDown().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(200ms); // a late press of the dead client would show by now
        return KeysDown();
    }

    std::optional<XvfbServer> xvfb;
    std::optional<JackServer> jack;
    std::optional<JackMidiSource> source;
    std::optional<TonvarraProcess> program;
    Display* display = nullptr;
};

TEST_F(ProgramKill, NoKeyStaysDownAfterTwentyKillsInTheMiddleOfAHold) {
    std::mt19937 random(14);
    std::uniform_int_distribution<int> microseconds(0, 30000);
    std::vector<std::string> failures;
    int downAtKill = 0;
    for (int run = 0; run < 20; ++run) {
        ASSERT_NO_FATAL_FAILURE(StartHolding(true)) << "run " << run;
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        downAtKill += KeysDown().empty() ? 0 : 1;
        Kill();
        if (const auto down = KeysLeftDown(); !down.empty()) {
            failures.push_back("run " + std::to_string(run) + ": keycode " + std::to_string(down.front()) +
                               " stayed down");
            break; // the next run would start with a key down
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    // Some kills land while a tick holds its keys down, not only between ticks.
    EXPECT_GE(downAtKill, 3);
}

// Shows that the check above can fail: without its guardian the program leaves Shift down.
TEST_F(ProgramKill, WithoutItsGuardianAKilledProgramLeavesKeysDown) {
    int stuck = 0;
    for (int run = 0; run < 5 && stuck == 0; ++run) {
        ASSERT_NO_FATAL_FAILURE(StartHolding(false));
        Kill();
        std::this_thread::sleep_for(300ms);
        stuck += KeysDown().empty() ? 0 : 1;
    }
    EXPECT_GE(stuck, 1);
}

} // namespace
} // namespace tonvarra::test
