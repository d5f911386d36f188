#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tonvarra::keys {
class KeyboardPort;
}

namespace tonvarra::dialogs {

// Why a hotkey's name or outgoing action cannot be stored in a hotkey file: it
// holds a line break or a NUL, one of the file's four field separators, or a character
// that Windows-1252 cannot hold. fieldName starts the message ("The name").
// Nothing when the text can be stored as it is.
[[nodiscard]] std::optional<QString> HotkeyTextRefusal(const QString& fieldName, const QString& text);

// The messages that a key sequence would raise when sent (see keys::CheckKeySequence),
// as UTF-8 lines; empty for a clean sequence or one the hotkey file cannot store.
[[nodiscard]] QStringList KeySequenceProblems(keys::KeyboardPort& keyboard, const QString& keys);

// What the dialog and the info panel say under a "Velocity independent" hotkey,
// which fires nothing until its rule is met and looks broken without the word.
inline const QString kVelocityIndependentNote =
    QStringLiteral("Fires only after a hotkey with \"Stop on midi key release\" has fired once since the "
                   "program started.");
// Whether a stored event is velocity independent ("90, 3C,  *").
[[nodiscard]] bool IsVelocityIndependent(const QString& event);

// One line for every repeat count of a key sequence that types no key or more
// than a thousand, as it will be typed: "{TAB 20000} types 20,000 keys". Such a
// count is worth a second look before it floods the window that has the focus.
[[nodiscard]] QStringList RepeatCountWarnings(const QString& keys);

} // namespace tonvarra::dialogs
