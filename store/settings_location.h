#pragma once

// Where the settings folder is: the folder named on the command line, else a
// "Settings" folder beside the executable (a portable copy, or `make run`), else
// the per-user folder $XDG_CONFIG_HOME/tonvarra (~/.config/tonvarra).

#include <filesystem>
#include <optional>
#include <string>

namespace tonvarra::store {

enum class SettingsSource { CommandLine, BesideExecutable, PerUser };

struct SettingsLocation {
    std::filesystem::path folder;
    SettingsSource source = SettingsSource::PerUser;
};

// What the choice reads from the system; tests give their own.
struct SettingsEnvironment {
    std::filesystem::path executable; // empty where /proc is not mounted (a chroot)
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home; // HOME, else the home folder of the user's account
};

[[nodiscard]] SettingsEnvironment CurrentSettingsEnvironment();

// The base of the user's configuration: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. Throws tonvarra::Error when no home folder is known.
[[nodiscard]] std::filesystem::path ConfigHome(const SettingsEnvironment& environment);

// The folder to use. A relative folder from the command line is taken from the
// current working directory, so that later changes of it do not move the
// settings. Throws as ConfigHome() does when the per-user folder is needed.
[[nodiscard]] SettingsLocation ChooseSettingsFolder(const std::optional<std::filesystem::path>& commandLine,
                                                    const SettingsEnvironment& environment);

// Makes the folder ready for the first start. A folder from the command line or
// the per-user folder is created with mode 0700, and so are its missing parents,
// as the XDG base directory rules ask; it gets an empty files.cfg when it has
// none, so that the first start loads an empty list instead of failing. A folder
// that exists keeps its mode, and one beside the executable is used as it is.
// Throws tonvarra::Error with the system's text when the folder cannot be made.
void PrepareSettingsFolder(const SettingsLocation& location);

// mkdir -p that gives every folder it creates mode 0700 and leaves the mode of
// those that exist. Throws tonvarra::Error "Cannot create the folder ..." with the
// system's text.
void CreatePrivateFolder(const std::filesystem::path& folder);

} // namespace tonvarra::store
