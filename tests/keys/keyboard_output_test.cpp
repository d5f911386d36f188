// The choice of keyboard output at start, and what the user is told about it.

#include "keys/keyboard_output.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tonvarra::keys {
namespace {

using enum KeyboardOutput;

TEST(KeyboardOutput, TheSessionGivesTheOrderAndKeysPutsOneFirst) {
    struct Case {
        bool wayland;
        std::optional<KeyboardOutput> requested;
        std::vector<KeyboardOutput> order;
    };
    const Case cases[] = {
        {false, std::nullopt, {XTest, Uinput}},     {true, std::nullopt, {Uinput, Wayland, XTest}},
        {true, XTest, {XTest, Uinput, Wayland}},    {true, Wayland, {Wayland, Uinput, XTest}},
        {false, Wayland, {Wayland, XTest, Uinput}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputOrder(c.wayland, c.requested), c.order)
            << c.wayland << " " << (c.requested ? OutputName(*c.requested) : "-");
    }
}

TEST(KeyboardOutput, ReadsTheKeysOptionAndTheSessionType) {
    EXPECT_EQ(ParseKeysOption("uinput"), Uinput);
    EXPECT_EQ(ParseKeysOption("wayland"), Wayland);
    EXPECT_EQ(ParseKeysOption("xtest"), XTest);
    for (const char* bad : {"", "XTest", "x11", "uinput "}) {
        EXPECT_EQ(ParseKeysOption(bad), std::nullopt) << bad;
    }

    struct Case {
        std::map<std::string, std::string> env;
        bool wayland;
    };
    const Case cases[] = {
        {{}, false},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "tty"}}, false},
        {{{"XDG_SESSION_TYPE", "wayland"}}, true},
    };
    for (const auto& c : cases) {
        const auto getenv = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it != c.env.end() ? it->second.c_str() : nullptr;
        };
        EXPECT_EQ(IsWaylandSession(getenv), c.wayland) << c.env.size();
    }
}

// What each output does when started: runs, is absent or not allowed, or is
// there and fails.
struct Outcome {
    bool runs;
    const char* whyNot = "";
    bool failedAtStart = false;
};

OutputChoice Choose(bool wayland, std::optional<KeyboardOutput> requested,
                    const std::map<KeyboardOutput, Outcome>& outcomes) {
    return ChooseOutput(wayland, requested, [&](KeyboardOutput output, std::string& whyNot, bool& failed) {
        const Outcome& o = outcomes.at(output);
        whyNot = o.whyNot;
        failed = o.failedAtStart;
        return o.runs;
    });
}

const Outcome kRuns{true};
const Outcome kNoUinputAccess{false, "/dev/uinput could not be opened for writing (Permission denied)"};
const Outcome kNoProtocol{false, "the Wayland compositor does not offer the virtual-keyboard protocol"};
const Outcome kNoDisplay{false, "no X display is set (DISPLAY is empty)"};
const Outcome kUinputBroken{false, "the virtual keyboard could not be created (Invalid argument)", true};

TEST(KeyboardOutput, AnExpectedChoiceIsShownOnlyInTheStatusLine) {
    struct Case {
        bool wayland;
        std::optional<KeyboardOutput> requested;
        std::map<KeyboardOutput, Outcome> outcomes;
        std::string line;
    };
    const Case cases[] = {
        {false, std::nullopt, {{XTest, kRuns}}, "Keyboard output: XTest"},
        {true, std::nullopt, {{Uinput, kRuns}}, "Keyboard output: uinput"},
        {true,
         std::nullopt,
         {{Uinput, kNoUinputAccess}, {Wayland, kRuns}},
         "Keyboard output: Wayland virtual keyboard"},
        {true, XTest, {{XTest, kRuns}}, "Keyboard output: XTest (X11 windows only)"},
    };
    for (const auto& c : cases) {
        const OutputChoice choice = Choose(c.wayland, c.requested, c.outcomes);
        EXPECT_EQ(KeyboardOutputLine(choice), c.line);
        EXPECT_EQ(ChoiceMessage(choice), std::nullopt) << *ChoiceMessage(choice);
    }
}

