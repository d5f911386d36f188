#pragma once

// HotkeyAssistant: "New hotkey (wizard)", a hotkey in four short steps: play
// the control, choose what happens, give it a name, done. It writes through
// the same code as the properties dialog (hotkey_writer.h). It takes MIDI
// messages only while it is shown.

#include "dialogs/window_prompts.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QStackedWidget;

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

class HotkeyAssistant : public QDialog {
    Q_OBJECT
public:
    enum class Step { Play, Action, Name, Done };

    // Created hidden, taking no messages. mainWindow is enabled again whenever
    // the assistant closes, and the main window's handler goes back into the slot.
    HotkeyAssistant(midi::MidiInputs& midi, store::HotkeyStore& store, keys::KeyboardPort& keyboard,
                    Prompts& prompts, QWidget* mainWindow = nullptr);
    ~HotkeyAssistant() override;

    [[nodiscard]] Step step() const;
    // The event that the hotkey will listen for, once a message was taken.
    [[nodiscard]] QString eventText() const { return event_; }

    // Delivery thread: the first message that presses something is taken.
    void learnMessage(std::string_view input, std::span<const std::uint8_t> message);

    // Every closing (Cancel, Escape, the close box, Finish) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void goTo(Step step);
    void next();
    void back();
    void finish();
    void listenAgain();
    void take(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void checkKeys();
    void fillDevices();
    void deviceTicked(QListWidgetItem* item);
    [[nodiscard]] bool stepIsDone() const;
    void updateButtons();

    midi::MidiInputs& midi_;
    store::HotkeyStore& store_;
    keys::KeyboardPort& keyboard_;
    WindowPrompts prompts_;
    QWidget* mainWindow_;

    // Set by the delivery thread that takes the message; cleared on the GUI thread.
    std::atomic<bool> taken_{false};
    QString event_;

    QStackedWidget* pages_ = nullptr;
    QListWidget* devices_ = nullptr;
    QLabel* heard_ = nullptr;
    QRadioButton* once_ = nullptr;
    QRadioButton* hold_ = nullptr;
    QLineEdit* keys_ = nullptr;
    QLabel* keysCheck_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* finishButton_ = nullptr;
};

} // namespace tonvarra::dialogs
