// The bounds of settings_format.h: a file beyond one of them is refused whole
// with a message naming it and the bound, and no later save writes over it.

#include "base/error.h"
#include "store/hotkey_store.h"
#include "store/settings_format.h"
#include "store/settings_io.h"
#include "store_fixture.h"
#include "support/settings_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace tonvarra::test {
namespace {

std::string Line(const std::string& name) {
    return HotkeyLine(name, "90, 3C, 7F", "x", "keyn", "-1");
}

std::string Lines(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += Line("H" + std::to_string(i));
    }
    return bytes;
}

// A line of exactly `length` bytes before its line break.
std::string LineOfLength(std::size_t length) {
    const std::string line = Line("");
    return std::string(length - (line.size() - 2), 'N') + line;
}

struct LimitCase {
    const char* what;
    const char* file;
    std::function<std::string()> bytes;
    const char* loadProblem;
    const char* saveError;
};

// Cases show as their names in test lists.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

using LoadLimitsTest = StoreTest;

class LoadLimits : public StoreTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LoadLimits, RefuseTheFileWithAMessageAndNeverWriteOverIt) {
    const LimitCase& c = GetParam();
    Put("files.cfg", "A\r\n");
    Put("A.tvr", Line("One"));
    Put("devices.cfg", "Pads\r\n");
    const std::string refused = c.bytes();
    Put(c.file, refused);
    store::HotkeyStore& store = Start();
    store.Load();
    EXPECT_EQ(store.loadProblems(), std::vector<std::string>{c.loadProblem});

    // Every change that would make the save write each file.
    store.table().append({"New", "90, 40, 7F", "y", "keyn", "-1", true, ""});
    if (store.deviceList().size() == 0) {
        store.deviceList().assign(store.deviceNames());
    }
    store.deviceList().setTicked(0, true);
    try {
        store.Save();
        ADD_FAILURE() << "the save passed as done";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.saveError);
    }
    EXPECT_EQ(Get(c.file), refused);
}

INSTANTIATE_TEST_SUITE_P(
    HotkeyStore, LoadLimits,
    ::testing::Values(
        LimitCase{
            "HotkeyFileOver16MiB", "A.tvr", [] { return std::string(store::kMaxSettingsFileBytes + 1, 'x'); },
            "Could not load 'A.tvr': the file is larger than 16 MiB",
            "The hotkey file \"A\" could not be read, so it is not overwritten: the hotkeys are not saved."},
        LimitCase{
            "HotkeyLineOver64KiB", "A.tvr", [] { return Line("One") + LineOfLength(65537); },
            "Could not load 'A.tvr': line 2 is longer than 64 KiB",
            "The hotkey file \"A\" could not be read, so it is not overwritten: the hotkeys are not saved."},
        LimitCase{
            "MoreThan100000Hotkeys", "A.tvr", [] { return Lines(100'001); },
            "Could not load 'A.tvr': it holds more than 100,000 hotkeys",
            "The hotkey file \"A\" could not be read, so it is not overwritten: the hotkeys are not saved."},
        LimitCase{
            "FilesCfgOfMoreThan100000Lines", "files.cfg", [] { return std::string(100'001, '\n'); },
            "Could not load 'files.cfg': it holds more than 100,000 lines",
            "Could not save 'files.cfg': it could not be read at the last load, so it is not overwritten"},
        LimitCase{"DevicesCfgLineOver64KiB", "devices.cfg",
                  [] { return "Pads\r\n" + std::string(65537, 'D') + "\r\n"; },
                  "Could not load 'devices.cfg': line 2 is longer than 64 KiB",
                  "Could not save 'devices.cfg': it could not be read at the last load, so it is not "
                  "overwritten"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LoadLimitsTest, FilesRightAtTheLimitsLoad) {
    Put("files.cfg", "A\r\n");
    Put("A.tvr", Lines(99'999) + LineOfLength(65536));
    Put("devices.cfg", "Pads\r\n");
    store::HotkeyStore& store = Start();
    store.Load();
    EXPECT_EQ(store.loadProblems(), std::vector<std::string>{});
    EXPECT_EQ(store.table().size(), 100'000u);
    EXPECT_TRUE(store.deviceEnabled(0));

    // The size bound counts bytes, the last one included.
    std::error_code error;
    EXPECT_TRUE(store::ReadWholeFile(folder_ / "devices.cfg", error, store::SystemFiles(), 6));
    EXPECT_FALSE(store::ReadWholeFile(folder_ / "devices.cfg", error, store::SystemFiles(), 5));
    EXPECT_EQ(error, std::errc::file_too_large);
}

} // namespace
} // namespace tonvarra::test