TEST(KeyboardOutput, XTestUnderWaylandSaysWhichWindowsItReachesAndHowToFixIt) {
    const OutputChoice choice =
        Choose(true, std::nullopt, {{Uinput, kNoUinputAccess}, {Wayland, kNoProtocol}, {XTest, kRuns}});
    EXPECT_EQ(choice.used, XTest);
    EXPECT_EQ(KeyboardOutputLine(choice), "Keyboard output: XTest (X11 windows only)");
    const auto message = ChoiceMessage(choice);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->substr(0, message->find("\n\n")),
              "/dev/uinput could not be opened for writing (Permission denied), and the Wayland compositor "
              "does not offer the virtual-keyboard protocol. Keys go out through XTest, so only X11 windows "
              "(programs running under Xwayland) receive them; native Wayland windows receive nothing.");
    for (const char* command :
         {"\n    sudo modprobe uinput\n", "\n    sudo udevadm control --reload-rules\n",
          "\n    sudo udevadm trigger --sysname-match=uinput\n", "70-tonvarra-uinput.rules"}) {
        EXPECT_NE(message->find(command), std::string::npos) << command;
    }
}

TEST(KeyboardOutput, AnOutputThatFailsGivesWayWithItsReason) {
    struct Case {
        const char* what;
        bool wayland;
        std::optional<KeyboardOutput> requested;
        std::map<KeyboardOutput, Outcome> outcomes;
        std::optional<KeyboardOutput> used;
        std::string message;
    };
    const Case cases[] = {
        {"uinput there but broken",
         true,
         std::nullopt,
         {{Uinput, kUinputBroken}, {Wayland, kRuns}},
         Wayland,
         "uinput did not start: the virtual keyboard could not be created (Invalid argument). Keys go out "
         "through Wayland virtual keyboard instead."},
        {"--keys names one that cannot run",
         true,
         Wayland,
         {{Wayland, kNoProtocol}, {Uinput, kRuns}},
         Uinput,
         "--keys=wayland cannot be used: the Wayland compositor does not offer the virtual-keyboard "
         "protocol. "
         "Keys go out through uinput instead."},
        {"--keys=uinput in an X11 session without access",
         false,
         Uinput,
         {{Uinput, kNoUinputAccess}, {XTest, kRuns}},
         XTest,
         "--keys=uinput cannot be used: /dev/uinput could not be opened for writing (Permission denied). "
         "Keys go "
         "out through XTest instead."},
    };
    for (const auto& c : cases) {
        const OutputChoice choice = Choose(c.wayland, c.requested, c.outcomes);
        EXPECT_EQ(choice.used, c.used) << c.what;
        EXPECT_EQ(ChoiceMessage(choice), c.message) << c.what;
    }
}

TEST(KeyboardOutput, WithoutAnyOutputTheUserHearsWhyNothingIsTyped) {
    const OutputChoice choice =
        Choose(true, std::nullopt, {{Uinput, kNoUinputAccess}, {Wayland, kNoProtocol}, {XTest, kNoDisplay}});
    EXPECT_EQ(choice.used, std::nullopt);
    EXPECT_EQ(KeyboardOutputLine(choice), "Keyboard output: none");
    const auto message = ChoiceMessage(choice);
    ASSERT_TRUE(message);
    EXPECT_EQ(
        message->substr(0, message->find("\n\n")),
        "Keystrokes cannot be sent: /dev/uinput could not be opened for writing (Permission denied), the "
        "Wayland compositor does not offer the virtual-keyboard protocol, and no X display is set (DISPLAY "
        "is empty). MIDI is received and matched, but hotkeys type nothing.");
    EXPECT_NE(message->find("sudo udevadm trigger --sysname-match=uinput"), std::string::npos);
}

} // namespace
} // namespace tonvarra::keys
