#pragma once

// HotkeyStore: the main window's settings state (the hotkey table, the file list,
// the current file and the device selection) and the operations that keep the
// settings folder and the open devices in step with it. GUI thread only. This
// header is the contract that the windows use; the store's owner may add to it.

#include "midi/message_sink.h"
#include "midi/midi_inputs.h"
#include "store/check_list.h"
#include "store/file_system.h"
#include "store/hotkey_table.h"

#include "midi/device_event.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::store {

// The hotkey file of a name: the name and ".tvr" in the settings folder. Throws
// tonvarra::Error for a name that would leave the folder (a slash or a NUL).
[[nodiscard]] std::filesystem::path HotkeyFilePath(const std::filesystem::path& settingsFolder,
                                                   const std::string& name);

// What a device event meant, for the status bar: "Connected: <name>" or
// "Disconnected: <name>", and the text of a failed reopen, if any.
struct DeviceNews {
    std::string status;
    std::string error;
};

class HotkeyStore {
public:
    // Every file access goes through `files`, which tests replace to inject faults.
    HotkeyStore(std::filesystem::path settingsFolder, midi::MidiInputs& midi,
                FileSystem& files = SystemFiles());
    HotkeyStore(const HotkeyStore&) = delete;
    HotkeyStore& operator=(const HotkeyStore&) = delete;

    // The sink that the device mount installs (the matcher's OnMessage).
    void setMessageSink(midi::MessageSink sink) { messageSink_ = sink; }
    [[nodiscard]] midi::MessageSink messageSink() const { return messageSink_; }

    [[nodiscard]] HotkeyTable& table() { return table_; }
    [[nodiscard]] CheckList& hotkeyFiles() { return hotkeyFiles_; }
    [[nodiscard]] CheckList& deviceList() { return deviceList_; }
    // Every device name of the run: the main window fills it from MidiInputs::names
    // before the first load; devices that appear later and devices that devices.cfg
    // names but that are not there join it at the end, and no name leaves it. The
    // load copies it into `deviceList`, so a device keeps its row for the run.
    [[nodiscard]] std::vector<std::string>& deviceNames() { return deviceNames_; }
    // Whether the device is there now: listed when the store was made, or appeared
    // since, and not vanished since.
    [[nodiscard]] bool deviceConnected(std::string_view name) const { return connected_.contains(name); }
    [[nodiscard]] std::string& currentFile() { return currentFile_; }
    [[nodiscard]] const std::filesystem::path& settingsFolder() const { return folder_; }
    [[nodiscard]] midi::MidiInputs& midi() { return midi_; }
    [[nodiscard]] FileSystem& files() { return files_; }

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
    // the part it happens in: the table's (files.cfg, the hotkey file and its
    // descriptions) or the devices' (devices.cfg), which runs whatever the hotkey
    // files say once files.cfg has been read. A file that is missing is passed
    // over silently; one that exists but cannot be read, or is beyond the limits
    // of settings_format.h, leaves a line in loadProblems() and is never written
    // over (see Save and keptUnread).
    // Temporary files left by a save that was killed are removed first.
    void Load();
    // What the last load could not read, for the window to show: "Could not
    // load 'Stage.tvr': line 3 is longer than 64 KiB".
    [[nodiscard]] const std::vector<std::string>& loadProblems() const { return loadProblems_; }
    // Whether the last load found "files.cfg" or "devices.cfg" but could not
    // read it, so that no write may replace it.
    [[nodiscard]] bool keptUnread(std::string_view fileName) const;
    // Writes the ticked hotkey file(s) with their descriptions, devices.cfg and files.cfg; throws
    // tonvarra::Error naming the file and the reason ("Could not save
    // 'Stage.tvr': no space left on device"), and memory is unchanged. A text
    // that a file cannot store fails the save before any file is written; each
    // file is replaced atomically, and a failed write stops the writes after it.
    // A file kept unread is not written, and the save says so once the others are.
    void Save();
    // Opens every ticked device that is connected and installs the message sink once per row. A
    // device that fails to open does not stop the pass: the other devices are
    // opened and the sink installed, then the first error is thrown.
    void ConnectEnabledDevices();
    // One pass of the one-second device sync: opens the ticked devices that are
    // connected and closes the others. Every row is handled even when one fails; a failure is
    // thrown as tonvarra::Error once, and not again while the same device keeps
    // failing with the same text, so a broken device is not reported every second.
    void SyncDevices();

    // A device event of the MIDI driver, on the GUI thread. A device that appears
    // takes its old row, or a new one at the end, and is opened again when its row
    // is ticked; one that vanishes keeps its row and its tick. The listeners hear of it.
    DeviceNews OnDeviceEvent(const midi::DeviceEvent& event);
    // Told after every device event (the rows or their connections changed).
    void addDeviceListener(std::function<void()> listener);

    // While the hotkey dialog is open its ticks, by device name, decide which devices
    // the sync and the device events keep open; nothing gives that back to `deviceList`.
    void setDialogSelection(std::optional<std::set<std::string, std::less<>>> ticked);

private:
    std::filesystem::path folder_;
    midi::MidiInputs& midi_;
    FileSystem& files_;
    midi::MessageSink messageSink_;
    HotkeyTable table_;
    CheckList hotkeyFiles_;
    CheckList deviceList_;
    std::vector<std::string> deviceNames_;
    std::string currentFile_;
    std::optional<std::string> tableFile_;
    std::vector<std::string> loadProblems_;
    std::vector<std::string> keptUnread_; // "files.cfg", "devices.cfg"
    std::set<std::string, std::less<>> connected_;
    std::optional<std::set<std::string, std::less<>>> dialogSelection_;
    std::vector<std::function<void()>> deviceListeners_;
    // The lines of devices.cfg as the load read them, and those that ticked a row,
    // sorted: a save with the same ticks writes those lines back, order and all.
    std::optional<std::vector<std::string>> devicesFile_;
    std::vector<std::string> devicesFileTicks_;
    std::vector<std::string> syncFailures_; // by device row: the error last reported
    // Whether the ticks of `deviceList` are the stored selection (read from
    // devices.cfg) or one made since; only then may the save replace devices.cfg.
    bool deviceSelectionKnown_ = false;
    bool loading_ = false;

    [[nodiscard]] bool wanted(std::size_t row) const;
};

} // namespace tonvarra::store
