#pragma once

// HotkeyDialog: the hotkey properties dialog, where a hotkey is taught by
// playing it. This header is the contract that the main window uses.

#include <QDialog>

#include <optional>

namespace tonvarra::keys {
class KeyboardPort;
}
namespace tonvarra::midi {
class MidiInputs;
}
namespace tonvarra::store {
class HotkeyStore;
}

namespace tonvarra::dialogs {

class Prompts;

// What the dialog's Apply does: Add makes a new row and turns into AddAgain,
// which rewrites that last row; Edit rewrites the row editRow.
enum class DialogMode { Add, AddAgain, Edit };

class HotkeyDialog : public QDialog {
    Q_OBJECT
public:
    // Installs its learn sink at creation. mainWindow is enabled again whenever
    // the dialog closes; the main window's sink goes back in then.
    HotkeyDialog(midi::MidiInputs& midi, store::HotkeyStore& store, keys::KeyboardPort& keyboard,
                 Prompts& prompts, QWidget* mainWindow);
    ~HotkeyDialog() override;

    // Set by the main window's hotkey commands before they show the dialog.
    // Nothing until the main window first opens the dialog.
    std::optional<DialogMode> mode;
    int editRow = 0;

    // "Apply": checks and writes the hotkey, then saves in every case. True when
    // the hotkey passed the checks (so OK may close the dialog).
    bool apply();
    // Every closing (OK, Cancel, Escape, the close box) ends here.
    void done(int result) override;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    Impl* impl_;
};

} // namespace tonvarra::dialogs
