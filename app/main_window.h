#pragma once

// MainWindow: the main window, with the hotkey files, the hotkeys of the current
// file, the info panel, the toolbar, the status bar and the tray icon. It owns
// the settings state (HotkeyStore) and the matcher, and connects the controls
// to them; the logic itself lives in the core.

#include "engine/file_commands.h"
#include "engine/matcher.h"
#include "midi/device_event.h"
#include "store/autostart_entry.h"
#include "store/hotkey_store.h"

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QListView;
class QModelIndex;
class QSortFilterProxyModel;
class QTimer;
class QToolButton;
class QTreeView;

namespace tonvarra::dialogs {
class AboutBox;
class HotkeyAssistant;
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
        // The entry that starts the program with the desktop session; none where
        // no home folder is known, and the menu item is then disabled.
        std::optional<store::AutostartEntry> autostart;
        // How keys leave the program ("Keyboard output: uinput"), shown in the
        // status bar and the info panel; empty shows nothing.
        QString keyboardOutput;
        // Asks the system (rtkit) for real time for the threads that were
        // refused it; empty asks nobody.
        std::function<void()> askForRealTime;
    };

    // The matcher, the device names, the message sink, the first load.
    explicit MainWindow(Services services);
    // Ends every delivery and lets go of every key.
    ~MainWindow() override;

    // The windows created after this one, which its commands show.
    void setWindows(SplashWindow* splash, dialogs::HotkeyDialog* hotkeyDialog,
                    dialogs::HotkeyAssistant* assistant, dialogs::AboutBox* about);

    [[nodiscard]] store::HotkeyStore& store() { return *store_; }
    [[nodiscard]] engine::Matcher& matcher() { return *matcher_; }
    [[nodiscard]] Tray& tray() { return *tray_; }
    // The selected row of the hotkey list, if any, as a row of the hotkey table
    // (the file's order, whatever order the list is sorted in).
    [[nodiscard]] std::optional<std::size_t> selectedHotkey() const;

    // Takes the message sink away and closes every device, so that no delivery
    // reaches what the windows are about to free.
    void stopDeliveries();
    // A second start of the program asked for this window.
    void bringToFront();
    // A start with the desktop session: no splash window, the window straight
    // in the tray, or minimized to the taskbar where there is no tray.
    void startMinimized();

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
    // The tray icon's single click: the hidden window comes back, a shown one goes to the tray.
    void toggleFromTray();
    void closeWindow() { close(); }
    void showAbout();
    // Help > "Help" and F1: the user guide.
    void showHelp();
    // "Start with the desktop session": writes or removes the autostart entry.
    void setStartWithSession(bool start);

    void newFile();
    void deleteFile();
    void newHotkey();
    // "New hotkey (wizard)": the assistant, step by step.
    void newHotkeyWithWizard();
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();
    void tearDown();
    void buildLayout();
    void buildMenus();
    // Shortcuts, mnemonics and the keys of the lists and toolbar (main_window_keys.cpp).
    void buildKeyboardUse();
    // A table row and the hotkey list's index of it (column 0), through the sorting.
    [[nodiscard]] std::optional<std::size_t> hotkeyRow(const QModelIndex& viewIndex) const;
    [[nodiscard]] QModelIndex hotkeyViewIndex(std::size_t row) const;
    void reportSendKeys(const std::string& message, const std::string& keys);
    void report(const engine::CommandResult& result);
    // Says what the last load of the store could not read, without waiting.
    void reportLoadProblems();
    void reportMidiError(const std::string& text);
    void showIncoming();
    // The status bar's word that the key lane's queue was full.
    void showDropped();
    void showFiringState(bool enabled);
    void resetInfoLabels();
    // The info panel's line on the key threads' priority, when it changed.
    void refreshScheduling();
    // The info panel shows the selected hotkey as it is now, or nothing.
    void followInfoPanel();
    void clearSelections();
    // The create-file prompt and command; true when the name became the current file.
    bool promptForNewFile();
    void openHotkeyDialog(dialogs::DialogMode mode);
    // While the dialog or the assistant learns, the devices it ticks stay open:
    // the sync would close within a second every device that this window's
    // selection has not ticked, and the learning window would hear nothing.
    void pauseDeviceSync();
    void resumeDeviceSync();
    // With no hotkey file loaded, offers to create one; true when there is one now.
    bool haveFileForNewHotkey();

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
    QPointer<dialogs::HotkeyAssistant> assistant_;
    QPointer<QWidget> userGuide_;
    QPointer<dialogs::AboutBox> about_;

    Tray* tray_ = nullptr;
    QTimer* deviceSyncTimer_ = nullptr;
    QLabel* schedulingLabel_ = nullptr;
    std::uint64_t schedulingSeen_ = 0;
    HotkeyListModel* hotkeyModel_ = nullptr;
    FileListModel* fileModel_ = nullptr;
    QListView* fileList_ = nullptr;
    QTreeView* hotkeyList_ = nullptr;
    QSortFilterProxyModel* hotkeySorter_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* eventLabel_ = nullptr;
    QLabel* actionLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* incomingPanel_ = nullptr;
    QLabel* incomingWordsPanel_ = nullptr;
    QLabel* devicePanel_ = nullptr;
    QLabel* restPanel_ = nullptr; // the key lane's words: sequences dropped, a keyboard that failed
    QToolButton* disableButton_ = nullptr;
    QToolButton* enableButton_ = nullptr;
    QAction* startWithSessionAction_ = nullptr;

    bool syncingSelection_ = false;
    bool deliveriesStopped_ = false;
    bool closing_ = false;
    bool startingMinimized_ = false;
};

} // namespace tonvarra::app
