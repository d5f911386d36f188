#pragma once

// The inside of the hotkey dialog, shared by its source files; not part of
// the dialog's contract.

#include "dialogs/hotkey_dialog.h"
#include "dialogs/learn_list.h"
#include "dialogs/window_prompts.h"
#include "midi/midi_inputs.h"
#include "midi/short_message.h"
#include "store/hotkey_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <mutex>
#include <optional>
#include <string>

namespace tonvarra::keys {
class KeyboardPort;
}

namespace tonvarra::dialogs {

inline const QString kPlaceholder = QStringLiteral("enter key(s) here...");

inline QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

struct HotkeyDialog::Impl {
    HotkeyDialog& dialog;
    midi::MidiInputs& midi;
    store::HotkeyStore& store;
    keys::KeyboardPort& keyboard;
    // Every box of the dialog is shown over the dialog, which comes back on top.
    WindowPrompts prompts;
    QPointer<QWidget> mainWindow;

    std::mutex learnLock;
    LearnList* learn = nullptr;
    // The learn entry picked last, as received: "Standart" restores its velocity.
    QString picked;
    QListWidgetItem* tickedJustNow = nullptr;

    QStackedWidget* pages = nullptr;
    QLineEdit* nameEdit = nullptr;
    QPlainTextEdit* descriptionEdit = nullptr;
    QLineEdit* eventEdit = nullptr;
    QComboBox* velocityModeBox = nullptr;
    QLabel* velocityNote = nullptr;
    QListWidget* deviceList = nullptr;
    QCheckBox* selectAllBox = nullptr;
    QListWidget* learnView = nullptr;
    QComboBox* actionKindBox = nullptr;
    QLineEdit* keysEdit = nullptr;
    QCheckBox* stopOnReleaseBox = nullptr;

    Impl(HotkeyDialog& f, midi::MidiInputs& m, store::HotkeyStore& s, keys::KeyboardPort& k, Prompts& p,
         QWidget* w)
        : dialog(f)
        , midi(m)
        , store(s)
        , keyboard(k)
        , prompts(p, f)
        , mainWindow(w) {}

    [[nodiscard]] midi::MessageSink learnSink() { return midi::MessageSink::bind<&Impl::learnMessage>(this); }

    // Delivery thread.
    void learnMessage(std::string_view, std::span<const std::uint8_t> message) {
        if (const std::optional<midi::ShortMessage> m = midi::AsShortMessage(message))
            learn->add(m->status, m->data1, m->data2);
    }

    void installLearn() { midi.setSink(learnSink()); }

    void build();
    QWidget* buildGeneral();
    QWidget* buildMidiInput();
    QWidget* buildOutput();

    void fillDevices(bool fromMainWindow);
    // The device's name and whether it is there now, greyed with "(not connected)" when not.
    void showConnection(QListWidgetItem* item);
    // The store heard of a device event: rows show their connection, new devices
    // get a row at the end, and every tick stays.
    void devicesChanged();
    // The ticks decide which devices stay open while the dialog is open.
    void publishSelection();
    [[nodiscard]] static std::string deviceName(const QListWidgetItem* item);
    void onShown();
    void pickLearned();
    void velocityModeChanged(int index);
    // The "Velocity independent" rule, shown while that mode is chosen or stored.
    void showVelocityNote();
    void deviceClicked(QListWidgetItem* item);
    void selectAllClicked();
    void actionKindChanged(int index);
    void keysClicked() {
        if (keysEdit->text() == kPlaceholder)
            keysEdit->clear();
    }
    // OK: closes only when the hotkey passed Apply's checks; Apply has said why not.
    void ok() {
        if (dialog.apply())
            dialog.accept();
    }
    void cancel() { dialog.reject(); }
    void showKeyNames();
    [[nodiscard]] bool checksPass();
    void writeRow(std::size_t row, bool append);
    // The messages that the action would show when it fires; empty for a clean one.
    [[nodiscard]] QStringList sequenceProblems();
    void warnAboutSequence(const QStringList& problems);
    // Runs a step of the store and keeps its failure for reportFailures.
    void reportFailures();
    QStringList failures;
};

} // namespace tonvarra::dialogs
