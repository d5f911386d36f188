#include "store/autostart_entry.h"

#include "base/error.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace tonvarra::test {
namespace {

// Reads an entry's key back the way a desktop session does: the value's
// escapes first, then for Exec the quoting into arguments (%% is a %).
std::string Value(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) != 0) {
            continue;
        }
        std::string value;
        for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                value += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            } else {
                value += line[i];
            }
        }
        return value;
    }
    return "<no " + key + ">";
}

std::vector<std::string> ExecArguments(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes && c == '\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == '"') {
            inQuotes = !inQuotes;
            inArgument = true;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current += exec[++i];
            inArgument = true;
        } else if (c == ' ' && !inQuotes) {
            if (inArgument) {
                arguments.push_back(current);
            }
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

class AutostartEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "tonvarra-autostart-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    [[nodiscard]] store::SettingsEnvironment Environment() const {
        return {"/usr/bin/tonvarra", (root_ / "config").string(), "/nonexistent"};
    }

    std::filesystem::path root_;
};

TEST_F(AutostartEntryTest, StartsThisProgramMinimizedWhateverItsPathHolds) {
    struct Case {
        std::string executable;
        std::optional<std::string> settings;
    };
    const Case cases[] = {
        {"/usr/bin/tonvarra", {}},
        {"/home/ann/My Programs/tonvarra", "/home/ann/Live \"set\""},
        {"/opt/$HOME/`id`/back\\slash/100%/tonvarra", "/media/a;b&c|d/Settings"},
        {"/tmp/tab\there/tonvarra", "/tmp/new\nline"},
        {"", {}}, // the program's path is unknown: the session finds it on its PATH
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        std::optional<std::filesystem::path> settings;
        if (c.settings) {
            settings = *c.settings;
        }
        const std::string text = store::AutostartEntryText(c.executable, settings);
        const std::string program = c.executable.empty() ? "tonvarra" : c.executable;
        std::vector<std::string> expected = {program, "--minimized"};
        if (c.settings) {
            expected.insert(expected.end(), {"--settings", *c.settings});
        }
        EXPECT_EQ(ExecArguments(Value(text, "Exec")), expected);
        EXPECT_EQ(Value(text, "TryExec"), program);

        const std::filesystem::path file = root_ / "tonvarra.desktop";
        WriteBytes(file, text);
        const std::string validate = "desktop-file-validate '" + file.string() + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << text;
    }
}

TEST_F(AutostartEntryTest, TheTickFollowsTheFileAndItsFolderIsCreatedPrivate) {
    store::AutostartEntry entry(Environment(),
                                {root_ / "config" / "tonvarra", store::SettingsSource::PerUser});
    const std::filesystem::path file = root_ / "config" / "autostart" / "io.github.tonvarra.Tonvarra.desktop";
    EXPECT_EQ(entry.path(), file);
    EXPECT_FALSE(entry.enabled());
    entry.setEnabled(false); // nothing to remove is no error
    entry.setEnabled(true);
    EXPECT_TRUE(entry.enabled());
    EXPECT_EQ(ExecArguments(Value(ReadBytes(file), "Exec")),
              (std::vector<std::string>{"/usr/bin/tonvarra", "--minimized"}));
    struct stat status {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    std::filesystem::remove(file); // by hand, or by the desktop's own settings
    EXPECT_FALSE(entry.enabled());
    entry.setEnabled(true);
    entry.setEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AutostartEntryTest, ASettingsFolderFromTheCommandLineIsPassedOn) {
    const std::filesystem::path mine = root_ / "mine";
    store::AutostartEntry entry(Environment(), {mine, store::SettingsSource::CommandLine});
    entry.setEnabled(true);
    EXPECT_EQ(ExecArguments(Value(ReadBytes(entry.path()), "Exec")),
              (std::vector<std::string>{"/usr/bin/tonvarra", "--minimized", "--settings", mine.string()}));
}

TEST_F(AutostartEntryTest, AFolderThatCannotBeMadeIsReported) {
    WriteBytes(root_ / "config", "");
    store::AutostartEntry entry(Environment(), {root_ / "x", store::SettingsSource::PerUser});
    EXPECT_THROW(entry.setEnabled(true), Error);
    EXPECT_FALSE(entry.enabled());
}

} // namespace
} // namespace tonvarra::test
