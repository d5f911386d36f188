// A save that meets a failing system call, injected or real: the file it was
// writing keeps its old bytes, the error names the file and the reason, the
// hotkeys in memory stay as they were, and the next save succeeds.

#include "base/error.h"
#include "faulty_file_system.h"
#include "store/hotkey_store.h"
#include "store/settings_io.h"
#include "store_fixture.h"
#include "support/settings_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

namespace tonvarra::test {
namespace {

std::string Line(const std::string& name, const std::string& enabled) {
    return HotkeyLine(name, "90, 3C, 7F", "x", "keyn", enabled);
}

// What the folder holds before the save, and what the save writes; in the order of the save.
const std::vector<std::string> kFiles = {"A.tvr", "devices.cfg", "files.cfg"};
const std::map<std::string, std::string> kOld = {
    {"A.tvr", Line("One", "-1") + Line("Two", "0")}, {"devices.cfg", ""}, {"files.cfg", "A\r\n"}};
const std::map<std::string, std::string> kNew = {{"A.tvr", Line("One", "-1") + Line("Two", "-1")},
                                                 {"devices.cfg", "Pads\r\n"},
                                                 {"files.cfg", "A\r\nB\r\n"}};

class SaveFaultTest : public StoreTest {
protected:
    // Loads kOld and makes the changes that turn every file into kNew.
    store::HotkeyStore& LoadedAndChanged(store::FileSystem& files) {
        for (const auto& [name, bytes] : kOld) {
            Put(name, bytes);
        }
        auto owned = std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads"});
        driver_ = owned.get();
        input_ = std::make_unique<midi::MidiInputs>(std::move(owned));
        store_ = std::make_unique<store::HotkeyStore>(folder_, *input_, files);
        store_->deviceNames() = input_->names();
        store_->Load();
        // A load that was refused leaves less to change.
        if (store_->table().size() == 2) {
            store_->table().setEnabled(1, true);
        }
        if (store_->deviceList().size() == 1) {
            store_->deviceList().setTicked(0, true);
        }
        store_->hotkeyFiles().append("B");
        return *store_;
    }

    FaultyFileSystem faulty_;
};

TEST_F(SaveFaultTest, WritesCutShortStillSaveEveryByte) {
    store::HotkeyStore& store = LoadedAndChanged(faulty_);
    faulty_.Inject({FaultyFileSystem::Call::Write, "", 0, 0, 3}); // every file
    ASSERT_NO_THROW(store.Save());
    for (const std::string& file : kFiles) {
        EXPECT_EQ(Get(file), kNew.at(file)) << file;
    }
}

struct InjectedFault {
    const char* what;
    FaultyFileSystem::Fault fault; // its file is filled in per case
    const char* reason;
};

// Cases show as their names in test lists.
void PrintTo(const InjectedFault& c, std::ostream* os) {
    *os << c.what;
}

class InjectedSaveFaults : public SaveFaultTest,
                           public ::testing::WithParamInterface<std::tuple<InjectedFault, std::string>> {};

TEST_P(InjectedSaveFaults, KeepTheOldFileSayWhyAndLetTheNextSaveSucceed) {
    const auto& [injected, file] = GetParam();
    store::HotkeyStore& store = LoadedAndChanged(faulty_);
    FaultyFileSystem::Fault fault = injected.fault;
    fault.file = file;
    faulty_.Inject(fault);
    const Memory before = Remember(store);

    try {
        store.Save();
        ADD_FAILURE() << "the save passed as done";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save '" + file + "': " + injected.reason);
    }
    EXPECT_EQ(Remember(store), before);
    // The files are written in order: those before the failing one are new, it and
    // those after it are old.
    const auto failed = std::find(kFiles.begin(), kFiles.end(), file);
    for (auto it = kFiles.begin(); it != kFiles.end(); ++it) {
        EXPECT_EQ(Get(*it), (it < failed ? kNew : kOld).at(*it)) << *it;
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});

