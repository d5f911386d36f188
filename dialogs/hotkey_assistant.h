#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

class QListWidget;

namespace tonvarra::midi {
class MidiInputs;
}

namespace tonvarra::dialogs {

class LearnList;

// HotkeyAssistant: the hotkey assistant. Nothing shows it; its creation takes the MIDI
// sink until the main window's first show takes it back.
class HotkeyAssistant : public QDialog {
    Q_OBJECT
public:
    // Created hidden; installs its sink at creation.
    explicit HotkeyAssistant(midi::MidiInputs& midi, QWidget* parent = nullptr);
    ~HotkeyAssistant() override;

    // The assistant's message sink, on a delivery thread.
    void learnMessage(std::string_view input, std::span<const std::uint8_t> message);

private:
    midi::MidiInputs& midi_;
    std::mutex lock_;
    LearnList* learn_ = nullptr;
};

} // namespace tonvarra::dialogs
