#pragma once

// How a window makes a hotkey: the words before writing and the write itself,
// shared by the properties dialog and the assistant so that both keep a
// hotkey the same way.

#include "store/hotkey_store.h"

#include <QString>

#include <QStringList>
#include <cstddef>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonvarra::dialogs {

class Prompts;

// A window's device list: each device name with its tick.
using DeviceTicks = std::vector<std::pair<std::string, bool>>;

// What is said before a hotkey is written. A repeat count that types no key or
// a flood is asked about (false: the user said no, write nothing). The hotkey
// that already listens for the event is named, and the write goes on. `row` is
// the row being rewritten, nothing for a new last row.
[[nodiscard]] bool ConfirmHotkey(store::HotkeyStore& store, const QString& event, const QString& keys,
                                 std::optional<std::size_t> row, Prompts& prompts);

// Runs one step of the store (a save, the device mount); a failure's text joins
// `failures` unless it is there already, for the window to show in a box that
// does not wait: the hotkeys go on firing meanwhile.
void RunStoreStep(store::HotkeyStore& store, void (store::HotkeyStore::*step)(), QStringList& failures);

// Writes `entry` into row `row` (appended when nothing), enabled at once; the
// window's device ticks become the enabled devices, the ticked devices are
// opened and everything is saved. What fails joins `failures` (see RunStoreStep).
void WriteHotkey(store::HotkeyStore& store, std::optional<std::size_t> row, store::HotkeyEntry entry,
                 const DeviceTicks& devices, QStringList& failures);

} // namespace tonvarra::dialogs
