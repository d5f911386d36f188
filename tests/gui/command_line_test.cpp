#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tonvarra::test {
namespace {

using Action = app::CommandLineResult::Action;

struct Case {
    QStringList arguments;
    Action action;
    std::optional<std::filesystem::path> settingsFolder;
    bool minimized;
    QString error;
    midi::MidiSystem midi = midi::MidiSystem::Automatic;
};

TEST(CommandLine, ReadsItsOptionsAndLeavesQtItsOwn) {
    const Case cases[] = {
        {{}, Action::Run, {}, false, {}},
        {{"--settings", "/tmp/a b", "--minimized"}, Action::Run, "/tmp/a b", true, {}},
        {{"--settings=rel/dir"}, Action::Run, "rel/dir", false, {}},
        {{"-settings", "/x"}, Action::Run, "/x", false, {}},
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "--display", ":3"},
         Action::Run,
         {},
         false,
         {}},
        {{"--midi=jack"}, Action::Run, {}, false, {}, midi::MidiSystem::Jack},
        {{"--midi", "alsa", "--minimized"}, Action::Run, {}, true, {}, midi::MidiSystem::Alsa},
        {{"--midi=pipewire"},
         Action::Refuse,
         {},
         false,
         "The MIDI system must be alsa or jack, not 'pipewire'. Try 'tonvarra --help'."},
        {{"--help"}, Action::ShowHelp, {}, false, {}},
        {{"-h"}, Action::ShowHelp, {}, false, {}},
        {{"--help-all"}, Action::ShowHelp, {}, false, {}},
        {{"--bogus", "--help"}, Action::ShowHelp, {}, false, {}},
        {{"--version"}, Action::ShowVersion, {}, false, {}},
        {{"-v"}, Action::ShowVersion, {}, false, {}},
        {{"--bogus"}, Action::Refuse, {}, false, "Unknown option 'bogus'. Try 'tonvarra --help'."},
        {{"--minimized", "--settings"},
         Action::Refuse,
         {},
         false,
         "Missing value after '--settings'. Try 'tonvarra --help'."},
        {{"--settings", ""},
         Action::Refuse,
         {},
         false,
         "The settings folder must not be empty. Try 'tonvarra --help'."},
        {{"hotkeys.tvr"},
         Action::Refuse,
         {},
         false,
         "Unexpected argument 'hotkeys.tvr'. Try 'tonvarra --help'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const app::CommandLineResult result = app::ReadCommandLine(QStringList{"tonvarra"} + c.arguments);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.options.settingsFolder, c.settingsFolder);
        EXPECT_EQ(result.options.minimized, c.minimized);
        EXPECT_EQ(result.options.midiSystem, c.midi);
        EXPECT_EQ(result.error.toStdString(), c.error.toStdString());
    }
}

TEST(CommandLine, KeysNamesTheKeyboardOutputToTryFirst) {
    using enum keys::KeyboardOutput;
    const struct {
        QStringList arguments;
        std::optional<keys::KeyboardOutput> keys;
        QString error;
    } cases[] = {
        {{}, std::nullopt, {}},
        {{"--keys=uinput"}, Uinput, {}},
        {{"--keys", "wayland"}, Wayland, {}},
        {{"-keys=xtest", "--minimized"}, XTest, {}},
        {{"--keys=x11"},
         std::nullopt,
         "The keyboard output must be uinput, wayland or xtest, not 'x11'. Try 'tonvarra --help'."},
        {{"--keys"}, std::nullopt, "Missing value after '--keys'. Try 'tonvarra --help'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const app::CommandLineResult result = app::ReadCommandLine(QStringList{"tonvarra"} + c.arguments);
        EXPECT_EQ(result.action, c.error.isEmpty() ? Action::Run : Action::Refuse);
        EXPECT_EQ(result.options.keys, c.keys);
        EXPECT_EQ(result.error.toStdString(), c.error.toStdString());
    }
}

TEST(CommandLine, HelpNamesTheProgramAndItsOptionsButNotQtsHiddenOnes) {
    const QString help = app::HelpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: tonvarra [options]"))) << help.toStdString();
    for (const char* expected :
         {"--settings <dir>", "--minimized", "--keys <output>", "--version", "--help"}) {
        EXPECT_TRUE(help.contains(QLatin1String(expected))) << expected;
    }
    EXPECT_FALSE(help.contains(QLatin1String("platform"))) << help.toStdString();
}

} // namespace
} // namespace tonvarra::test
