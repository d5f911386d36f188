// The key guardian against a real X server: a stand-in for the program types
// "+{TAB}" through XTest and is killed with SIGKILL; afterwards no key may be
// down in the server.

#include "support/xvfb_server.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonvarra::test {
namespace {

using namespace std::chrono_literals;

// Waits for pid to end, up to timeout; it must be our child.
bool WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// The key holder, started with its standard output on a pipe.
class Holder {
public:
    Holder(const std::string& display, const char* guardian, const char* mode) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const char* argv[] = {TONVARRA_KEY_HOLDER, display.c_str(), guardian, mode, nullptr};
        const int r = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (r != 0) {
            close(out_);
            throw std::runtime_error("the key holder did not start");
        }
    }
    ~Holder() {
        kill(pid_, SIGKILL);
        WaitFor(pid_, 5s);
        close(out_);
    }

    // The guardian's pid once Shift is down, or -1 when the holder said nothing in time.
    int WaitHolding() {
        std::string line;
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(out_, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                int guardian = -1;
                return std::sscanf(line.c_str(), "holding %d", &guardian) == 1 ? guardian : -1;
            }
            line += c;
        }
        return -1;
    }

    void Kill() {
        kill(pid_, SIGKILL);
        WaitFor(pid_, 5s);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class GuardianE2e : public testing::Test {
protected:
    void SetUp() override {
        // The guardian outlives the holder that started it; as a subreaper this
        // test becomes its parent then and can wait for it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        display_ = XOpenDisplay(xvfb_.DisplayName().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // The keycodes that are down in the server.
    std::vector<int> KeysDown() {
        char keymap[32] = {};
        XQueryKeymap(display_, keymap);
        std::vector<int> down;
        for (int k = 0; k < 256; ++k) {
            if ((static_cast<unsigned char>(keymap[k / 8]) >> (k % 8)) & 1U) {
                down.push_back(k);
            }
        }
        return down;
    }

    XvfbServer xvfb_;
    Display* display_ = nullptr;
};

// Shows that the check below can fail: without a guardian, the killed holder's Shift stays down.
TEST_F(GuardianE2e, WithoutAGuardianAKilledProgramLeavesShiftDown) {
    Holder holder(xvfb_.DisplayName(), "-", "hold");
    ASSERT_EQ(holder.WaitHolding(), 0);
    holder.Kill();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(KeysDown(), std::vector<int>{XKeysymToKeycode(display_, XK_Shift_L)});
}

TEST_F(GuardianE2e, NoKeyStaysDownAfterTwentyKillsAtVariedMoments) {
    std::mt19937 random(14);
    std::uniform_int_distribution<int> microseconds(0, 60000);
    std::vector<std::string> failures;
    for (int run = 0; run < 20; ++run) {
        const auto delay = std::chrono::microseconds(microseconds(random));
        Holder holder(xvfb_.DisplayName(), TONVARRA_GUARDIAN, "repeat");
        const int guardian = holder.WaitHolding();
        ASSERT_GT(guardian, 0) << "run " << run;
        std::this_thread::sleep_for(delay);
        holder.Kill();
        ASSERT_TRUE(WaitFor(guardian, 10s)) << "the guardian did not end, run " << run;
        const auto down = KeysDown();
        if (!down.empty()) {
            failures.push_back("run " + std::to_string(run) + " after " + std::to_string(delay.count()) +
                               " us: keycode " + std::to_string(down.front()) + " down");
            // The next run must start from a keyboard with nothing down.
            for (const int k : down) {
                XTestFakeKeyEvent(display_, static_cast<unsigned>(k), False, CurrentTime);
            }
            XSync(display_, False);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of 20: " << failures.front();
}

} // namespace
} // namespace tonvarra::test
