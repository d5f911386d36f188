#include "store/autostart_entry.h"

#include "base/desktop_id.h"
#include "base/error.h"
#include "store/settings_io.h"

#include <string_view>

namespace tonvarra::store {
namespace {

// Value escapes of the desktop entry rules, applied after the Exec quoting.
std::string EscapeValue(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    for (const char c : argument) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%'; // a lone % would start a field code
        }
    }
    return needsQuotes ? '"' + quoted + '"' : quoted;
}

std::string AutostartEntryText(const std::filesystem::path& executable,
                               const std::optional<std::filesystem::path>& settingsFolder) {
    // Without a known path the session looks the program up on its PATH.
    const std::string program = executable.empty() ? std::string("tonvarra") : executable.string();
    std::string exec = QuoteExecArgument(program) + " --minimized";
    if (settingsFolder) {
        exec += " --settings " + QuoteExecArgument(settingsFolder->string());
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=Tonvarra\n";
    text += "Comment=Type key sequences from the pads, keys and faders of a MIDI controller\n";
    text += "Icon=" + std::string(kDesktopId) + "\n";
    // TryExec lets the session skip the entry once the program is uninstalled:
    // removing the package never touches the user's home.
    text += "TryExec=" + EscapeValue(program) + "\n";
    text += "Exec=" + EscapeValue(exec) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

AutostartEntry::AutostartEntry(const SettingsEnvironment& environment, const SettingsLocation& settings)
    : path_(ConfigHome(environment) / "autostart" / (std::string(kDesktopId) + ".desktop"))
    , text_(AutostartEntryText(environment.executable, settings.source == SettingsSource::CommandLine
                                                           ? std::optional(settings.folder)
                                                           : std::nullopt)) {}

bool AutostartEntry::enabled() const {
    std::error_code ignored;
    return std::filesystem::exists(path_, ignored);
}

void AutostartEntry::setEnabled(bool enabled) {
    if (enabled) {
        CreatePrivateFolder(path_.parent_path());
        WriteFileAtomically(path_, text_);
        return;
    }
    std::error_code error;
    std::filesystem::remove(path_, error);
    if (error) {
        throw Error("Cannot delete file \"" + path_.string() + "\". " + error.message());
    }
}

} // namespace tonvarra::store
