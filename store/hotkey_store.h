#pragma once

// HotkeyStore: the main window's settings state (the hotkey table, the file list,
// the current file and the device selection) and the operations that keep the
// settings folder and the open devices in step with it. GUI thread only. This
// header is the contract that the windows use; the store's owner may add to it.

#include "midi/message_sink.h"
#include "midi/midi_inputs.h"
#include "store/check_list.h"
#include "store/hotkey_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonvarra::store {

// The hotkey file of a name: the name and ".tvr" in the settings folder. Throws
// tonvarra::Error for a name that would leave the folder (a slash or a NUL).
[[nodiscard]] std::filesystem::path HotkeyFilePath(const std::filesystem::path& settingsFolder,
                                                   const std::string& name);

class HotkeyStore {
public:
    HotkeyStore(std::filesystem::path settingsFolder, midi::MidiInputs& midi);
    HotkeyStore(const HotkeyStore&) = delete;
    HotkeyStore& operator=(const HotkeyStore&) = delete;

    // The sink that the device mount installs (the matcher's OnMessage).
    void setMessageSink(midi::MessageSink sink) { messageSink_ = sink; }
    [[nodiscard]] midi::MessageSink messageSink() const { return messageSink_; }

    [[nodiscard]] HotkeyTable& table() { return table_; }
    [[nodiscard]] CheckList& hotkeyFiles() { return hotkeyFiles_; }
    [[nodiscard]] CheckList& deviceList() { return deviceList_; }
    // Every device name in the MIDI inputs' order; the main window fills it from
    // MidiInputs::names before the first load, and the load copies it into `deviceList`.
    [[nodiscard]] std::vector<std::string>& deviceNames() { return deviceNames_; }
    [[nodiscard]] std::string& currentFile() { return currentFile_; }
    [[nodiscard]] const std::filesystem::path& settingsFolder() const { return folder_; }
    [[nodiscard]] midi::MidiInputs& midi() { return midi_; }

    // Device j is enabled when `deviceList` has a ticked row j; no row counts as not enabled.
    [[nodiscard]] bool deviceEnabled(std::size_t j) const;

    // The hotkey file whose hotkeys the table holds, set by Load once it
    // has read that file (or found that it does not exist yet). Save
    // writes the table into a ticked file only when it is this one, so a stray
    // tick, or a file that exists but could not be read, never receives it.
    [[nodiscard]] const std::optional<std::string>& tableFile() const { return tableFile_; }

    // Whether the table belongs to a listed file that the next save writes it
    // into. Without one, nothing may be added: it would exist only in memory.
    [[nodiscard]] bool tableHasFile() const;
    // The current file has gone: its hotkeys leave the table, so nothing of it
    // fires, and no file is current.
    void UnloadTable();

    // Rebuilds everything from the settings folder; never throws. A failure ends
    // the part it happens in silently: the table's (files.cfg, the hotkey file and
    // its descriptions) or the devices' (devices.cfg), which runs whatever the
    // hotkey files say once files.cfg has been read.
    void Load();
    // Writes the ticked hotkey file(s) with their descriptions, devices.cfg and files.cfg; throws
    // tonvarra::Error with the system's text, and memory is unchanged. A text
    // that a file cannot store fails the save before any file is written; each
    // file is replaced atomically, and a failed write stops the writes after it.
    void Save();
    // Opens every ticked device and installs the message sink once per row. A
    // device that fails to open does not stop the pass: the other devices are
    // opened and the sink installed, then the first error is thrown.
    void ConnectEnabledDevices();
    // One pass of the one-second device sync: opens the ticked devices and
    // closes the others. Every row is handled even when one fails; a failure is
    // thrown as tonvarra::Error once, and not again while the same device keeps
    // failing with the same text, so a broken device is not reported every second.
    void SyncDevices();

private:
    std::filesystem::path folder_;
    midi::MidiInputs& midi_;
    midi::MessageSink messageSink_;
    HotkeyTable table_;
    CheckList hotkeyFiles_;
    CheckList deviceList_;
    std::vector<std::string> deviceNames_;
    std::string currentFile_;
    std::optional<std::string> tableFile_;
    std::vector<std::string> syncFailures_; // by device row: the error last reported
    // Whether the ticks of `deviceList` are the stored selection (read from
    // devices.cfg) or one made since; only then may the save replace devices.cfg.
    bool deviceSelectionKnown_ = false;
    bool loading_ = false;
};

} // namespace tonvarra::store
