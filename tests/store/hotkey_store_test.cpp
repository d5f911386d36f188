#include "store/hotkey_store.h"

#include "base/error.h"
#include "store/settings_location.h"
#include "store_fixture.h"
#include "support/settings_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace tonvarra::test {
namespace {

using store::HotkeyEntry;

const std::string kSep3 = "\x23\x3F\x23\x24\x23";
const std::string kSep4 = "\x23\x30\x23\xC4\x23";

std::string Line(const std::string& name, const std::string& enabled) {
    return HotkeyLine(name, "90, 3C, 7F", "x", "keyn", enabled);
}

std::vector<std::pair<std::string, bool>> Rows(const store::HotkeyTable& table) {
    std::vector<std::pair<std::string, bool>> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        rows.emplace_back(table.row(i).name, table.row(i).enabled);
    }
    return rows;
}

// The places in the list of the inputs that are open.
std::vector<int> OpenDevices(const midi::MidiInputs& input) {
    std::vector<int> open;
    for (std::size_t i = 0; i < input.names().size(); ++i) {
        if (input.isOpen(input.names()[i])) {
            open.push_back(static_cast<int>(i));
        }
    }
    return open;
}

using HotkeyStoreTest = StoreTest;

TEST_F(HotkeyStoreTest, WorkedExampleLoadsAndIsWrittenBackByteForByte) {
    Put("files.cfg", Golden("files.cfg"));
    Put("Default.tvr", Golden("example.tvr"));
    Put("devices.cfg", Golden("devices.cfg"));
    store::HotkeyStore& store = Start({"Other", "USB MIDI In"});
    store.Load();

    ASSERT_EQ(store.table().size(), 2u);
    EXPECT_EQ(store.table().row(0), (HotkeyEntry{"Play", "90, 3C, 7F", "{F5}", "keyn", "-1", true, ""}));
    EXPECT_EQ(store.table().row(1), (HotkeyEntry{"Mute", "90, 3E,  *", "^m", "keystroke", "0", false, ""}));
    EXPECT_EQ(store.hotkeyFiles().names(), (std::vector<std::string>{"Default", "Live set"}));
    EXPECT_EQ(Ticks(store.hotkeyFiles()), (std::vector<bool>{true, false}));
    EXPECT_TRUE(store.currentFile().empty());
    EXPECT_EQ(Ticks(store.deviceList()), (std::vector<bool>{false, true}));
    EXPECT_EQ(OpenDevices(*input_), std::vector<int>{1});

    Put("files.cfg", "stale");
    Put("Default.tvr", "stale");
    Put("devices.cfg", "stale");
    store.Save();
    EXPECT_EQ(Get("Default.tvr"), Golden("example.tvr"));
    EXPECT_EQ(Get("files.cfg"), Golden("files.cfg"));
    EXPECT_EQ(Get("devices.cfg"), Golden("devices.cfg"));
}

