// The whole load and save of a settings folder, as the program runs them. The
// input holds files.cfg, the hotkey file it names first, devices.cfg and the
// names of the MIDI inputs present (one a line), separated by kNext. Whatever
// they hold: the load never fails outside its own reports; a save after a load
// that reported nothing succeeds; a second load finds what the first one did;
// a second save writes the same bytes; and files written in the form the
// program writes them come back byte for byte.

#include "base/error.h"
#include "fuzz/fuzz_check.h"
#include "midi/midi_inputs.h"
#include "store/hotkey_store.h"
#include "store/settings_format.h"
#include "support/scripted_midi_driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

using namespace tonvarra;

constexpr std::string_view kNext = "\n--next--\n";
constexpr std::size_t kDevices = 8;

std::vector<std::string_view> Sections(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = input.find(kNext);
        parts.push_back(input.substr(0, at));
        if (at == std::string_view::npos || parts.size() == 4) {
            break;
        }
        input.remove_prefix(at + kNext.size());
    }
    parts.resize(4);
    return parts;
}

void Write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every file of the folder and its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = std::move(bytes).str();
    }
    return files;
}

struct State {
    store::HotkeyTable::Rows rows;
    std::vector<std::string> files;
    std::vector<bool> ticks;
    std::vector<std::string> problems;
    friend bool operator==(const State&, const State&) = default;
};

State Remember(store::HotkeyStore& store) {
    State s{*store.table().snapshot(), store.hotkeyFiles().names(), {}, store.loadProblems()};
    for (std::size_t i = 0; i < store.hotkeyFiles().size(); ++i) {
        s.ticks.push_back(store.hotkeyFiles().ticked(i));
    }
    for (std::size_t i = 0; i < store.deviceList().size(); ++i) {
        s.ticks.push_back(store.deviceList().ticked(i));
    }
    return s;
}

struct World {
    std::filesystem::path folder;
    std::unique_ptr<midi::MidiInputs> input;
    std::unique_ptr<store::HotkeyStore> store;

    World() {
        std::string pattern =
            (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                 : std::filesystem::temp_directory_path().string()) +
            "/tonvarra-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = std::filesystem::path(pattern) / "Settings";
        std::vector<std::string> names;
        for (std::size_t j = 0; j < kDevices; ++j) {
            names.push_back("Device " + std::to_string(j));
        }
        input = std::make_unique<midi::MidiInputs>(std::make_unique<test::ScriptedMidiDriver>(names));
        store = std::make_unique<store::HotkeyStore>(folder, *input);
    }
    ~World() {
        store.reset();
        input.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder.parent_path(), ignored);
    }
};

void Run(std::string_view input) {
    static World world; // one process, one folder: every input starts from an empty one
    const std::vector<std::string_view> part = Sections(input);
    std::error_code ignored;
    std::filesystem::remove_all(world.folder, ignored);
    std::filesystem::create_directory(world.folder);

    Write(world.folder / "files.cfg", part[0]);
    std::optional<std::string> hotkeyFile;
    try {
        const std::vector<std::string> names = store::ParseNameList(part[0]);
        if (!names.empty()) {
            hotkeyFile = store::HotkeyFilePath(world.folder, names.front()).filename().string();
            Write(world.folder / *hotkeyFile, part[1]);
        }
    } catch (const Error&) {
        // beyond a limit, or a name that leaves the folder: no hotkey file
    }
    if (!part[2].empty()) {
        Write(world.folder / "devices.cfg", part[2]);
    }
    std::vector<std::string> devices;
    std::size_t start = 0;
    while (start < part[3].size() && devices.size() < kDevices) {
        const std::size_t end = std::min(part[3].find('\n', start), part[3].size());
        devices.emplace_back(part[3].substr(start, end - start));
        start = end + 1;
    }

    store::HotkeyStore& store = *world.store;
    store.deviceNames() = devices;
    store.Load();
    const State loaded = Remember(store);
    try {
        store.Save();
    } catch (const Error& e) {
        fuzz::Check(!loaded.problems.empty(), "a save after a load that reported nothing failed", e.what());
        return;
    }
    const std::map<std::string, std::string> saved = Files(world.folder);

    store.Load();
    fuzz::Check(Remember(store) == loaded, "a saved folder loads as another state");
    store.Save();
    fuzz::Check(Files(world.folder) == saved, "a second save wrote other bytes");

    // Files in the form the program writes come back as they were.
    auto unchangedWhenSavedForm = [&](const std::string& name, std::string_view given,
                                      fuzz::EmptyLines empty) {
        const auto it = saved.find(name);
        if (it != saved.end() && fuzz::SavedAs(given, empty) == given) {
            fuzz::Check(it->second == given, "a file in saved form was written back changed", name);
        }
    };
    if (loaded.problems.empty()) {
        unchangedWhenSavedForm("files.cfg", part[0], fuzz::EmptyLines::Stay);
        if (hotkeyFile) {
            unchangedWhenSavedForm(*hotkeyFile, part[1], fuzz::EmptyLines::Go);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
