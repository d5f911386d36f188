#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <mutex>

class QListWidget;

namespace tonvarra::midi {
class TMidiInput;
}

namespace tonvarra::dialogs {

class LearnList;

// HotkeyAssistant: the hotkey assistant. Nothing shows it; its creation takes the MIDI
// handler slot until the main window's first show takes it back.
class HotkeyAssistant : public QDialog {
    Q_OBJECT
public:
    // Created hidden; installs its handler at creation.
    explicit HotkeyAssistant(midi::TMidiInput& midi, QWidget* parent = nullptr);
    ~HotkeyAssistant() override;

    // The assistant's data handler, on a delivery thread.
    void learnMessage(std::int32_t device, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

private:
    midi::TMidiInput& midi_;
    std::mutex lock_;
    LearnList* learn_ = nullptr;
};

} // namespace tonvarra::dialogs