TEST_F(HotkeyStoreTest, Windows1252TextAndLinesTheFormatCannotHoldSurviveLoadAndSave) {
    Put("files.cfg", "Legacy\n");
    Put("Legacy.tvr", Golden("legacy.tvr"));
    Put("devices.cfg", "");
    store::HotkeyStore& store = Start();
    store.Load();

    EXPECT_EQ(Rows(store.table()),
              (std::vector<std::pair<std::string, bool>>{
                  {"Lautst\xC3\xA4rke", true}, {"Cue", true}, {"Stop \xE2\x82\xAC", false}}));
    EXPECT_EQ(store.table().row(1).event, "x");
    store.Save();
    EXPECT_EQ(Get("Legacy.tvr"), Golden("legacy.tvr"));
    EXPECT_EQ(Get("files.cfg"), "Legacy\r\n");

    // Changing a mark stores "-1" or "0" in place of the text read.
    store.table().setEnabled(0, false);
    store.table().setEnabled(2, true);
    store.Save();
    const std::string saved = *Get("Legacy.tvr");
    EXPECT_NE(saved.find("keystroker" + kSep4 + "0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("%{F4}" + kSep3 + "keyn" + kSep4 + "-1\r\n"), std::string::npos);
}

// What each silent failure of the load leaves behind, and what the save after it writes.
struct LoadCase {
    const char* what;
    bool folder = true;
    std::map<std::string, std::string> files;
    std::vector<std::string> devices;
    std::vector<std::pair<std::string, bool>> rows;
    std::vector<bool> fileTicks;
    std::vector<bool> deviceTicks;
    std::vector<int> open;
    // After Save: each file's bytes, or nothing when it must not exist.
    std::map<std::string, std::optional<std::string>> saved;
};

class LoadFailures : public StoreTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFailures, LeaveTheStateTheLoadReachedAndSaveOnlyWhatIsKnown) {
    const LoadCase& c = GetParam();
    if (!c.folder) {
        std::filesystem::remove_all(folder_);
    }
    for (const auto& [name, bytes] : c.files) {
        Put(name, bytes);
    }
    store::HotkeyStore& store = Start(c.devices);
    store.Load();

    EXPECT_EQ(Rows(store.table()), c.rows);
    EXPECT_EQ(store.table().snapshot()->size(), c.rows.size());
    EXPECT_EQ(Ticks(store.hotkeyFiles()), c.fileTicks);
    EXPECT_EQ(Ticks(store.deviceList()), c.deviceTicks);
    EXPECT_EQ(OpenDevices(*input_), c.open);
    for (std::size_t j = 0; j < c.devices.size() + 1; ++j) {
        EXPECT_EQ(store.deviceEnabled(j), j < c.deviceTicks.size() && c.deviceTicks[j]) << j;
    }

    ASSERT_NO_THROW(store.Save());
    for (const auto& [name, bytes] : c.saved) {
        EXPECT_EQ(Get(name), bytes) << name;
    }
    if (!c.folder) {
        EXPECT_FALSE(std::filesystem::exists(folder_));
    }
}

const std::string kTwo = Line("One", "-1") + Line("Two", "0");
const std::string kBadRow1 = Line("One", "-1") + Line("Bad", "yes") + Line("Three", "-1");

INSTANTIATE_TEST_SUITE_P(
    HotkeyStore, LoadFailures,
    ::testing::Values(
        LoadCase{"MissingFolder", false, {}, {"Pads"}, {}, {}, {}, {}, {}},
        LoadCase{"MissingFilesCfg",
                 true,
                 {{"A.tvr", kTwo}, {"devices.cfg", "Pads\r\n"}},
                 {"Pads"},
                 {},
                 {},
                 {},
                 {},
                 {{"A.tvr", kTwo}, {"devices.cfg", "Pads\r\n"}, {"files.cfg", std::nullopt}}},
        LoadCase{"ListedHotkeyFileMissing",
                 true,
                 {{"files.cfg", "A\r\nB\r\n"}, {"B.tvr", kTwo}, {"devices.cfg", "Pads\r\n"}},
                 {"Pads"},
                 {},
                 {true, false},
                 {true},
                 {0},
                 {{"A.tvr", ""}, {"B.tvr", kTwo}, {"files.cfg", "A\r\nB\r\n"}, {"devices.cfg", "Pads\r\n"}}},
        LoadCase{"MissingDevicesCfg",
                 true,
                 {{"files.cfg", "A\r\n"}, {"A.tvr", kTwo}},
                 {"Pads"},
                 {{"One", true}, {"Two", false}},
                 {true},
                 {false},
                 {},
                 {{"A.tvr", kTwo}, {"files.cfg", "A\r\n"}, {"devices.cfg", std::nullopt}}},
        LoadCase{"BadEnabledTextInRow1",
                 true,
                 {{"files.cfg", "A\r\n"}, {"A.tvr", kBadRow1}, {"devices.cfg", "Pads\r\n"}},
                 {"Pads"},
                 {{"One", true}, {"Bad", false}, {"Three", false}},
                 {true},
                 {true},
                 {0},
                 {{"A.tvr", kBadRow1}, {"devices.cfg", "Pads\r\n"}}},
        // The devices enabled in devices.cfg open whatever the hotkey files say.
        LoadCase{"EmptyFilesCfg",
                 true,
                 {{"files.cfg", ""}, {"A.tvr", kTwo}, {"devices.cfg", "Pads\r\n"}},
                 {"Pads", "Keys"},
                 {},
                 {},
                 {true, false},
                 {0},
                 {{"A.tvr", kTwo}, {"files.cfg", ""}, {"devices.cfg", "Pads\r\n"}}},
        // An absent device keeps its tick in a row of its own, and its line.
        LoadCase{"DevicesCfgNamesAnAbsentDevice",
                 true,
                 {{"files.cfg", "A\r\n"}, {"A.tvr", kTwo}, {"devices.cfg", "Gone\r\nPads\r\n"}},
                 {"Pads", "Keys"},
                 {{"One", true}, {"Two", false}},
                 {true},
                 {true, false, true},
                 {0},
                 {{"A.tvr", kTwo}, {"devices.cfg", "Gone\r\nPads\r\n"}}},
        // The driver tells twins apart, so each is ticked and stored by its own name.
        LoadCase{"TwinDevicesOfOneName",
                 true,
                 {{"files.cfg", "A\r\n"}, {"A.tvr", kTwo}, {"devices.cfg", "Pads #2\r\n"}},
                 {"Pads", "Keys", "Pads #2"},
                 {{"One", true}, {"Two", false}},
                 {true},
                 {false, false, true},
                 {2},
                 {{"devices.cfg", "Pads #2\r\n"}}},
        LoadCase{"DevicesCfgInAnotherOrder",
                 true,
                 {{"files.cfg", "A\nB"}, {"A.tvr", kTwo}, {"devices.cfg", "A1\r\nC3\r\nnot a device\r\n"}},
                 {"A1", "B2", "C3"},
                 {{"One", true}, {"Two", false}},
                 {true, false},
                 {true, false, true, true},
                 {0, 2},
                 {{"devices.cfg", "A1\r\nC3\r\nnot a device\r\n"},
                  {"files.cfg", "A\r\nB\r\n"},
                  {"B.tvr", std::nullopt}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.what); });

TEST_F(HotkeyStoreTest, LoadTakesTheCurrentFileWithoutTickingIt) {
    Put("files.cfg", "A\r\nB\r\n");
    Put("A.tvr", Line("FromA", "-1"));
    Put("B.tvr", Line("FromB", "0"));
    Put("devices.cfg", "");
    store::HotkeyStore& store = Start();
    store.currentFile() = "B";
    store.Load();
    EXPECT_EQ(Rows(store.table()), (std::vector<std::pair<std::string, bool>>{{"FromB", false}}));
    EXPECT_EQ(Ticks(store.hotkeyFiles()), (std::vector<bool>{false, false}));
}

TEST_F(HotkeyStoreTest, LinesLongerThan4096BytesAreReadWhole) {
    const std::string device(5000, 'D');
    const std::string hotkeys = Line(std::string(5000, 'N'), "-1") + Line("Short", "0");
    Put("files.cfg", "A\r\n");
    Put("A.tvr", hotkeys);
    Put("devices.cfg", device + "\r\n");
    store::HotkeyStore& store = Start({"Pads", device});
    store.Load();
    ASSERT_EQ(store.table().size(), 2u);
    EXPECT_EQ(store.table().row(0).name.size(), 5000u);
    EXPECT_TRUE(store.deviceEnabled(1));
    store.Save();
    EXPECT_EQ(Get("A.tvr"), hotkeys);
    EXPECT_EQ(Get("devices.cfg"), device + "\r\n");
}

TEST_F(HotkeyStoreTest, ATickOnAnotherFileNeverReceivesTheTable) {
    Put("files.cfg", "A\r\nB\r\n");
    Put("A.tvr", Line("FromA", "-1"));
    Put("B.tvr", Line("FromB", "0"));
    Put("devices.cfg", "Pads\r\n");
    store::HotkeyStore& store = Start();
    store.Load();
    store.hotkeyFiles().setTicked(1, true);
    store.table().setEnabled(0, false);
    store.Save();
    EXPECT_EQ(Get("A.tvr"), Line("FromA", "0"));
    EXPECT_EQ(Get("B.tvr"), Line("FromB", "0"));
}

TEST_F(HotkeyStoreTest, AHotkeyFileThatCannotBeReadIsNeverOverwritten) {
    Put("files.cfg", "A\r\n");
    std::filesystem::create_directory(folder_ / "A.tvr"); // opens, but reading it fails
    Put("devices.cfg", "Pads\r\n");
    store::HotkeyStore& store = Start();
    store.Load();
    EXPECT_EQ(store.table().size(), 0u);
    EXPECT_FALSE(store.tableFile().has_value());
    EXPECT_NO_THROW(store.Save());
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "A.tvr"));

    // A hotkey made since then cannot be saved: the save must say so, not pass as done.
    store.table().append({"New", "90, 3C, 64", "a", "keyn", "-1", true, ""});
    try {
        store.Save();
        ADD_FAILURE() << "the save passed as done";
    } catch (const Error& e) {
        EXPECT_STREQ(
            e.what(),
            "The hotkey file \"A\" could not be read, so it is not overwritten: the hotkeys are not saved.");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "A.tvr"));
}

