#include "store/hotkey_store.h"

#include "base/cp1252.h"
#include "base/error.h"
#include "midi/midi_inputs.h"
#include "store/hotkey_descriptions.h"
#include "store/settings_format.h"
#include "store/settings_io.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace tonvarra::store {
namespace {

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The device name that a line of devices.cfg stores (see DeviceNameBytes), so
// that the name stores as the same line again.
std::string DeviceNameOfLine(std::string_view line) {
    if (IsUtf8(line) && !Utf8ToCp1252(line)) {
        return std::string(line); // a name that Windows-1252 cannot hold is stored as UTF-8
    }
    return Cp1252ToUtf8(line);
}

// Why a settings file could not be loaded, as the sentence ends.
std::string LoadReason(const std::error_code& error) {
    if (error == std::errc::file_too_large) {
        return "the file is larger than 16 MiB";
    }
    return ReasonText(error.value());
}

std::string LoadFailure(const std::filesystem::path& file, std::string_view reason) {
    std::string text = "Could not load '";
    text.append(file.filename().string()).append("': ").append(reason);
    return text;
}

// The side file's bytes; none when it is missing or cannot be read, which
// leaves every hotkey without a description but loses no hotkey.
std::string ReadDescriptionBytes(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    return ReadWholeFile(DescriptionFilePath(folder, name), error).value_or(std::string());
}

} // namespace

std::filesystem::path HotkeyFilePath(const std::filesystem::path& settingsFolder, const std::string& name) {
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        throw Error("\"" + name + "\" is not a valid file name.");
    }
    return settingsFolder / (name + ".tvr");
}

HotkeyStore::HotkeyStore(std::filesystem::path settingsFolder, midi::MidiInputs& midi, FileSystem& files)
    : folder_(std::move(settingsFolder))
    , midi_(midi)
    , files_(files)
    , connected_(midi.names().begin(), midi.names().end()) {
    // A row added for a device that appeared is no choice of the user's.
    deviceList_.addListener([this](const TableChange& change) {
        if (!loading_ && change.kind != TableChange::Kind::Inserted) {
            deviceSelectionKnown_ = true;
        }
    });
}

bool HotkeyStore::deviceEnabled(std::size_t j) const {
    return j < deviceList_.size() && deviceList_.ticked(j);
}

bool HotkeyStore::tableHasFile() const {
    if (!tableFile_) {
        return false;
    }
    for (std::size_t i = 0; i < hotkeyFiles_.size(); ++i) {
        if (hotkeyFiles_.ticked(i) && hotkeyFiles_.name(i) == *tableFile_) {
            return true;
        }
    }
    return false;
}

void HotkeyStore::UnloadTable() {
    tableFile_.reset();
    currentFile_.clear();
    table_.clear();
}

bool HotkeyStore::keptUnread(std::string_view fileName) const {
    return std::find(keptUnread_.begin(), keptUnread_.end(), fileName) != keptUnread_.end();
}

