// The keymap map: which key, modifiers and group type a character, over keymaps
// compiled from XKB names as a user's session has them.

#include "base/error.h"
#include "keys/evdev_stroke_print.h"
#include "keys/xkb_layout.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <optional>
#include <string>

namespace tonvarra::keys {
namespace {

constexpr char32_t kEuro = U'\u20AC';

const XkbLayout& Layout(const std::string& layout) {
    static std::map<std::string, XkbLayout> compiled;
    auto it = compiled.find(layout);
    if (it == compiled.end()) {
        it = compiled.emplace(layout, XkbLayout::FromNames({"", "", layout, "", ""})).first;
    }
    return it->second;
}

struct CharCase {
    const char* layout;
    std::uint32_t activeGroup;
    char32_t ch;
    std::optional<EvdevStroke> expected;
};

const auto Plain = [](std::uint32_t key, std::uint32_t group = 0) {
    return EvdevStroke{key, false, false, group};
};
const auto Shifted = [](std::uint32_t key, std::uint32_t group = 0) {
    return EvdevStroke{key, true, false, group};
};
const auto AltGr = [](std::uint32_t key) { return EvdevStroke{key, false, true, 0}; };

TEST(XkbLayout, FindsTheKeyModifiersAndGroupOfACharacter) {
    const CharCase cases[] = {
        {"us", 0, U'a', Plain(KEY_A)},
        {"us", 0, U'A', Shifted(KEY_A)},
        {"us", 0, U'@', Shifted(KEY_2)},
        {"us", 0, U'+', Shifted(KEY_EQUAL)}, // the plus key, not the keypad's
        {"us", 0, U'1', Plain(KEY_1)},       // not keypad 1 behind Num Lock
        {"us", 0, U'\t', Plain(KEY_TAB)},
        {"us", 0, U'\r', Plain(KEY_ENTER)},
        {"us", 0, kEuro, Plain(KEY_EURO)}, // the euro key of evdev keymaps, when nothing else has it
        {"us", 0, U'ä', std::nullopt},
        {"de", 0, U'z', Plain(KEY_Y)},
        {"de", 0, U'Z', Shifted(KEY_Y)},
        {"de", 0, U'y', Plain(KEY_Z)},
        {"de", 0, U'@', AltGr(KEY_Q)},
        {"de", 0, kEuro, AltGr(KEY_E)},
        {"de", 0, U'{', AltGr(KEY_7)},
        {"de", 0, U'ß', Plain(KEY_MINUS)},
        {"de", 0, U'Ü', Shifted(KEY_LEFTBRACE)},
        {"de", 0, U'"', Shifted(KEY_2)},
        {"fr", 0, U'a', Plain(KEY_Q)},
        {"fr", 0, U'q', Plain(KEY_A)},
        {"fr", 0, U'1', Shifted(KEY_1)},
        {"fr", 0, U'é', Plain(KEY_2)},
        {"fr", 0, U'@', AltGr(KEY_0)},
        {"fr", 0, kEuro, AltGr(KEY_E)},
        // Two groups: each character from the active one, else from the other.
        {"us,ru", 0, U'a', Plain(KEY_A, 0)},
        {"us,ru", 0, U'.', Plain(KEY_DOT, 0)},
        {"us,ru", 0, U'ф', Plain(KEY_A, 1)},
        {"us,ru", 1, U'ф', Plain(KEY_A, 1)},
        {"us,ru", 1, U'.', Plain(KEY_SLASH, 1)},
        {"us,ru", 1, U'Ж', Shifted(KEY_SEMICOLON, 1)},
        {"us,ru", 1, U'a', Plain(KEY_A, 0)},
        // No layout types these.
        {"de", 0, U'\u2603', std::nullopt},
        {"us,ru", 1, U'\u2603', std::nullopt},
        {"de", 0, U'\0', std::nullopt},
    };
    for (const auto& c : cases) {
        XkbLayout layout = XkbLayout::FromNames({"", "", c.layout, "", ""});
        layout.SetActiveGroup(c.activeGroup);
        EXPECT_EQ(layout.KeyFor(c.ch), c.expected)
            << c.layout << " group " << c.activeGroup << " U+" << std::hex << static_cast<unsigned>(c.ch);
    }
}

TEST(XkbLayout, ReadsKeySequenceBytesAsWindows1252) {
    const auto& de = Layout("de");
    EXPECT_EQ(de.KeyForCp1252('\x80'), AltGr(KEY_E));          // the euro sign
    EXPECT_EQ(de.KeyForCp1252('\xE4'), Plain(KEY_APOSTROPHE)); // ä
    EXPECT_EQ(de.KeyForCp1252('\xDF'), Plain(KEY_MINUS));      // ß
    EXPECT_EQ(de.KeyForCp1252('\xB2'), AltGr(KEY_2));          // ²
    EXPECT_EQ(de.KeyForCp1252('z'), Plain(KEY_Y));
    EXPECT_EQ(de.KeyForCp1252('\x81'), std::nullopt); // unassigned in Windows-1252
    EXPECT_EQ(de.KeyForCp1252('\x9C'), std::nullopt); // œ: not on a German keyboard
    // Every byte agrees with the search by code point, in both groups.
    XkbLayout usRu = XkbLayout::FromNames({"", "", "us,ru", "", ""});
    const XkbLayout& fr = Layout("fr");
    for (const std::uint32_t group : {0u, 1u}) {
        usRu.SetActiveGroup(group);
        for (int b = 1; b < 256; ++b) {
            const char32_t ch = static_cast<char32_t>(b < 0x80 || b >= 0xA0 ? b : 0);
            if (ch != 0) {
                EXPECT_EQ(usRu.KeyForCp1252(static_cast<char>(b)), usRu.KeyFor(ch)) << b;
                EXPECT_EQ(fr.KeyForCp1252(static_cast<char>(b)), fr.KeyFor(ch)) << b;
            }
        }
    }
}

TEST(XkbLayout, FollowsAGroupSwitch) {
    XkbLayout layout = XkbLayout::FromNames({"", "", "de,us", "", ""});
    ASSERT_EQ(layout.GroupCount(), 2u);
    EXPECT_EQ(layout.GroupName(0), "German");
    EXPECT_EQ(layout.KeyFor(U'z'), Plain(KEY_Y, 0));
    EXPECT_EQ(layout.KeyForCp1252('@'), AltGr(KEY_Q));
    layout.SetActiveGroup(1);
    EXPECT_EQ(layout.ActiveGroup(), 1u);
    EXPECT_EQ(layout.KeyFor(U'z'), Plain(KEY_Z, 1));
    EXPECT_EQ(layout.KeyForCp1252('@'), Shifted(KEY_2, 1));
    // Only the German group types ß, so it is found there whatever is active.
    EXPECT_EQ(layout.KeyForCp1252('\xDF'), Plain(KEY_MINUS, 0));
    layout.SetActiveGroup(2); // a session with fewer groups than expected wraps
    EXPECT_EQ(layout.ActiveGroup(), 0u);
}

TEST(XkbLayout, FindsNamedKeysAndTheModifierKeys) {
    const auto& de = Layout("de");
    EXPECT_EQ(de.KeyForKeysym(0xFF09), Plain(KEY_TAB));     // Tab
    EXPECT_EQ(de.KeyForKeysym(0xFFBE), Plain(KEY_F1));      // F1
    EXPECT_EQ(de.KeyForKeysym(0xFF7F), Plain(KEY_NUMLOCK)); // Num_Lock
    EXPECT_EQ(de.KeyForKeysym(0x1234567), std::nullopt);
    EXPECT_EQ(de.BaseKeysym(KEY_Y, 0), static_cast<std::uint32_t>('z'));
    EXPECT_EQ(de.BaseKeysym(KEY_RIGHTALT, 0), 0xFE03u);      // ISO_Level3_Shift
    EXPECT_EQ(Layout("us,ru").BaseKeysym(KEY_A, 1), 0x6C6u); // Cyrillic_ef
    EXPECT_EQ(de.ShiftKey(), static_cast<std::uint32_t>(KEY_LEFTSHIFT));
    EXPECT_EQ(de.Level3Key(), static_cast<std::uint32_t>(KEY_RIGHTALT));
    EXPECT_EQ(XkbLayout::FromNames({"", "", "us", "", "lv3:caps_switch"}).Level3Key(),
              static_cast<std::uint32_t>(KEY_CAPSLOCK));
}

TEST(XkbLayout, AKeymapTextCompilesToTheSameMap) {
    const std::string text = Layout("de").KeymapText();
    ASSERT_NE(text.find("xkb_keymap"), std::string::npos);
    const XkbLayout again = XkbLayout::FromKeymapText(text);
    for (const char32_t ch : {U'z', U'@', kEuro, U'Ü'}) {
        EXPECT_EQ(again.KeyFor(ch), Layout("de").KeyFor(ch)) << static_cast<unsigned>(ch);
    }
}

TEST(XkbLayout, SaysWhyAKeymapCannotBeMade) {
    EXPECT_THROW((void)XkbLayout::FromKeymapText("xkb_keymap { this is not a keymap"), Error);
    EXPECT_THROW((void)XkbLayout::FromKeymapText(""), Error);
    try {
        (void)XkbLayout::FromNames({"", "", "nosuchlayout", "", ""});
        FAIL() << "an unknown layout compiled";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"nosuchlayout\""), std::string::npos) << e.what();
    }
    try {
        (void)XkbLayout::FromXServer(":9999");
        FAIL() << "a display that is not there answered";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(":9999"), std::string::npos) << e.what();
    }
}

