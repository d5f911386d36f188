#include "dialogs/hotkey_writer.h"

#include "base/error.h"
#include "dialogs/hotkey_text_check.h"
#include "dialogs/prompts.h"

#include <QStringList>

namespace tonvarra::dialogs {

void RunStoreStep(store::HotkeyStore& store, void (store::HotkeyStore::*step)(), QStringList& failures) {
    try {
        (store.*step)();
    } catch (const Error& e) {
        const QString text = QString::fromStdString(e.what());
        if (!failures.contains(text))
            failures.append(text);
    }
}

bool ConfirmHotkey(store::HotkeyStore& store, const QString& event, const QString& keys,
                   std::optional<std::size_t> row, Prompts& prompts) {
    if (const QStringList warnings = RepeatCountWarnings(keys);
        !warnings.isEmpty() &&
        !prompts.question(QStringLiteral("Repeat count"),
                          warnings.join(QLatin1Char('\n')) + QStringLiteral("\n\nSave the hotkey all "
                                                                            "the same?"))) {
        return false;
    }
    const store::HotkeyTable::Snapshot rows = store.table().snapshot();
    const std::vector<std::size_t> sharing = store::RowsSharingEvent(*rows, event.toStdString(), row);
    if (!sharing.empty()) {
        // Of two hotkeys for one message the later row fires: name the one that will.
        const std::size_t last = sharing.back();
        const bool otherWins = row && last > *row;
        const QString text = otherWins ? QStringLiteral("%1 is already used by '%2', which will win")
                                       : QStringLiteral("%1 is already used by '%2'; the new one will win");
        prompts.message(text.arg(event, QString::fromStdString((*rows)[last].name)));
    }
    return true;
}

void WriteHotkey(store::HotkeyStore& store, std::optional<std::size_t> row, store::HotkeyEntry entry,
                 const DeviceTicks& devices, QStringList& failures) {
    entry.enabledText = "-1";
    entry.enabled = true;
    // A whole row at once, so the matcher never sees a half-written hotkey.
    const std::size_t written = row.value_or(store.table().size());
    if (row)
        store.table().replace(written, entry);
    else
        store.table().append(entry);

    store::CheckList& list = store.deviceList();
    bool sameNames = list.size() == devices.size();
    for (std::size_t i = 0; sameNames && i < devices.size(); ++i)
        sameNames = list.name(i) == devices[i].first;
    if (!sameNames) {
        list.clear();
        for (const auto& device : devices)
            list.append(device.first);
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
        list.setTicked(i, devices[i].second);

    store.table().setEnabled(written, true);
    RunStoreStep(store, &store::HotkeyStore::ConnectEnabledDevices, failures);
    RunStoreStep(store, &store::HotkeyStore::Save, failures);
}

} // namespace tonvarra::dialogs