void HotkeyStore::Load() {
    // The table is published once, when its rows are final or the load ends,
    // so the matcher never sees it empty halfway through a load.
    HotkeyTable::Rows rows;
    bool published = false;
    auto publishTable = [&] {
        if (!published) {
            published = true;
            table_.assign(std::move(rows));
        }
    };
    loading_ = true;
    deviceSelectionKnown_ = false;
    devicesFile_.reset();
    devicesFileTicks_.clear();
    tableFile_.reset();
    loadProblems_.clear();
    keptUnread_.clear();
    hotkeyFiles_.clear();
    deviceList_.clear();
    // A save that was killed before its rename left its temporary file behind.
    RemoveStaleTemporaries(folder_, files_);
    // A settings file that exists but cannot be read, or is beyond the limits,
    // is reported and kept from writes.
    auto refuse = [this](const std::filesystem::path& path, std::string_view reason) {
        loadProblems_.push_back(LoadFailure(path, reason));
        keptUnread_.push_back(path.filename().string());
    };
    auto readFile = [&](const std::filesystem::path& path, std::error_code& error) {
        std::optional<std::string> bytes = ReadWholeFile(path, error, files_, kMaxSettingsFileBytes);
        if (!bytes && error != std::errc::no_such_file_or_directory) {
            refuse(path, LoadReason(error));
        }
        return bytes;
    };
    try {
        // A return ends the load early, as a failure does.
        [&] {
            std::error_code error;
            const std::filesystem::path listPath = folder_ / "files.cfg";
            const std::optional<std::string> listBytes = readFile(listPath, error);
            if (!listBytes) {
                return;
            }
            try {
                hotkeyFiles_.assign(ParseNameList(*listBytes));
            } catch (const Error& e) {
                refuse(listPath, e.what());
                return;
            }
            // A return or a failure ends the table's part of the load only: the
            // devices enabled in devices.cfg open whatever the hotkey files say.
            try {
                [&] {
                    if (hotkeyFiles_.size() == 0) {
                        return;
                    }
                    std::string name = currentFile_;
                    if (name.empty()) {
                        hotkeyFiles_.setTicked(0, true);
                        name = hotkeyFiles_.name(0);
                    }
                    const std::filesystem::path path = HotkeyFilePath(folder_, name);
                    const std::optional<std::string> bytes = readFile(path, error);
                    if (!bytes) {
                        // A missing file is created by the next save; one that exists
                        // but cannot be read is never overwritten.
                        if (error == std::errc::no_such_file_or_directory) {
                            tableFile_ = name;
                        }
                        return;
                    }
                    try {
                        rows = ParseHotkeyFile(*bytes);
                    } catch (const Error& e) {
                        refuse(path, e.what());
                        return;
                    }
                    tableFile_ = name;
                    AttachDescriptions(rows, ReadDescriptionBytes(folder_, name));
                    for (HotkeyEntry& row : rows) {
                        const std::optional<bool> enabled = ReadTruthValue(row.enabledText);
                        if (!enabled) {
                            return; // this row and the rows after it stay unticked
                        }
                        row.enabled = *enabled;
                    }
                }();
            } catch (...) {
                // Silent, as every failure of the load.
            }
            publishTable();

            std::string devicesBytes;
            std::vector<std::string_view> deviceLines;
            bool devicesRead = false;
            const std::filesystem::path devicesPath = folder_ / "devices.cfg";
            if (std::optional<std::string> devices = readFile(devicesPath, error)) {
                devicesBytes = std::move(*devices);
                try {
                    deviceLines = SplitLines(devicesBytes);
                    devicesRead = true;
                } catch (const Error& e) {
                    refuse(devicesPath, e.what());
                }
            }

            deviceList_.assign(deviceNames_);
            std::vector<std::string> stored;
            stored.reserve(deviceNames_.size());
            for (const std::string& name : deviceNames_) {
                stored.push_back(DeviceNameBytes(name));
            }
            // Every named device is ticked before any is opened, so one device that
            // fails to open does not leave the others unticked, which the next save
            // would then drop from devices.cfg.
            bool anyTicked = false;
            for (std::size_t line = deviceLines.size(); line-- > 0;) {
                bool matched = false;
                for (std::size_t j = stored.size(); j-- > 0;) {
                    if (stored[j] == deviceLines[line]) {
                        deviceList_.setTicked(j, true);
                        matched = anyTicked = true;
                    }
                }
                // A device that is not there keeps its tick in a row of its own, so
                // that the save keeps it and it opens when it is plugged in.
                if (!matched && !deviceLines[line].empty()) {
                    std::string name = DeviceNameOfLine(deviceLines[line]);
                    deviceNames_.push_back(name);
                    stored.emplace_back(deviceLines[line]);
                    deviceList_.append(std::move(name), true);
                }
            }
            if (devicesRead) {
                devicesFile_ = std::vector<std::string>(deviceLines.begin(), deviceLines.end());
                for (std::size_t i = 0; i < deviceList_.size(); ++i) {
                    if (deviceList_.ticked(i)) {
                        devicesFileTicks_.push_back(stored[i]);
                    }
                }
                std::sort(devicesFileTicks_.begin(), devicesFileTicks_.end());
            }
            // Without devices.cfg the unticked rows are no selection of the user's,
            // and the save must not write them over a file that could not be read.
            deviceSelectionKnown_ = devicesRead;
            loading_ = false;
            if (anyTicked) {
                ConnectEnabledDevices();
            }
        }();
    } catch (...) {
        // Every failure of the load is silent: what the steps before it did stays.
    }
    loading_ = false;
    publishTable();
}

