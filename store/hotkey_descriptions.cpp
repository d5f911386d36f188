#include "store/hotkey_descriptions.h"

#include "store/hotkey_store.h"
#include "store/settings_format.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace tonvarra::store {
namespace {

constexpr char kFieldSeparator = '\t';

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += text[i]; // "\\" and anything a hand may have written
        }
    }
    return out;
}

} // namespace

std::filesystem::path DescriptionFilePath(const std::filesystem::path& settingsFolder,
                                          const std::string& name) {
    std::filesystem::path path = HotkeyFilePath(settingsFolder, name);
    path.replace_extension(".descriptions");
    return path;
}

std::string FormatDescriptions(const HotkeyTable::Rows& rows) {
    std::string bytes;
    for (const HotkeyEntry& row : rows) {
        if (row.description.empty()) {
            continue;
        }
        AppendEscaped(bytes, row.name);
        bytes += kFieldSeparator;
        AppendEscaped(bytes, row.event);
        bytes += kFieldSeparator;
        AppendEscaped(bytes, row.description);
        bytes += "\r\n";
    }
    return bytes;
}

void AttachDescriptions(HotkeyTable::Rows& rows, std::string_view bytes) {
    std::map<std::pair<std::string, std::string>, std::deque<std::string>> stored;
    for (const std::string_view line : SplitLines(bytes)) {
        const auto first = line.find(kFieldSeparator);
        const auto second = first == std::string_view::npos ? first : line.find(kFieldSeparator, first + 1);
        if (second == std::string_view::npos) {
            continue; // not a line of this file
        }
        stored[{Unescaped(line.substr(0, first)), Unescaped(line.substr(first + 1, second - first - 1))}]
            .push_back(Unescaped(line.substr(second + 1)));
    }
    for (HotkeyEntry& row : rows) {
        row.description.clear();
        const auto found = stored.find({row.name, row.event});
        if (found != stored.end() && !found->second.empty()) {
            row.description = std::move(found->second.front());
            found->second.pop_front();
        }
    }
}

} // namespace tonvarra::store