struct NamesCase {
    const char* what;
    std::map<std::string, std::string> env;
    const char* file;
    XkbNames expected;
};

TEST(XkbNames, ComeFromTheEnvironmentElseTheSystemFileElseUs) {
    const char* debianFile = "# KEYBOARD CONFIGURATION FILE\n"
                             "XKBMODEL=\"pc105\"\n"
                             "XKBLAYOUT=\"de,us\"\n"
                             "XKBVARIANT=\"nodeadkeys,\"\n"
                             "XKBOPTIONS='grp:alt_shift_toggle'\n"
                             "\n"
                             "BACKSPACE=\"guess\"\n";
    const NamesCase cases[] = {
        {"the system file", {}, debianFile, {"", "pc105", "de,us", "nodeadkeys,", "grp:alt_shift_toggle"}},
        {"the environment over the file",
         {{"XKB_DEFAULT_LAYOUT", "fr"}, {"XKB_DEFAULT_OPTIONS", "lv3:ralt_switch"}},
         debianFile,
         {"", "", "fr", "", "lv3:ralt_switch"}},
        {"a variant without a layout is not used",
         {{"XKB_DEFAULT_VARIANT", "dvorak"}},
         "",
         {"", "", "us", "", ""}},
        {"nothing at all", {}, "", {"", "", "us", "", ""}},
        {"a file without a layout", {}, "XKBMODEL=pc104\n# XKBLAYOUT=de\n", {"", "", "us", "", ""}},
        {"unquoted values and CR LF", {}, "XKBLAYOUT=fr\r\nXKBVARIANT=bepo\r\n", {"", "", "fr", "bepo", ""}},
    };
    for (const auto& c : cases) {
        const auto getenv = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it != c.env.end() ? it->second.c_str() : nullptr;
        };
        const XkbNames got = SystemXkbNames(getenv, c.file);
        EXPECT_EQ(got, c.expected) << c.what << ": got layout \"" << got.layout << "\" variant \""
                                   << got.variant << "\" options \"" << got.options << "\"";
    }
}

} // namespace
} // namespace tonvarra::keys