    faulty_.Clear();
    ASSERT_NO_THROW(store.Save());
    for (const std::string& name : kFiles) {
        EXPECT_EQ(Get(name), kNew.at(name)) << name;
    }
}

using Call = FaultyFileSystem::Call;
INSTANTIATE_TEST_SUITE_P(
    SaveFaults, InjectedSaveFaults,
    ::testing::Combine(
        ::testing::Values(
            InjectedFault{"FullDisk", {Call::Write, "", ENOSPC}, "no space left on device"},
            InjectedFault{
                "FullDiskAfterShortWrites", {Call::Write, "", ENOSPC, 2, 1}, "no space left on device"},
            InjectedFault{
                "WriteWithoutProgress", {Call::Write, "", 0, 0, 0, true}, "no space left on device"},
            InjectedFault{"WriteIoError", {Call::Write, "", EIO}, "input/output error"},
            InjectedFault{"FsyncIoError", {Call::Fsync, "", EIO}, "input/output error"},
            InjectedFault{"CloseIoError", {Call::Close, "", EIO}, "input/output error"},
            InjectedFault{"OpenPermissionDenied", {Call::Open, "", EACCES}, "permission denied"},
            InjectedFault{"OpenReadOnlyFileSystem", {Call::Open, "", EROFS}, "read-only file system"},
            InjectedFault{"RenameFails", {Call::Rename, "", EXDEV}, "invalid cross-device link"},
            InjectedFault{"RenameReadOnlyFileSystem", {Call::Rename, "", EROFS}, "read-only file system"}),
        ::testing::ValuesIn(kFiles)),
    [](const auto& info) {
        std::string file = std::get<1>(info.param);
        file.erase(std::remove(file.begin(), file.end(), '.'), file.end());
        return std::string(std::get<0>(info.param).what) + "_" + file;
    });

// Real files and folders that refuse a load or a save. Each case runs as an
// unprivileged user, since root reads and writes past any mode.
struct RealCase {
    const char* what;
    std::function<void(const std::filesystem::path& folder)> beforeLoad;
    std::function<void(const std::filesystem::path& folder)> beforeSave;
    const char* loadProblem; // "" when the load reads everything
    const char* saveError;
    const char* keeps; // the file (or link, or folder) that must stay as it was,
    const char* kept;  // and how it looks: "folder", "link <to>", or nothing for its old bytes
};

// Cases show as their names in test lists.
void PrintTo(const RealCase& c, std::ostream* os) {
    *os << c.what;
}

std::string Describe(const std::filesystem::path& path) {
    std::error_code ignored;
    if (std::filesystem::is_symlink(path, ignored)) {
        return "link " + std::filesystem::read_symlink(path).string();
    }
    if (std::filesystem::is_directory(path, ignored)) {
        return "folder";
    }
    return ReadIfPresent(path).value_or("missing");
}

class RealFileFaults : public SaveFaultTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealFileFaults, RefuseWithTheReasonAndKeepTheFile) {
    const RealCase& c = GetParam();
    for (const auto& [name, bytes] : kOld) {
        Put(name, bytes);
    }
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    for (const std::string& name : kFiles) {
        ASSERT_EQ(::chown((folder_ / name).c_str(), 65534, 65534), 0);
    }
    if (c.beforeLoad) {
        c.beforeLoad(folder_);
    }
    const std::string report = RunAsNobody([&] {
        store::HotkeyStore& store = LoadedAndChanged(store::SystemFiles());
        std::string problems;
        for (const std::string& problem : store.loadProblems()) {
            problems += problem;
        }
        store.table().append({"New", "90, 40, 7F", "y", "keyn", "-1", true, ""});
        if (c.beforeSave) {
            c.beforeSave(folder_);
        }
        const Memory before = Remember(store);
        std::string error = "saved";
        try {
            store.Save();
        } catch (const Error& e) {
            error = e.what();
        }
        return problems + "|" + error + "|" + (Remember(store) == before ? "unchanged" : "changed");
    });
    EXPECT_EQ(report, std::string(c.loadProblem) + "|" + c.saveError + "|unchanged");
    EXPECT_EQ(Describe(folder_ / c.keeps), c.kept ? c.kept : kOld.at(c.keeps));
}

void MakeLoop(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::remove(folder / name);
    std::filesystem::create_symlink(name + ".other", folder / name);
    std::filesystem::create_symlink(name, folder / (name + ".other"));
}

constexpr const char* kNotOverwritten =
    "The hotkey file \"A\" could not be read, so it is not overwritten: the hotkeys are not saved.";

INSTANTIATE_TEST_SUITE_P(
    SaveFaults, RealFileFaults,
    ::testing::Values(
        RealCase{
            "ReadOnlyFolder", nullptr,
            [](const auto& folder) { std::filesystem::permissions(folder, std::filesystem::perms(0555)); },
            "", "Could not save 'A.tvr': permission denied", "A.tvr", nullptr},
        RealCase{"FileOfModeNoneAtTheSave", nullptr,
                 [](const auto& folder) {
                     std::filesystem::permissions(folder / "A.tvr", std::filesystem::perms::none);
                 },
                 "", "Could not save 'A.tvr': permission denied", "A.tvr", nullptr},
        RealCase{"FileOfModeNoneAtTheLoad",
                 [](const auto& folder) {
                     std::filesystem::permissions(folder / "A.tvr", std::filesystem::perms::none);
                 },
                 nullptr, "Could not load 'A.tvr': permission denied", kNotOverwritten, "A.tvr", nullptr},
        RealCase{"HotkeyFileIsAFolder",
                 [](const auto& folder) {
                     std::filesystem::remove(folder / "A.tvr");
                     std::filesystem::create_directory(folder / "A.tvr");
                 },
                 nullptr, "Could not load 'A.tvr': is a directory", kNotOverwritten, "A.tvr", "folder"},
        RealCase{"DevicesCfgIsAFolderAtTheSave", nullptr,
                 [](const auto& folder) {
                     std::filesystem::remove(folder / "devices.cfg");
                     std::filesystem::create_directory(folder / "devices.cfg");
                 },
                 "", "Could not save 'devices.cfg': is a directory", "devices.cfg", "folder"},
        RealCase{"HotkeyFileIsALinkLoop", [](const auto& folder) { MakeLoop(folder, "A.tvr"); }, nullptr,
                 "Could not load 'A.tvr': too many levels of symbolic links", kNotOverwritten, "A.tvr",
                 "link A.tvr.other"},
        RealCase{"FilesCfgBecomesALinkLoop", nullptr,
                 [](const auto& folder) { MakeLoop(folder, "files.cfg"); }, "",
                 "Could not save 'files.cfg': too many levels of symbolic links", "files.cfg",
                 "link files.cfg.other"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace tonvarra::test
