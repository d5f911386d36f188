#pragma once

// The entry that starts Tonvarra with the desktop session:
// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop, as the XDG autostart rules
// name it. It starts this very executable minimized, with the settings folder of
// this run when that came from the command line.

#include "store/settings_location.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tonvarra::store {

// Exec= quoting of the desktop entry rules, before the value's own escapes.
[[nodiscard]] std::string QuoteExecArgument(const std::string& argument);

// The whole entry file.
[[nodiscard]] std::string AutostartEntryText(const std::filesystem::path& executable,
                                             const std::optional<std::filesystem::path>& settingsFolder);

class AutostartEntry {
public:
    // Throws as ConfigHome() does.
    AutostartEntry(const SettingsEnvironment& environment, const SettingsLocation& settings);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Whether the file is there now; the user may have removed it by hand.
    [[nodiscard]] bool enabled() const;
    // Writes or removes the file. Throws tonvarra::Error with the system's text.
    void setEnabled(bool enabled);

private:
    std::filesystem::path path_;
    std::string text_;
};

} // namespace tonvarra::store
