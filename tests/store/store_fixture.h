#pragma once

// A temporary settings folder and a MIDI input manager over the scripted
// driver, for tests of the hotkey store, and what those tests compare.

#include "midi/midi_inputs.h"
#include "store/hotkey_store.h"
#include "store/settings_io.h"
#include "support/scripted_midi_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace tonvarra::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline std::optional<std::string> ReadIfPresent(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path)) {
        return std::nullopt;
    }
    return ReadBytes(path);
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A golden file from tests/data.
inline std::string Golden(const std::string& name) {
    return ReadBytes(std::filesystem::path(TONVARRA_TEST_DATA) / name);
}

inline std::vector<bool> Ticks(const store::CheckList& list) {
    std::vector<bool> ticks;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ticks.push_back(list.ticked(i));
    }
    return ticks;
}

// The state in memory that a failed save must not touch.
struct Memory {
    store::HotkeyTable::Rows rows;
    std::vector<std::string> files;
    std::vector<bool> fileTicks;
    std::vector<bool> deviceTicks;
    std::string currentFile;
    friend bool operator==(const Memory&, const Memory&) = default;
};

inline Memory Remember(store::HotkeyStore& store) {
    return {*store.table().snapshot(), store.hotkeyFiles().names(), Ticks(store.hotkeyFiles()),
            Ticks(store.deviceList()), store.currentFile()};
}

// Runs work in a child process as the user nobody (root writes into any
// folder, so a test of a refused write cannot run as root) and returns its
// report; "the child failed" when the child could not switch or did not end
// normally.
inline std::string RunAsNobody(const std::function<std::string()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        const std::string report = work();
        (void)!::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "the child failed";
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "tonvarra-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "Settings";
        std::filesystem::create_directory(folder_);
    }
    void TearDown() override {
        store_.reset();
        input_.reset();
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    // Makes the manager with these devices and a store over the folder, with deviceNames filled.
    store::HotkeyStore& Start(std::vector<std::string> devices = {"Pads"}) {
        auto owned = std::make_unique<ScriptedMidiDriver>(devices);
        driver_ = owned.get();
        input_ = std::make_unique<midi::MidiInputs>(std::move(owned));
        store_ = std::make_unique<store::HotkeyStore>(folder_, *input_);
        store_->deviceNames() = input_->names();
        return *store_;
    }

    void Put(const std::string& name, std::string_view bytes) { WriteBytes(folder_ / name, bytes); }
    [[nodiscard]] std::optional<std::string> Get(const std::string& name) const {
        return ReadIfPresent(folder_ / name);
    }
    // The temporary files of saves in the folder.
    [[nodiscard]] std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            if (store::IsSaveTemporaryName(entry.path().filename().string())) {
                found.push_back(entry.path().filename().string());
            }
        }
        return found;
    }

    std::filesystem::path root_;
    std::filesystem::path folder_;
    ScriptedMidiDriver* driver_ = nullptr;
    std::unique_ptr<midi::MidiInputs> input_;
    std::unique_ptr<store::HotkeyStore> store_;
};

} // namespace tonvarra::test
