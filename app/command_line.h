#pragma once

// The command line, read before any window system is touched, so that --help,
// --version and a wrong option need no display.

#include "keys/keyboard_output.h"
#include "midi/midi_system.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace tonvarra::app {

struct CommandLine {
    std::optional<std::filesystem::path> settingsFolder;       // --settings DIR
    bool minimized = false;                                    // --minimized
    std::optional<keys::KeyboardOutput> keys;                  // --keys uinput|wayland|xtest
    midi::MidiSystem midiSystem = midi::MidiSystem::Automatic; // --midi alsa|jack
};

struct CommandLineResult {
    enum class Action {
        Run,         // start with `options`
        ShowHelp,    // print HelpText() and end with 0
        ShowVersion, // print the version and end with 0
        Refuse       // print `error` on one line and end with 2
    };
    Action action = Action::Run;
    CommandLine options;
    QString error;
};

// Qt's own options (-platform, -display, -style, ...) are accepted and left to
// QApplication.
[[nodiscard]] CommandLineResult ReadCommandLine(const QStringList& arguments);

// The options and what they do, for --help.
[[nodiscard]] QString HelpText();

// One line that says why no window can be shown, when neither a display nor a
// Qt platform is named; nothing otherwise.
[[nodiscard]] std::optional<QString> MissingDisplay(const QStringList& arguments);

} // namespace tonvarra::app
