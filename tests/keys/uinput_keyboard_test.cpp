// The uinput port's keys and their order, read from its event sink: sequences
// through SendKeys over keymaps compiled from names, without a kernel.

#include "keys/key_names.h"
#include "keys/sendkeys.h"
#include "keys/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>

#include <string>
#include <vector>

namespace tonvarra::keys {
namespace {

// The events as a trace ("+LEFTSHIFT +A -A -LEFTSHIFT"); a key event that is
// not followed by its SYN_REPORT shows as "!".
class EventTrace {
public:
    UinputKeyboard::EventSink Sink() {
        return [this](std::span<const input_event> events) {
            const bool synced =
                events.size() == 2 && events[1].type == EV_SYN && events[1].code == SYN_REPORT;
            const input_event& key = events[0];
            std::string name = libevdev_event_code_get_name(EV_KEY, key.code);
            name = name.substr(name.find('_') + 1);
            trace_ += (trace_.empty() ? "" : " ") + std::string(key.value != 0 ? "+" : "-") + name +
                      (synced && key.type == EV_KEY ? "" : "!");
        };
    }
    [[nodiscard]] std::string Take() { return std::exchange(trace_, ""); }

private:
    std::string trace_;
};

XkbLayout Compiled(const char* layout, std::uint32_t group = 0) {
    XkbLayout compiled = XkbLayout::FromNames({"", "", layout, "", ""});
    compiled.SetActiveGroup(group);
    return compiled;
}

TEST(UinputKeyboard, TypesEachSequenceInTheUsersKeymap) {
    struct Case {
        const char* layout;
        std::uint32_t group;
        const char* text;
        std::string trace;
    };
    const Case cases[] = {
        {"us", 0, "abc", "+A -A +B -B +C -C"},
        {"us", 0, "+(ab)c", "+LEFTSHIFT +A -A +B -B -LEFTSHIFT +C -C"},
        {"us", 0, "{TAB 3}", "+TAB -TAB +TAB -TAB +TAB -TAB"},
        {"us", 0, "A@", "+LEFTSHIFT +A -A -LEFTSHIFT +LEFTSHIFT +2 -2 -LEFTSHIFT"},
        {"us", 0, "^{HOME}%{F4}", "+LEFTCTRL +HOME -HOME -LEFTCTRL +LEFTALT +F4 -F4 -LEFTALT"},
        {"de", 0, "zy", "+Y -Y +Z -Z"},
        {"de", 0, "@", "+RIGHTALT +Q -Q -RIGHTALT"},
        {"de", 0, "\x80", "+RIGHTALT +E -E -RIGHTALT"},                                     // the euro sign
        {"de", 0, "\xDC\xDF", "+LEFTSHIFT +LEFTBRACE -LEFTBRACE -LEFTSHIFT +MINUS -MINUS"}, // Üß
        {"de", 0, "+(z)", "+LEFTSHIFT +Y -Y -LEFTSHIFT"},
        {"us,ru", 1, "\xF4", ""}, // ô: no key in either group
        {"us,ru", 1, "a", ""},    // only the inactive group types it
        {"us,ru", 0, "a.", "+A -A +DOT -DOT"},
    };
    for (const auto& c : cases) {
        EventTrace trace;
        auto port = UinputKeyboard::WithSink(Compiled(c.layout, c.group), trace.Sink());
        (void)SendKeys(*port, c.text, true);
        EXPECT_EQ(trace.Take(), c.trace) << c.layout << " group " << c.group << ": " << c.text;
    }
}

TEST(UinputKeyboard, ACharacterTheActiveGroupCannotTypeIsRefused) {
    EventTrace trace;
    auto port = UinputKeyboard::WithSink(Compiled("us,ru", 1), trace.Sink());
    EXPECT_EQ(SendKeys(*port, "xy", true).messages,
              (std::vector<std::string>{"Invalid KeyName", "Invalid KeyName"}));
    EXPECT_EQ(trace.Take(), "");
    port->SetActiveGroup(0);
    EXPECT_TRUE(SendKeys(*port, "xy", true).messages.empty());
    EXPECT_EQ(trace.Take(), "+X -X +Y -Y");
}

TEST(UinputKeyboard, EveryNamedKeyHasAKeyInEveryLayout) {
    for (const char* layout : {"us", "de", "fr"}) {
        EventTrace trace;
        auto port = UinputKeyboard::WithSink(Compiled(layout), trace.Sink());
        for (const auto& row : KeyNames) {
            port->Press(row.key);
            port->Release(row.key);
            const std::string got = trace.Take();
            EXPECT_EQ(got.size() > 2 && got.find('!') == std::string::npos, true)
                << layout << " " << row.name;
        }
    }
}

TEST(UinputKeyboard, ReleaseAllLetsTheKeysUpBeforeTheModifiers) {
    EventTrace trace;
    auto port = UinputKeyboard::WithSink(Compiled("de"), trace.Sink());
    port->Press(Key::Shift);
    port->Press(Key::AltGr);
    port->Press(Key{'q'});
    port->ReleaseAll();
    EXPECT_EQ(trace.Take(), "+LEFTSHIFT +RIGHTALT +Q -Q -LEFTSHIFT -RIGHTALT");
    port->ReleaseAll();
    EXPECT_EQ(trace.Take(), "");
}

TEST(UinputKeyboard, NumLockTogglesWithARealKeyPress) {
    EventTrace trace;
    auto port = UinputKeyboard::WithSink(Compiled("us"), trace.Sink());
    EXPECT_FALSE(port->NumLockOn());
    (void)SendKeys(*port, "{NUMLOCK}", true);
    EXPECT_TRUE(port->NumLockOn());
    EXPECT_EQ(trace.Take(), "+NUMLOCK -NUMLOCK");
}

TEST(UinputKeyboard, SaysWhyTheDeviceCannotBeOpened) {
    std::string whyNot;
    bool failedAtStart = true;
    bool layoutAsked = false;
    const auto layout = [&layoutAsked] {
        layoutAsked = true;
        return Compiled("us");
    };
    EXPECT_EQ(UinputKeyboard::Open(layout, whyNot, failedAtStart, "/nonexistent/uinput"), nullptr);
    EXPECT_EQ(whyNot, "/nonexistent/uinput could not be opened for writing (No such file or directory)");
    EXPECT_FALSE(failedAtStart);
    EXPECT_FALSE(layoutAsked); // no keymap is read for a device that is not there
}

} // namespace
} // namespace tonvarra::keys
