#include "store/settings_location.h"

#include "base/error.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tonvarra::test {
namespace {

using store::SettingsSource;

class SettingsLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "tonvarra-location-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directory(root_ / "bin");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    [[nodiscard]] mode_t Mode(const std::filesystem::path& path) const {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    std::filesystem::path root_;
};

struct ChoiceCase {
    const char* what;
    const char* besideExecutable; // "" none, "folder" or "file"
    std::optional<std::string> commandLine;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    const char* expected; // below the test's root, "" for an error
    SettingsSource source;
};

TEST_F(SettingsLocationTest, ChoosesTheCommandLineThenTheFolderBesideTheProgramThenThePerUserFolder) {
    const std::string r = root_.string();
    const ChoiceCase cases[] = {
        {"the command line wins over a Settings folder", "folder", r + "/mine", r + "/xdg", r + "/home",
         "mine", SettingsSource::CommandLine},
        {"a Settings folder beside the program wins over the per-user one",
         "folder",
         {},
         r + "/xdg",
         r + "/home",
         "bin/Settings",
         SettingsSource::BesideExecutable},
        {"a file named Settings is no settings folder",
         "file",
         {},
         r + "/xdg",
         r + "/home",
         "xdg/tonvarra",
         SettingsSource::PerUser},
        {"XDG_CONFIG_HOME", "", {}, r + "/xdg", r + "/home", "xdg/tonvarra", SettingsSource::PerUser},
        {"an empty XDG_CONFIG_HOME counts as unset",
         "",
         {},
         "",
         r + "/home",
         "home/.config/tonvarra",
         SettingsSource::PerUser},
        {"a relative XDG_CONFIG_HOME is ignored",
         "",
         {},
         "xdg",
         r + "/home",
         "home/.config/tonvarra",
         SettingsSource::PerUser},
        {"no XDG_CONFIG_HOME", "", {}, {}, r + "/home", "home/.config/tonvarra", SettingsSource::PerUser},
        {"no home folder at all", "", {}, {}, {}, "", SettingsSource::PerUser},
        {"a relative home folder", "", {}, {}, "home", "", SettingsSource::PerUser},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root_ / "bin" / "Settings");
        if (std::string_view(c.besideExecutable) == "folder") {
            std::filesystem::create_directory(root_ / "bin" / "Settings");
        } else if (std::string_view(c.besideExecutable) == "file") {
            WriteBytes(root_ / "bin" / "Settings", "");
        }
        const store::SettingsEnvironment environment{root_ / "bin" / "tonvarra", c.xdgConfigHome, c.home};
        std::optional<std::filesystem::path> commandLine;
        if (c.commandLine) {
            commandLine = *c.commandLine;
        }
        if (std::string_view(c.expected).empty()) {
            EXPECT_THROW((void)store::ChooseSettingsFolder(commandLine, environment), Error);
            continue;
        }
        const store::SettingsLocation location = store::ChooseSettingsFolder(commandLine, environment);
        EXPECT_EQ(location.folder, root_ / c.expected);
        EXPECT_EQ(location.source, c.source);
    }
}

TEST_F(SettingsLocationTest, ARelativeCommandLineFolderStaysWhereItWasWhenTheWorkingFolderChanges) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    const store::SettingsLocation location =
        store::ChooseSettingsFolder(std::filesystem::path("a/../mine"), {root_ / "bin" / "tonvarra", {}, {}});
    std::filesystem::current_path(before);
    EXPECT_EQ(location.folder, root_ / "mine");
}

TEST_F(SettingsLocationTest, WithoutTheProgramsPathASettingsFolderInTheWorkingFolderIsNotTaken) {
    std::filesystem::create_directory(root_ / "Settings");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    const store::SettingsLocation location =
        store::ChooseSettingsFolder(std::nullopt, {{}, (root_ / "xdg").string(), {}});
    std::filesystem::current_path(before);
    EXPECT_EQ(location.folder, root_ / "xdg" / "tonvarra");
    EXPECT_EQ(location.source, SettingsSource::PerUser);
}

TEST_F(SettingsLocationTest, AFirstStartCreatesThePrivateFolderWithAnEmptyFileList) {
    const mode_t savedMask = ::umask(0);
    const std::filesystem::path folder = root_ / "home" / ".config" / "tonvarra";
    std::filesystem::create_directory(root_ / "home");
    ::chmod((root_ / "home").c_str(), 0755);
    store::PrepareSettingsFolder({folder, SettingsSource::PerUser});
    ::umask(savedMask);

    EXPECT_EQ(ReadIfPresent(folder / "files.cfg"), "");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(root_ / "home" / ".config"), 0700u) << "a missing parent is private too";
    EXPECT_EQ(Mode(root_ / "home"), 0755u) << "a folder that was there keeps its mode";
}

TEST_F(SettingsLocationTest, AnExistingFolderKeepsItsFilesAndItsMode) {
    const std::filesystem::path folder = root_ / "mine";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0750);
    WriteBytes(folder / "files.cfg", "Live set\r\n");
    store::PrepareSettingsFolder({folder, SettingsSource::CommandLine});
    EXPECT_EQ(ReadIfPresent(folder / "files.cfg"), "Live set\r\n");
    EXPECT_EQ(Mode(folder), 0750u);
}

TEST_F(SettingsLocationTest, AFolderBesideTheProgramIsUsedAsItIs) {
    const std::filesystem::path folder = root_ / "bin" / "Settings";
    std::filesystem::create_directory(folder);
    store::PrepareSettingsFolder({folder, SettingsSource::BesideExecutable});
    EXPECT_FALSE(std::filesystem::exists(folder / "files.cfg"));
}

TEST_F(SettingsLocationTest, AFileInTheWayIsReportedWithItsName) {
    WriteBytes(root_ / "config", "");
    try {
        store::PrepareSettingsFolder({root_ / "config" / "tonvarra", SettingsSource::PerUser});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create the folder \"" +
                                             (root_ / "config" / "tonvarra").string() + "\". \"" +
                                             (root_ / "config").string() + "\" is not a folder.");
    }
}

} // namespace
} // namespace tonvarra::test
