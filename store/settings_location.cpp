#include "store/settings_location.h"

#include "base/error.h"
#include "store/settings_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tonvarra::store {
namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> AccountHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

[[noreturn]] void CannotCreate(const std::filesystem::path& folder, const std::string& reason) {
    throw Error("Cannot create the folder \"" + folder.string() + "\". " + reason);
}

} // namespace

void CreatePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            continue;
        }
        const int error = errno;
        struct stat status {};
        if (error != EEXIST || ::stat(partial.c_str(), &status) != 0) {
            CannotCreate(folder, std::strerror(error));
        }
        if (!S_ISDIR(status.st_mode)) {
            CannotCreate(folder, "\"" + partial.string() + "\" is not a folder.");
        }
    }
}

SettingsEnvironment CurrentSettingsEnvironment() {
    std::error_code ignored;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
    std::optional<std::string> home = Variable("HOME");
    if (!home || home->empty()) {
        home = AccountHome();
    }
    return {std::move(executable), Variable("XDG_CONFIG_HOME"), std::move(home)};
}

std::filesystem::path ConfigHome(const SettingsEnvironment& environment) {
    // The XDG rules ignore a relative XDG_CONFIG_HOME, as they do an empty one.
    const std::optional<std::string>& configHome = environment.xdgConfigHome;
    if (configHome && std::filesystem::path(*configHome).is_absolute()) {
        return *configHome;
    }
    if (!environment.home || !std::filesystem::path(*environment.home).is_absolute()) {
        throw Error("Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names a folder.");
    }
    return std::filesystem::path(*environment.home) / ".config";
}

SettingsLocation ChooseSettingsFolder(const std::optional<std::filesystem::path>& commandLine,
                                      const SettingsEnvironment& environment) {
    if (commandLine) {
        return {std::filesystem::absolute(*commandLine).lexically_normal(), SettingsSource::CommandLine};
    }
    // Without the executable's path there is no folder beside it to look at;
    // a relative "Settings" would be one in the working directory.
    if (environment.executable.is_absolute()) {
        const std::filesystem::path beside = environment.executable.parent_path() / "Settings";
        std::error_code ignored;
        if (std::filesystem::is_directory(beside, ignored)) {
            return {beside, SettingsSource::BesideExecutable};
        }
    }
    return {ConfigHome(environment) / "tonvarra", SettingsSource::PerUser};
}

void PrepareSettingsFolder(const SettingsLocation& location) {
    if (location.source == SettingsSource::BesideExecutable) {
        return;
    }
    CreatePrivateFolder(location.folder);
    const std::filesystem::path list = location.folder / "files.cfg";
    std::error_code error;
    if (!std::filesystem::exists(list, error) && !error) {
        WriteFileAtomically(list, "");
    }
}

} // namespace tonvarra::store
