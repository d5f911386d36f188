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
#include "midi/rtmidi_driver.h"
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

// --keys=uinput|wayland|xtest (or "--keys VALUE"): the keyboard output to try
// first. False, with a line on stderr, when the value names none.
bool ReadKeysOption(int argc, char* argv[], std::optional<tonvarra::keys::KeyboardOutput>& requested) {
    constexpr std::string_view kOption = "--keys";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string_view> value;
        if (arg.starts_with(kOption) && arg.size() > kOption.size() && arg[kOption.size()] == '=') {
            value = arg.substr(kOption.size() + 1);
        } else if (arg == kOption) {
            value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
        }
        if (!value) {
            continue;
        }
        requested = tonvarra::keys::ParseKeysOption(*value);
        if (!requested) {
            std::fprintf(stderr, "tonvarra: --keys must be uinput, wayland or xtest, not \"%.*s\"\n",
                         static_cast<int>(value->size()), value->data());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonvarra;
    std::optional<keys::KeyboardOutput> requestedOutput;
    if (!ReadKeysOption(argc, argv, requestedOutput)) {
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

    // Chosen once; what the user must hear about it comes as a notice that does
    // not stop the program.
    keys::SystemKeyboard system = keys::MakeSystemKeyboard(
        keys::SessionKeyboardPlaces(), requestedOutput, [&prompts](std::string text) {
            QMetaObject::invokeMethod(
                qApp,
                [&prompts, text = std::move(text)] {
                    prompts.notice(QString::fromStdString(text), QStringLiteral("Keyboard output"));
                },
                Qt::QueuedConnection);
        });
    std::unique_ptr<keys::KeyboardPort> keyboard = std::move(system.port);
    const QString keyboardOutput = QString::fromStdString(keys::KeyboardOutputLine(system.choice));

    int result = 0;
    // Outlives the windows, which hold it. Made inside the try, so that a MIDI
    // system that cannot be listed is reported like any other failed start.
    std::unique_ptr<midi::MidiInputs> midiInputs;
    try {
        midiInputs = std::make_unique<midi::MidiInputs>(midi::MakeRtMidiDriver());
        app::Program program({*midiInputs, *keyboard, prompts, settingsFolder, {}, keyboardOutput});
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