TEST_F(HotkeyStoreTest, ANameLeavingTheFolderIsNeitherReadNorWritten) {
    Put("files.cfg", "../outside\r\n");
    WriteBytes(root_ / "outside.tvr", Line("Secret", "-1"));
    Put("devices.cfg", "");
    store::HotkeyStore& store = Start();
    store.Load();
    EXPECT_EQ(store.table().size(), 0u);
    store.Save();
    EXPECT_EQ(ReadBytes(root_ / "outside.tvr"), Line("Secret", "-1"));
}

TEST_F(HotkeyStoreTest, ReadsAndWritesBesideTheGivenFolderWhateverTheWorkingDirectory) {
    // The working directory has a settings folder of its own, which must be
    // neither read nor written.
    const std::filesystem::path elsewhere = root_ / "elsewhere";
    std::filesystem::create_directories(elsewhere / "Settings");
    WriteBytes(elsewhere / "Settings" / "files.cfg", "Other\r\n");
    Put("files.cfg", "A\r\n");
    Put("A.tvr", Line("One", "-1"));
    Put("devices.cfg", "Pads\r\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);

    store::HotkeyStore& store = Start();
    store.Load();
    store.table().setEnabled(0, false);
    store.Save();
    const std::filesystem::path programFolder = store::CurrentSettingsEnvironment().executable.parent_path();
    std::filesystem::current_path(before);

    EXPECT_EQ(Rows(store.table()), (std::vector<std::pair<std::string, bool>>{{"One", false}}));
    EXPECT_EQ(Get("A.tvr"), Line("One", "0"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere / "Settings"), {}), 1);
    EXPECT_EQ(programFolder, std::filesystem::canonical(TONVARRA_TEST_BIN_DIR));
}

