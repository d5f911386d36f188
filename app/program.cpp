#include "app/program.h"

#include "app/splash_window.h"
#include "dialogs/about_box.h"
#include "dialogs/hotkey_assistant.h"
#include "dialogs/hotkey_dialog.h"

namespace tonvarra::app {

Program::Program(MainWindow::Services services) {
    midi::MidiInputs& midi = services.midi;
    keys::KeyboardPort& keyboard = services.keyboard;
    dialogs::Prompts& prompts = services.prompts;
    const QString settingsFolder = QString::fromStdString(services.settingsFolder.string());
    mainWindow_ = std::make_unique<MainWindow>(std::move(services));
    splash_ = std::make_unique<SplashWindow>(mainWindow_.get());
    hotkeyDialog_ = std::make_unique<dialogs::HotkeyDialog>(midi, mainWindow_->store(), keyboard, prompts,
                                                            mainWindow_.get());
    assistant_ = std::make_unique<dialogs::HotkeyAssistant>(midi, mainWindow_->store(), keyboard, prompts,
                                                            mainWindow_.get());
    about_ = std::make_unique<dialogs::AboutBox>(mainWindow_.get());
    about_->showSettingsFolder(settingsFolder);
    mainWindow_->setWindows(splash_.get(), hotkeyDialog_.get(), assistant_.get(), about_.get());
}

Program::~Program() {
    // Deliveries end first: a dialog's sink may still be installed, and the
    // device sync would open devices again.
    mainWindow_->stopDeliveries();
    about_.reset();
    assistant_.reset();
    hotkeyDialog_.reset();
    splash_.reset();
    mainWindow_->stopDeliveries(); // a dialog may have put its sink back as it went
    mainWindow_.reset();
}

void Program::start(bool minimized) {
    if (minimized) {
        mainWindow_->startMinimized();
    } else {
        mainWindow_->show();
    }
}

} // namespace tonvarra::app
