#pragma once

// A hotkey dialog over a temporary settings folder with two devices
// ("Pads" enabled, "Keys" not) and the hotkey file Default holding three
// hotkeys, the scripted MIDI driver, the recording keyboard and the answering
// prompts; a plain widget stands in for the main window, and a counting
// sink for its matcher.

#include "dialogs/hotkey_dialog.h"
#include "midi/midi_inputs.h"
#include "store/hotkey_store.h"
#include "support/answering_prompts.h"
#include "support/recording_keyboard.h"
#include "support/scripted_midi_driver.h"
#include "support/settings_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tonvarra::dialogs::test {

using tonvarra::test::HotkeyLine;

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture();
    ~DialogFixture() override;

    struct MainSink {
        std::atomic<int> messages{0};
        void OnMessage(std::string_view, std::span<const std::uint8_t>) { ++messages; }
    };

    // What the main window's new and edit commands do.
    void Open(DialogMode mode, int row = 0);
    // Plays a message on "Pads" and waits until the learn list shows it.
    void Learn(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void Pick(int row);
    // A click into the action field, on the page that shows it.
    void ClickIntoAction();
    // Fills a complete hotkey: name, the learned event 90 3C 64, and the action.
    void FillHotkey(const QString& name, const QString& action);
    [[nodiscard]] std::string FileBytes(const std::string& name) const;
    [[nodiscard]] std::vector<QString> Shown() const { return prompts.texts(); }

    template <class T> T* Find(const char* name) const {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QListWidget* learnView() const { return Find<QListWidget>("learnView"); }
    QLineEdit* eventEdit() const { return Find<QLineEdit>("eventEdit"); }
    QComboBox* velocityModeBox() const { return Find<QComboBox>("velocityModeBox"); }
    QLineEdit* nameEdit() const { return Find<QLineEdit>("nameEdit"); }
    QLineEdit* keysEdit() const { return Find<QLineEdit>("keysEdit"); }
    QComboBox* actionKindBox() const { return Find<QComboBox>("actionKindBox"); }
    QCheckBox* stopOnReleaseBox() const { return Find<QCheckBox>("stopOnReleaseBox"); }
    QListWidget* devices() const { return Find<QListWidget>("deviceList"); }
    void Apply() const { Find<QPushButton>("applyButton")->click(); }
    void Ok() const { Find<QPushButton>("okButton")->click(); }
    void Cancel() const { Find<QPushButton>("cancelButton")->click(); }

    std::filesystem::path folder;
    tonvarra::test::ScriptedMidiDriver* driver = nullptr;
    std::unique_ptr<midi::MidiInputs> midi;
    std::unique_ptr<store::HotkeyStore> store;
    tonvarra::test::RecordingKeyboard keyboard;
    tonvarra::test::AnsweringPrompts prompts;
    MainSink main;
    QWidget mainWindow;
    std::unique_ptr<HotkeyDialog> dialog;
};

} // namespace tonvarra::dialogs::test