class SaveFailures : public StoreTest {
protected:
    store::HotkeyStore& Loaded() {
        Put("files.cfg", "A\r\n");
        Put("A.tvr", kTwo);
        Put("devices.cfg", "Pads\r\n");
        store::HotkeyStore& store = Start();
        store.Load();
        store.table().setEnabled(1, true);
        return store;
    }
};

TEST_F(SaveFailures, AMissingFolderIsReportedAndMemoryStays) {
    store::HotkeyStore& store = Loaded();
    std::filesystem::remove_all(folder_);
    const Memory before = Remember(store);
    try {
        store.Save();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Could not save 'A.tvr': no such file or directory");
    }
    EXPECT_EQ(Remember(store), before);
}

TEST_F(SaveFailures, AReadOnlyFolderIsReportedAndMemoryAndFilesStay) {
    store::HotkeyStore& store = Loaded();
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    std::filesystem::permissions(folder_, std::filesystem::perms(0555));
    // root writes into any folder, so the save runs as an unprivileged user.
    const std::string report = RunAsNobody([&store] {
        const Memory before = Remember(store);
        std::string report = "no error";
        try {
            store.Save();
        } catch (const Error& e) {
            report = e.what();
        }
        return report + (Remember(store) == before ? "|unchanged" : "|changed");
    });
    EXPECT_EQ(report.find("Could not save 'A.tvr': permission denied|"), 0u) << report;
    EXPECT_NE(report.find("|unchanged"), std::string::npos) << report;
    EXPECT_EQ(Get("A.tvr"), kTwo);
}

TEST_F(SaveFailures, AFailedWriteStopsTheWritesAfterIt) {
    store::HotkeyStore& store = Loaded();
    store.hotkeyFiles().append("B");
    std::filesystem::remove(folder_ / "devices.cfg");
    std::filesystem::create_directory(folder_ / "devices.cfg");
    const Memory before = Remember(store);
    EXPECT_THROW(store.Save(), Error);
    EXPECT_EQ(Remember(store), before);
    EXPECT_EQ(Get("A.tvr"), Line("One", "-1") + Line("Two", "-1")); // written before the failure
    EXPECT_EQ(Get("files.cfg"), "A\r\n");                           // not written after it
}

TEST_F(SaveFailures, TextThatCannotBeStoredWritesNothing) {
    store::HotkeyStore& store = Loaded();
    store.table().append({"\xE6\x97\xA5\xE6\x9C\xAC", "90, 40, 7F", "x", "keyn", "-1", true, ""});
    const Memory before = Remember(store);
    try {
        store.Save();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Remember(store), before);
    EXPECT_EQ(Get("A.tvr"), kTwo);
}

} // namespace
} // namespace tonvarra::test
