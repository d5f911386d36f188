#include "dialogs/hotkey_text_check.h"

#include "base/cp1252.h"
#include "base/error.h"
#include "keys/key_sequence.h"
#include "keys/sendkeys.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace tonvarra::dialogs {

std::optional<QString> HotkeyTextRefusal(const QString& fieldName, const QString& text) {
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return QStringLiteral("%1 must not contain a line break.").arg(fieldName);
    // A hotkey file is read only up to its first NUL, so one would cut off every later hotkey.
    if (text.contains(QChar(0)))
        return QStringLiteral("%1 must not contain a NUL character.").arg(fieldName);
    // The hotkey file separates its fields with these and has no escape.
    static const QStringList separators = {QStringLiteral("#ü#ö#"), QStringLiteral("#L#L#"),
                                           QStringLiteral("#?#$#"), QStringLiteral("#0#Ä#")};
    for (const QString& separator : separators) {
        if (text.contains(separator))
            return QStringLiteral(
                       "%1 must not contain \"%2\": the hotkey file uses it to separate its fields.")
                .arg(fieldName, separator);
    }
    if (!Utf8ToCp1252(text.toStdString()))
        return QStringLiteral("%1 holds a character that the hotkey file cannot store (only Windows-1252 "
                              "characters can be stored).")
            .arg(fieldName);
    return std::nullopt;
}

QStringList KeySequenceProblems(keys::KeyboardPort& keyboard, const QString& keys) {
    const auto bytes = Utf8ToCp1252(keys.toStdString());
    if (keys.isEmpty() || !bytes)
        return {};
    std::vector<std::string> problems;
    try {
        problems = keys::CheckKeySequence(keyboard, *bytes);
    } catch (const Error& e) {
        problems.emplace_back(e.what());
    }
    QStringList lines;
    for (const std::string& problem : problems)
        lines.append(QString::fromStdString(Cp1252ToUtf8(problem)));
    return lines;
}

bool IsVelocityIndependent(const QString& event) {
    return event.size() == 10 && event.endsWith(QLatin1String(" *"));
}

QStringList RepeatCountWarnings(const QString& keys) {
    constexpr std::int32_t kMany = 1000;
    constexpr std::int32_t kMost = 0xFFFF; // what the sender types at most
    static const QRegularExpression group(QStringLiteral("\\{[^{}\\s]+ ([+-]?[0-9]+)\\}"));
    const QLocale numbers(QLocale::English);
    QStringList warnings;
    for (auto it = group.globalMatch(keys); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A count that is no 32-bit integer is the key-sequence check's to report.
        const auto count = keys::ParseRepeatCount(match.captured(1).toStdString());
        if (!count)
            continue;
        if (*count < 0)
            warnings.append(QStringLiteral("%1 types no key").arg(match.captured(0)));
        else if (*count > kMany)
            warnings.append(QStringLiteral("%1 types %2 keys")
                                .arg(match.captured(0), numbers.toString(std::min(*count, kMost))));
    }
    return warnings;
}

} // namespace tonvarra::dialogs