void HotkeyStore::Save() {
    // Every file's bytes are made first, so a text that cannot be stored fails
    // the save before anything is written.
    std::vector<std::pair<std::filesystem::path, std::string>> writes;
    std::optional<std::filesystem::path> staleDescriptions;
    if (tableFile_) {
        std::optional<std::string> tableBytes;
        for (std::size_t i = hotkeyFiles_.size(); i-- > 0;) {
            if (hotkeyFiles_.ticked(i) && hotkeyFiles_.name(i) == *tableFile_) {
                if (!tableBytes) {
                    tableBytes = FormatHotkeyFile(*table_.snapshot());
                }
                writes.emplace_back(HotkeyFilePath(folder_, *tableFile_), *tableBytes);
            }
        }
        if (tableBytes) {
            std::filesystem::path path = DescriptionFilePath(folder_, *tableFile_);
            if (std::string descriptions = FormatDescriptions(*table_.snapshot()); !descriptions.empty()) {
                writes.emplace_back(std::move(path), std::move(descriptions));
            } else {
                staleDescriptions = std::move(path);
            }
        }
    }
    // Without rows in `deviceList` the load did not get as far as the device
    // selection, and writing would lose devices.cfg and files.cfg. With an
    // empty file list the load did not read devices.cfg, so its unticked rows
    // are no selection of the user's and must not empty the file either.
    if (deviceList_.size() > 0) {
        if (deviceSelectionKnown_) {
            std::vector<std::string> enabled;
            for (std::size_t i = deviceList_.size(); i-- > 0;) {
                if (deviceList_.ticked(i)) {
                    enabled.push_back(DeviceNameBytes(deviceList_.name(i)));
                }
            }
            std::vector<std::string> sorted = enabled;
            std::sort(sorted.begin(), sorted.end());
            // The same ticks as read: the lines as read, in their order (CR LF after each).
            writes.emplace_back(folder_ / "devices.cfg", devicesFile_ && sorted == devicesFileTicks_
                                                             ? FormatDeviceList(*devicesFile_)
                                                             : FormatDeviceList(enabled));
        }
        writes.emplace_back(folder_ / "files.cfg", FormatFileList(hotkeyFiles_.names()));
    }
    std::optional<std::string> unwritten;
    for (const auto& [path, bytes] : writes) {
        if (keptUnread(path.filename().string())) {
            if (!unwritten) {
                unwritten =
                    SaveFailure(path, "it could not be read at the last load, so it is not overwritten");
            }
            continue;
        }
        WriteFileAtomically(path, bytes, files_);
    }
    if (unwritten) {
        throw Error(*unwritten);
    }
    if (staleDescriptions) {
        std::error_code ignored; // a file left behind only names hotkeys that may come back
        std::filesystem::remove(*staleDescriptions, ignored);
    }
    // The ticked file could not be read at the load, so it is not overwritten;
    // hotkeys made since would be lost without a word, so the save says so.
    if (!tableFile_ && table_.size() > 0) {
        for (std::size_t i = hotkeyFiles_.size(); i-- > 0;) {
            if (hotkeyFiles_.ticked(i)) {
                throw Error("The hotkey file \"" + hotkeyFiles_.name(i) +
                            "\" could not be read, so it is not overwritten: the hotkeys are not saved.");
            }
        }
    }
}

bool HotkeyStore::wanted(std::size_t row) const {
    return dialogSelection_ ? dialogSelection_->contains(deviceList_.name(row)) : deviceList_.ticked(row);
}

void HotkeyStore::ConnectEnabledDevices() {
    std::exception_ptr first;
    for (std::size_t i = deviceList_.size(); i-- > 0;) {
        if (deviceList_.ticked(i) && deviceConnected(deviceList_.name(i))) {
            try {
                midi_.open(deviceList_.name(i));
            } catch (...) {
                if (!first) {
                    first = std::current_exception();
                }
            }
        }
        midi_.setSink(messageSink_);
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

void HotkeyStore::SyncDevices() {
    std::vector<std::string> failures(deviceList_.size());
    for (std::size_t i = deviceList_.size(); i-- > 0;) {
        try {
            // A ticked device that is not there waits, without a word, until it appears.
            if (!wanted(i)) {
                midi_.close(deviceList_.name(i));
            } else if (deviceConnected(deviceList_.name(i))) {
                midi_.open(deviceList_.name(i));
            }
        } catch (const std::exception& e) {
            failures[i] = e.what();
            if (failures[i].empty()) {
                failures[i] = "Unknown error";
            }
        }
    }
    std::string report;
    for (std::size_t i = failures.size(); i-- > 0;) {
        const bool reported = i < syncFailures_.size() && syncFailures_[i] == failures[i];
        if (!failures[i].empty() && !reported) {
            report += (report.empty() ? "" : "\n") + failures[i];
        }
    }
    syncFailures_ = std::move(failures);
    if (!report.empty()) {
        throw Error(report);
    }
}

DeviceNews HotkeyStore::OnDeviceEvent(const midi::DeviceEvent& event) {
    DeviceNews news;
    switch (event.change) {
    case midi::DeviceChange::Appeared: {
        connected_.insert(event.input);
        news.status = "Connected: " + event.input;
        auto row = std::find(deviceNames_.begin(), deviceNames_.end(), event.input);
        if (row == deviceNames_.end()) {
            deviceNames_.push_back(event.input);
            // Without rows the load has not reached the device selection; the next one lists it.
            if (deviceList_.size() > 0) {
                deviceList_.append(event.input);
            }
            break;
        }
        const auto j = static_cast<std::size_t>(row - deviceNames_.begin());
        const bool open = dialogSelection_ ? dialogSelection_->contains(event.input) : deviceEnabled(j);
        if (open) {
            // An input opened before the device went receives nothing any more.
            try {
                midi_.close(event.input);
                midi_.open(event.input);
            } catch (const std::exception& e) {
                news.error = e.what();
            }
        }
        break;
    }
    case midi::DeviceChange::Vanished:
        connected_.erase(event.input);
        news.status = "Disconnected: " + event.input;
        break;
    case midi::DeviceChange::ConnectionLost:
        connected_.clear();
        news.status = "Disconnected: MIDI system";
        break;
    }
    for (const auto& listener : deviceListeners_) {
        listener();
    }
    return news;
}

void HotkeyStore::addDeviceListener(std::function<void()> listener) {
    deviceListeners_.push_back(std::move(listener));
}

void HotkeyStore::setDialogSelection(std::optional<std::set<std::string, std::less<>>> ticked) {
    dialogSelection_ = std::move(ticked);
}

} // namespace tonvarra::store
