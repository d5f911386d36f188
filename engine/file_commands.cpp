#include "engine/file_commands.h"

#include "base/cp1252.h"
#include "base/error.h"
#include "store/hotkey_descriptions.h"
#include "store/settings_format.h"
#include "store/settings_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tonvarra::engine {
namespace {

// The bytes of Windows-1252 that are no character but decode to a C1 control.
bool IsControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// The name without the blanks (spaces, tabs, no-break spaces) at either end.
std::string_view TrimBlanks(std::string_view name) {
    for (bool trimmed = true; trimmed && !name.empty();) {
        trimmed = false;
        for (const std::string_view blank :
             {std::string_view(" "), std::string_view("\t"), std::string_view("\u00A0")}) {
            if (name.starts_with(blank)) {
                name.remove_prefix(blank.size());
                trimmed = true;
            }
            if (name.ends_with(blank)) {
                name.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return name;
}

std::string SystemText(const std::filesystem::path& path, int err) {
    return "Cannot create file \"" + path.string() + "\". " + std::strerror(err);
}

// Creates the file with 0 bytes unless it exists; an existing file is left as it
// is so that its hotkeys are never lost. Returns whether it was created.
bool CreateUnlessExisting(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const int err = errno;
    std::error_code ec;
    if (err == EEXIST && std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    throw Error(SystemText(path, err == EEXIST ? EISDIR : err));
}

struct FileListState {
    std::vector<std::string> names;
    std::vector<bool> ticks;
    std::optional<std::size_t> selected;

    explicit FileListState(const store::CheckList& list)
        : names(list.names())
        , selected(list.selected()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            ticks.push_back(list.ticked(i));
        }
    }
    void restore(store::CheckList& list) const {
        list.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            list.append(names[i], ticks[i]);
        }
        list.select(selected);
    }
};

CommandResult SaveStore(store::HotkeyStore& store) {
    try {
        store.Save();
    } catch (const Error& e) {
        return CommandResult::error(e.what());
    }
    return CommandResult::done();
}

} // namespace

std::optional<std::string> CheckNewFileName(const std::vector<std::string>& listed, std::string_view name) {
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        if (*it == name) {
            return "Name already in use";
        }
    }
    const std::string_view trimmed = TrimBlanks(name);
    if (trimmed.empty()) {
        return "Please enter a name";
    }
    // " Live" and "Live" would look the same in the list but name two files.
    if (trimmed.size() != name.size()) {
        return "A file name must not begin or end with a blank";
    }
    if (name.find_first_of("/\\:*?\"<>|") != std::string_view::npos) {
        return "A file name must not contain any of the characters / \\ : * ? \" < > |";
    }
    if (name.find("..") != std::string_view::npos) {
        return "A file name must not contain \"..\"";
    }
    if (name.front() == '.') {
        return "A file name must not begin with a dot";
    }
    const std::optional<std::string> bytes = Utf8ToCp1252(name);
    if (!bytes) {
        return "A file name must hold only characters of the Windows-1252 character set";
    }
    for (const char c : *bytes) {
        if (IsControlByte(static_cast<unsigned char>(c))) {
            return "A file name must not contain control characters";
        }
    }
    return std::nullopt;
}

CommandResult CreateHotkeyFile(store::HotkeyStore& store, const std::string& name) {
    store::CheckList& files = store.hotkeyFiles();
    if (std::optional<std::string> why = CheckNewFileName(files.names(), name)) {
        return CommandResult::message(std::move(*why));
    }
    std::filesystem::path path;
    bool created = false;
    try {
        path = store::HotkeyFilePath(store.settingsFolder(), name);
        created = CreateUnlessExisting(path);
        if (created) {
            // Descriptions left from a deleted file of this name belong to no hotkey of the new one.
            std::error_code ignored;
            std::filesystem::remove(store::DescriptionFilePath(store.settingsFolder(), name), ignored);
        }
    } catch (const Error& e) {
        return CommandResult::error(e.what());
    }

    const FileListState before(files);
    files.append(name);
    files.clearTicks();
    files.setTicked(files.size() - 1, true);
    try {
        store::WriteFileAtomically(store.settingsFolder() / "files.cfg",
                                   store::FormatFileList(files.names()));
    } catch (const Error& e) {
        // Without files.cfg the new file would be ticked but never listed on
        // disk, and the next save would write the old table into it.
        before.restore(files);
        if (created) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        return CommandResult::error(e.what());
    }

    store.currentFile() = files.name(files.size() - 1);
    store.Load();
    if (files.size() > 0) {
        files.setTicked(files.size() - 1, true);
    }
    return CommandResult::done();
}

CommandResult DeleteTickedHotkeyFiles(store::HotkeyStore& store, const ConfirmDelete& confirm) {
    store::CheckList& files = store.hotkeyFiles();
    for (std::size_t k = files.size(); k-- > 0;) {
        if (k >= files.size() || !files.ticked(k)) {
            continue;
        }
        const std::string name = files.name(k);
        if (!confirm(name)) {
            continue;
        }
        try {
            std::error_code ec;
            std::filesystem::remove(store::HotkeyFilePath(store.settingsFolder(), name), ec);
            std::filesystem::remove(store::DescriptionFilePath(store.settingsFolder(), name), ec);
        } catch (const Error&) {
            // A name from a hand-edited files.cfg that points outside the
            // folder: its file is not touched, its row goes all the same.
        }
        files.remove(k);
        // Hotkeys of a deleted file must neither fire nor be edited into nowhere.
        if (store.tableFile() == name) {
            store.UnloadTable();
        }
        if (CommandResult saved = SaveStore(store); !saved.ok()) {
            return saved;
        }
    }
    return CommandResult::done();
}

void SelectHotkeyFile(store::HotkeyStore& store, std::size_t r) {
    store::CheckList& files = store.hotkeyFiles();
    if (r >= files.size()) {
        return;
    }
    files.clearTicks();
    files.setTicked(r, true);
    store.currentFile() = files.name(r);
    store.Load();
    if (r < files.size()) {
        files.setTicked(r, true);
    }
}

CommandResult SetHotkeyEnabled(store::HotkeyStore& store, std::size_t r, bool enabled) {
    if (r >= store.table().size()) {
        return CommandResult::done();
    }
    store.table().setEnabled(r, enabled);
    return SaveStore(store);
}

CommandResult DeleteHotkey(store::HotkeyStore& store, std::size_t r) {
    if (r >= store.table().size()) {
        return CommandResult::done();
    }
    store.table().remove(r);
    return SaveStore(store);
}

} // namespace tonvarra::engine
