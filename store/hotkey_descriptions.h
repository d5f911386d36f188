#pragma once

// The descriptions of the hotkeys of one hotkey file, kept in a side file beside
// it ("Live.descriptions" beside "Live.tvr"), so that the hotkey file keeps its
// format and its bytes. UTF-8, one hotkey a line: its name, its event and its
// description, separated by tabs, with backslash escapes for a backslash, a tab
// and the line breaks. Only hotkeys with a description have a line. Pure
// functions, no file access.

#include "store/hotkey_table.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tonvarra::store {

// The side file of the hotkey file `name`. Throws tonvarra::Error for a name
// that would leave the folder, as HotkeyFilePath does.
[[nodiscard]] std::filesystem::path DescriptionFilePath(const std::filesystem::path& settingsFolder,
                                                        const std::string& name);

// The bytes of the side file; empty when no row has a description.
[[nodiscard]] std::string FormatDescriptions(const HotkeyTable::Rows& rows);

// Gives each row the description stored for it: lines and rows are paired by
// name and event, in order, so that a hotkey file edited by hand, or two
// hotkeys of one name, keep their own. A row without a line gets none.
void AttachDescriptions(HotkeyTable::Rows& rows, std::string_view bytes);

} // namespace tonvarra::store
