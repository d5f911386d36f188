#include "keys/key_names.h"
#include "keys/key_sequence.h"
#include "keys/sendkeys.h"
#include "keys/us_layout.h"
#include "support/recording_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonvarra::keys {
namespace {

using test::RecordingKeyboard;
using Messages = std::vector<std::string>;

struct SequenceCase {
    std::string text;
    std::string trace; // what the recording port saw, see RecordingKeyboard::Trace
    Messages messages;
    bool finished;
};

std::ostream& operator<<(std::ostream& os, const SequenceCase& c) {
    return os << '"' << c.text << '"';
}

class SendKeysSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SendKeysSequence, SendsTheseEventsAndLeavesNothingDown) {
    const auto& c = GetParam();
    RecordingKeyboard port;
    const SendKeysResult result = SendKeys(port, c.text, true);
    EXPECT_EQ(port.Trace(), c.trace);
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.finished, c.finished);
    EXPECT_TRUE(port.KeysDown().empty());
    // The properties dialog's check warns with the very messages a send gives.
    EXPECT_EQ(CheckKeySequence(port, c.text), c.messages);
}

const std::string kTab3 = "+TAB -TAB +TAB -TAB +TAB -TAB";
const Messages kNone;

INSTANTIATE_TEST_SUITE_P(
    Language, SendKeysSequence,
    ::testing::Values(
        SequenceCase{"abc", "+A -A +B -B +C -C", kNone, true},
        SequenceCase{"ABC", "+SHIFT +A -A -SHIFT +SHIFT +B -B -SHIFT +SHIFT +C -C -SHIFT", kNone, true},
        SequenceCase{"+a", "+SHIFT +A -A -SHIFT", kNone, true},
        SequenceCase{"+A", "+SHIFT +SHIFT +A -A -SHIFT -SHIFT", kNone, true},
        SequenceCase{"^+a", "+CTRL +SHIFT +A -A -SHIFT -CTRL", kNone, true},
        SequenceCase{"+(ab)c", "+SHIFT +A -A +B -B -SHIFT +C -C", kNone, true},
        SequenceCase{"((+a)b", "+SHIFT +A -A -SHIFT +B -B", kNone, true},
        SequenceCase{"++a", "+SHIFT +SHIFT +A -A -SHIFT", kNone, true},
        SequenceCase{"^%(^)", "+CTRL +ALT +CTRL -CTRL -ALT", kNone, true},
        SequenceCase{"{^}", "+SHIFT +6 -6 -SHIFT", kNone, true}, SequenceCase{"{TAB 3}", kTab3, kNone, true},
        SequenceCase{"{tab}", "+TAB -TAB", kNone, true}, SequenceCase{"{TAB 0}", "", kNone, true},
        SequenceCase{"{TAB +3}", kTab3, kNone, true}, SequenceCase{"{TAB -2147483648}", "", kNone, true},
        SequenceCase{"{a}", "+SHIFT +A -A -SHIFT", kNone, true},
        SequenceCase{"{{}", "+SHIFT +[ -[ -SHIFT", kNone, true},
        SequenceCase{"{{x", "+SHIFT +[ -[ -SHIFT", kNone, true},
        SequenceCase{"{}}", "+SHIFT +] -] -SHIFT", kNone, true},
        SequenceCase{"{TAB}}", "+SHIFT +] -] -SHIFT", kNone, true},
        SequenceCase{"{LEFT}{DEL}{PGUP}", "+LEFT -LEFT +DEL -DEL +PGUP -PGUP", kNone, true},
        SequenceCase{"{F5}{ENTER}", "+F5 -F5 +ENTER -ENTER", kNone, true},
        SequenceCase{"{BACKSPACE}{BKSP}{BS}", "+BS -BS +BS -BS +BS -BS", kNone, true},
        SequenceCase{"{CAPSLOCK}{SCROLLLOCK}", "+CAPSLOCK -CAPSLOCK +SCROLLLOCK -SCROLLLOCK", kNone, true},
        SequenceCase{"+{LEFT 2}", "+SHIFT +LEFT -LEFT +LEFT -LEFT -SHIFT", kNone, true},
        SequenceCase{"~", "+ENTER -ENTER", kNone, true},
        SequenceCase{"+~", "+SHIFT +ENTER -ENTER -SHIFT", kNone, true},
        SequenceCase{"a\tb\n", "+A -A +TAB -TAB +B -B +CTRL +ENTER -ENTER -CTRL", kNone, true},
        // 20 characters of group text are kept, the rest dropped before the
        // blank is looked for: the second count loses its last digit.
        SequenceCase{"{TAB 0000000000000003}", kTab3, kNone, true},
        SequenceCase{"{TAB 00000000000000003}", "", kNone, true}, SequenceCase{"", "", kNone, false},
        SequenceCase{std::string("\0abc", 4), "", kNone, false},
        SequenceCase{std::string("a\0b", 3), "+A -A", kNone, true},
        // Unknown names and characters: a message each, and the call goes on.
        SequenceCase{"{NOSUCHKEY}", "", {"Invalid Key Name"}, true},
        SequenceCase{"{}", "", {"Invalid Key Name"}, true},
        SequenceCase{"+{NOSUCHKEY}a", "+SHIFT +A -A -SHIFT", {"Invalid Key Name"}, true},
        SequenceCase{"+\x80"
                     "a",
                     "+SHIFT +A -A -SHIFT",
                     {"Invalid KeyName"},
                     true},
        SequenceCase{"+{\x80}a", "+SHIFT +A -A -SHIFT", kNone, true}, // none for a one-character group
        // An unclosed group ends the call, and what it holds goes up.
        SequenceCase{"{TAB", "", {"No Close"}, false}, SequenceCase{"{", "", {"No Close"}, false},
        SequenceCase{"+{TAB", "+SHIFT -SHIFT", {"No Close"}, false},
        // An open group keeps its modifiers to the end of the text, no further.
        SequenceCase{"+(ab", "+SHIFT +A -A +B -B -SHIFT", kNone, true},
        SequenceCase{"%^+(a", "+ALT +CTRL +SHIFT +A -A -SHIFT -CTRL -ALT", kNone, true},
        SequenceCase{"^(+", "+CTRL +SHIFT -SHIFT -CTRL", kNone, true},
        // A count that is not an integer ends the call after the keys before it.
        SequenceCase{"{TAB x}", "", {"'X' is not a valid integer value"}, false},
        SequenceCase{"{ }", "", {"'' is not a valid integer value"}, false},
        SequenceCase{"a^{TAB x}b", "+A -A +CTRL -CTRL", {"'X' is not a valid integer value"}, false},
        SequenceCase{"+(a{F1 1.5}", "+SHIFT +A -A -SHIFT", {"'1.5' is not a valid integer value"}, false},
        SequenceCase{"{TAB  3}", "", {"' 3' is not a valid integer value"}, false},
        SequenceCase{"{TAB 3 }", "", {"'3 ' is not a valid integer value"}, false},
        SequenceCase{"{TAB 0x10}", "", {"'0X10' is not a valid integer value"}, false},
        SequenceCase{"{TAB -}", "", {"'-' is not a valid integer value"}, false},
        SequenceCase{"{TAB 2147483648}", "", {"'2147483648' is not a valid integer value"}, false},
        SequenceCase{"{TAB \xE9}", "", {"'\xC3\xA9' is not a valid integer value"}, false},
        // Messages of every kind, in the order of the text.
        SequenceCase{"{NOSUCHKEY}\x80{TAB x}",
                     "",
                     {"Invalid Key Name", "Invalid KeyName", "'X' is not a valid integer value"},
                     false},
        SequenceCase{
            "\x80{NOSUCHKEY}a{TAB", "+A -A", {"Invalid KeyName", "Invalid Key Name", "No Close"}, false}));

