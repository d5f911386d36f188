#pragma once

// MainWindow: the main window, with the hotkey files, the hotkeys of the current
// file, the info panel, the toolbar, the status bar and the tray icon. It owns
// the settings state (HotkeyStore) and the matcher, and connects the controls
// to them; the logic itself lives in the core.

#include "engine/file_commands.h"
#include "engine/matcher.h"
#include "midi/device_event.h"
#include "store/hotkey_store.h"

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QListView;
class QTimer;
class QToolButton;

namespace tonvarra::dialogs {
class AboutBox;
class HotkeyDialog;
class Prompts;
enum class DialogMode;
} // namespace tonvarra::dialogs
namespace tonvarra::keys {
class KeyboardPort;
}
namespace tonvarra::midi {
class MidiInputs;
}

namespace tonvarra::app {

class FileListModel;
class HotkeyListModel;
class SplashWindow;
class Tray;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        midi::MidiInputs& midi;
        keys::KeyboardPort& keyboard;
        dialogs::Prompts& prompts;
        std::filesystem::path settingsFolder;
        // Whether the desktop has a system tray; empty asks Qt.
        std::function<bool()> trayAvailable;
    };

    // The matcher, the device names, the message sink, the first load.
    explicit MainWindow(Services services);
    // Ends every delivery and lets go of every key.
    ~MainWindow() override;

    // The windows created after this one, which its commands show.
    void setWindows(SplashWindow* splash, dialogs::HotkeyDialog* hotkeyDialog, dialogs::AboutBox* about);

    [[nodiscard]] store::HotkeyStore& store() { return *store_; }
    [[nodiscard]] engine::Matcher& matcher() { return *matcher_; }
    [[nodiscard]] Tray& tray() { return *tray_; }
    // The selected row of the hotkey list, if any.
    [[nodiscard]] std::optional<std::size_t> selectedHotkey() const;

    // Takes the message sink away and closes every device, so that no delivery
    // reaches what the windows are about to free.
    void stopDeliveries();
    // A second start of the program asked for this window.
    void bringToFront();

    // The commands. Menu items run the same commands as the buttons, so they
    // work while a button is disabled or hidden.
    void onShown();
    void onActivated();
    void onClosing();
    // The device sync timer's tick: opens the enabled devices, closes the others.
    void syncDevices();
    // A device came, went or the MIDI system went away: the store takes it in, and
    // the status bar says so for a few seconds. Never a box: this is no answer to
    // anything the user did.
    void onDeviceEvent(const midi::DeviceEvent& event);
    void connectEnabledDevices();
    void disableFiring();
    void enableFiring();
    void minimizeToTray();
    // The tray's "Show window" and double click.
    void restoreFromTray();
    void closeWindow() { close(); }
    void showAbout();

    void newFile();
    void deleteFile();
    void newHotkey();
    void deleteHotkey();
    void editHotkey();
    // A pick in the file list: that file becomes the current one.
    void selectFile(std::size_t row);
    // A pick in the hotkey list: the info panel shows that hotkey.
    void showHotkey(std::size_t row);
    // A click on a hotkey's check box.
    void setHotkeyEnabled(std::size_t row, bool checked);

Q_SIGNALS:
    // The window has closed (after its save); the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp();
    void tearDown();
    void buildLayout();
    void buildMenus();
    void report(const engine::CommandResult& result);
    void reportMidiError(const std::string& text);
    void showIncoming();
    void showFiringState(bool enabled);
    void resetInfoLabels();
    void clearSelections();
    void openHotkeyDialog(dialogs::DialogMode mode);

    // Hands the driver's device events to the GUI thread.
    struct DeviceEventPost {
        MainWindow* window;
        void OnDeviceEvent(const midi::DeviceEvent& event);
    };

    Services services_;
    DeviceEventPost deviceEventPost_{this};
    QTimer* deviceNewsTimer_ = nullptr;
    QLabel* deviceNewsPanel_ = nullptr;
    std::unique_ptr<engine::Matcher> matcher_;
    std::unique_ptr<store::HotkeyStore> store_;

    QPointer<SplashWindow> splash_;
    QPointer<dialogs::HotkeyDialog> hotkeyDialog_;
    QPointer<dialogs::AboutBox> about_;

    Tray* tray_ = nullptr;
    QTimer* deviceSyncTimer_ = nullptr;
    HotkeyListModel* hotkeyModel_ = nullptr;
    FileListModel* fileModel_ = nullptr;
    QListView* fileList_ = nullptr;
    QListView* hotkeyList_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* eventLabel_ = nullptr;
    QLabel* actionLabel_ = nullptr;
    QLabel* incomingPanel_ = nullptr;
    QLabel* devicePanel_ = nullptr;
    QToolButton* disableButton_ = nullptr;
    QToolButton* enableButton_ = nullptr;

    bool syncingSelection_ = false;
    bool closing_ = false;
};

} // namespace tonvarra::app
