#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFile>

namespace tonvarra::app {
namespace {

const QString kSettings = QStringLiteral("settings");
const QString kMinimized = QStringLiteral("minimized");
const QString kKeys = QStringLiteral("keys");
const QString kMidi = QStringLiteral("midi");
const QString kPlatform = QStringLiteral("platform");

// Qt's documented options, which QApplication takes out of the arguments later.
void AddQtOptions(QCommandLineParser& parser) {
    const char* const withValue[] = {"platform",      "platformpluginpath",
                                     "platformtheme", "plugin",
                                     "qmljsdebugger", "qwindowgeometry",
                                     "qwindowicon",   "qwindowtitle",
                                     "session",       "display",
                                     "geometry",      "name",
                                     "visual",        "style",
                                     "stylesheet"};
    const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;

    Parser()
        : help(parser.addHelpOption())
        , version(parser.addVersionOption()) {
        parser.setApplicationDescription(QStringLiteral("Types key sequences from a MIDI controller."));
        // Qt's options are written with one dash, as -platform; our own work either way.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption({kSettings,
                          QStringLiteral("Read and write the settings in <dir>, which is created when "
                                         "missing. Without it: a Settings folder beside the program, "
                                         "else $XDG_CONFIG_HOME/tonvarra."),
                          QStringLiteral("dir")});
        parser.addOption({kMinimized, QStringLiteral("Start minimized to the system tray, or to the taskbar "
                                                     "where there is no tray.")});
        parser.addOption({kKeys,
                          QStringLiteral("Type through <output> first: uinput, wayland (the compositor's "
                                         "virtual keyboard) or xtest. Without it: XTest in an X11 session; "
                                         "under Wayland uinput, else the virtual keyboard, else XTest."),
                          QStringLiteral("output")});
        parser.addOption({kMidi,
                          QStringLiteral("Use the MIDI system <system>: alsa (the ALSA sequencer) or jack. "
                                         "Without it: the ALSA sequencer when /dev/snd/seq opens, else "
                                         "JACK."),
                          QStringLiteral("system")});
        AddQtOptions(parser);
    }
};

} // namespace

CommandLineResult ReadCommandLine(const QStringList& arguments) {
    Parser p;
    CommandLineResult result;
    const bool parsed = p.parser.parse(arguments);
    // Help and version answer even beside a wrong option, as most programs do.
    // --help-all would add Qt's options, which only an application object knows.
    if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLineResult::Action::ShowHelp;
    } else if (p.parser.isSet(p.version)) {
        result.action = CommandLineResult::Action::ShowVersion;
    } else if (!parsed) {
        result.action = CommandLineResult::Action::Refuse;
        result.error = p.parser.errorText();
    } else if (!p.parser.positionalArguments().isEmpty()) {
        result.action = CommandLineResult::Action::Refuse;
        result.error =
            QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().first());
    } else if (p.parser.isSet(kSettings) && p.parser.value(kSettings).isEmpty()) {
        result.action = CommandLineResult::Action::Refuse;
        result.error = QStringLiteral("The settings folder must not be empty.");
    } else if (p.parser.isSet(kKeys) && !keys::ParseKeysOption(p.parser.value(kKeys).toStdString())) {
        result.action = CommandLineResult::Action::Refuse;
        result.error = QStringLiteral("The keyboard output must be uinput, wayland or xtest, not '%1'.")
                           .arg(p.parser.value(kKeys));
    } else if (p.parser.isSet(kMidi) && !midi::ParseMidiSystem(p.parser.value(kMidi).toStdString())) {
        result.action = CommandLineResult::Action::Refuse;
        result.error =
            QStringLiteral("The MIDI system must be alsa or jack, not '%1'.").arg(p.parser.value(kMidi));
    }
    if (result.action == CommandLineResult::Action::Refuse) {
        result.error += QStringLiteral(" Try 'tonvarra --help'.");
    }
    if (result.action != CommandLineResult::Action::Run) {
        return result;
    }
    if (p.parser.isSet(kSettings)) {
        result.options.settingsFolder =
            std::filesystem::path(QFile::encodeName(p.parser.value(kSettings)).toStdString());
    }
    result.options.minimized = p.parser.isSet(kMinimized);
    if (p.parser.isSet(kKeys)) {
        result.options.keys = keys::ParseKeysOption(p.parser.value(kKeys).toStdString());
    }
    if (p.parser.isSet(kMidi)) {
        result.options.midiSystem = *midi::ParseMidiSystem(p.parser.value(kMidi).toStdString());
    }
    return result;
}

QString HelpText() {
    Parser p;
    QString text = p.parser.helpText();
    // Without an application object Qt cannot know the program's name.
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("tonvarra"));
    return text;
}

std::optional<QString> MissingDisplay(const QStringList& arguments) {
    Parser p;
    (void)p.parser.parse(arguments);
    if (p.parser.isSet(kPlatform) || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return QStringLiteral("tonvarra: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY "
                          "is set); under a virtual display: xvfb-run -a tonvarra");
}

} // namespace tonvarra::app
