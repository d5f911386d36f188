// Tonvarra's start: one instance per settings folder, the MIDI driver and the
// keyboard port of this system, the five windows, the message loop, and an end
// that saves and releases every key however the program is asked to quit.

#include "app/main_window.h"
#include "app/program.h"
#include "app/qt_prompts.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "base/error.h"
#include "keys/sendkeys.h"
#include "keys/system_keyboard.h"
#include "midi/midi_inputs.h"
#include "midi/system_driver.h"
#include "store/hotkey_store.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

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

// The MIDI system that "--midi=alsa" or "--midi=jack" names; Automatic without
// one. Nothing for a wrong name.
std::optional<tonvarra::midi::MidiSystem> MidiSystemOption(int argc, char* argv[]) {
    constexpr std::string_view option = "--midi=";
    tonvarra::midi::MidiSystem system = tonvarra::midi::MidiSystem::Automatic;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(option)) {
            const auto named = tonvarra::midi::ParseMidiSystem(arg.substr(option.size()));
            if (!named) {
                return std::nullopt;
            }
            system = *named;
        }
    }
    return system;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonvarra;
    const std::optional<midi::MidiSystem> midiSystem = MidiSystemOption(argc, argv);
    if (!midiSystem) {
        std::fputs("tonvarra: --midi takes alsa or jack\n", stderr);
        return 2;
    }
    Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonvarra"));
    QApplication::setApplicationVersion(QStringLiteral("1.3"));
    QApplication::setQuitOnLastWindowClosed(false);

    app::QtPrompts prompts;
    std::filesystem::path settingsFolder;
    try {
        settingsFolder = store::SettingsFolderBesideExecutable();
    } catch (const Error& e) {
        prompts.error(QString::fromStdString(e.what()));
        return 1;
    }
    app::SingleInstance instance(settingsFolder);
    if (!instance.claim()) {
        return 0;
    }

    std::unique_ptr<keys::KeyboardPort> keyboard = keys::MakeSystemKeyboardPort([&prompts](std::string text) {
        QMetaObject::invokeMethod(
            qApp,
            [&prompts, text = std::move(text)] {
                prompts.notice(QString::fromStdString(text), QLatin1StringView(keys::kSendKeysCaption));
            },
            Qt::QueuedConnection);
    });

    int result = 0;
    // Outlives the windows, which hold it. Made inside the try, so that a MIDI
    // system that cannot be listed is reported like any other failed start.
    std::unique_ptr<midi::MidiInputs> midiInputs;
    try {
        midiInputs = std::make_unique<midi::MidiInputs>(midi::MakeSystemDriver(*midiSystem));
        app::Program program({*midiInputs, *keyboard, prompts, settingsFolder, {}});
        app::MainWindow& window = program.mainWindow();
        prompts.setParent(&window);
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

        program.start();
        result = QApplication::exec();
        application.prompts = nullptr;
    } catch (const std::exception& e) {
        prompts.error(QString::fromStdString(e.what()));
        result = 1;
    }
    keyboard.reset();
    midiInputs.reset();
    return result;
}
