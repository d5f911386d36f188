// SendKeys through the uinput port into a real kernel: a reader of the port's
// own /dev/input/event node sees every press and release, in order, with the
// modifiers, for a US and a German (de) keymap.

#include "kernel/evdev_reader.h"
#include "keys/sendkeys.h"
#include "keys/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tonvarra::kernel_tests {
namespace {

using namespace std::chrono_literals;

InputEvent Down(unsigned code) {
    return {EV_KEY, code, 1};
}
InputEvent Up(unsigned code) {
    return {EV_KEY, code, 0};
}

std::vector<InputEvent> Keys(std::initializer_list<std::vector<InputEvent>> parts) {
    std::vector<InputEvent> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
std::vector<InputEvent> Tap(unsigned code) {
    return {Down(code), Up(code)};
}
std::vector<InputEvent> Shifted(unsigned code) {
    return {Down(KEY_LEFTSHIFT), Down(code), Up(code), Up(KEY_LEFTSHIFT)};
}

std::vector<InputEvent> AltGr(unsigned code) {
    return {Down(KEY_RIGHTALT), Down(code), Up(code), Up(KEY_RIGHTALT)};
}

struct TypingCase {
    const char* name;
    const char* text;
    std::vector<InputEvent> expected;
    std::vector<std::string> messages = {};
    const char* layout = "us";
};

class UinputPortTyping : public ::testing::TestWithParam<TypingCase> {
protected:
    void SetUp() override {
        std::string whyNot;
        bool failedAtStart = false;
        const char* layout = GetParam().layout;
        port_ = keys::UinputKeyboard::Open(
            [layout] {
                return keys::XkbLayout::FromNames({"", "", layout, "", ""});
            },
            whyNot, failedAtStart);
        ASSERT_NE(port_, nullptr) << whyNot;
        reader_ = std::make_unique<EvdevReader>(port_->DeviceNode());
        ASSERT_TRUE(reader_->Ok()) << port_->DeviceNode();
    }

    std::unique_ptr<keys::UinputKeyboard> port_;
    std::unique_ptr<EvdevReader> reader_;
};

TEST_P(UinputPortTyping, TheDeviceSendsEveryPressAndReleaseInOrder) {
    const TypingCase& c = GetParam();
    const keys::SendKeysResult result = keys::SendKeys(*port_, c.text, true);
    // Each event is written with its report before SendKeys returns, so a short
    // wait after the expected ones finds any extra.
    ReadResult seen = reader_->Read(2s, c.expected.size());
    const ReadResult extra = reader_->Read(50ms);
    seen.events.insert(seen.events.end(), extra.events.begin(), extra.events.end());
    EXPECT_EQ(extra.error, 0);
    EXPECT_EQ(seen.events, c.expected);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.messages, c.messages);
    for (const unsigned modifier : {KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_LEFTALT, KEY_RIGHTALT}) {
        EXPECT_FALSE(reader_->KeyDown(modifier)) << "modifier " << modifier << " is left down";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UinputPortTyping,
    ::testing::Values(
        TypingCase{"Letters", "abc", Keys({Tap(KEY_A), Tap(KEY_B), Tap(KEY_C)})},
        TypingCase{"ShiftOverAGroup", "+(ab)c",
                   Keys({{Down(KEY_LEFTSHIFT)}, Tap(KEY_A), Tap(KEY_B), {Up(KEY_LEFTSHIFT)}, Tap(KEY_C)})},
        TypingCase{"RepeatedKeyName", "{TAB 3}", Keys({Tap(KEY_TAB), Tap(KEY_TAB), Tap(KEY_TAB)})},
        // The US map: characters that need Shift; a control chord; the main-block
        // keys (not the keypad's) for the navigation names.
        TypingCase{"UsMapShiftedCharacters", "A?", Keys({Shifted(KEY_A), Shifted(KEY_SLASH)})},
        TypingCase{"ControlChord", "^s", {Down(KEY_LEFTCTRL), Down(KEY_S), Up(KEY_S), Up(KEY_LEFTCTRL)}},
        TypingCase{"NavigationKeys", "{LEFT}{HOME}{DEL}",
                   Keys({Tap(KEY_LEFT), Tap(KEY_HOME), Tap(KEY_DELETE)})},
        // A character the map lacks is reported and skipped; Shift still goes up.
        TypingCase{"NoKeyForACharacter",
                   "+(a\xE9)b",
                   Keys({{Down(KEY_LEFTSHIFT)}, Tap(KEY_A), {Up(KEY_LEFTSHIFT)}, Tap(KEY_B)}),
                   {"Invalid KeyName"}},
        // The German keymap: Z and Y change places, AltGr for @ and the euro
        // sign, the umlauts on their own keys.
        TypingCase{"GermanLetters",
                   "zy\xFC\xDC\xDF", // züÜß
                   Keys({Tap(KEY_Y), Tap(KEY_Z), Tap(KEY_LEFTBRACE), Shifted(KEY_LEFTBRACE), Tap(KEY_MINUS)}),
                   {},
                   "de"},
        TypingCase{"GermanAltGr", "@\x80{{}", Keys({AltGr(KEY_Q), AltGr(KEY_E), AltGr(KEY_7)}), {}, "de"},
        TypingCase{"GermanShiftOverAGroup",
                   "+(z7)",
                   Keys({{Down(KEY_LEFTSHIFT)}, Tap(KEY_Y), Tap(KEY_7), {Up(KEY_LEFTSHIFT)}}),
                   {},
                   "de"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real-time thread typing a long run of keys through uinput, under the limit
// rtkit sets on real-time CPU time without a sleep (RLIMIT_RTTIME), is not
// stopped by the kernel: the port pauses in a long run.
TEST(UinputPortRealTime, ALongRunOfKeysUnderARealTimeLimitRunsToItsEnd) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Made before the limit, as the program makes its port before the lane types.
        std::string whyNot;
        bool failedAtStart = false;
        const auto port = keys::UinputKeyboard::Open(
            [] {
                return keys::XkbLayout::FromNames({"", "", "us", "", ""});
            },
            whyNot, failedAtStart);
        if (port == nullptr) {
            _exit(4);
        }
        const rlimit limit{50'000, 100'000}; // µs: SIGXCPU, then SIGKILL
        sched_param param{};
        param.sched_priority = 1;
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0 || sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
            _exit(3);
        }
        // Ten times the limit's CPU time, typing all along.
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < until) {
            if (!keys::SendKeys(*port, "{TAB 100}", true).finished) {
                _exit(5);
            }
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace tonvarra::kernel_tests
