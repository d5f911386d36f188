// The hotkey file reader. Any bytes either load or are refused by a limit;
// what loads saves without an error, to the bytes read with every line break
// made CR LF and the empty lines gone, and those read back as the same hotkeys.

#include "base/error.h"
#include "fuzz/fuzz_check.h"
#include "store/settings_format.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tonvarra;

void Run(std::string_view bytes) {
    store::HotkeyTable::Rows rows;
    try {
        rows = store::ParseHotkeyFile(bytes);
    } catch (const Error&) {
        return; // beyond a limit: refused whole
    }
    for (store::HotkeyEntry& row : rows) {
        row.enabled = store::ReadTruthValue(row.enabledText).value_or(false);
    }
    std::string saved;
    try {
        saved = store::FormatHotkeyFile(rows);
    } catch (const Error& e) {
        fuzz::Check(false, "a hotkey file that loaded cannot be saved", e.what());
    }
    fuzz::Check(saved == fuzz::SavedAs(bytes, fuzz::EmptyLines::Go), "load then save changed the bytes",
                saved);
    store::HotkeyTable::Rows again = store::ParseHotkeyFile(saved);
    for (std::size_t i = 0; i < again.size() && i < rows.size(); ++i) {
        again[i].enabled = rows[i].enabled;
    }
    fuzz::Check(again == rows, "a saved hotkey file reads back as other hotkeys");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