// A count is never read modulo 65,536: "{TAB -1}" once typed 65,535 Tabs into
// whatever window had the focus.
TEST(SendKeys, ACountBelowOneTypesNothingAndALargeOneNeverWraps) {
    const struct {
        const char* text;
        std::size_t keys;
    } cases[] = {
        {"{TAB -1}", 0},        {"{TAB -65535}", 0},    {"{TAB -2147483648}", 0},    {"{TAB 65535}", 65535},
        {"{TAB 65537}", 65535}, {"{TAB 65539}", 65535}, {"{TAB 2147483647}", 65535},
    };
    for (const auto& c : cases) {
        RecordingKeyboard port;
        EXPECT_TRUE(SendKeys(port, c.text, false).finished) << c.text;
        EXPECT_EQ(port.Events().size(), 2 * c.keys) << c.text;
    }
}

// A wait after each release, none after a press: the two go out in order, and
// one wait per key keeps the sequence within one key of a stop.
TEST(SendKeys, FlushesAfterEachReleaseOnlyWhenWaiting) {
    RecordingKeyboard port;
    (void)SendKeys(port, "A", false);
    EXPECT_EQ(port.Flushes(), 0);
    const auto expected = std::vector<RecordingKeyboard::Event>{
        {Key::Shift, true}, {Key{'a'}, true}, {Key{'a'}, false}, {Key::Shift, false}};
    EXPECT_EQ(port.Events(), expected);
    port.Clear();
    (void)SendKeys(port, "A", true);
    EXPECT_EQ(port.Flushes(), 2);
}

