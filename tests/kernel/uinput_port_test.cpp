// SendKeys through the uinput port into a real kernel: a reader of the port's
// own /dev/input/event node sees every press and release, in order.
//
// The port types characters by the US map. A German (de) map needs the live
// keymap through xkbcommon, which the uinput port does not have yet.

#include "kernel/evdev_reader.h"
#include "keys/sendkeys.h"
#include "keys/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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

struct TypingCase {
    const char* name;
    const char* text;
    std::vector<InputEvent> expected;
    std::vector<std::string> messages = {};
};

class UinputPortTyping : public ::testing::TestWithParam<TypingCase> {
protected:
    void SetUp() override {
        std::string whyNot;
        port_ = keys::UinputKeyboard::Open(whyNot);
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
    for (const unsigned modifier : {KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_LEFTALT}) {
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
                   {"Invalid KeyName"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tonvarra::kernel_tests
