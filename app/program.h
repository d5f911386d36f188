#pragma once

// Program: the five windows of the program, created in start-up order (main
// window, splash, hotkey dialog, assistant, About box), and their shutdown
// in the order that keeps MIDI deliveries away from freed windows.

#include "app/main_window.h"

#include <memory>

namespace tonvarra::dialogs {
class AboutBox;
class HotkeyAssistant;
class HotkeyDialog;
} // namespace tonvarra::dialogs

namespace tonvarra::app {

class SplashWindow;

class Program {
public:
    explicit Program(MainWindow::Services services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window; its onShown brings up the splash window and gives
    // the message sink back to the main window. A minimized start goes to the
    // tray, or to the taskbar where there is no tray, without the splash window.
    void start(bool minimized = false);

    [[nodiscard]] MainWindow& mainWindow() { return *mainWindow_; }
    [[nodiscard]] SplashWindow& splash() { return *splash_; }
    [[nodiscard]] dialogs::HotkeyDialog& hotkeyDialog() { return *hotkeyDialog_; }
    [[nodiscard]] dialogs::HotkeyAssistant& assistant() { return *assistant_; }
    [[nodiscard]] dialogs::AboutBox& about() { return *about_; }

private:
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SplashWindow> splash_;
    std::unique_ptr<dialogs::HotkeyDialog> hotkeyDialog_;
    std::unique_ptr<dialogs::HotkeyAssistant> assistant_;
    std::unique_ptr<dialogs::AboutBox> about_;
};

} // namespace tonvarra::app
