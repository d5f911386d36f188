// Tonvarra's start: the command line and the display, the settings folder, one
// instance per settings folder, the MIDI driver and the keyboard port of this
// system, the five windows, the message loop, and an end that saves and
// releases every key however the program is asked to quit.

#include "app/command_line.h"
#include "app/display_open_guard.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/qt_prompts.h"
#include "app/quit_signals.h"
#include "app/rtkit.h"
#include "app/single_instance.h"
#include "base/desktop_id.h"
#include "base/error.h"
#include "guardian/key_guardian.h"
#include "keys/sendkeys.h"
#include "keys/system_keyboard.h"
#include "keys/xtest_keyboard.h"
#include "midi/midi_inputs.h"
#include "midi/system_driver.h"
#include "store/autostart_entry.h"
#include "store/settings_location.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <exception>
#include <optional>
#include <set>

namespace {

// An exception that leaves an event handler is shown like the system's default
// error report instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    tonvarra::dialogs::Prompts* prompts = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (prompts != nullptr) {
                prompts->error(QString::fromStdString(e.what()));
            }
        }
        return false;
    }
};

// --help, --version and a wrong option are answered before any display is
// opened; the result is the exit status, or nothing to go on and start.
std::optional<int> AnswerCommandLine(const tonvarra::app::CommandLineResult& commandLine) {
    using Action = tonvarra::app::CommandLineResult::Action;
    switch (commandLine.action) {
    case Action::ShowHelp:
        std::fputs(qPrintable(tonvarra::app::HelpText()), stdout);
        return 0;
    case Action::ShowVersion:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    case Action::Refuse:
        std::fprintf(stderr, "tonvarra: %s\n", qPrintable(commandLine.error));
        return 2;
    case Action::Run:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonvarra;
    QApplication::setApplicationName(QStringLiteral("Tonvarra"));
    QApplication::setApplicationVersion(QStringLiteral("1.3"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const app::CommandLineResult commandLine = app::ReadCommandLine(arguments);
    if (const std::optional<int> status = AnswerCommandLine(commandLine)) {
        return *status;
    }
    if (const std::optional<QString> missing = app::MissingDisplay(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }

    app::DisplayOpenGuard displayGuard;
    Application application(argc, argv);
    displayGuard.release();
    QApplication::setQuitOnLastWindowClosed(false);
    // Wayland shells find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));

    app::QtPrompts prompts;
    store::SettingsLocation settings;
    std::optional<store::AutostartEntry> autostart;
    try {
        const store::SettingsEnvironment environment = store::CurrentSettingsEnvironment();
        settings = store::ChooseSettingsFolder(commandLine.options.settingsFolder, environment);
        store::PrepareSettingsFolder(settings);
        try {
            autostart.emplace(environment, settings);
        } catch (const Error&) {
            // No home folder: no autostart folder either, and the menu item is disabled.
        }
    } catch (const Error& e) {
        prompts.error(QString::fromStdString(e.what()));
        return 1;
    }
    app::SingleInstance instance(settings.folder);
    if (!instance.claim()) {
        return 0;
    }

    // Chosen once; what the user must hear about it comes as a notice that does
    // not stop the program.
    keys::SystemKeyboard system = keys::MakeSystemKeyboard(
        keys::SessionKeyboardPlaces(), commandLine.options.keys, [&prompts](std::string text) {
            QMetaObject::invokeMethod(
                qApp,
                [&prompts, text = std::move(text)] {
                    prompts.notice(QString::fromStdString(text), QStringLiteral("Keyboard output"));
                },
                Qt::QueuedConnection);
        });
    std::unique_ptr<keys::KeyboardPort> keyboard = std::move(system.port);
    const QString keyboardOutput = QString::fromStdString(keys::KeyboardOutputLine(system.choice));

    // Under XTest the server keeps a key down after its client has died; the
    // guardian, a process of its own, lets go of what the program held however
    // it ends. (A uinput device goes with the program, and the kernel lets its
    // keys up.)
    std::unique_ptr<guardian::KeyGuardian> keyGuardian;
    if (auto* xtest = dynamic_cast<keys::XTestKeyboard*>(keyboard.get())) {
        std::string whyNot;
        keyGuardian = guardian::KeyGuardian::Start(guardian::KeyGuardian::BesideThisProgram(),
                                                   {"--x11", xtest->DisplayName()}, whyNot);
        if (keyGuardian) {
            xtest->SetHeldKeysObserver(keyGuardian.get());
        } else {
            qWarning("%s Keys held when Tonvarra ends abnormally may stay down.", whyNot.c_str());
        }
    }

    int result = 0;
    // Outlives the windows, which hold it. Made inside the try, so that a MIDI
    // system that cannot be listed is reported like any other failed start.
    std::unique_ptr<midi::MidiInputs> midiInputs;
    try {
        midiInputs =
            std::make_unique<midi::MidiInputs>(midi::MakeSystemDriver(commandLine.options.midiSystem));
        app::Program program({*midiInputs,
                              *keyboard,
                              prompts,
                              settings.folder,
                              {},
                              std::move(autostart),
                              keyboardOutput,
                              [asked = std::set<int>()]() mutable {
                                  app::AskRtkitForRefusedThreads(QDBusConnection::systemBus(), asked);
                              }});
        app::MainWindow& window = program.mainWindow();
        prompts.setParentWindow(&window);
        application.prompts = &prompts;

        QObject::connect(&instance, &app::SingleInstance::activationRequested, &window,
                         &app::MainWindow::bringToFront);
        // The window has saved and let go of every key by now. exit() ends every
        // event loop at once, also one of a box that is still open; quit() would
        // first ask each window to close and could be refused.
        QObject::connect(&window, &app::MainWindow::closed, &application, [] { QCoreApplication::exit(0); });
        app::QuitSignals quitSignals;
        QObject::connect(&quitSignals, &app::QuitSignals::received, &window, [&window] { window.close(); });
        // A logout closes the window the normal way, which saves.
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.close(); });

        // Any other end of the loop still closes the window first.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &window,
                         [&window] { window.close(); });

        program.start(commandLine.options.minimized);
        result = QApplication::exec();
        application.prompts = nullptr;
    } catch (const std::exception& e) {
        prompts.error(QString::fromStdString(e.what()));
        result = 1;
    }
    keyboard.reset(); // lets every key up and tells the guardian, which ends next
    keyGuardian.reset();
    midiInputs.reset();
    return result;
}