TEST(SendKeys, NumLockFlipsTheToggleOnceWhateverTheCount) {
    RecordingKeyboard port;
    (void)SendKeys(port, "{NUMLOCK}", true);
    EXPECT_TRUE(port.NumLockOn());
    (void)SendKeys(port, "{NUMLOCK 5}", true);
    EXPECT_FALSE(port.NumLockOn());
    (void)SendKeys(port, "{NUMLOCK 0}", true);
    EXPECT_TRUE(port.NumLockOn());
    EXPECT_TRUE(port.Events().empty());
}

// Where the layout puts a brace elsewhere (German: AltGr+7), "{{}" still types
// a brace rather than the bracket key's character.
TEST(SendKeys, BraceGroupsFollowTheLayoutsBrace) {
    RecordingKeyboard port;
    port.SetCharMapping([](char c) -> std::optional<KeyStroke> {
        if (c == '{' || c == '}') {
            return KeyStroke{c == '{' ? Key{'7'} : Key{'0'}, {.altGr = true}};
        }
        return std::nullopt;
    });
    (void)SendKeys(port, "{{}{}}", true);
    EXPECT_EQ(port.Trace(), "+ALTGR +7 -7 -ALTGR +ALTGR +0 -0 -ALTGR");
}

// A port that fails as the B key goes down, like one whose display went away.
class FailingKeyboard : public RecordingKeyboard {
public:
    void Press(Key key) override {
        if (key == Key{'b'}) {
            throw std::runtime_error("the port failed");
        }
        RecordingKeyboard::Press(key);
    }
};

TEST(SendKeys, APortThatFailsHalfwayIsLeftWithNothingDown) {
    FailingKeyboard port;
    EXPECT_THROW((void)SendKeys(port, "+(a^B)", true), std::runtime_error);
    EXPECT_EQ(port.Trace(), "+SHIFT +A -A +CTRL +SHIFT -SHIFT -SHIFT -CTRL");
    EXPECT_TRUE(port.KeysDown().empty());
}

// A port on which a stop is asked for as the n-th key goes down, as "Stop all"
// would from another thread.
class StoppingKeyboard : public RecordingKeyboard {
public:
    explicit StoppingKeyboard(int n)
        : n_(n) {}
    void Press(Key key) override {
        RecordingKeyboard::Press(key);
        if (++presses_ == n_) {
            stops.fetch_add(1);
        }
    }
    std::atomic<std::uint64_t> stops{0};

private:
    int n_;
    int presses_ = 0;
};

TEST(SendKeys, AStopEndsTheCallAtItsNextKeyAndLetsItsKeysUp) {
    struct Case {
        const char* text;
        int stopAtPress;
        const char* trace;
    };
    const Case cases[] = {
        {"{TAB 500}", 2, "+TAB -TAB +TAB -TAB"},
        {"+(ab){NUMLOCK}c", 2, "+SHIFT +A -A -SHIFT"},
        {"^{TAB 500}x", 1, "+CTRL -CTRL"},
        {"%(+a{NUMLOCK}){TAB}", 3, "+ALT +SHIFT +A -A -SHIFT -ALT"},
    };
    for (const auto& c : cases) {
        StoppingKeyboard port(c.stopAtPress);
        const SendKeysResult result = SendKeys(port, c.text, true, StopToken(port.stops, 0));
        EXPECT_EQ(port.Trace(), c.trace) << c.text;
        EXPECT_TRUE(result.stopped) << c.text;
        EXPECT_FALSE(result.finished) << c.text;
        EXPECT_TRUE(port.KeysDown().empty()) << c.text;
        EXPECT_FALSE(port.NumLockOn()) << c.text;
    }
    // A stop asked for before the call began does not concern it.
    StoppingKeyboard port(0);
    port.stops = 3;
    EXPECT_TRUE(SendKeys(port, "ab", true, StopToken(port.stops, 3)).finished);
    EXPECT_EQ(port.Trace(), "+A -A +B -B");
}

