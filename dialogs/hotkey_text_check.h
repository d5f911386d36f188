#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tonvarra::dialogs {

// Why a hotkey's name or outgoing action cannot be stored in a hotkey file: it
// holds a line break or a NUL, one of the file's four field separators, or a character
// that Windows-1252 cannot hold. fieldName starts the message ("The name").
// Nothing when the text can be stored as it is.
[[nodiscard]] std::optional<QString> HotkeyTextRefusal(const QString& fieldName, const QString& text);

// One line for every repeat count of a key sequence that types no key or more
// than a thousand, as it will be typed: "{TAB 20000} types 20,000 keys". Such a
// count is worth a second look before it floods the window that has the focus.
[[nodiscard]] QStringList RepeatCountWarnings(const QString& keys);

} // namespace tonvarra::dialogs