TEST(ParseRepeatCount, AcceptsASignAndDigitsThatFitInt32) {
    EXPECT_EQ(ParseRepeatCount("0"), 0);
    EXPECT_EQ(ParseRepeatCount("-0"), 0);
    EXPECT_EQ(ParseRepeatCount("+7"), 7);
    EXPECT_EQ(ParseRepeatCount("007"), 7);
    EXPECT_EQ(ParseRepeatCount("2147483647"), 2147483647);
    EXPECT_EQ(ParseRepeatCount("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "+", "--1", "+-1", "2147483648", "-2147483649", "99999999999999999999", " 1",
                            "1 ", "1e3", "$10"}) {
        EXPECT_FALSE(ParseRepeatCount(bad).has_value()) << '"' << bad << '"';
    }
}

TEST(KeyNames, EveryNameIsFoundAndOnlyExactNames) {
    for (const auto& row : KeyNames) {
        EXPECT_EQ(FindKeyName(row.name), row.key) << row.name;
    }
    for (const char* unknown : {"", "tab", "Tab", "TAB ", "F17", "A", "ZZZ", "BACKSPACES", "PRTSCR"}) {
        EXPECT_EQ(FindKeyName(unknown), std::nullopt) << '"' << unknown << '"';
    }
}

TEST(UsLayout, CharactersSitWhereAUsKeyboardHasThem) {
    const struct {
        char c;
        std::optional<KeyStroke> stroke;
    } cases[] = {
        {'q', KeyStroke{Key{'q'}, {}}},
        {'Q', KeyStroke{Key{'q'}, {.shift = true}}},
        {'~', KeyStroke{Key{'`'}, {.shift = true}}},
        {'!', KeyStroke{Key{'1'}, {.shift = true}}},
        {')', KeyStroke{Key{'0'}, {.shift = true}}},
        {'_', KeyStroke{Key{'-'}, {.shift = true}}},
        {'|', KeyStroke{Key{'\\'}, {.shift = true}}},
        {'"', KeyStroke{Key{'\''}, {.shift = true}}},
        {'?', KeyStroke{Key{'/'}, {.shift = true}}},
        {'/', KeyStroke{Key{'/'}, {}}},
        {' ', KeyStroke{Key{' '}, {}}},
        {'\r', KeyStroke{Key::Enter, {}}},
        {'\x1B', KeyStroke{Key{'['}, {.control = true}}},
        {'\0', std::nullopt},
        {'\x7F', std::nullopt},
        {'\x80', std::nullopt},
        {'\xE9', std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsLayoutKeyFor(c.c), c.stroke) << static_cast<int>(static_cast<unsigned char>(c.c));
    }
}

TEST(CheckKeySequence, SendsNothing) {
    RecordingKeyboard port;
    EXPECT_TRUE(CheckKeySequence(port, "+(ab){TAB 3}~^s{NUMLOCK}").empty());
    EXPECT_EQ(CheckKeySequence(port, "{NOSUCHKEY}{TAB"), (Messages{"Invalid Key Name", "No Close"}));
    EXPECT_TRUE(port.Events().empty());
    EXPECT_FALSE(port.NumLockOn());
}

TEST(RecordingKeyboard, ReleaseAllLetsUpWhatIsDown) {
    RecordingKeyboard port;
    port.Press(Key::Shift);
    port.Press(Key{'a'});
    port.ReleaseAll();
    EXPECT_TRUE(port.KeysDown().empty());
    EXPECT_EQ(port.Trace(), "+SHIFT +A -SHIFT -A");
}

} // namespace
} // namespace tonvarra::keys
